/*
 * Each overload finds out which report the event holds and calls the decision's matching method
 * with the report's fields. The decision's answer goes back to the caller unchanged.
 */
#include "engine/pages/queued_events.h"

namespace tv {

AccountCheck::Decision feed(AccountCheck& check, const ChainEvent& e) {
  if (const auto* s = std::get_if<CheckStepReport>(&e.what)) return check.on_check_step(s->step);
  if (e.is<PreparedReport>()) return check.on_prepared();
  if (const auto* w = std::get_if<WebResultReport>(&e.what)) return check.on_web_result(w->passed);
  if (const auto* f = std::get_if<CheckFailedReport>(&e.what))
    return check.on_check_failed(f->response_code, f->result, f->failure, f->text);
  return {};
}

WebTest::Decision feed(WebTest& test, const ChainEvent& e) {
  if (const auto* s = std::get_if<StatusReport>(&e.what)) return test.on_status(s->code);
  if (const auto* w = std::get_if<WebResultReport>(&e.what)) return test.on_web_result(w->passed);
  if (const auto* d = std::get_if<DoneReport>(&e.what)) return test.on_done(d->code, d->text);
  if (const auto* r = std::get_if<ErrorReport>(&e.what)) return test.on_error(r->code, r->text);
  // Other kinds of report give Do::nothing and leave the test's step counter and flags alone, so
  // the caller need not filter its queue.
  return {};
}

}  // namespace tv

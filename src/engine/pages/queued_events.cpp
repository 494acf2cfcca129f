#include "engine/pages/queued_events.h"

namespace tv {

AccountCheck::Decision feed(AccountCheck& check, const ChainEvent& e) {
  switch (e.kind) {
    case ChainEvent::check_step: return check.on_check_step(e.step);
    case ChainEvent::prepared: return check.on_prepared();
    case ChainEvent::web_result: return check.on_web_result(e.ok);
    case ChainEvent::check_failed:
      return check.on_check_failed(e.response_code, e.result, e.failure, e.text);
    default: return {};
  }
}

WebTest::Decision feed(WebTest& test, const ChainEvent& e) {
  switch (e.kind) {
    case ChainEvent::status: return test.on_status(e.state);
    case ChainEvent::web_result: return test.on_web_result(e.ok);
    case ChainEvent::done: return test.on_done(e.completion, e.text);
    case ChainEvent::error: return test.on_error(e.error_code, e.text);
    default: return {};
  }
}

}  // namespace tv

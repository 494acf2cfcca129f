/*
 * Turns the reports of the web server task into the page's next step. The outcome arrives in two
 * parts: on_web_result stores it, and on_done marks the check as complete and lets the page move
 * on. Both live in the context's check flags, where later pages can read them.
 */
#include "engine/pages/web_test.h"

#include "engine/model/engine_codes.h"
#include "engine/run/install_context.h"
#include "engine/pages/page_helpers.h"
#include "engine/checks/server_probes.h"
#include "platform/translate.h"

namespace tv {

WebTest::WebTest(InstallContext& ctx) : ctx_(ctx) {}

WebTest::Decision WebTest::on_status(Status code) {
  // The removal's statuses are not server tests.
  if (code == status::removal || code == status::removal_2) return {};
  // The probes' first status: a new test begins.
  if (code == probe_status::encoded_upload) steps_ = 0;
  ++steps_;
  return {Do::show_status,
          please_wait(fill_numbers("Testing server capabilities (step %i of %i)", steps_,
                                   server_test_steps))};
}

WebTest::Decision WebTest::on_web_result(bool ok) {
  ctx_.check_flags().web_result = ok;
  return {};
}

WebTest::Decision WebTest::on_done(Completion code, const std::string&) {
  // Other completions must not set web_checked.
  if (code != done::web_tested) return {};
  ctx_.check_flags().web_checked = true;
  return {Do::passed, {}};
}

WebTest::Decision WebTest::on_error(ErrorCode code, const std::string& text) {
  if (code == error::web_login) return {Do::ask_login, {}};
  return {Do::failed, text};
}

WebTest::Decision WebTest::login_given(const std::string& user, const std::string& password) {
  ctx_.set_http_login(user, password);
  return {Do::restart, {}};
}

WebTest::Decision WebTest::on_task_ended() {
  // If on_done has already set the flag, the end of the task is no failure.
  if (ctx_.check_flags().web_checked) return {Do::passed, {}};
  return {Do::failed, tr("The web server test ended without a result.")};
}

}  // namespace tv

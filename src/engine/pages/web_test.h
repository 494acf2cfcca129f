#pragma once
// The web server test as the HTTP page drives it: the check_web_server task's reports in,
// decisions out (no blocking). The front end starts the task and hands over its reports.
#include <string>

#include "engine/model/engine_codes.h"

namespace tv {

class InstallContext;

class WebTest {
 public:
  enum class Do {
    nothing,
    show_status,  // text: "Please wait: Testing server capabilities (step N of 23)"
    passed,       // web_checked is set: move on
    ask_login,    // the web server wants a login: ask for it, then login_given()
    failed,       // text: the engine's message; the page's normal state again
    restart,      // start check_web_server again
  };
  struct Decision {
    Do what = Do::nothing;
    std::string text;
  };
  static constexpr int server_test_steps = 23;

  explicit WebTest(InstallContext& ctx);

  Decision on_status(Status code);
  Decision on_web_result(bool ok);
  Decision on_done(Completion code, const std::string& text);
  Decision on_error(ErrorCode code, const std::string& text);
  // The login the web server asked for: kept for this run (never saved), and the test runs
  // again with it.
  Decision login_given(const std::string& user, const std::string& password);
  // The task has gone without saying whether the web server passed.
  Decision on_task_ended();

  // The step counter the status text shows.
  int steps() const { return steps_; }

 private:
  InstallContext& ctx_;
  int steps_ = 0;
};

}  // namespace tv

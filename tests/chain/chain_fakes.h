/*
 * Stands in for both sides of an installation chain, so that a test can run it without a server, a
 * window or real tasks. The chain starts tasks on FakeTarget, which only notes the call and
 * returns an id, and it reaches the user through the callbacks of Person. Nothing completes by
 * itself: the test reports each completion, error or end to the chain and then compares the
 * recorded calls and texts.
 */
#pragma once
// A fake chain target that records the tasks started, and a scripted person that answers the
// chain's questions and records every text shown.
#include <deque>
#include <string>
#include <vector>

#include "engine/chain/installation_chain.h"

namespace tv::test {

struct FakeTarget : ChainTarget {
  std::vector<std::string> calls;  // "start 4", "abort", "answer 2", "hint 12"
  TaskId last_id = 0;
  std::vector<std::string> log_lines;
  bool is_remote = true, after_config = false, uploaded = false, verified = false;
  bool client_route = false;
  int conns = 5;

  TaskId start(EngineTask t) override {
    calls.push_back("start " + std::to_string(static_cast<int>(t)));
    // Ids count up from 1, and last_id stays readable so that a test can report the end of the
    // newest task.
    return ++last_id;
  }
  // Cancelling is only recorded. The task counts as ended once the test tells the chain so.
  void request_cancel(TaskId) override { calls.push_back("abort"); }
  void answer(QuestionId, int v) override { calls.push_back("answer " + std::to_string(v)); }
  void speed_hint(int kbps) override { calls.push_back("hint " + std::to_string(kbps)); }
  void log(const std::string& t) override { log_lines.push_back(t); }
  bool remote() const override { return is_remote; }
  bool post_install_after_config() const override { return after_config; }
  void set_package_uploaded() override { uploaded = true; }
  void set_product_verified() override { verified = true; }
  bool loader_client_route() const override { return client_route; }
  void clear_loader_client_route() override { client_route = false; }
  int connections() const override { return conns; }
  void set_connections(int n) override { conns = n; }
  std::string loader_helper_url() const override { return "http://h/app/veltrax/helper.php"; }
};

// Answers come from a script; every text shown is recorded.
struct Person {
  // Used from the front, one for each question, so a test lists them in the order the chain will
  // ask.
  std::deque<bool> answers;  // for ask_yes_no and error_dialog (true: Yes / Cancel)
  std::vector<std::string> shown;
  std::vector<std::string> opened;
  int finished = 0;
  bool problem = false;

  // The callbacks hold a pointer to this Person, which must stay in place and outlive the chain
  // that uses them.
  ChainCallbacks callbacks() {
    ChainCallbacks cb;
    cb.ask_yes_no = [this](const std::string& t) { shown.push_back("ask: " + t); return next(); };
    cb.error_dialog = [this](const std::string& t, bool report, bool question) {
      shown.push_back(std::string("dialog") + (report ? " report" : "") +
                      (question ? " question" : "") + ": " + t);
      // A dialog that asks nothing takes no answer from the script, which leaves the next one for
      // a real question.
      return question ? next() : false;
    };
    cb.message = [this](const std::string& t, bool warning) {
      shown.push_back(std::string(warning ? "warn: " : "info: ") + t);
    };
    cb.open_url = [this](const std::string& u) { opened.push_back(u); };
    cb.finished = [this](bool p) { ++finished; problem = p; };
    return cb;
  }
  bool next() {
    // With the script used up the answer is false, which means No to ask_yes_no but Retry in an
    // error dialog.
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace tv::test

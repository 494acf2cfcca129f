/*
 * Adapts InstallContext to what the installation chain needs: starting and aborting tasks, passing
 * on answers and speed hints, and reading or setting the flags that steer the next step. Apart
 * from the abort, the methods are plain forwards and hold no state of their own.
 */
#include "engine/installation_chain_target.h"

#include <thread>

#include "engine/install_context.h"
#include "state/install_settings.h"

namespace tv {

bool ContextChainTarget::start(EngineTask task) { return ctx_.start_task(task); }

void ContextChainTarget::resume_and_abort() {
  ctx_.resume_current();
  ctx_.abort_current();
  // An aborted pool may still be winding down its connections; the next upload must not
  // start beside it.
  const auto end = std::chrono::steady_clock::now() + abort_wait;
  // Polls every 10 ms and gives up at the deadline, so a task that hangs cannot block the chain
  // for good.
  while (ctx_.running_tasks() > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Runs after a timeout too; it does not prove that the running tasks have ended.
  if (on_aborted) on_aborted();
}

void ContextChainTarget::answer_tasks(int value) { ctx_.answer_tasks(value); }
void ContextChainTarget::speed_hint(int kbps) { ctx_.speed_hint(kbps); }
void ContextChainTarget::log(const std::string& text) { ctx_.log().write(text); }

bool ContextChainTarget::remote() const { return ctx_.settings().remote; }
bool ContextChainTarget::post_install_after_config() const {
  return ctx_.package().post_install_after_config;
}
void ContextChainTarget::set_package_uploaded() { ctx_.set_step(Step::package_uploaded, true); }
void ContextChainTarget::set_product_verified() { ctx_.set_step(Step::product_verified, true); }
bool ContextChainTarget::loader_client_route() const {
  return const_cast<InstallContext&>(ctx_).check_flags().loader_client_route;
}
void ContextChainTarget::clear_loader_client_route() {
  ctx_.check_flags().loader_client_route = false;
}
int ContextChainTarget::connections() const { return ctx_.connections(); }
void ContextChainTarget::set_connections(int n) { ctx_.set_connections(n); }
std::string ContextChainTarget::loader_helper_url() const {
  // The tv:: prefix is needed: inside the class the bare name finds this method, not the free
  // function.
  return tv::loader_helper_url(ctx_.settings());
}

}  // namespace tv

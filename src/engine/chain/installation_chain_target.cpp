/*
 * Carries out the chain's requests by forwarding each one to the install context: task control
 * goes to its tasks, finished steps and the connection count to the context itself, and questions
 * about the installation to its settings, package and check flags. No state is kept here, so each
 * answer reflects the context at the time of the call.
 */
#include "engine/chain/installation_chain_target.h"

#include "engine/run/install_context.h"
#include "state/install_settings.h"

namespace tv {

TaskId ContextChainTarget::start(EngineTask task) { return ctx_.tasks().start_task(task); }

void ContextChainTarget::request_cancel(TaskId task) { ctx_.tasks().request_cancel(task); }

void ContextChainTarget::answer(QuestionId question, int value) { ctx_.tasks().answer(question, value); }
void ContextChainTarget::speed_hint(int kbps) { ctx_.tasks().speed_hint(kbps); }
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
  // The qualifier is needed: inside this class the plain name finds the member, which takes no
  // settings.
  return tv::loader_helper_url(ctx_.settings());
}

}  // namespace tv

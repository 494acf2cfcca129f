/*
 * Adapts an install context to the ChainTarget interface, so that the chain can start tasks,
 * record steps and read settings through virtual calls without handling the context itself.
 */
#pragma once
// The installation chain acting on the install context and its running tasks.
#include <chrono>
#include <functional>

#include "engine/chain/installation_chain.h"

namespace tv {

class InstallContext;

class ContextChainTarget : public ChainTarget {
 public:
  explicit ContextChainTarget(InstallContext& context) : ctx_(context) {}

  TaskId start(EngineTask task) override;
  void request_cancel(TaskId task) override;
  void answer(QuestionId question, int value) override;
  void speed_hint(int kilobytes_per_second) override;
  void log(const std::string& text) override;

  bool remote() const override;
  bool post_install_after_config() const override;
  void set_package_uploaded() override;
  void set_product_verified() override;
  bool loader_client_route() const override;
  void clear_loader_client_route() override;
  int connections() const override;
  void set_connections(int n) override;
  std::string loader_helper_url() const override;

 private:
  // Held by reference and not owned, so the context must outlive this object.
  InstallContext& ctx_;
};

}  // namespace tv

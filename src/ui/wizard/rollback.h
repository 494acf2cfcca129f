#pragma once
// The engine calls the wizard's Cancel makes, in one place: hold the running task while the
// user is asked, let it go on or stop it, and remove what this run made. The removal reports
// from its worker thread; its result reaches the wizard on the GUI thread, and not at all once
// the adapter is gone.
#include <functional>
#include <memory>

#include "engine/model/listeners.h"
#include "ui/common/gui_link.h"

namespace tv {
class InstallContext;
}

class Rollback {
 public:
  virtual ~Rollback() = default;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void abort() = 0;
  // `finished` runs later on the GUI thread with whether everything was removed. False when
  // the removal could not be started.
  virtual bool start(std::function<void(bool removed_everything)> finished) = 0;
};

// Over the install context's task runner. The running removal holds a pointer to it: make it
// before the install context and let it go after, so that it outlives every task.
class EngineRollback : public Rollback, private tv::RemovalListener, private tv::TaskLifeListener {
 public:
  explicit EngineRollback(tv::InstallContext& ctx);
  ~EngineRollback() override;

  void pause() override;
  void resume() override;
  void abort() override;
  bool start(std::function<void(bool)> finished) override;

 private:
  void OnRemovalResult(bool result) override;  // worker thread
  void OnPaused(tv::TaskId) override {}
  void OnEnded(tv::TaskId task, tv::EngineTask kind, bool cancelled,
               const tv::TaskFindings& findings) override;  // worker thread
  bool start_removal();

  tv::InstallContext& ctx_;
  std::function<void(bool)> finished_;
  // The removal waits for the cancelled task's end: it must not run beside it.
  bool waiting_ = false;
  GuiLink gui_;
  const GuiLink::Handle to_gui_;  // never reassigned: safe to use from the worker
};

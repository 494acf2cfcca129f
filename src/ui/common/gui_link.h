#pragma once
// The one way a report from another thread reaches a window: a call posted to the GUI thread
// that runs only if the window still listens when its turn comes. A window keeps a GuiLink
// and hands its Handle (a weak reference) to the workers; cutting the link, or destroying it,
// turns every call already posted into nothing.
#include <functional>
#include <memory>

class GuiLink {
 public:
  // Copyable, callable from any thread.
  class Handle {
   public:
    Handle() = default;
    // `call` runs later on the GUI thread, unless the link is cut by then.
    void post(std::function<void()> call) const;

   private:
    friend class GuiLink;
    explicit Handle(std::weak_ptr<void> alive) : alive_(std::move(alive)) {}
    std::weak_ptr<void> alive_;
  };

  GuiLink() = default;
  ~GuiLink() = default;
  GuiLink(const GuiLink&) = delete;
  GuiLink& operator=(const GuiLink&) = delete;

  // GUI thread.
  Handle handle() const { return Handle(alive_); }
  // `call` posted each time the returned function is called: the wake a report queue calls
  // on its own threads for the first report of a batch.
  std::function<void()> poster(std::function<void()> call) const;
  // GUI thread: calls already posted, and posted later through handles taken before, find
  // nobody; handles taken from now on work.
  void cut() { alive_ = std::make_shared<char>(0); }

 private:
  std::shared_ptr<void> alive_ = std::make_shared<char>(0);
};

#pragma once
// Joins, on a thread of its own, worker threads that were told to end but have not ended yet
// (a host name still being resolved cannot be cut off), so that whoever stopped them, a window
// on the GUI thread, need not wait. Threads are never detached: the reaper joins every one,
// and at the end of the program it waits for the last.
#include <deque>
#include "platform/counting_semaphore.h"
#include <thread>

namespace tv {

class ThreadReaper {
 public:
  static ThreadReaper& instance();

  ThreadReaper() = default;
  ~ThreadReaper();  // joins everything adopted
  ThreadReaper(const ThreadReaper&) = delete;
  ThreadReaper& operator=(const ThreadReaper&) = delete;

  // Takes the thread over; returns at once.
  void adopt(std::thread thread);
  // Adopted threads not yet joined.
  size_t pending() const;
  // Whether its own thread has been started (by a first adoption).
  bool started() const;
  // Waits until every adopted thread has been joined.
  void join_all();

 private:
  void run();

  mutable tv::counting_semaphore<1> lock_{1};
  tv::counting_semaphore<> adopted_{0};  // gate: one release per adopted thread, one to quit
  std::deque<std::thread> threads_;
  size_t joining_ = 0;
  tv::counting_semaphore<> idle_{0};     // gate: opened when the last pending thread is joined
  size_t idle_waiters_ = 0;
  bool quitting_ = false;
  std::thread reaper_;  // started with the first adoption
};

}  // namespace tv

// SIGINT and SIGTERM as a request to stop, seen by a run loop: while a StopSignals lives, the two
// signals are blocked in every thread started after it and taken by a waiting thread, which sets
// the flag and wakes the run loop of the thread that made it.
#pragma once

#include <atomic>
#include <thread>

#include <signal.h>

#include "platform/events/NSRunLoop.h"

namespace zvk::tool {

class StopSignals {
 public:
  StopSignals();   // on the thread whose run loop is to wake
  ~StopSignals();  // restores the signal mask; the waiting thread is ended
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool requested() const { return requested_.load(); }

 private:
  sigset_t signals_{};
  sigset_t previousMask_{};
  Ref<NSRunLoop> loop_;
  std::atomic<bool> requested_{false};
  std::atomic<bool> closing_{false};
  std::thread waiter_;
};

}  // namespace zvk::tool

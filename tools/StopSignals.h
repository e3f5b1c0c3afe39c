// SIGINT and SIGTERM as a request to stop, seen by a run loop: while a StopSignals lives, the two
// signals are blocked in every thread started after it and taken by a waiting thread, which sets
// the flag and wakes the run loop of the thread that made it.
//
// A stop request is honoured by the main thread when it next looks, which it cannot do while it
// waits on a write nobody reads (stdout a pipe left full). So the waiting thread ends the process
// itself, with the status a shell reports for the signal, when a second signal comes or when the
// main thread has not ended within a short grace after SIGTERM (a supervisor's stop must stop it).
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

  bool requested() const { return signal_.load() != 0; }
  // What a shell reports for a command ended by the signal received: 130 for SIGINT, 143 for SIGTERM.
  int exitStatus() const { return 128 + signal_.load(); }

 private:
  void wait();

  sigset_t signals_{};
  sigset_t previousMask_{};
  Ref<NSRunLoop> loop_;
  std::atomic<int> signal_{0};  // the first signal received; 0 until then
  std::atomic<bool> closing_{false};
  std::thread waiter_;
};

}  // namespace zvk::tool

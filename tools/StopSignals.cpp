// Stop requests by signal for zvk query -live.
#include "tools/StopSignals.h"

#include <pthread.h>

namespace zvk::tool {

StopSignals::StopSignals() : loop_(retained(NSRunLoop::currentRunLoop())) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
  waiter_ = std::thread([this] {
    int received = 0;
    sigwait(&signals_, &received);
    if (closing_.load()) return;
    requested_ = true;
    loop_->performBlock([] {});  // wakes the loop so it looks at the flag now
  });
}

StopSignals::~StopSignals() {
  // Blocked everywhere, so only the waiter's sigwait can take it (if it still waits).
  closing_ = true;
  pthread_kill(waiter_.native_handle(), SIGTERM);
  waiter_.join();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace zvk::tool

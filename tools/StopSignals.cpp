// Stop requests by signal for zvk query.
#include "tools/StopSignals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace zvk::tool {

namespace {
// How long the main thread has to end by itself after SIGTERM before the process is ended for it.
constexpr timespec kTerminationGrace{1, 0};
}  // namespace

StopSignals::StopSignals() : loop_(retained(NSRunLoop::currentRunLoop())) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
  waiter_ = std::thread([this] { wait(); });
}

void StopSignals::wait() {
  bool graceRunning = false;
  for (;;) {
    int received =
        graceRunning ? sigtimedwait(&signals_, nullptr, &kTerminationGrace) : sigwaitinfo(&signals_, nullptr);
    if (closing_.load()) return;
    if (received < 0) {
      if (errno != EAGAIN) continue;  // EINTR
      _exit(exitStatus());            // the grace ran out: the main thread is stuck
    }
    if (requested()) _exit(128 + received);  // asked twice
    signal_ = received;
    loop_->performBlock([] {});  // wakes the loop so it looks at the flag now
    graceRunning = received == SIGTERM;
  }
}

StopSignals::~StopSignals() {
  // Blocked everywhere, so only the waiter can take it (if it still waits).
  closing_ = true;
  pthread_kill(waiter_.native_handle(), SIGTERM);
  waiter_.join();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace zvk::tool

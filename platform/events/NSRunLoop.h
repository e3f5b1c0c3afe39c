// Run loops and timers. Each thread has its own run loop; the main run loop is the process's
// first thread's. Any thread may post tasks to any run loop; only the owning thread runs it.
// Every turn runs inside its own autorelease pool, as the platform's event loop does.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime/Ref.h"
#include "platform/time/NSDate.h"

class ZVK_EXPORT NSTimer : public NSObject {
  ZVK_CLASS(NSTimer, NSObject)
 public:
  // A timer that fires `interval` seconds from now (and then every interval when repeating).
  NSTimer(NSTimeInterval interval, bool repeats, std::function<void(NSTimer*)> action);
  // Autoreleased, not yet scheduled.
  static NSTimer* timerWithTimeInterval(NSTimeInterval interval, bool repeats, std::function<void(NSTimer*)> action);
  // Autoreleased, scheduled on the current thread's run loop.
  static NSTimer* scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats,
                                                 std::function<void(NSTimer*)> action);

  void invalidate();
  bool isValid() const { return valid_.load(); }
  NSTimeInterval timeInterval() const { return interval_; }
  NSDate* fireDate() const;
  // Fires now (a repeating timer keeps its schedule; a one-shot one is invalidated).
  void fire();

 private:
  friend class NSRunLoop;
  NSTimeInterval interval_;
  bool repeats_;
  std::function<void(NSTimer*)> action_;
  std::atomic<bool> valid_{true};
  NSTimeInterval nextFire_;  // seconds since the reference date; guarded by its run loop
};

class ZVK_EXPORT NSRunLoop : public NSObject {
  ZVK_CLASS(NSRunLoop, NSObject)
 public:
  static NSRunLoop* mainRunLoop();
  static NSRunLoop* currentRunLoop();

  // Thread-safe: queues a task and wakes the loop. Tasks run in the order they were posted.
  void performBlock(std::function<void()> task);
  // Thread-safe: the loop retains the timer until it is invalidated (a one-shot timer: fired).
  void addTimer(NSTimer* timer);

  // One turn: waits until a task or timer is due or `limit` passes (nil: no wait), then runs
  // the due tasks and timers. True when something ran. When one raises, the exception ends the
  // turn and what was due after it runs at the next turn.
  bool runOnce(NSDate* limit);
  // Turns until `limit` passes.
  void runUntilDate(NSDate* limit);
  // Turns until `done()` holds (checked before each turn) or `limit` passes (nil: no limit).
  // True when the condition held.
  bool runUntil(const std::function<bool()>& done, NSDate* limit = nullptr);

  // Tasks and timers waiting, for tests and diagnostics.
  size_t pendingTaskCount();

 protected:
  ~NSRunLoop() override;

 private:
  NSRunLoop();
  void requireOwner(const char* selector) const;
  // Puts back what a turn did not get to run because a task or timer raised.
  void requeueFront(std::deque<std::function<void()>>& tasks, std::vector<Ref<NSTimer>>& timers);
  std::thread::id owner_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::vector<Ref<NSTimer>> timers_;
};

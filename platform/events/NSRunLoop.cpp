/*
 * Keeps a run loop's tasks and timers behind lock_, where any thread may add them and wake the
 * owner through wake_. On the owning thread, runOnce waits until work is due, takes it out under
 * the lock, then runs it outside the lock inside a new autorelease pool, tasks before timers. The
 * main thread's loop is an immortal static; other threads get one lazily through a thread_local
 * holder that releases it when the thread ends.
 */
#include "platform/events/NSRunLoop.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"

ZVK_DEFINE_CLASS(NSTimer, NSObject);
ZVK_DEFINE_CLASS(NSRunLoop, NSObject);

namespace {
NSTimeInterval now() { return NSDate::timeIntervalSinceReferenceDateNow(); }

// The thread that runs static initialisers is the process's first thread: its loop is the main one.
const std::thread::id mainThread = std::this_thread::get_id();

struct ThreadRunLoop {
  NSRunLoop* loop = nullptr;
  ~ThreadRunLoop() {
    if (loop) loop->release();
  }
};
thread_local ThreadRunLoop threadRunLoop;
}  // namespace

// A zero or negative interval becomes 0.0001, so the division in runOnce never sees zero;
// nextFire_ is declared after interval_, so it is computed from the clamped value.
NSTimer::NSTimer(NSTimeInterval interval, bool repeats, std::function<void(NSTimer*)> action)
    : interval_(std::max(interval, 0.0001)),
      repeats_(repeats),
      action_(std::move(action)),
      nextFire_(now() + interval_) {}

NSTimer* NSTimer::timerWithTimeInterval(NSTimeInterval interval, bool repeats, std::function<void(NSTimer*)> action) {
  return autoreleased(new NSTimer(interval, repeats, std::move(action)));
}

NSTimer* NSTimer::scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats,
                                                 std::function<void(NSTimer*)> action) {
  NSTimer* timer = timerWithTimeInterval(interval, repeats, std::move(action));
  NSRunLoop::currentRunLoop()->addTimer(timer);
  return timer;
}

// Only flags the timer; its run loop drops it at the start of a later turn.
void NSTimer::invalidate() { valid_ = false; }
NSDate* NSTimer::fireDate() const { return NSDate::dateWithTimeIntervalSinceReferenceDate(nextFire_); }

void NSTimer::fire() {
  if (!valid_) return;
  Ref<NSTimer> keepAlive = retained(this);  // the action may invalidate and drop the last owner
  // A one-shot timer is invalidated before its action runs, so it stays invalid even if the action
  // raises.
  if (!repeats_) valid_ = false;
  if (action_) action_(this);
}

NSRunLoop::NSRunLoop() : owner_(std::this_thread::get_id()) {}
NSRunLoop::~NSRunLoop() = default;

NSRunLoop* NSRunLoop::mainRunLoop() {
  static NSRunLoop* main = [] {
    auto* loop = new NSRunLoop;
    // The first call may come from any thread, so the owner is set to the main thread rather than
    // the caller.
    loop->owner_ = mainThread;
    loop->makeImmortal();
    return loop;
  }();
  return main;
}

NSRunLoop* NSRunLoop::currentRunLoop() {
  if (std::this_thread::get_id() == mainThread) return mainRunLoop();
  if (!threadRunLoop.loop) threadRunLoop.loop = new NSRunLoop;
  return threadRunLoop.loop;
}

void NSRunLoop::performBlock(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void NSRunLoop::addTimer(NSTimer* timer) {
  if (!timer) NSException::raise(NSInvalidArgumentException, "-[NSRunLoop addTimer:forMode:]: nil timer");
  {
    std::lock_guard guard(lock_);
    timers_.push_back(retained(timer));
  }
  wake_.notify_all();
}

void NSRunLoop::requireOwner(const char* selector) const {
  if (std::this_thread::get_id() != owner_)
    NSException::raise(NSInternalInconsistencyException, "-[NSRunLoop %s]: a run loop runs only on its own thread",
                       selector);
}

bool NSRunLoop::runOnce(NSDate* limit) {
  requireOwner("runMode:beforeDate:");
  AutoreleasePool pool;
  std::deque<std::function<void()>> dueTasks;
  std::vector<Ref<NSTimer>> dueTimers;
  {
    std::unique_lock guard(lock_);
    // A nil limit makes the deadline now, so the wait loop below breaks at once.
    const NSTimeInterval deadline = limit ? limit->timeIntervalSinceReferenceDate() : now();
    for (;;) {
      std::erase_if(timers_, [](const Ref<NSTimer>& timer) { return !timer->isValid(); });
      NSTimeInterval current = now();
      // HUGE_VAL when no timer is left, so only tasks or the deadline end the wait.
      NSTimeInterval nextTimer = HUGE_VAL;
      for (const auto& timer : timers_) nextTimer = std::min(nextTimer, timer->nextFire_);
      if (!tasks_.empty() || nextTimer <= current || current >= deadline) break;
      NSTimeInterval wait = std::min(nextTimer, deadline) - current;
      // The wait is capped at an hour and may end early on a notify or spuriously; each pass looks
      // at the queues and the clock again.
      wake_.wait_for(guard, std::chrono::duration<double>(std::min(wait, 3600.0)));
    }
    dueTasks.swap(tasks_);
    NSTimeInterval current = now();
    for (auto& timer : timers_) {
      if (timer->nextFire_ > current) continue;
      dueTimers.push_back(timer);
      if (timer->repeats_) {
        // Missed fires are skipped, not queued up: the next fire is the first one in the future.
        NSTimeInterval late = current - timer->nextFire_;
        // With interval 1, nextFire_ 10 and now 12.5, late is 2.5, floor gives 2, so nextFire_
        // becomes 10 + 3 = 13. One-shot timers are not moved; firing invalidates them.
        timer->nextFire_ += (std::floor(late / timer->interval_) + 1) * timer->interval_;
      }
    }
  }
  const bool ranSomething = !dueTasks.empty() || !dueTimers.empty();
  // A task or timer that raises ends the turn, but what was due after it is not lost: it goes back
  // to the head of the queue for the next turn (a lost task may be another thread's only wake-up).
  while (!dueTasks.empty()) {
    std::function<void()> task = std::move(dueTasks.front());
    dueTasks.pop_front();
    try {
      task();
    } catch (...) {
      requeueFront(dueTasks, dueTimers);
      throw;
    }
  }
  for (size_t i = 0; i < dueTimers.size(); ++i) {
    try {
      dueTimers[i]->fire();
    } catch (...) {
      // Drops the timers already fired, the raising one included, so only those after it are put
      // back.
      dueTimers.erase(dueTimers.begin(), dueTimers.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      requeueFront(dueTasks, dueTimers);
      throw;
    }
  }
  return ranSomething;
}

void NSRunLoop::requeueFront(std::deque<std::function<void()>>& tasks, std::vector<Ref<NSTimer>>& timers) {
  {
    std::lock_guard guard(lock_);
    // Put back ahead of tasks posted meanwhile, keeping the posting order.
    tasks_.insert(tasks_.begin(), std::make_move_iterator(tasks.begin()), std::make_move_iterator(tasks.end()));
    // The timers stay scheduled; those that were due fire at the next turn.
    for (Ref<NSTimer>& timer : timers) {
      // A repeating timer, already advanced this turn, is pulled back to now so it is due next
      // turn; a one-shot one keeps its past fire date and so is still due.
      if (timer->isValid() && timer->repeats_) timer->nextFire_ = std::min(timer->nextFire_, now());
    }
  }
  tasks.clear();
  timers.clear();
}

void NSRunLoop::runUntilDate(NSDate* limit) {
  if (!limit) return;
  Ref<NSDate> deadline = retained(limit);
  while (deadline->timeIntervalSinceNow() > 0) runOnce(deadline.get());
}

bool NSRunLoop::runUntil(const std::function<bool()>& done, NSDate* limit) {
  // Retained so the limit outlives the autorelease pools drained inside the loop.
  Ref<NSDate> deadline = retained(limit);
  for (;;) {
    if (done()) return true;
    if (deadline && deadline->timeIntervalSinceNow() <= 0) return false;
    // Without a limit, wake at least once a second to look at the condition again.
    AutoreleasePool pool;
    runOnce(deadline ? deadline.get() : NSDate::dateWithTimeIntervalSinceNow(1.0));
  }
}

// Invalidated timers not yet erased are left out of the count.
size_t NSRunLoop::pendingTaskCount() {
  std::lock_guard guard(lock_);
  return tasks_.size() + static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(),
                                                           [](const Ref<NSTimer>& timer) { return timer->isValid(); }));
}

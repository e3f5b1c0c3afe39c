// Notifications and run loops: delivery order and filtering, removal while posting, tasks posted
// from other threads, timers, running until a condition, and a pool per turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/events/NSNotification.h"
#include "platform/events/NSRunLoop.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"

namespace {

// An observer whose handler records "<tag>:<notification name>".
class Recorder : public NSObject {
  ZVK_CLASS(Recorder, NSObject)
 public:
  explicit Recorder(std::string tag, std::vector<std::string>* log) : tag(std::move(tag)), log(log) {}
  std::string tag;
  std::vector<std::string>* log;
  std::function<void(NSNotification*)> also;
};
ZVK_DEFINE_CLASS_WITH(Recorder, NSObject, [](Class cls) {
  class_addMethod(
      cls, "noted:", +[](NSObject* self, NSNotification* note) {
        auto* recorder = static_cast<Recorder*>(self);
        recorder->log->push_back(recorder->tag + ":" + note->name()->utf8());
        if (recorder->also) recorder->also(note);
      });
});

// The shared default center delivers each post to every matching observer in the order they were
// added, and removing an observer by itself drops all of its registrations.
TEST(Notifications, DeliveredInOrderToObserversWhoseNameAndSenderMatch) {
  AutoreleasePool pool;
  // This baseline is compared at the end, so the center must not keep any observer or sender alive
  // once they are removed and released.
  long before = NSObject::liveObjectCount();
  std::vector<std::string> log;
  auto* center = NSNotificationCenter::defaultCenter();
  // The handler stores a plain pointer to log, so log must outlive each Recorder registered with
  // the center.
  Ref<Recorder> any = adopt(new Recorder("any", &log));
  Ref<Recorder> named = adopt(new Recorder("named", &log));
  Ref<Recorder> fromSender = adopt(new Recorder("sender", &log));
  Ref<NSObject> sender = adopt(new NSObject);
  Ref<NSObject> otherSender = adopt(new NSObject);
  // A nil name and a nil sender act as wildcards, so this observer matches every post.
  center->addObserver(any.get(), "noted:", nullptr, nullptr);
  center->addObserver(named.get(), "noted:", NSSTR("Ping"), nullptr);
  center->addObserver(fromSender.get(), "noted:", nullptr, sender.get());

  // "Ping" from sender matches all three observers, and they are logged in the order they were
  // added.
  center->postNotificationName(NSSTR("Ping"), sender.get());
  // "Pong" from otherSender fails both the name filter and the sender filter, so only the wildcard
  // observer hears it.
  center->postNotificationName(NSSTR("Pong"), otherSender.get());
  EXPECT_EQ(log, (std::vector<std::string>{"any:Ping", "named:Ping", "sender:Ping", "any:Pong"}));

  log.clear();
  center->removeObserver(any.get(), NSSTR("Other"), nullptr);  // matches nothing
  center->removeObserver(any.get());
  // A post with a nil sender does not match an observer registered for a specific sender, so only
  // the name-filtered one is called.
  center->postNotificationName(NSSTR("Ping"), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"named:Ping"}));

  center->removeObserver(named.get());
  center->removeObserver(fromSender.get());
  // The comma operator drops every reference in one statement, so the drain below can bring the
  // live count back to the baseline.
  any = nullptr, named = nullptr, fromSender = nullptr, sender = nullptr, otherSender = nullptr;
  pool.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

// Delivery re-checks each registration while the post is in progress, rather than working from a
// snapshot taken when the post started.
TEST(Notifications, AnObserverRemovedByAnEarlierHandlerIsNotCalled) {
  AutoreleasePool pool;
  std::vector<std::string> log;
  auto* center = NSNotificationCenter::defaultCenter();
  Ref<Recorder> first = adopt(new Recorder("first", &log));
  Ref<Recorder> second = adopt(new Recorder("second", &log));
  // This runs inside first's handler while "Remove" is still being delivered, before second's turn
  // comes.
  first->also = [&](NSNotification*) { center->removeObserver(second.get()); };
  center->addObserver(first.get(), "noted:", NSSTR("Remove"), nullptr);
  center->addObserver(second.get(), "noted:", NSSTR("Remove"), nullptr);
  center->postNotificationName(NSSTR("Remove"), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"first:Remove"}));
  // The default center is shared with the later tests, so first is removed before it is destroyed
  // at the end of this scope.
  center->removeObserver(first.get());
}

TEST(Notifications, BlockObserversAndRefusedObservers) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  auto* center = NSNotificationCenter::defaultCenter();
  int calls = 0;
  // The returned token is the only handle for removing a block observer; the block hears "Tick"
  // from any sender.
  NSObject* token = center->addObserverForName(NSSTR("Tick"), nullptr, [&](NSNotification* note) {
    ++calls;
    EXPECT_EQ(note->object(), nullptr);
  });
  center->postNotificationName(NSSTR("Tick"), nullptr);
  // "Tock" does not match the name, and after removal "Tick" no longer reaches the block, so calls
  // ends at 1.
  center->postNotificationName(NSSTR("Tock"), nullptr);
  center->removeObserver(token);
  center->postNotificationName(NSSTR("Tick"), nullptr);
  EXPECT_EQ(calls, 1);

  Ref<NSObject> mute = adopt(new NSObject);
  // A plain NSObject has no "noted:" method, so registering it fails by throwing an NSException
  // pointer.
  EXPECT_THROW(center->addObserver(mute.get(), "noted:", nullptr, nullptr), NSException*);
  mute = nullptr;
  pool.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Notifications, APosterCanAskWhetherAnyoneListens) {
  AutoreleasePool pool;
  auto* center = NSNotificationCenter::defaultCenter();
  Ref<NSObject> sender = adopt(new NSObject), other = adopt(new NSObject);
  // This also requires that earlier tests left no observer for "Quiet" in the shared center.
  EXPECT_FALSE(center->hasObserver(NSSTR("Quiet"), sender.get()));
  // Each row registers a single observer, checks whether a "Quiet" post from sender would reach
  // it, and removes it again. A nil field matches anything.
  struct Case {
    NSString* name;    // observed name (nil: any)
    NSObject* object;  // observed sender (nil: any)
    bool heard;        // by a post of "Quiet" from `sender`
  } cases[] = {{NSSTR("Quiet"), sender.get(), true},
               {NSSTR("Quiet"), nullptr, true},
               {nullptr, sender.get(), true},
               {NSSTR("Loud"), sender.get(), false},
               {NSSTR("Quiet"), other.get(), false}};
  for (const Case& c : cases) {
    NSObject* token = center->addObserverForName(c.name, c.object, [](NSNotification*) {});
    EXPECT_EQ(center->hasObserver(NSSTR("Quiet"), sender.get()), c.heard);
    center->removeObserver(token);
    EXPECT_FALSE(center->hasObserver(NSSTR("Quiet"), sender.get())) << "nobody once the observer is gone";
  }
}

TEST(RunLoop, RunsTasksFromOtherThreadsInOrderOnItsOwnThread) {
  AutoreleasePool pool;
  // The test body runs on the main thread, so the main loop is also the current loop here.
  NSRunLoop* loop = NSRunLoop::mainRunLoop();
  EXPECT_EQ(NSRunLoop::currentRunLoop(), loop);
  std::vector<int> order;
  std::atomic<bool> wrongThread = false;
  const auto owner = std::this_thread::get_id();
  // The poster only queues tasks; the test checks that each task runs on the owner thread, never
  // on the poster.
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i)
      loop->performBlock([&, i] {
        if (std::this_thread::get_id() != owner) wrongThread = true;
        order.push_back(i);
      });
  });
  // Joining first means all 100 tasks are queued before the loop turns.
  poster.join();
  // runUntil turns the loop until the condition holds or the 10-second deadline passes, and the
  // test expects the condition to be reached.
  EXPECT_TRUE(loop->runUntil([&] { return order.size() == 100; }, NSDate::dateWithTimeIntervalSinceNow(10)));
  EXPECT_FALSE(wrongThread);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);

  std::atomic<bool> refused = false;
  // A thread other than its owner may not run a loop, so runOnce throws on this thread. The thread
  // sets up its own pool first.
  std::thread intruder([&] {
    AutoreleasePool threadPool;
    try {
      loop->runOnce(nullptr);
    } catch (NSException*) {
      refused = true;
    }
  });
  intruder.join();
  EXPECT_TRUE(refused);
}

TEST(RunLoop, TimersFireOnceOrRepeatUntilInvalidated) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  int oneShot = 0;
  int repeating = 0;
  // Both timers go on the current loop; the interval is in seconds and the boolean selects
  // repeating.
  NSTimer::scheduledTimerWithTimeInterval(0.01, false, [&](NSTimer*) { ++oneShot; });
  NSTimer::scheduledTimerWithTimeInterval(0.005, true, [&](NSTimer* timer) {
    // The repeating timer invalidates itself from inside its own callback on the third firing.
    if (++repeating == 3) timer->invalidate();
  });
  EXPECT_TRUE(loop->runUntil([&] { return oneShot == 1 && repeating == 3; }, NSDate::dateWithTimeIntervalSinceNow(10)));
  // The loop runs on for about six more intervals of the repeating timer, so the counts below show
  // that neither timer fires again.
  loop->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.03));
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(repeating, 3);
  EXPECT_EQ(loop->pendingTaskCount(), 0u);
  loop->runOnce(nullptr);  // lets the loop drop the spent timers
  pool.drain();
  // The balance holds only after the extra turn above releases the timers and the drain releases
  // what they autoreleased.
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

// Each turn drains its own pool, so objects autoreleased inside a task are freed when the turn
// ends, not when the outer pool drains.
TEST(RunLoop, EachTurnDrainsItsOwnPool) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  long duringTask = 0;
  loop->performBlock([&] {
    (new NSObject)->autorelease();
    // Inside the task, the autoreleased object is still alive, one above the baseline.
    duringTask = NSObject::liveObjectCount();
  });
  // runOnce returns true when the turn ran something, and false when nothing was queued.
  EXPECT_TRUE(loop->runOnce(nullptr));
  EXPECT_EQ(duringTask, before + 1);
  EXPECT_EQ(NSObject::liveObjectCount(), before);
  EXPECT_FALSE(loop->runOnce(nullptr)) << "nothing left to run";
}

TEST(RunLoop, ThreadsHaveTheirOwnLoops) {
  NSRunLoop* mainLoop = NSRunLoop::mainRunLoop();
  std::atomic<bool> ran = false;
  std::thread worker([&] {
    // A new thread has no pool, so the worker makes one before using the loop.
    AutoreleasePool pool;
    // The first call on a new thread gives it its own loop, which is distinct from the main loop.
    NSRunLoop* own = NSRunLoop::currentRunLoop();
    EXPECT_NE(own, mainLoop);
    own->performBlock([&] { ran = true; });
    own->runUntil([&] { return ran.load(); }, NSDate::dateWithTimeIntervalSinceNow(5));
  });
  worker.join();
  EXPECT_TRUE(ran);
}

// Observers added from several threads while another posts: each block observer keeps its own
// token (removing the plain observers added alongside frees none of them), and a post reads the
// entries only as they were completed.
TEST(Notifications, ObserversAddedFromSeveralThreadsWhilePosting) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  auto* center = NSNotificationCenter::defaultCenter();
  // Each adder thread makes 200 registrations while the poster keeps posting.
  constexpr int kPerThread = 200;
  std::vector<std::string> ignored;
  // The plain recorders log into a vector nobody checks. They only have to exist alongside the
  // block observers.
  std::vector<Ref<Recorder>> plain;
  for (int i = 0; i < kPerThread; ++i) plain.push_back(adopt(new Recorder("plain", &ignored)));
  std::vector<NSObject*> tokens(kPerThread);
  // These are atomic because the poster thread runs the blocks while this thread later resets and
  // reads the counts.
  std::vector<std::atomic<int>> calls(kPerThread);
  std::atomic<bool> adding = true;
  std::thread poster([&] {
    AutoreleasePool threadPool;
    while (adding) center->postNotificationName(NSSTR("Race"), nullptr);  // plain observers hear "Other"
  });
  std::thread blockAdder([&] {
    AutoreleasePool threadPool;
    for (int i = 0; i < kPerThread; ++i)
      tokens[static_cast<size_t>(i)] = center->addObserverForName(
          NSSTR("Race"), nullptr, [&calls, i](NSNotification*) { ++calls[static_cast<size_t>(i)]; });
  });
  std::thread plainAdder([&] {
    for (auto& observer : plain) center->addObserver(observer.get(), "noted:", NSSTR("Other"), nullptr);
  });
  blockAdder.join();
  plainAdder.join();
  // The poster stops only after both adders finish, so posting overlaps the whole adding phase.
  adding = false;
  poster.join();

  // Removing every plain observer must leave all 200 block observers registered.
  for (auto& observer : plain) center->removeObserver(observer.get());
  plain.clear();
  // Counts from the racing phase vary from run to run, so they are cleared before the single
  // checked post.
  for (auto& count : calls) count = 0;
  center->postNotificationName(NSSTR("Race"), nullptr);
  // Exactly one call per observer shows that each block was registered once, with its own token.
  for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(calls[static_cast<size_t>(i)].load(), 1) << "observer " << i;
  for (NSObject* token : tokens) center->removeObserver(token);
  center->postNotificationName(NSSTR("Race"), nullptr);
  for (auto& count : calls) EXPECT_EQ(count.load(), 1);
  pool.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(RunLoop, ATaskThatRaisesLeavesTheRestOfItsTurnForTheNext) {
  AutoreleasePool pool;
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  std::vector<int> ran;
  loop->performBlock([&] { ran.push_back(1); });
  loop->performBlock([&] {
    ran.push_back(2);
    // The reason is built printf-style, so the check below expects "task 2 failed".
    NSException::raise(NSGenericException, "task %d failed", 2);
  });
  loop->performBlock([&] { ran.push_back(3); });
  loop->performBlock([&] { ran.push_back(4); });
  bool raised = false;
  try {
    // The exception from task 2 escapes runOnce, and tasks 3 and 4 stay queued for the next turn.
    loop->runOnce(nullptr);
  } catch (NSException* exception) {
    raised = true;
    EXPECT_EQ(std::string(exception->reason()->UTF8String()), "task 2 failed");
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(loop->pendingTaskCount(), 2u);
  EXPECT_TRUE(loop->runOnce(nullptr));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4})) << "in the order they were posted";

  // A timer that raises: the other timers due at that turn fire at the next one.
  int fired = 0;
  // Both timers are due after 1 ms. The 5 ms sleep makes both due at the same turn, before the
  // raising timer's turn.
  NSTimer::scheduledTimerWithTimeInterval(0.001, false,
                                          [](NSTimer*) { NSException::raise(NSGenericException, "timer"); });
  NSTimer::scheduledTimerWithTimeInterval(0.001, false, [&](NSTimer*) { ++fired; });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_THROW(loop->runOnce(nullptr), NSException*);
  // The timer skipped by the failed turn still fires on a later turn.
  EXPECT_TRUE(loop->runUntil([&] { return fired == 1; }, NSDate::dateWithTimeIntervalSinceNow(5)));
}

}  // namespace

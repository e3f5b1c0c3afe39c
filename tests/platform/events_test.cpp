// Notifications and run loops: delivery order and filtering, removal while posting, tasks posted
// from other threads, timers, running until a condition, and a pool per turn.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/events/NSNotification.h"
#include "platform/events/NSRunLoop.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"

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
  class_addMethod(cls, "noted:", +[](NSObject* self, NSNotification* note) {
    auto* recorder = static_cast<Recorder*>(self);
    recorder->log->push_back(recorder->tag + ":" + note->name()->utf8());
    if (recorder->also) recorder->also(note);
  });
});

TEST(Notifications, DeliveredInOrderToObserversWhoseNameAndSenderMatch) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  std::vector<std::string> log;
  auto* center = NSNotificationCenter::defaultCenter();
  Ref<Recorder> any = adopt(new Recorder("any", &log));
  Ref<Recorder> named = adopt(new Recorder("named", &log));
  Ref<Recorder> fromSender = adopt(new Recorder("sender", &log));
  Ref<NSObject> sender = adopt(new NSObject);
  Ref<NSObject> otherSender = adopt(new NSObject);
  center->addObserver(any.get(), "noted:", nullptr, nullptr);
  center->addObserver(named.get(), "noted:", NSSTR("Ping"), nullptr);
  center->addObserver(fromSender.get(), "noted:", nullptr, sender.get());

  center->postNotificationName(NSSTR("Ping"), sender.get());
  center->postNotificationName(NSSTR("Pong"), otherSender.get());
  EXPECT_EQ(log, (std::vector<std::string>{"any:Ping", "named:Ping", "sender:Ping", "any:Pong"}));

  log.clear();
  center->removeObserver(any.get(), NSSTR("Other"), nullptr);  // matches nothing
  center->removeObserver(any.get());
  center->postNotificationName(NSSTR("Ping"), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"named:Ping"}));

  center->removeObserver(named.get());
  center->removeObserver(fromSender.get());
  any = nullptr, named = nullptr, fromSender = nullptr, sender = nullptr, otherSender = nullptr;
  pool.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Notifications, AnObserverRemovedByAnEarlierHandlerIsNotCalled) {
  AutoreleasePool pool;
  std::vector<std::string> log;
  auto* center = NSNotificationCenter::defaultCenter();
  Ref<Recorder> first = adopt(new Recorder("first", &log));
  Ref<Recorder> second = adopt(new Recorder("second", &log));
  first->also = [&](NSNotification*) { center->removeObserver(second.get()); };
  center->addObserver(first.get(), "noted:", NSSTR("Remove"), nullptr);
  center->addObserver(second.get(), "noted:", NSSTR("Remove"), nullptr);
  center->postNotificationName(NSSTR("Remove"), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"first:Remove"}));
  center->removeObserver(first.get());
}

TEST(Notifications, BlockObserversAndRefusedObservers) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  auto* center = NSNotificationCenter::defaultCenter();
  int calls = 0;
  NSObject* token = center->addObserverForName(NSSTR("Tick"), nullptr, [&](NSNotification* note) {
    ++calls;
    EXPECT_EQ(note->object(), nullptr);
  });
  center->postNotificationName(NSSTR("Tick"), nullptr);
  center->postNotificationName(NSSTR("Tock"), nullptr);
  center->removeObserver(token);
  center->postNotificationName(NSSTR("Tick"), nullptr);
  EXPECT_EQ(calls, 1);

  Ref<NSObject> mute = adopt(new NSObject);
  EXPECT_THROW(center->addObserver(mute.get(), "noted:", nullptr, nullptr), NSException*);
  mute = nullptr;
  pool.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(RunLoop, RunsTasksFromOtherThreadsInOrderOnItsOwnThread) {
  AutoreleasePool pool;
  NSRunLoop* loop = NSRunLoop::mainRunLoop();
  EXPECT_EQ(NSRunLoop::currentRunLoop(), loop);
  std::vector<int> order;
  std::atomic<bool> wrongThread = false;
  const auto owner = std::this_thread::get_id();
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i)
      loop->performBlock([&, i] {
        if (std::this_thread::get_id() != owner) wrongThread = true;
        order.push_back(i);
      });
  });
  poster.join();
  EXPECT_TRUE(loop->runUntil([&] { return order.size() == 100; }, NSDate::dateWithTimeIntervalSinceNow(10)));
  EXPECT_FALSE(wrongThread);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);

  std::atomic<bool> refused = false;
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
  NSTimer::scheduledTimerWithTimeInterval(0.01, false, [&](NSTimer*) { ++oneShot; });
  NSTimer::scheduledTimerWithTimeInterval(0.005, true, [&](NSTimer* timer) {
    if (++repeating == 3) timer->invalidate();
  });
  EXPECT_TRUE(loop->runUntil([&] { return oneShot == 1 && repeating == 3; }, NSDate::dateWithTimeIntervalSinceNow(10)));
  loop->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.03));
  EXPECT_EQ(oneShot, 1);
  EXPECT_EQ(repeating, 3);
  EXPECT_EQ(loop->pendingTaskCount(), 0u);
  loop->runOnce(nullptr);  // lets the loop drop the spent timers
  pool.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(RunLoop, EachTurnDrainsItsOwnPool) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  long duringTask = 0;
  loop->performBlock([&] {
    (new NSObject)->autorelease();
    duringTask = NSObject::liveObjectCount();
  });
  EXPECT_TRUE(loop->runOnce(nullptr));
  EXPECT_EQ(duringTask, before + 1);
  EXPECT_EQ(NSObject::liveObjectCount(), before);
  EXPECT_FALSE(loop->runOnce(nullptr)) << "nothing left to run";
}

TEST(RunLoop, ThreadsHaveTheirOwnLoops) {
  NSRunLoop* mainLoop = NSRunLoop::mainRunLoop();
  std::atomic<bool> ran = false;
  std::thread worker([&] {
    AutoreleasePool pool;
    NSRunLoop* own = NSRunLoop::currentRunLoop();
    EXPECT_NE(own, mainLoop);
    own->performBlock([&] { ran = true; });
    own->runUntil([&] { return ran.load(); }, NSDate::dateWithTimeIntervalSinceNow(5));
  });
  worker.join();
  EXPECT_TRUE(ran);
}

}  // namespace

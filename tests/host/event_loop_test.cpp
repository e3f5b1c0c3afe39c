// The host's event loop (tasks from other threads, timeouts, a pool per turn) and handlers
// attached before an object's Constructor runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/Host.h"
#include "platform/events/NSRunLoop.h"
#include "platform/runtime/AutoreleasePool.h"

using namespace zvk::host;

namespace {

TEST(HostEventLoop, RunsUntilTheConditionHoldsOrTheTimeoutPasses) {
  Host host;
  AutoreleasePool pool;
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    loop->performBlock([&] {
      autoreleased(new NSObject());  // must be gone when the turn is over
      ran = true;
    });
  });
  long liveBeforeTurns = -1;  // taken at the first check, which comes before any turn
  EXPECT_TRUE(host.runEventLoop(
      [&] {
        if (liveBeforeTurns < 0) liveBeforeTurns = NSObject::liveObjectCount();
        return ran.load() && NSObject::liveObjectCount() == liveBeforeTurns;
      },
      10.0));
  poster.join();

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(host.runEventLoop([] { return false; }, 0.15));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_TRUE(host.runEventLoop([] { return true; }, 0.0)) << "a condition that holds at once";
}

TEST(HostEventLoop, HandlersAttachedAtCreationAreThereWhenTheConstructorRuns) {
  Host host;
  host.load(ZVK_TEST_PLUGIN);
  auto tenfold = [](const HostValue&, std::span<const HostValue> arguments) {
    return HostValue::integer(static_cast<intptr_t>(arguments[0].toInt64() * 10));
  };
  {
    ObjectRef early = host.newInstance("TestWidget", {4, true}, {{"Changed", tenfold}});
    EXPECT_EQ(host.get(early, "Handle").toInt64(), 40);
    EXPECT_EQ(host.call(early, "fireChanged", {2}).toInt64(), 20) << "the handler stays attached";

    ObjectRef late = host.newInstance("TestWidget", {4, true});
    host.attachHandler(late, "Changed", tenfold);
    EXPECT_EQ(host.get(late, "Handle").toInt64(), -1) << "no handler while constructing";
    EXPECT_THROW(host.newInstance("TestWidget", {}, {{"NoSuchEvent", tenfold}}), HostError);
  }
}

}  // namespace

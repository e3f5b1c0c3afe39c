// Host exceptions raised by the plug-in, platform exceptions bridged to host exceptions, the
// guard around platform calls, and CocoaInit finding the sibling plug-in's services late.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "convert/StringsBothWays.h"
#include "include/zvk/frame/Exceptions.h"
#include "plugin/ClassRecords.h"
#include "plugin/Exceptions.h"
#include "tests/plugin_frame/FrameHost.h"

namespace zvk::frame_test {
namespace {

using namespace plugin;
using frame::kUnknownExceptionMessage;

// Each test holds an AutoreleasePool for its whole run, so the platform objects that
// rangeException and the guard make are released into a pool that outlives the test body.
class Exceptions : public ::testing::Test {
 protected:
  // Called for its effect: the first call in the process sets up the one host and starts the
  // plug-in on it, and later calls return that same host.
  void SetUp() override { frameHost(); }
  AutoreleasePool pool;
};

// Made with a null user info; its name and reason are what the log line and, with a provider, the
// host message "NSRangeException: index 3 beyond bounds" are built from.
NSException* rangeException() {
  return NSException::exceptionWithName(NSRangeException, NSSTR("index 3 beyond bounds"), nullptr);
}

TEST_F(Exceptions, RaiseExceptionMakesTheNamedClassOrRuntimeException) {
  struct Case {
    const char* className;
    const char* message;
    const char* expectedClass;
  };
  // Known class names map to their own host class, and an unknown name falls back to
  // RuntimeException; a null message becomes an empty Message, and ErrorNumber stays 0 in every
  // row.
  const Case cases[] = {
      {kNilItemParameter.className, kNilItemParameter.message, "NilObjectException"},
      {kConstructorCalledTooOften.className, kConstructorCalledTooOften.message, "UnsupportedOperationException"},
      {"NoSuchExceptionClass", "told anyway", "RuntimeException"},
      {"NoSuchExceptionClass", nullptr, "RuntimeException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    // RaiseException does not throw here; the host exception waits until takeRaisedException takes
    // it, which also leaves none behind for the next row.
    RaiseException(c.className, c.message);
    host::ObjectRef raised = takeRaisedException();
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised.className(), c.expectedClass);
    EXPECT_EQ(frameHost().get(raised, "Message").string(), c.message ? c.message : "");
    EXPECT_EQ(frameHost().get(raised, "ErrorNumber").toInt64(), 0);
  }
}

TEST_F(Exceptions, MemoryBlockMessageCarriesTheSize) {
  // 123456789012 is above 2^32, so the message shows whether the size is formatted as a full
  // 64-bit count rather than a truncated one.
  RaiseMemoryBlockOutOfMemory(123456789012LL);
  host::ObjectRef raised = takeRaisedException();
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised.className(), "OutOfMemoryException");
  EXPECT_EQ(frameHost().get(raised, "Message").string(),
            "Failed to allocate a memoryblock with 123456789012 bytes in size.");
}

// Without the sibling plug-in nothing can make a host exception of a platform exception: it is
// logged, and the member's empty result is all the host program sees.
TEST_F(Exceptions, WithoutTheSiblingAPlatformExceptionIsOnlyLogged) {
  CapturedLog log;
  int changedBeforeTheThrow = 0;
  // The body never returns normally: guarded catches the platform exception, logs it and yields
  // REALstring's empty value, null; changedBeforeTheThrow shows the body really ran up to the
  // raise.
  REALstring result = guarded([&]() -> REALstring {
    changedBeforeTheThrow = 1;
    rangeException()->raise();
  });
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(changedBeforeTheThrow, 1);
  EXPECT_FALSE(takeRaisedException());
  // One caught exception gives exactly one log line, holding the name, the reason and an "Info: "
  // part for the user info.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("A NSRangeException: index 3 beyond bounds, Info: "), std::string::npos)
      << log.lines()[0];
}

// Instantiated once per result type, to check the empty value guarded returns for that type when
// the body raises.
template <class T>
T guardedThrow() {
  return guarded([]() -> T { NSException::raise(NSInvalidArgumentException, "bad"); });
}

TEST_F(Exceptions, GuardGivesTheEmptyValueOfEveryResultType) {
  CapturedLog log;
  EXPECT_EQ(guardedThrow<REALobject>(), nullptr);
  EXPECT_EQ(guardedThrow<intptr_t>(), 0);
  EXPECT_EQ(guardedThrow<bool>(), false);
  EXPECT_EQ(guardedThrow<double>(), 0.0);
  EXPECT_EQ(guardedThrow<float>(), 0.0f);
  // The void-returning call logs as well, so five typed calls plus this one give six lines; the
  // last call shows a value passes through unchanged when nothing is raised.
  guarded([] { NSException::raise(NSInvalidArgumentException, "bad"); });
  EXPECT_EQ(log.lines().size(), 6u);
  EXPECT_EQ(guarded([] { return 42; }), 42);
}

TEST_F(Exceptions, ForeignExceptionsPassTheGuardUntouched) {
  CapturedLog log;
  // Only platform exceptions are caught: a std::runtime_error and an int propagate as they are,
  // with nothing logged and no host exception raised.
  EXPECT_THROW(guarded([]() -> bool { throw std::runtime_error("not the platform's"); }), std::runtime_error);
  EXPECT_THROW(guarded([] { throw 7; }), int);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(takeRaisedException());
}

// Members as the host reaches them: through the function of their record, which no exception
// leaves. What the guard lets pass becomes a host exception saying what it was.
REALstring outOfMemory(REALobject) { throw std::bad_alloc(); }
// Its what() text is expected to become the Message of a host RuntimeException.
intptr_t failsWithAMessage(REALobject, intptr_t) { throw std::runtime_error("the disk is on fire"); }
// Not a std::exception, so there is no text to take; the host message becomes
// kUnknownExceptionMessage.
double throwsSomethingElse(REALobject) { throw 7; }
// Raises without calling guarded, so only the record's function stands between the platform
// exception and the host.
bool raisesOutsideTheGuard(REALobject) { NSException::raise(NSRangeException, "outside"); }
// Returns normally, to show that the record's function raises nothing when nothing is thrown.
void constructsNormally(REALobject) {}

template <auto Member, class Function>
Function hostCallable() {
  // The record's stored function is cast to the exact signature Member has, so each case calls it
  // just as the host would.
  return reinterpret_cast<Function>(methodRecord<Member>("member").function);
}

TEST_F(Exceptions, NothingThrownInAMemberReachesTheHost) {
  struct Case {
    const char* label;
    std::function<bool()> callGivesEmptyValue;
    const char* hostClass;  // null: only logged (no sibling here to make a host exception)
    const char* message;
  };
  const Case cases[] = {
      {"std::bad_alloc", [] { return hostCallable<&outOfMemory, REALstring (*)(REALobject)>()(nullptr) == nullptr; },
       "RuntimeException", "out of memory"},
      {"std::runtime_error",
       [] { return hostCallable<&failsWithAMessage, intptr_t (*)(REALobject, intptr_t)>()(nullptr, 3) == 0; },
       "RuntimeException", "the disk is on fire"},
      {"an int", [] { return hostCallable<&throwsSomethingElse, double (*)(REALobject)>()(nullptr) == 0.0; },
       "RuntimeException", kUnknownExceptionMessage},
      {"a platform exception", [] { return !hostCallable<&raisesOutsideTheGuard, bool (*)(REALobject)>()(nullptr); },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CapturedLog log;
    bool empty = false;
    // The record's function must stop every exception itself, so the lambda returns normally and
    // only its empty result is checked.
    EXPECT_NO_THROW(empty = c.callGivesEmptyValue());
    EXPECT_TRUE(empty);
    host::ObjectRef raised = takeRaisedException();
    // With no sibling plug-in loaded, the platform exception cannot become a host exception; the
    // one log line is its only trace.
    if (c.hostClass == nullptr) {
      EXPECT_FALSE(raised);
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_NE(log.lines()[0].find("A NSRangeException: outside"), std::string::npos) << log.lines()[0];
      continue;
    }
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised.className(), c.hostClass);
    EXPECT_EQ(frameHost().get(raised, "Message").string(), c.message);
  }
  auto constructor = hostCallable<&constructsNormally, void (*)(REALobject)>();
  EXPECT_NO_THROW(constructor(nullptr));
  EXPECT_FALSE(takeRaisedException());
}

TEST_F(Exceptions, CocoaInitWithoutTheSiblingChangesNothing) {
  // Three calls without a provider: each one finds nothing, so InstancesDictionary stays null and
  // exceptions stay uninitialized.
  for (int i = 0; i < 3; ++i) CocoaInit();
  EXPECT_EQ(InstancesDictionary, nullptr);
  EXPECT_FALSE(ExceptionsInitialized);
}

// The provider is added after CocoaInit first ran, as a sibling plug-in loaded later would be.
TEST_F(Exceptions, CocoaInitPicksUpAProviderAddedLater) {
  // In a child process because addProviderToNSException lasts as long as the process. The first
  // CocoaInit finds nothing; the second finds the provider and takes its dictionary; the third
  // must not prepare again, so providerPreparations stays 1.
  ZVK_IN_CHILD_PROCESS({
    CocoaInit();
    ASSERT_EQ(InstancesDictionary, nullptr);
    addProviderToNSException();
    CocoaInit();
    EXPECT_EQ(InstancesDictionary, providerDictionary());
    EXPECT_TRUE(ExceptionsInitialized);
    CocoaInit();
    EXPECT_EQ(providerPreparations(), 1);
  });
}

TEST_F(Exceptions, WithAProviderAPlatformExceptionBecomesAHostException) {
  // With the provider, the guard hands the platform exception to NewNSExceptionZVK:, whose host
  // exception carries "name: reason"; the exception is still logged once.
  ZVK_IN_CHILD_PROCESS({
    addProviderToNSException();
    CocoaInit();
    AutoreleasePool inner;
    CapturedLog log;
    EXPECT_EQ(guarded([]() -> double { rangeException()->raise(); }), 0.0);
    host::ObjectRef raised = takeRaisedException();
    ASSERT_TRUE(raised);
    EXPECT_EQ(frameHost().get(raised, "Message").string(), "NSRangeException: index 3 beyond bounds");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("A NSRangeException: "), std::string::npos);
  });
}

#ifdef ZVK_SIBLING_PATH
// The sibling plug-in itself, loaded into the host after the plug-in started.
TEST_F(Exceptions, WithTheSiblingPluginAPlatformExceptionBecomesItsHostException) {
  // The real sibling plug-in's message format is not fixed here, so the message is only searched
  // for the name and the reason.
  ZVK_IN_CHILD_PROCESS({
    frameHost().load(ZVK_SIBLING_PATH);
    CocoaInit();
    EXPECT_NE(InstancesDictionary, nullptr);
    EXPECT_TRUE(ExceptionsInitialized);
    AutoreleasePool inner;
    CapturedLog log;
    EXPECT_EQ(guarded([]() -> REALobject { rangeException()->raise(); }), nullptr);
    host::ObjectRef raised = takeRaisedException();
    ASSERT_TRUE(raised);
    std::string message = frameHost().get(raised, "Message").string();
    EXPECT_NE(message.find("NSRangeException"), std::string::npos) << message;
    EXPECT_NE(message.find("index 3 beyond bounds"), std::string::npos) << message;
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("A NSRangeException: "), std::string::npos);
  });
}
#endif

}  // namespace
}  // namespace zvk::frame_test

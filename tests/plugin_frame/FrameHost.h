// The plug-in's frame run inside the real host, its internal functions called directly: one host
// per process, configured by ZVK_FRAME_HOST ("new", "old" or "plain-strings"), with the plug-in
// started on it and a few host classes of the sibling plug-in's kind registered by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/Host.h"
#include "platform/Foundation.h"
#include "tests/support/CapturedLog.h"

namespace zvk::frame_test {

// The host of this process, the plug-in started on it.
host::Host& frameHost();
// Whether the host of this process offers a host function.
bool hostOffers(const char* name);

// What the plug-in asked of the host's string builders, and a way to make one fail.
struct StringBuilderCalls {
  int built = 0;            // "REALBuildString" and "REALBuildStringWithEncoding" together
  int failuresToThrow = 0;  // the next builds throw std::bad_alloc
};
StringBuilderCalls& stringBuilderCalls();

// The host exception raised and not yet handed to the host program, taken over; empty for none.
host::ObjectRef takeRaisedException();

using zvk::test::CapturedLog;

// Host wrapper classes that the sibling plug-in would register, registered here with a class
// destructor that does what the sibling plug-in's does (dictionary entry removed, Handle
// released): "NSObjectZVK", "NSNotificationZVK", "NSSortDescriptorZVK", and host classes for the
// run-time platform classes below.
// Platform classes defined at run time: a base with a host class, a subclass without one, and
// subclasses of the base whose names are 199 and 200 characters long, each with a host class.
Class frameBaseClass();
Class frameDerivedClass();
Class frameLongNameClass(size_t nameLength);  // 199 or 200

// A sibling-like provider of the NSException class methods: the instances dictionary,
// PrepareNSExceptionZVK (counted) and NewNSExceptionZVK: (a "RuntimeException" with the message
// "name: reason"). Added to the platform for the rest of the process, so only in child processes.
void addProviderToNSException();
CFMutableDictionaryRef providerDictionary();
int providerPreparations();

// Runs `statements`, then ends the process, telling by its exit code whether they failed.
template <class Statements>
[[noreturn]] void runThenExit(Statements statements) {
  dup2(STDERR_FILENO, STDOUT_FILENO);  // the parent shows the child's standard error only
  statements();
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace zvk::frame_test

// Runs the statements in a child process of this test: for changes that last as long as the
// process (a provider added to NSException), so the tests run in this process never see them.
#define ZVK_IN_CHILD_PROCESS(...)                                                                          \
  do {                                                                                                     \
    ::zvk::frame_test::frameHost();                                                                        \
    EXPECT_EXIT((::zvk::frame_test::runThenExit([&] { __VA_ARGS__; })), ::testing::ExitedWithCode(0), ""); \
  } while (false)

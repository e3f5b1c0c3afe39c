// Platform objects converted to host variants inside the real host: one host per process with the
// plug-in started on it, the sibling plug-in's wrapper, geometry and CoreFoundation classes played
// by classes registered here, and memory block functions that can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <unistd.h>

#include "host/Host.h"
#include "host/calls/HostValue.h"
#include "platform/Foundation.h"

namespace zvk::variant_test {

// The host of this process. Registered before the plug-in started: "NSObjectZVK" (a wrapper with
// Handle in data word 0; its destructor removes the instance's dictionary entry and releases
// Handle), wrappers of the same kind for the platform classes the tests define ("NSTaskZVK",
// "NSImageRepZVK", "NSViewZVK", "QuartzFilterZVK", "NSPathCellZVK", "ZVKTestCFProxyZVK"), "NSRectZVK", "NSSizeZVK",
// "NSPointZVK", "NSRangeZVK" (32-bit fields read as properties X, Y, Width, Height, Location, Length), "CFObjectZVK"
// (data words 0 to 2: "Reference" and "Tag", the tag written by its class constructor, the reference CFReleased by its
// destructor), its subclasses "CFURLZVK" and "CFBinaryDataZVK", and "CFDateZVK", a class of its own that never carries
// the tag.
host::Host& variantHost();

// How the memory block functions the plug-in finds behave.
enum class BlockFailure { none, noBlock, blockThrowsBadAlloc, noStorage };
void setBlockFailure(BlockFailure failure);

// The host exception raised and not yet handed to the host program, taken over; empty for none.
host::ObjectRef takeRaisedException();

// A host variant's value as host programs see it (Boolean, Int32, UInt32, ... String, Object).
host::HostValue valueOf(REALobject variant);
// What "VarType" reports for a variant.
int32_t varTypeOf(REALobject variant);

// The instances dictionary the sibling plug-in would hand out, installed while it lives.
class InstalledInstancesDictionary {
 public:
  InstalledInstancesDictionary();
  ~InstalledInstancesDictionary();
  InstalledInstancesDictionary(const InstalledInstancesDictionary&) = delete;
  InstalledInstancesDictionary& operator=(const InstalledInstancesDictionary&) = delete;
  CFMutableDictionaryRef get() const { return dictionary_; }

 private:
  CFMutableDictionaryRef dictionary_;
};

// Runs `statements`, then ends the process, telling by its exit code whether they failed.
template <class Statements>
[[noreturn]] void runThenExit(Statements statements) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  statements();
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Every test ends with as many host and platform objects alive as it started with.
class VariantTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  host::Host& host() { return variantHost(); }

 private:
  std::optional<AutoreleasePool> pool_;
  long hostObjects_ = 0, hostArrays_ = 0, platformObjects_ = 0;
};

}  // namespace zvk::variant_test

// Runs the statements in a child process: for methods added to platform classes for good.
#define ZVK_IN_CHILD_PROCESS(...)                                                                            \
  do {                                                                                                       \
    ::zvk::variant_test::variantHost();                                                                      \
    EXPECT_EXIT((::zvk::variant_test::runThenExit([&] { __VA_ARGS__; })), ::testing::ExitedWithCode(0), ""); \
  } while (false)

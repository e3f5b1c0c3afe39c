// The host of the conversion tests into platform objects: one host per process, chosen by
// ZVK_FOUNDATION_HOST ("new": release 2019.0, whose arrays hide their storage; "old": 2015.011,
// whose arrays expose it), with the plug-in started on it and the sibling plug-in's wrapper,
// geometry, CoreFoundation and time classes registered by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/Host.h"
#include "platform/Foundation.h"

namespace zvk::foundation_test {

host::Host& foundationHost();
bool hostExposesArrayStorage();
// Calls of the element accessors of newer hosts ("RuntimeArrayDirectGetGetProc",
// "RuntimeDirectReadStringArray", "RuntimeDirectReadObjectArray") since the process started.
int elementAccessorCallCount();
// Makes "PluginCopyTextCFString" give nothing, as on hosts that cannot copy a text.
void refuseTextCopies(bool refused);

// A new host "Dictionary" holding the pairs in order, keys and values borrowed.
host::ObjectRef newHostDictionary(const std::vector<std::pair<REALobject, REALobject>>& pairs);

// Makes VarType report `code` for this variant (the rest of the host reads its real value).
void reportTypeCode(REALobject variant, int32_t code);
void forgetTypeCodes();

// The bytes of a host object's instance data, where the wrapper classes keep their values.
template <class Value>
void storeInInstanceData(REALobject object, const Value& value) {
  std::memcpy(reinterpret_cast<char*>(object) + abi::kInstanceDataOffset, &value, sizeof value);
}

// Everything a conversion may leave behind, counted.
struct LiveCounts {
  long platformObjects, hostObjects, hostStrings, texts, arrays;
  static LiveCounts now();
  bool operator==(const LiveCounts&) const = default;
};
void PrintTo(const LiveCounts& counts, std::ostream* out);

// A platform object as the tests compare it: "nil", "NSNull", numbers with their C type
// ("q 42"), strings quoted, arrays "(a, b)", dictionaries "{key: value}" sorted by key, other
// objects by class name and description.
std::string shown(const NSObject* object);

// Checks that a test leaves no platform object, host object, string, text or array behind, and
// gives it an autorelease pool that drains before the check.
class FoundationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    foundationHost();
    start_ = LiveCounts::now();
    pool_.emplace();
  }
  void TearDown() override {
    pool_.reset();
    forgetTypeCodes();
    EXPECT_EQ(LiveCounts::now(), start_);
  }

 private:
  LiveCounts start_{};
  std::optional<AutoreleasePool> pool_;
};

// Runs `statements` in a child process, which ends telling whether they failed: for class
// methods added to the platform for the rest of the process.
template <class Statements>
[[noreturn]] void runThenExit(Statements statements) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  statements();
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace zvk::foundation_test

#define ZVK_FOUNDATION_IN_CHILD(...)                                                                            \
  do {                                                                                                          \
    ::zvk::foundation_test::foundationHost();                                                                   \
    EXPECT_EXIT((::zvk::foundation_test::runThenExit([&] { __VA_ARGS__; })), ::testing::ExitedWithCode(0), ""); \
  } while (false)

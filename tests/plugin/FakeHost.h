// A host played by the plug-in's unit tests: host functions by name that record what the plug-in
// asks of them, and a fixture that gives every test the plug-in's class records as built.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "include/zvk/host_functions.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin::testing {

using abi::Word;

// Host values are opaque to the plug-in; the fake host hands out numbered tokens.
inline REALobject hostObject(uintptr_t number) { return reinterpret_cast<REALobject>(number << 4); }
inline uintptr_t numberOf(REALobject object) { return reinterpret_cast<uintptr_t>(object) >> 4; }

// The identifier the fake host writes into event record k of a registered class.
constexpr Word eventIdentifier(size_t k) { return 0xE0 + k; }

struct FakeHost {
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // The resolver handed to the plug-in: answers for the host that is alive.
  static void* resolve(const char* name);
  static FakeHost& current();

  // What the host is.
  std::optional<double> version;             // reported by "REALGetRBVersion" when set
  std::set<std::string> lacking;             // host functions it does not have
  std::set<std::string> lackingMethods;      // declarations it cannot load
  std::map<std::string, double> properties;  // numeric properties of every object
  std::map<std::string, REALstring> stringProperties;
  int32_t variantType = 0;  // what "VarType" answers
  // Reference counting and event handlers are answered only when asked for (the answers are
  // kept by the plug-in for the rest of the process: use them in a fresh process).
  bool objectLocks = false;          // "REALLockObject" (unless lacking), "REALUnlockObject"
  abi::Proc eventHandler = nullptr;  // "GetEventInstance" answers it for every event

  // What the plug-in did.
  std::vector<std::string> lookups;  // every name asked of the resolver
  std::vector<std::string> log;      // calls, in order
  std::vector<REALclassDefinition*> registered;
  std::vector<std::array<Word, 29>> registeredWords;  // each record as it was handed over

  size_t lookupsOf(const std::string& name) const;
};

// Saves the seven class records and the query's event records before each test and puts them
// back afterwards, freeing what an older-layout registration allocated, since registration
// rewrites them in place. Also resets the layout version and host version.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void restoreRecords();

 private:
  std::array<REALclassDefinition, std::tuple_size_v<decltype(kClassesInRegistrationOrder)>> savedClasses_{};
  decltype(NSMetadataQueryZVKEvents) savedEvents_{};
};

// Frees the member arrays an older-layout registration made for `definition`.
void freeOlderLayoutTables(REALclassDefinition& definition);

// The words of a record, the way the host reads it.
template <class Record>
const Word* wordsOf(const Record* record) {
  return reinterpret_cast<const Word*>(record);
}

// Runs `statements`, then ends the process, telling by its exit code whether they failed.
template <class Statements>
[[noreturn]] void runThenExit(Statements statements) {
  dup2(STDERR_FILENO, STDOUT_FILENO);  // the parent shows the child's standard error only
  statements();
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace zvk::plugin::testing

// Runs the statements given in a new process of this test binary: for behaviour that lasts as
// long as the process, such as a host function found once and kept. Fails when they record a
// failure.
#define ZVK_IN_FRESH_PROCESS(...) \
  EXPECT_EXIT((::zvk::plugin::testing::runThenExit([&] { __VA_ARGS__; })), ::testing::ExitedWithCode(0), "")

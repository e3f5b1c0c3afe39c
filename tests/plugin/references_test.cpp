// References the plug-in takes on host objects and gives back: only what it locked is unlocked,
// on hosts that lack the lock function as on those that have it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/MyNSMetadataQueryZVK.h"
#include "platform/Foundation.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/plugin/FakeHost.h"

namespace zvk::plugin::testing {
namespace {

using References = PluginTest;

int handlerCalls = 0;
void countingHandler(REALobject, REALobject) { ++handlerCalls; }

struct LockCase {
  const char* label;
  bool hostLocks;
  std::vector<std::string> expectedLog;
};

// A host that logs its object locks, with or without the lock function, as the plug-in's host.
void useHost(FakeHost& host, const LockCase& c) {
  host.objectLocks = true;
  if (!c.hostLocks) host.lacking.insert("REALLockObject");
  setHostResolver(&FakeHost::resolve);
}

// The query's event: the target is held only while its handler runs, and only if it could be.
TEST_F(References, AnEventTargetIsUnlockedOnlyWhenItWasLocked) {
  const LockCase cases[] = {
      {"host with locks", true, {"lock 5", "unlock 5"}},
      {"host without REALLockObject", false, {}},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.label);
    ZVK_IN_FRESH_PROCESS({
      FakeHost host;
      host.eventHandler = reinterpret_cast<abi::Proc>(&countingHandler);
      useHost(host, c);
      AutoreleasePool pool;
      // As the platform reaches it: through its run-time methods.
      NSObject* query =
          objc_msgSend<NSObject*(REALobject)>(MyNSMetadataQueryZVK::alloc(), "initWithTarget:", hostObject(5));
      objc_msgSend<void(int, NSNotification*)>(query, "call:withNotification:", 0,
                                               NSNotification::notificationWithName(NSSTR("Started"), query));
      EXPECT_EQ(handlerCalls, 1);
      EXPECT_EQ(host.log, c.expectedLog);
      query->release();
    });
  }
}

// A platform object's known wrapper goes out with a reference of its own, or not at all.
TEST_F(References, AKnownWrapperIsHandedOutOnlyWithAReference) {
  const LockCase cases[] = {
      {"host with locks", true, {"lock 9"}},
      {"host without REALLockObject", false, {}},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.label);
    ZVK_IN_FRESH_PROCESS({
      FakeHost host;
      useHost(host, c);
      AutoreleasePool pool;
      InstancesDictionary = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
      NSPredicate* predicate = NSPredicate::predicateWithValue(true);
      CFDictionarySetValue(InstancesDictionary, predicate, hostObject(9));
      // Without the lock the host would take the result for a reference it owns and, dropping it,
      // free the wrapper its program still holds; this host can make no new one, so nil.
      EXPECT_EQ(NewNSPredicateZVK(predicate), c.hostLocks ? hostObject(9) : nullptr);
      EXPECT_EQ(host.log, c.expectedLog);
    });
  }
}

}  // namespace
}  // namespace zvk::plugin::testing

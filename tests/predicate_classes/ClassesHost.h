// The predicate and expression classes used by name through the real host: one host per process,
// the plug-in started on it, and the sibling plug-in loaded first when ZVK_PREDICATE_HOST is
// "sibling" (then wrappers are shared through its instances dictionary and platform exceptions
// become host exceptions; without it they are only logged).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "platform/Foundation.h"
#include "tests/support/CapturedLog.h"

namespace zvk::predicate_test {

using host::ArrayRef;
using host::HostValue;
using host::ObjectRef;

host::Host& classesHost();
bool siblingLoaded();

// The host exception raised and not yet handed to the host program, taken over; empty for none.
ObjectRef takeRaisedException();

using zvk::test::CapturedLog;

// A host object array of these objects (null entries allowed).
ArrayRef objectArray(const std::vector<REALobject>& objects);
// A host array of variants made of these values, a nil value as a null entry.
ArrayRef variantArray(const std::vector<HostValue>& values);
// The elements of a host object array, each with a reference of its own.
std::vector<ObjectRef> elementsOf(const HostValue& array);

// A member function of a registered class, by its declaration, to call it directly where the
// test reads both its result and the host exception it left pending.
template <class Function>
Function memberFunction(const REALclassDefinition& cls, const char* declaration) {
  for (size_t i = 0; i < cls.methodCount; ++i) {
    if (std::string(cls.methods[i].declaration) == declaration)
      return reinterpret_cast<Function>(cls.methods[i].function);
  }
  ADD_FAILURE() << "no member " << declaration << " in " << cls.name;
  return nullptr;
}

// Host objects alive and platform objects alive are where they were when the test began.
class ClassesTest : public ::testing::Test {
 public:
  host::Host& host() { return classesHost(); }

 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  long hostObjectsBefore_ = 0, platformObjectsBefore_ = 0;
};

}  // namespace zvk::predicate_test

// The host of the predicate class tests, with the sibling plug-in loaded first when asked.
#include "tests/predicate_classes/ClassesHost.h"

#include <cstdlib>

#include "host/objects/HostObject.h"
#include "plugin/PluginMain.h"

namespace zvk::predicate_test {

namespace {

bool siblingWanted() {
  const char* chosen = std::getenv("ZVK_PREDICATE_HOST");
  return chosen != nullptr && std::string(chosen) == "sibling";
}

}  // namespace

host::Host& classesHost() {
  static host::Host* made = [] {
    auto* host = new host::Host(2019.0);
#ifdef ZVK_SIBLING_PATH
    if (siblingWanted()) host->load(ZVK_SIBLING_PATH);
#endif
    AutoreleasePool pool;
    plugin::startPlugin(&host::Host::resolve);
    // Values the platform makes once and keeps (the constant predicates) are made before any test
    // counts live objects.
    host->callShared("NSPredicateZVK", "predicateWithValue", {true});
    host->callShared("NSPredicateZVK", "predicateWithValue", {false});
    return host;
  }();
  return *made;
}

bool siblingLoaded() {
#ifdef ZVK_SIBLING_PATH
  return siblingWanted();
#else
  return false;
#endif
}

ObjectRef takeRaisedException() { return ObjectRef::adopt(host::takePendingException()); }

ArrayRef objectArray(const std::vector<REALobject>& objects) { return ArrayRef::adopt(host::newObjectArray(objects)); }

ArrayRef variantArray(const std::vector<HostValue>& values) {
  std::vector<ObjectRef> variants;
  std::vector<REALobject> entries;
  for (const HostValue& value : values) {
    variants.push_back(value.isNil() ? ObjectRef() : classesHost().newVariant(value));
    entries.push_back(variants.back().get());
  }
  return objectArray(entries);
}

std::vector<ObjectRef> elementsOf(const HostValue& array) {
  std::vector<ObjectRef> elements;
  EXPECT_EQ(array.kind(), HostValue::Kind::Array);
  for (intptr_t i = 0; i < host::arrayCount(array.array()); ++i)
    elements.push_back(ObjectRef::retain(host::arrayElement<REALobject>(array.array(), i)));
  return elements;
}

void ClassesTest::SetUp() {
  classesHost();
  hostObjectsBefore_ = host::Host::liveObjectCount();
  platformObjectsBefore_ = NSObject::liveObjectCount();
}

void ClassesTest::TearDown() {
  EXPECT_EQ(host::Host::liveObjectCount(), hostObjectsBefore_);
  // The sibling plug-in's host exceptions keep platform objects of their own beyond the test.
  if (!siblingLoaded()) {
    EXPECT_EQ(NSObject::liveObjectCount(), platformObjectsBefore_);
  }
}

}  // namespace zvk::predicate_test

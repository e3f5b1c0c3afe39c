// Wrapper objects inside the real host: Handle, the class destructor functions, one host object
// per platform object through the instances dictionary, and host classes chosen by class chain.
#include <gtest/gtest.h>

#include "host/objects/HostObject.h"
#include "plugin/ClassRecords.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/plugin_frame/FrameHost.h"

namespace zvk::frame_test {
namespace {

using namespace plugin;
using host::Host;

// TearDown compares both live counts with those taken in SetUp, so a retain or host reference left
// behind by any wrapper fails the test.
class Wrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    frameHost();
    // Counted after frameHost(), so objects the host makes on its first start are not mistaken for
    // leaks.
    objectsBefore_ = NSObject::liveObjectCount();
    hostObjectsBefore_ = Host::liveObjectCount();
  }
  void TearDown() override {
    EXPECT_EQ(NSObject::liveObjectCount(), objectsBefore_);
    EXPECT_EQ(Host::liveObjectCount(), hostObjectsBefore_);
  }
  long objectsBefore_ = 0, hostObjectsBefore_ = 0;
};

// A platform object owned by the test.
struct OwnedObject {
  // The test's own reference, released once in the destructor; any retain a wrapper takes must be
  // given back by the host object's destructor for the counts to balance.
  NSObject* object;
  // A new NSObject starts with a retain count of 1; setClass switches it to one of the run-time
  // classes when one is given.
  explicit OwnedObject(Class cls = nullptr) : object(new NSObject()) {
    if (cls) object->setClass(cls);
  }
  // Takes over an object that already holds one reference, as FixedClass::make returns.
  explicit OwnedObject(NSObject* made) : object(made) {}
  ~OwnedObject() { object->release(); }
};

TEST_F(Wrappers, HandleLiesWhereTheHostPutTheInstanceData) {
  // Both class records and the frame's offset must equal the ABI constant, since Handle and
  // setHandle reach the platform pointer at that offset inside a host instance.
  EXPECT_EQ(NSPredicateZVKClass.dataOffset, abi::kInstanceDataOffset);
  EXPECT_EQ(NSMetadataQueryZVKClass.dataOffset, abi::kInstanceDataOffset);
  EXPECT_EQ(instanceDataOffset(), abi::kInstanceDataOffset);
  // REALnewInstance runs no constructor; adopt takes over the reference it returns so the object
  // is dropped with the ObjectRef.
  host::ObjectRef compound = host::ObjectRef::adopt(REALnewInstance("NSCompoundPredicateZVK"));
  OwnedObject predicate;
  // setHandle is given a retained pointer, raising the count to 2; the host's own "Handle"
  // property must read back the same address.
  setHandle(compound.get(), predicate.object->retain());
  EXPECT_EQ(frameHost().get(compound, "Handle").toInt64(), reinterpret_cast<intptr_t>(predicate.object));
  // Dropping the last reference runs the inherited destructor, whose release brings the count back
  // to 1.
  compound = {};  // the destructor of "NSPredicateZVK" releases it
  EXPECT_EQ(predicate.object->retainCount(), 1u);
}

TEST_F(Wrappers, DestructorOfAnEmptyInstanceDoesNothing) {
  for (const char* name : {"NSPredicateZVK", "NSExpressionZVK", "NSMetadataQueryZVK", "NSMetadataItemZVK",
                           "NSMetadataQueryResultGroupZVK", "NSComparisonPredicateZVK"}) {
    // With no constructor the handle slot is still null, and its destructor must do nothing when
    // the instance is dropped at the end of the iteration.
    host::ObjectRef instance = host::ObjectRef::adopt(REALnewInstance(name));  // no constructor run
    EXPECT_EQ(Handle(instance.get()), nullptr) << name;
  }
}

// Only a name: the object and user info are null.
NSNotification* newNotification() { return new NSNotification(NSSTR("ZVKFrameNote"), nullptr, nullptr); }

// Each wrapping function with a new platform object it wraps (+1) and the host class it makes.
struct FixedClass {
  const char* hostClass;
  NSObject* (*make)();
  REALobject (*wrap)(NSObject*);
};
NSObject* newObject() { return new NSObject(); }
// The notification and sort descriptor rows go through lambdas that cast to and from NSObject*, so
// every row shares the same function types.
const FixedClass kFixedClasses[] = {
    {"NSPredicateZVK", &newObject, &NewNSPredicateZVK},
    {"NSExpressionZVK", &newObject, &NewNSExpressionZVK},
    {"NSMetadataItemZVK", &newObject, &NewNSMetadataItemZVK},
    {"NSMetadataQueryResultGroupZVK", &newObject, &NewNSMetadataQueryResultGroupZVK},
    {"NSNotificationZVK", [] { return static_cast<NSObject*>(newNotification()); },
     [](NSObject* o) { return NewNSNotificationZVK(static_cast<NSNotification*>(o)); }},
    {"NSSortDescriptorZVK", [] { return static_cast<NSObject*>(new NSSortDescriptor(NSSTR("size"), true)); },
     [](NSObject* o) { return NewNSSortDescriptorZVK(static_cast<NSSortDescriptor*>(o)); }},
};

// Without the sibling plug-in's dictionary each wrapping makes a host object of its own.
TEST_F(Wrappers, WithoutTheDictionaryEveryWrappingMakesAHostObject) {
  // Without the dictionary, two wrappings of one object give two host objects, each retaining it:
  // 1 for the owner plus 2 gives 3.
  for (const FixedClass& fixed : kFixedClasses) {
    SCOPED_TRACE(fixed.hostClass);
    OwnedObject object(fixed.make());
    host::ObjectRef first = host::ObjectRef::adopt(fixed.wrap(object.object));
    host::ObjectRef second = host::ObjectRef::adopt(fixed.wrap(object.object));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first.className(), fixed.hostClass);
    EXPECT_EQ(Handle(first.get()), object.object);
    EXPECT_EQ(object.object->retainCount(), 3u);
  }
  // A null platform object gives no host object.
  EXPECT_EQ(NewNSPredicateZVK(nullptr), nullptr);
}

TEST_F(Wrappers, OneHostObjectPerPlatformObjectWhileItLives) {
  // With the provider's dictionary, the second wrapping finds the first host object and adds a
  // host reference instead of a retain: 2 host references, retain count 2. Dropping one reference
  // keeps the entry; dropping the last runs the destructor once, which removes the entry and
  // releases, leaving a count of 1 and an empty dictionary.
  ZVK_IN_CHILD_PROCESS({
    addProviderToNSException();
    CocoaInit();
    for (const FixedClass& fixed : kFixedClasses) {
      SCOPED_TRACE(fixed.hostClass);
      OwnedObject object(fixed.make());
      REALobject first = fixed.wrap(object.object);
      REALobject second = fixed.wrap(object.object);
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first, second);
      EXPECT_EQ(host::referenceCount(first), 2);
      EXPECT_EQ(object.object->retainCount(), 2u);
      EXPECT_EQ(CFDictionaryGetValue(providerDictionary(), object.object), first);
      host::ObjectRef::adopt(first);
      EXPECT_EQ(CFDictionaryGetCount(providerDictionary()), 1);
      host::ObjectRef::adopt(second);  // the destructor runs once, releasing once
      EXPECT_EQ(object.object->retainCount(), 1u);
      EXPECT_EQ(CFDictionaryGetCount(providerDictionary()), 0);

      // After the entry is gone a fresh host object is made, with one reference; it is dropped at
      // the end of the iteration so the next row starts with an empty dictionary.
      host::ObjectRef again = host::ObjectRef::adopt(fixed.wrap(object.object));
      EXPECT_EQ(host::referenceCount(again.get()), 1);
      EXPECT_EQ(CFDictionaryGetValue(providerDictionary(), object.object), again.get());
    }
  });
}

// The dictionary names the host object whatever class it was made with.
TEST_F(Wrappers, AnObjectWrappedUnderAnotherClassKeepsItsHostObject) {
  // The dictionary is keyed by the platform object alone, so NewNSPredicateZVK returns the
  // existing NSNotificationZVK object instead of making a predicate wrapper.
  ZVK_IN_CHILD_PROCESS({
    addProviderToNSException();
    CocoaInit();
    OwnedObject object(newNotification());
    host::ObjectRef notification =
        host::ObjectRef::adopt(NewNSNotificationZVK(static_cast<NSNotification*>(object.object)));
    host::ObjectRef predicate = host::ObjectRef::adopt(NewNSPredicateZVK(object.object));
    EXPECT_EQ(predicate.get(), notification.get());
    EXPECT_EQ(predicate.className(), "NSNotificationZVK");
  });
}

TEST_F(Wrappers, NewNSObjectWalksTheClassChainToAHostClass) {
  struct Case {
    const char* name;
    Class cls;
    const char* expectedHostClass;
  };
  // A host class is named after its platform class plus "ZVK"; a 199-character name finds its own
  // host class, while a 200-character name is passed over and the search goes on to the base's.
  const std::string longest = std::string(class_getName(frameLongNameClass(199))) + "ZVK";
  const Case cases[] = {
      {"own host class", frameBaseClass(), "ZVKFrameBaseZVK"},
      {"superclass's host class", frameDerivedClass(), "ZVKFrameBaseZVK"},
      {"name of 199 characters", frameLongNameClass(199), longest.c_str()},
      {"name of 200 characters is passed over", frameLongNameClass(200), "ZVKFrameBaseZVK"},
      {"root class", NSObject::classObject(), "NSObjectZVK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedObject object(c.cls);
    host::ObjectRef wrapped = host::ObjectRef::adopt(NewNSObjectZVK(object.object));
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped.className(), c.expectedHostClass);
    EXPECT_EQ(Handle(wrapped.get()), object.object);
    // 2 is the owner's reference plus the one the wrapper took.
    EXPECT_EQ(object.object->retainCount(), 2u);
    // Each call makes its own host object.
    host::ObjectRef another = host::ObjectRef::adopt(NewNSObjectZVK(object.object));
    EXPECT_NE(another.get(), wrapped.get());
  }
}

TEST_F(Wrappers, NewNSObjectGivesNullWithoutAHostClassOrOfTheWrongKind) {
  NSProxy* proxy = new NSProxy();  // a root of its own, with no host class in its chain
  // A proxy has no host class anywhere in its chain, so nothing is made.
  EXPECT_EQ(NewNSObjectZVK(proxy), nullptr);
  proxy->release();
  EXPECT_EQ(NewNSObjectZVK(nullptr), nullptr);

  OwnedObject object(frameDerivedClass());
  long hostObjects = Host::liveObjectCount();
  // The second argument names a class the object must belong to; an object outside NSNotification,
  // or a null class, is refused before any host object or retain is made.
  EXPECT_EQ(NewNSObjectZVK(object.object, NSNotification::classObject()), nullptr);
  EXPECT_EQ(NewNSObjectZVK(object.object, nullptr), nullptr);
  EXPECT_EQ(Host::liveObjectCount(), hostObjects);  // refused before anything was made
  EXPECT_EQ(object.object->retainCount(), 1u);
  // Its own base class is accepted, and the host class is still the one found by walking the
  // object's class chain.
  host::ObjectRef wrapped = host::ObjectRef::adopt(NewNSObjectZVK(object.object, frameBaseClass()));
  EXPECT_EQ(wrapped.className(), "ZVKFrameBaseZVK");
}

}  // namespace
}  // namespace zvk::frame_test

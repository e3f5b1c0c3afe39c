// What the sibling provides at run time: the NSException services, ZVKREALobjectWrapper, and the
// members and destructors of its host classes, checked for balanced references on both sides.
#include <gtest/gtest.h>

#include "host/calls/HostException.h"
#include "platform/collections/NSSortDescriptor.h"
#include "platform/corefoundation/CFBase.h"
#include "platform/events/NSNotification.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/text/NSString.h"
#include "platform/values/NSNumber.h"
#include "sibling/SiblingServices.h"
#include "tests/sibling/SharedHost.h"

namespace {

using zvk::host::Host;
using zvk::host::HostValue;
using zvk::host::ObjectRef;
using zvk::sibling::test::dataWord;
using zvk::sibling::test::sharedHost;
namespace sibling = zvk::sibling;

// Sends the sibling's class selector to NSException's class object to get the shared instances
// dictionary; every test and the fixture go through this helper, so they all read and write the
// same dictionary.
CFMutableDictionaryRef instancesDictionary() {
  return objc_msgSendClass<sibling::GetInstancesDictionaryZVK>(NSException::classObject(),
                                                               sibling::kGetInstancesDictionaryZVK);
}

// Packs an object's address as a host integer, the form the Handle property holds; tests turn it
// back into a pointer with toInt64 and a cast.
HostValue handleValue(const NSObject* object) { return HostValue::integer(reinterpret_cast<intptr_t>(object)); }

// Counts of live objects on both sides, compared when the fixture ends.
class SiblingServices : public ::testing::Test {
 protected:
  // The dictionary is fetched once before any count is taken, so its creation on first use is
  // never charged to the test that happens to run first.
  void SetUp() override {
    host_ = &sharedHost();
    instancesDictionary();  // made on first use, then kept
    hostObjects_ = Host::liveObjectCount();
    platformObjects_ = NSObject::liveObjectCount();
    entries_ = CFDictionaryGetCount(instancesDictionary());
  }
  // A leaked host reference, an unbalanced platform retain or a leftover dictionary entry shows
  // here as a difference, so each test must drop everything it made before returning.
  void TearDown() override {
    EXPECT_EQ(Host::liveObjectCount(), hostObjects_);
    EXPECT_EQ(NSObject::liveObjectCount(), platformObjects_);
    EXPECT_EQ(CFDictionaryGetCount(instancesDictionary()), entries_);
  }
  Host& host() { return *host_; }

 private:
  Host* host_ = nullptr;
  long hostObjects_ = 0, platformObjects_ = 0;
  CFIndex entries_ = 0;
};

TEST_F(SiblingServices, NSExceptionAnswersTheThreeClassSelectors) {
  for (SEL selector :
       {sibling::kGetInstancesDictionaryZVK, sibling::kPrepareNSExceptionZVK, sibling::kNewNSExceptionZVK})
    EXPECT_TRUE(class_respondsToClassSelector(NSException::classObject(), selector)) << selector;
  // Preparing is idempotent and changes nothing the conversion gives.
  objc_msgSendClass<sibling::PrepareNSExceptionZVK>(NSException::classObject(), sibling::kPrepareNSExceptionZVK);
  // Both calls must leave no extra host object, platform object or dictionary entry behind, or
  // TearDown reports the difference.
  objc_msgSendClass<sibling::PrepareNSExceptionZVK>(NSException::classObject(), sibling::kPrepareNSExceptionZVK);
}

// One dictionary for the process, keyed by identity, retaining neither keys nor values.
TEST_F(SiblingServices, TheInstancesDictionaryIsOneIdentityDictionaryThatRetainsNothing) {
  CFMutableDictionaryRef dictionary = instancesDictionary();
  ASSERT_NE(dictionary, nullptr);
  // A second call gives the same pointer, so the dictionary is made once and then kept.
  EXPECT_EQ(instancesDictionary(), dictionary);
  AutoreleasePool pool;
  NSString* first = NSString::stringWithUTF8String("same text");
  NSString* second = NSString::stringWithUTF8String("same text");
  // Two distinct strings with equal text: if keys were compared by value, the second set would
  // replace the first and the first lookup would give &hostB.
  ASSERT_TRUE(first->isEqual(second));
  int hostA = 0, hostB = 0;  // values are opaque addresses, never messaged
  CFDictionarySetValue(dictionary, first, &hostA);
  CFDictionarySetValue(dictionary, second, &hostB);
  EXPECT_EQ(CFDictionaryGetValue(dictionary, first), &hostA);
  EXPECT_EQ(CFDictionaryGetValue(dictionary, second), &hostB);
  // Still 1 after serving as a key, so the dictionary took no retain of its own; the pool holds
  // the only reference.
  EXPECT_EQ(first->retainCount(), 1u);
  // Both entries must go before the test ends: TearDown compares the entry count, and the values
  // are addresses on this stack frame.
  CFDictionaryRemoveValue(dictionary, first);
  CFDictionaryRemoveValue(dictionary, second);
}

// One expected conversion: the platform name (by pointer to its constant, or null for a made-up
// name), the reason, and the host class and Message the new exception must have.
struct ExceptionCase {
  NSString* const* name;  // null: a name of the program's own
  const char* reason;
  const char* hostClass;
  const char* message;
};

TEST_F(SiblingServices, NewNSExceptionGivesAHostExceptionNamedAfterThePlatformOne) {
  // NSUndefinedKeyException maps to the host class NSUnknownKeyException; a name with no host
  // class of its own gives PlatformException while Message keeps the platform name; a null reason
  // shows as "(null)" in Message.
  const ExceptionCase cases[] = {
      {&NSRangeException, "index 5 beyond bounds", "NSRangeException", "NSRangeException: index 5 beyond bounds"},
      {&NSInvalidArgumentException, "bad", "NSInvalidArgumentException", "NSInvalidArgumentException: bad"},
      {&NSUndefinedKeyException, "no key", "NSUnknownKeyException", "NSUnknownKeyException: no key"},
      {nullptr, "mine", "PlatformException", "MyOwnException: mine"},
      {&NSGenericException, nullptr, "NSGenericException", "NSGenericException: (null)"},
  };
  auto classes = host().describeClasses();
  // Finds a class's superclass in the host's class list, or "?" when the name is not there.
  auto superOf = [&](const std::string& name) {
    for (const auto& c : classes)
      if (c.name == name) return c.superclass;
    return std::string("?");
  };
  for (const ExceptionCase& c : cases) {
    SCOPED_TRACE(c.message);
    AutoreleasePool pool;
    // The null case builds its own name, so the Name check compares against that fresh string.
    NSString* name = c.name ? *c.name : NSString::stringWithUTF8String("MyOwnException");
    NSException* platform = NSException::exceptionWithName(name, NSString::stringWithUTF8String(c.reason), nullptr);
    // adopt takes over the reference the selector returns, so it is dropped when the ObjectRef
    // goes at the end of the iteration.
    ObjectRef exception = ObjectRef::adopt(objc_msgSendClass<sibling::NewNSExceptionZVK>(
        NSException::classObject(), sibling::kNewNSExceptionZVK, platform));
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception.className(), c.hostClass);
    // PlatformException has no PlatformException superclass to check, so it stands as its own
    // base; every other mapped class must derive from it directly.
    std::string base = exception.className() == "PlatformException" ? "PlatformException" : superOf(c.hostClass);
    EXPECT_EQ(base, "PlatformException");
    EXPECT_EQ(superOf("PlatformException"), "RuntimeException");
    EXPECT_EQ(host().get(exception, "Message").string(), c.message);
    EXPECT_EQ(host().get(exception, "ErrorNumber").toInt64(), 0);
    EXPECT_EQ(host().get(exception, "Name").string(), name->utf8());
    // Reason is nil or empty exactly when the platform exception had no reason.
    EXPECT_EQ(host().get(exception, "Reason").isNil() || host().get(exception, "Reason").string().empty(),
              c.reason == nullptr);
  }
  // A null platform exception gives null rather than a host object.
  EXPECT_EQ(objc_msgSendClass<sibling::NewNSExceptionZVK>(NSException::classObject(), sibling::kNewNSExceptionZVK,
                                                          static_cast<NSException*>(nullptr)),
            nullptr);
}

// wrap: takes one host reference and the wrapper's end drops it; unwrap gives one to the caller.
TEST_F(SiblingServices, WrappingAHostObjectKeepsItAliveUntilTheWrapperGoes) {
  Class wrapperClass = objc_getClass(sibling::kREALobjectWrapperClass);
  ASSERT_NE(wrapperClass, nullptr);
  long before = Host::liveObjectCount();
  {
    AutoreleasePool pool;
    ObjectRef object = host().newInstance("NSRectZVK");
    NSObject* wrapper = objc_msgSendClass<sibling::Wrap>(wrapperClass, sibling::kWrap, object.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->isKindOfClass(wrapperClass));
    // unwrap hands the caller a reference of its own, so the adopt below exists only to drop it
    // again.
    REALobject unwrapped = objc_msgSend<sibling::Unwrap>(wrapper, sibling::kUnwrap);
    EXPECT_EQ(unwrapped, object.get());
    ObjectRef::adopt(unwrapped);
    // Dropping the test's reference leaves the wrapper's reference as the only one that keeps the
    // object alive.
    object = ObjectRef();
    EXPECT_EQ(Host::liveObjectCount(), before + 1);  // the wrapper's reference alone
    // Wrapping nothing gives no wrapper.
    EXPECT_EQ(objc_msgSendClass<sibling::Wrap>(wrapperClass, sibling::kWrap, static_cast<REALobject>(nullptr)),
              nullptr);
  }
  // Once the pool has drained, the wrapper is gone and has taken its host reference with it.
  EXPECT_EQ(Host::liveObjectCount(), before);
}

// Each wrapper class's destructor removes the entry keyed by Handle and drops the wrapper's retain.
TEST_F(SiblingServices, AWrappersDestructorRemovesItsEntryAndReleasesHandle) {
  for (const char* className : {"NSObjectZVK", "NSNotificationZVK", "NSSortDescriptorZVK"}) {
    SCOPED_TRACE(className);
    NSObject* platform = new NSObject();
    {
      // The sort descriptor's constructor needs a key and an ascending flag; the other two classes
      // are made without arguments.
      ObjectRef wrapper = host().newInstance(className, className == std::string("NSSortDescriptorZVK")
                                                            ? std::vector<HostValue>{"k", true}
                                                            : std::vector<HostValue>{});
      // A constructor that already set Handle has its own entry and retain undone first, so the
      // destructor acts only on the test's object.
      if (auto* previous = reinterpret_cast<NSObject*>(host().get(wrapper, "Handle").toInt64())) {
        CFDictionaryRemoveValue(instancesDictionary(), previous);  // the constructor's own descriptor
        previous->release();
      }
      host().set(wrapper, "Handle", handleValue(platform->retain()));
      CFDictionarySetValue(instancesDictionary(), platform, wrapper.get());
      // 2 = the reference from new plus the retain now held by Handle.
      EXPECT_EQ(platform->retainCount(), 2u);
    }
    // Leaving the block dropped the last host reference, so the destructor must have removed the
    // entry and released Handle once, leaving only new's reference.
    EXPECT_FALSE(CFDictionaryContainsKey(instancesDictionary(), platform));
    EXPECT_EQ(platform->retainCount(), 1u);
    // Balances the new, so the platform object count matches again.
    platform->release();
  }
}

TEST_F(SiblingServices, ASortDescriptorMadeThroughItsConstructorReadsBack) {
  AutoreleasePool pool;  // takes what the host's pools hand on while an exception propagates
  for (bool ascending : {true, false}) {
    ObjectRef descriptor = host().newInstance("NSSortDescriptorZVK", {"kMDItemFSName", ascending});
    EXPECT_EQ(host().get(descriptor, "Key").string(), "kMDItemFSName");
    EXPECT_EQ(host().get(descriptor, "Ascending").toBool(), ascending);
    auto* platform = reinterpret_cast<NSSortDescriptor*>(host().get(descriptor, "Handle").toInt64());
    ASSERT_NE(platform, nullptr);
    // The constructor registers the platform descriptor in the dictionary, keyed to its host
    // object.
    EXPECT_EQ(CFDictionaryGetValue(instancesDictionary(), platform), descriptor.get());
    try {
      // The second call must raise an UnsupportedOperationException; if it returns, the case
      // fails.
      host().call(descriptor, "Constructor", {"other", true});
      ADD_FAILURE() << "a second Constructor call went through";
    } catch (const zvk::host::HostException& e) {
      EXPECT_EQ(e.className(), "UnsupportedOperationException");
      EXPECT_EQ(e.message(), "Constructor called too often. Object is already initialized.");
    }
    // The refused call left the key as the first constructor set it.
    EXPECT_EQ(host().get(descriptor, "Key").string(), "kMDItemFSName");
  }
}

// A notification's object comes back as the host object that already wraps it, else as a new
// wrapper of the nearest class, which then stands for it while it lives.
TEST_F(SiblingServices, ANotificationsObjectIsWrappedDictionaryFirst) {
  // Made through its constructor, so its platform descriptor already has an entry in the
  // dictionary; the plain object below has none.
  ObjectRef descriptor = host().newInstance("NSSortDescriptorZVK", {"size", true});
  auto* sortDescriptor = reinterpret_cast<NSObject*>(host().get(descriptor, "Handle").toInt64());
  NSObject* plain = new NSObject();
  for (NSObject* object : {sortDescriptor, plain}) {
    ObjectRef notification = host().newInstance("NSNotificationZVK");
    // Handle owns the new notification; the wrapper's destructor releases it when the notification
    // goes.
    host().set(notification, "Handle", handleValue(new NSNotification(NSSTR("Changed"), object, nullptr)));
    EXPECT_EQ(host().get(notification, "Name").string(), "Changed");
    HostValue first = host().get(notification, "Object");
    // A second read gives the same object: the wrapper made by the first read is found through the
    // dictionary.
    HostValue second = host().get(notification, "Object");
    ASSERT_FALSE(first.isNil());
    EXPECT_EQ(first.object(), second.object());
    if (object == sortDescriptor) {
      EXPECT_EQ(first.object(), descriptor.get());
    } else {
      // No entry for the plain object, so a new wrapper of NSObjectZVK, the nearest class, is made
      // for it.
      EXPECT_EQ(first.objectRef().className(), "NSObjectZVK");
      EXPECT_EQ(dataWord(first.object(), sibling::kHandleWord), reinterpret_cast<uintptr_t>(plain));
    }
  }
  // Balances the new; the wrappers made for it went with the loop's values.
  plain->release();
}

TEST_F(SiblingServices, GeometryFieldsLieAs32BitValuesInTheData) {
  ObjectRef rect = host().newInstance("NSRectZVK");
  const char* fields[] = {"X", "Y", "Width", "Height"};
  // Writes 1.5, 2.5, 3.5 and 4.5, which a float holds exactly, so the exact comparisons below
  // hold.
  for (int k = 0; k < 4; ++k) host().set(rect, fields[k], HostValue::single(1.5f + k));
  // The four fields lie at byte offsets 0, 4, 8 and 12, so the first data words read as four
  // consecutive floats.
  const auto* stored = reinterpret_cast<const float*>(&dataWord(rect.get(), 0));
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(stored[k], 1.5f + k);
    EXPECT_EQ(host().get(rect, fields[k]).toDouble(), 1.5 + k);
  }
  ObjectRef range = host().newInstance("NSRangeZVK");
  // 4000000000 is above INT32_MAX, so this checks that the field is stored and read back as
  // unsigned, not sign-extended.
  host().set(range, "Location", HostValue::uint32(4000000000u));
  host().set(range, "Length", HostValue::uint32(7));
  const auto* words = reinterpret_cast<const uint32_t*>(&dataWord(range.get(), 0));
  EXPECT_EQ(words[0], 4000000000u);
  EXPECT_EQ(words[1], 7u);
  EXPECT_EQ(host().get(range, "Location").toUInt64(), 4000000000u);
}

// A CoreFoundation wrapper holds one CFRetain and reads its object; the wrong type in word 0 is
// a host exception converted from the platform's, not a crash.
TEST_F(SiblingServices, CoreFoundationWrappersReadTheirObjectAndReleaseIt) {
  AutoreleasePool pool;
  NSString* text = NSString::stringWithUTF8String("résumé");
  NSNumber* number = NSNumber::numberWithInt(42);
  {
    ObjectRef string = host().newInstance("CFStringZVK");
    // The wrapper gets a CFRetain of its own: the count goes to 2, the pool's reference plus the
    // wrapper's.
    dataWord(string.get(), sibling::kCFObjectWord) = reinterpret_cast<uintptr_t>(CFRetain(text));
    EXPECT_EQ(CFGetRetainCount(text), 2);
    EXPECT_EQ(host().get(string, "StringValue").string(), "résumé");
    EXPECT_EQ(host().get(string, "TypeID").toInt64(), static_cast<int64_t>(CFStringGetTypeID()));
    EXPECT_EQ(host().get(string, "Description").string(), "résumé");

    ObjectRef mismatched = host().newInstance("CFStringZVK");
    // A number where a string belongs: reading StringValue must turn the platform's exception into
    // a host exception.
    dataWord(mismatched.get(), sibling::kCFObjectWord) = reinterpret_cast<uintptr_t>(CFRetain(number));
    try {
      host().get(mismatched, "StringValue");
      ADD_FAILURE() << "no host exception";
    } catch (const zvk::host::HostException& e) {
      EXPECT_EQ(e.className(), "NSInvalidArgumentException");
      // rfind at position 0 gives 0 only when the message starts with that text.
      EXPECT_EQ(e.message().rfind("NSInvalidArgumentException: -[", 0), 0u) << e.message();
    }
  }
  // Both wrappers' destructors released their CFRetain, leaving only the pool's reference.
  EXPECT_EQ(CFGetRetainCount(text), 1);
  EXPECT_EQ(CFGetRetainCount(number), 1);
}

}  // namespace

// Objects that become wrapper instances: the instances dictionary first, NSObject kinds by class
// name, objects of other roots through the wrapper table, the classes looked up by name, boxed
// geometry and time values, and CoreFoundation wrappers with their tag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "convert/VariantsToHost.h"
#include "convert/VariantsToHostSteps.h"
#include "host/objects/HostObject.h"
#include "platform/runtime/Ref.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/variants/VariantHost.h"

namespace zvk::variant_test {

// An object of its own root that answers _cfTypeID with the type it is given, or raises.
class ZVKTestCFProxy : public NSProxy {
  ZVK_CLASS(ZVKTestCFProxy, NSProxy)
 public:
  explicit ZVKTestCFProxy(uintptr_t type, bool raises = false) : type_(type), raises_(raises) {}
  uintptr_t _cfTypeID() const override {
    if (raises_) NSException::raise(NSInternalInconsistencyException, "no type today");
    return type_;
  }

 private:
  uintptr_t type_;
  bool raises_;
};
ZVK_DEFINE_CLASS_WITH(ZVKTestCFProxy, NSProxy, [](Class cls) { zvk::runtime::registerBridgedClass(cls); });

namespace {

using host::HostValue;
using host::ObjectRef;
using plugin::NewVariantFromNSObject;

using Wrappers = VariantTest;

ObjectRef variantOf(NSObject* object) { return ObjectRef::adopt(NewVariantFromNSObject(object)); }

// A class defined at run time (once per process), of the given root or superclass.
Class definedClass(const char* name, Class superclass) {
  if (Class existing = objc_lookUpClass(name)) return existing;
  Class cls = objc_allocateClassPair(superclass, name);
  objc_registerClassPair(cls);
  return cls;
}

// A platform object of a class defined at run time, owned by the test.
Ref<NSObject> objectOfClass(Class cls, bool proxy) {
  Ref<NSObject> object = proxy ? adopt<NSObject>(new NSProxy()) : adopt(new NSObject());
  object->setClass(cls);
  return object;
}

TEST_F(Wrappers, TheInstancesDictionaryComesBeforeEveryOtherTest) {
  InstalledInstancesDictionary dictionary;
  NSString* string = NSString::stringWithUTF8String("wrapped");
  ObjectRef wrapper = ObjectRef::adopt(plugin::NewWrapperZVK("NSObjectZVK", string));
  for (intptr_t call = 1; call <= 2; ++call) {
    REALobject variant = NewVariantFromNSObject(string);
    EXPECT_EQ(variant, wrapper.get());
    EXPECT_EQ(host::referenceCount(wrapper.get()), 1 + call);  // locked once per call
  }
  plugin::REALUnlockObject(wrapper.get());
  plugin::REALUnlockObject(wrapper.get());
  wrapper = {};
  EXPECT_EQ(CFDictionaryGetCount(dictionary.get()), 0);
}

TEST_F(Wrappers, NSObjectKindsWrapByClassNamePathControlsFirst) {
  InstalledInstancesDictionary dictionary;
  // A boxed rectangle is an NSObject: wrapped by its class chain, not written as geometry, and not
  // entered in the dictionary.
  NSValue* rect = NSValue::valueWithRect(NSMakeRect(1, 2, 3, 4));
  ObjectRef value = variantOf(rect);
  EXPECT_EQ(value.className(), "NSObjectZVK");
  EXPECT_EQ(plugin::Handle(value.get()), rect);
  EXPECT_NE(variantOf(rect).get(), value.get());

  // A path cell is wrapped by its own name and entered in the dictionary.
  Ref<NSObject> cell =
      objectOfClass(definedClass("ZVKTestPathCell", definedClass("NSPathCell", NSObject::classObject())), false);
  ObjectRef wrapped = variantOf(cell.get());
  EXPECT_EQ(wrapped.className(), "NSPathCellZVK");
  EXPECT_EQ(variantOf(cell.get()).get(), wrapped.get());
}

// Objects of another root, each of a class defined here under a row's class (or a class of its own).
struct OtherRootCase {
  const char* name;
  const char* rowClass;   // defined with NSProxy as its root; null: none
  const char* ownClass;   // defined under rowClass (or NSProxy); null: the row's class itself
  const char* hostClass;  // "" for nil
  bool sameOnSecondCall;  // entered in the instances dictionary
};

const OtherRootCase kOtherRootCases[] = {
    {"a row wrapping by name", "NSTask", nullptr, "NSTaskZVK", true},
    {"a row wrapping by class chain", "NSImageRep", "ZVKTestBitmapRep", "NSImageRepZVK", false},
    {"the view row without the sibling's method", "NSView", "ZVKTestView", "NSViewZVK", false},
    {"a row whose host class is missing", "NSPipe", nullptr, "", false},
    {"a class looked up by name", "QuartzFilter", nullptr, "QuartzFilterZVK", true},
    {"no row: the class chain", nullptr, nullptr, "", false},
};

TEST_F(Wrappers, ObjectsOfOtherRootsGoThroughTheWrapperTable) {
  InstalledInstancesDictionary dictionary;
  for (const OtherRootCase& c : kOtherRootCases) {
    SCOPED_TRACE(c.name);
    Class cls = NSProxy::classObject();
    if (c.rowClass) cls = definedClass(c.rowClass, cls);
    if (c.ownClass) cls = definedClass(c.ownClass, cls);
    Ref<NSObject> object = objectOfClass(cls, true);
    ASSERT_FALSE(object->isKindOfClass(NSObject::classObject()));
    ObjectRef first = variantOf(object.get());
    EXPECT_EQ(first.className(), c.hostClass);
    if (!first) continue;
    EXPECT_EQ(plugin::Handle(first.get()), object.get());
    EXPECT_EQ(variantOf(object.get()).get() == first.get(), c.sameOnSecondCall);
  }
}

REALobject providedView = nullptr;
REALobject newQTKitNSView(Class, NSObject*) {
  plugin::REALLockObject(providedView);
  return providedView;
}

TEST_F(Wrappers, TheViewRowAsksTheSiblingsMethodFirst) {
  ZVK_IN_CHILD_PROCESS({
    class_addClassMethod(NSValue::classObject(), "NewQTKitNSViewZVK:", &newQTKitNSView);
    Ref<NSObject> view = objectOfClass(definedClass("NSView", NSProxy::classObject()), true);
    ObjectRef provided = variantHost().newInstance("NSObjectZVK");
    providedView = provided.get();
    ObjectRef variant = variantOf(view.get());
    EXPECT_EQ(variant.get(), provided.get());
    providedView = nullptr;  // the method gives nil: the row's own wrapping
    EXPECT_EQ(variantOf(view.get()).className(), "NSViewZVK");
  });
}

REALobject carriedObject = nullptr;
REALobject unwrapCarried(NSObject*) {
  plugin::REALLockObject(carriedObject);
  return carriedObject;
}

TEST_F(Wrappers, CarriedHostObjectsComeBackAsTheyAre) {
  ZVK_IN_CHILD_PROCESS({
    Class carrier = definedClass("ZVKREALobjectWrapper", NSProxy::classObject());
    class_addMethod(carrier, "unwrap", &unwrapCarried);
    ObjectRef carried = variantHost().newInstance("NSObjectZVK");
    carriedObject = carried.get();
    Ref<NSObject> object = objectOfClass(carrier, true);
    ObjectRef variant = variantOf(object.get());
    EXPECT_EQ(variant.get(), carried.get());
    EXPECT_EQ(host::referenceCount(carried.get()), 2);  // the provider's lock only
  });
}

// Geometry values are reached for boxed values of other roots; the step is driven directly here,
// since every boxed value of this platform is an NSObject.
struct GeometryCase {
  const char* name;
  NSValue* (*make)();
  const char* hostClass;
  std::vector<std::pair<const char*, double>> fields;
};

const GeometryCase kGeometryCases[] = {
    {"rect",
     [] { return NSValue::valueWithRect(NSMakeRect(1.5f, -2, 3, 4.25f)); },
     "NSRectZVK",
     {{"X", 1.5}, {"Y", -2}, {"Width", 3}, {"Height", 4.25}}},
    {"size", [] { return NSValue::valueWithSize(NSMakeSize(7, 0.5f)); }, "NSSizeZVK", {{"Width", 7}, {"Height", 0.5}}},
    {"range",
     [] { return NSValue::valueWithRange(NSMakeRange(5, 4000000000u)); },
     "NSRangeZVK",
     {{"Location", 5}, {"Length", 4000000000.0}}},
    {"point", [] { return NSValue::valueWithPoint(NSMakePoint(-1, 9)); }, "NSPointZVK", {{"X", -1}, {"Y", 9}}},
};

TEST_F(Wrappers, GeometryValuesAreWrittenIntoTheirClassesData) {
  for (const GeometryCase& c : kGeometryCases) {
    SCOPED_TRACE(c.name);
    plugin::VariantStep step = plugin::ValueVariant(c.make());
    ASSERT_TRUE(step.has_value());
    ObjectRef geometry = ObjectRef::adopt(*step);
    EXPECT_EQ(geometry.className(), c.hostClass);
    for (const auto& [field, expected] : c.fields) EXPECT_EQ(host().get(geometry, field).toDouble(), expected) << field;
  }
  // Other boxed values give nil; objects that are not boxed values are not this step's.
  for (NSValue* other : {NSValue::valueWithPointer(nullptr), static_cast<NSValue*>(NSNumber::numberWithInt(1))}) {
    plugin::VariantStep step = plugin::ValueVariant(other);
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(*step, nullptr);
  }
  EXPECT_FALSE(plugin::ValueVariant(NSSTR("text")).has_value());
}

struct TimeValue {
  int64_t value;
  int32_t scale;
  uint32_t flags;
  int64_t epoch;
};
REALobject timeResult = nullptr;
REALobject timeValue(NSObject*) {
  plugin::REALLockObject(timeResult);
  return timeResult;
}

TEST_F(Wrappers, TimeValuesGoThroughTheSiblingsSelectors) {
  ZVK_IN_CHILD_PROCESS({
    AutoreleasePool pool;
    const TimeValue time{600, 600, 1, 0};
    NSValue* boxed = NSValue::valueWithBytes(&time, "{?=qiIq}");
    plugin::VariantStep without = plugin::ValueVariant(boxed);
    ASSERT_TRUE(without.has_value());
    EXPECT_EQ(*without, nullptr);

    class_addMethod(NSValue::classObject(), "CMTimeValueZVK", &timeValue);
    ObjectRef result = variantHost().newInstance("NSObjectZVK");
    timeResult = result.get();
    plugin::VariantStep with = plugin::ValueVariant(boxed);
    ASSERT_TRUE(with.has_value());
    EXPECT_EQ(*with, result.get());
    plugin::REALUnlockObject(*with);
  });
}

// CoreFoundation objects of another root: the host class by type, else "CFObjectZVK".
struct CFCase {
  const char* name;
  CFTypeID (*typeID)();
  const char* hostClass;  // "" for nil
};
const CFCase kCFCases[] = {
    {"URL", &CFURLGetTypeID, "CFURLZVK"},
    {"data", &CFDataGetTypeID, "CFBinaryDataZVK"},
    {"a type whose class the host lacks", &CFStringGetTypeID, "CFObjectZVK"},
    {"a type not in the table", &CFNullGetTypeID, "CFObjectZVK"},
    {"a class without the tag", &CFDateGetTypeID, ""},
};

TEST_F(Wrappers, CoreFoundationObjectsBecomeTaggedWrappers) {
  for (const CFCase& c : kCFCases) {
    SCOPED_TRACE(c.name);
    Ref<ZVKTestCFProxy> object = adopt(new ZVKTestCFProxy(c.typeID()));
    long hostObjects = host::Host::liveObjectCount();
    ObjectRef wrapper = variantOf(object.get());
    EXPECT_EQ(wrapper.className(), c.hostClass);
    if (!wrapper) {
      EXPECT_EQ(host::Host::liveObjectCount(), hostObjects);
      EXPECT_EQ(object->retainCount(), 1u);
      continue;
    }
    EXPECT_EQ(host().get(wrapper, "Tag").toInt64(), 0x52424346);
    EXPECT_EQ(host().get(wrapper, "Reference").toInt64(), reinterpret_cast<intptr_t>(object.get()));
    EXPECT_EQ(object->retainCount(), 2u);
    wrapper = {};
    EXPECT_EQ(object->retainCount(), 1u);
  }
}

TEST_F(Wrappers, ObjectsWithoutACoreFoundationTypeFallToTheClassChain) {
  const std::pair<const char*, Ref<ZVKTestCFProxy>> cases[] = {
      {"type 0", adopt(new ZVKTestCFProxy(0))},
      {"a type negative in 32 bits", adopt(new ZVKTestCFProxy(0x80000000u))},
      {"a platform exception while asking", adopt(new ZVKTestCFProxy(CFURLGetTypeID(), true))},
  };
  for (const auto& [name, object] : cases) {
    SCOPED_TRACE(name);
    ObjectRef wrapper = variantOf(object.get());
    EXPECT_EQ(wrapper.className(), "ZVKTestCFProxyZVK");
    EXPECT_EQ(plugin::Handle(wrapper.get()), object.get());
  }
}

}  // namespace
}  // namespace zvk::variant_test

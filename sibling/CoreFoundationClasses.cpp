// "CFObjectZVK" and its per-type subclasses: CoreFoundation objects held in the instance data,
// word 0 the object (one CFRetain), word 2 the tag that marks a live instance of these classes.
#include <array>
#include <span>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/collections/NSSet.h"
#include "platform/corefoundation/CFBase.h"
#include "platform/files/NSURL.h"
#include "platform/runtime/send.h"
#include "platform/text/NSString.h"
#include "platform/values/NSData.h"
#include "platform/values/NSNumber.h"
#include "sibling/InstancesDictionary.h"
#include "sibling/SiblingClasses.h"
#include "sibling/SiblingHost.h"
#include "sibling/SiblingServices.h"

namespace zvk::sibling {

namespace {

extern REALclassDefinition CFObjectZVKClass;

Word* dataOf(REALobject self) { return instanceWords(self, CFObjectZVKClass); }
NSObject* objectOf(REALobject self) { return reinterpret_cast<NSObject*>(dataOf(self)[kCFObjectWord]); }

// Every instance carries the tag from its creation on, whoever fills it later.
void cfObjectConstructor(REALobject self) { dataOf(self)[kCFTagWord] = kCFTag; }

// Nobody has to enter a CoreFoundation wrapper in the instances dictionary; if one was, only its
// own entry goes (another wrapper of the same object keeps its entry).
void cfObjectDestructor(REALobject self) {
  NSObject* object = objectOf(self);
  if (object == nullptr) return;
  guarded([&] {
    if (registeredHostObject(object) == self) removeHostObject(object);
    CFRelease(object);
    dataOf(self)[kCFObjectWord] = 0;
  });
}

intptr_t typeID(REALobject self) { return static_cast<intptr_t>(CFGetTypeID(objectOf(self))); }

REALstring description(REALobject self) {
  return guarded([&] { return hostStringFromNSString(send<&NSObject::description>(objectOf(self))); });
}

// Members of the per-type classes; an object of another type in word 0 raises a host exception.
REALstring stringValue(REALobject self) {
  return guarded([&] {
    NSObject* object = objectOf(self);
    send<&NSString::length>(object);  // raises for an object that is not a string
    return hostStringFromNSString(static_cast<NSString*>(object));
  });
}
REALstring urlAbsoluteString(REALobject self) {
  return guarded([&] { return hostStringFromNSString(send<&NSURL::absoluteString>(objectOf(self))); });
}
double numberDoubleValue(REALobject self) {
  return guarded([&] { return send<&NSNumber::doubleValue>(objectOf(self)); });
}
bool booleanValue(REALobject self) {
  return guarded([&] { return send<&NSNumber::boolValue>(objectOf(self)); });
}
intptr_t arrayCount(REALobject self) {
  return guarded([&] { return static_cast<intptr_t>(send<&NSArray::count>(objectOf(self))); });
}
intptr_t dictionaryCount(REALobject self) {
  return guarded([&] { return static_cast<intptr_t>(send<&NSDictionary::count>(objectOf(self))); });
}
intptr_t setCount(REALobject self) {
  return guarded([&] { return static_cast<intptr_t>(send<&NSSet::count>(objectOf(self))); });
}
intptr_t dataLength(REALobject self) {
  return guarded([&] { return static_cast<intptr_t>(send<&NSData::length>(objectOf(self))); });
}

REALproperty cfObjectProperties[] = {handlePropertyRecord()};
REALmethodDefinition cfObjectMethods[] = {
    methodRecord<&typeID>("TypeID as Integer"),
    methodRecord<&description>("Description as String"),
};

REALclassDefinition makeCFObjectClass() {
  REALclassDefinition record = ClassRecord("CFObjectZVK", nullptr, (kCFTagWord + 1) * sizeof(Word))
                                   .properties(cfObjectProperties)
                                   .methods(cfObjectMethods);
  record.constructor = memberFunction<&cfObjectConstructor>();
  record.destructor = memberFunction<&cfObjectDestructor>();
  return record;
}
REALclassDefinition CFObjectZVKClass = makeCFObjectClass();

REALmethodDefinition urlMethods[] = {methodRecord<&urlAbsoluteString>("AbsoluteString as String")};
REALmethodDefinition dictionaryMethods[] = {methodRecord<&dictionaryCount>("Count as Integer")};
REALmethodDefinition stringMethods[] = {methodRecord<&stringValue>("StringValue as String")};
REALmethodDefinition numberMethods[] = {methodRecord<&numberDoubleValue>("DoubleValue as Double")};
REALmethodDefinition arrayMethods[] = {methodRecord<&arrayCount>("Count as Integer")};
REALmethodDefinition booleanMethods[] = {methodRecord<&booleanValue>("BooleanValue as Boolean")};
REALmethodDefinition dataMethods[] = {methodRecord<&dataLength>("Length as Integer")};
REALmethodDefinition setMethods[] = {methodRecord<&setCount>("Count as Integer")};

struct TypeClass {
  const char* name;
  std::span<REALmethodDefinition> methods;
};

// One host class per CoreFoundation type the plug-in tells apart, in the plug-in's order.
const TypeClass kTypeClasses[] = {
    {"CFURLZVK", urlMethods},
    {"CFDictionaryZVK", dictionaryMethods},
    {"CFStringZVK", stringMethods},
    {"CFNumberZVK", numberMethods},
    {"CFArrayZVK", arrayMethods},
    {"CFBooleanZVK", booleanMethods},
    {"CFBinaryDataZVK", dataMethods},
    {"CFCharacterSetZVK", {}},
    {"CFBundleZVK", {}},
    {"CFSetZVK", setMethods},
    {"CFBagZVK", {}},
    {"CFUUIDZVK", {}},
    {"CFTimeZoneZVK", {}},
    {"CFDateZVK", {}},
    {"CFAttributedStringZVK", {}},
    {"CFErrorZVK", {}},
    {"CTFontZVK", {}},
    {"CTFontCollectionZVK", {}},
    {"CTFrameZVK", {}},
    {"CTFramesetterZVK", {}},
    {"CTGlyphInfoZVK", {}},
    {"CTLineZVK", {}},
    {"CTParagraphStyleZVK", {}},
    {"CTRunZVK", {}},
    {"CTTypesetterZVK", {}},
    {"CTRunDelegateZVK", {}},
};
constexpr size_t kTypeClassCount = std::size(kTypeClasses);

// The subclasses have no data of their own: they use CFObjectZVK's, and its constructor and
// destructor functions run for them.
std::array<REALclassDefinition, kTypeClassCount> typeClassRecords = [] {
  std::array<REALclassDefinition, kTypeClassCount> records{};
  for (size_t k = 0; k < kTypeClassCount; ++k) {
    records[k] = ClassRecord(kTypeClasses[k].name, "CFObjectZVK", 0).methods(kTypeClasses[k].methods);
  }
  return records;
}();

const std::array<REALclassDefinition*, 1 + kTypeClassCount> kRecords = [] {
  std::array<REALclassDefinition*, 1 + kTypeClassCount> records{&CFObjectZVKClass};
  for (size_t k = 0; k < kTypeClassCount; ++k) records[1 + k] = &typeClassRecords[k];
  return records;
}();

}  // namespace

std::span<REALclassDefinition* const> coreFoundationClassRecords() { return kRecords; }

}  // namespace zvk::sibling

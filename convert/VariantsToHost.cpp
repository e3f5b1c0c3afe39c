// NewVariantFromNSObject: the chain of tests on a platform object, numbers by type code, data as
// memory blocks, arrays and sets as host arrays of variants.
#include "convert/VariantsToHost.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "convert/DatesBothWays.h"
#include "convert/DictionariesToHost.h"
#include "convert/FolderItemsBothWays.h"
#include "convert/StringsBothWays.h"
#include "convert/VariantsToHostSteps.h"
#include "platform/Foundation.h"
#include "platform/runtime/send.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {

namespace {

// The object as the C++ class its class record claims; an object re-classed to a record it is not
// an instance of is refused as the platform refuses a message it cannot take.
template <class T>
T* kindOf(NSObject* object, const char* selector) {
  auto* typed = dynamic_cast<T*>(object);
  if (typed == nullptr) runtime::raiseUnrecognizedSelector(object, selector);
  return typed;
}

REALobject stringVariant(const NSString* string) {
  auto hostString = HostRef<REALstring>::adopt(CFString2RBStringReadable(string));
  return REALNewVariantString(hostString.get());
}

REALobject urlVariant(NSObject* object) {
  NSURL* url = kindOf<NSURL>(object, "absoluteString");
  if (REALfolderItem item = CFURL2RBFile(url)) return reinterpret_cast<REALobject>(item);
  return stringVariant(url->absoluteString());
}

// "l" and "L" are the machine's long. Where it is 32 bits wide, or the value fits 32 bits, it
// becomes the 32-bit variant; a wider value keeps every bit in the 64-bit variant of its sign.
template <class Long>
REALobject longVariant(Long value) {
  using Narrow = std::conditional_t<std::is_signed_v<Long>, int32_t, uint32_t>;
  if (std::in_range<Narrow>(value)) {
    if constexpr (std::is_signed_v<Long>)
      return REALNewVariantInteger(static_cast<Narrow>(value));
    else
      return REALNewVariantUInt32(static_cast<Narrow>(value));
  }
  if constexpr (std::is_signed_v<Long>)
    return REALNewVariantInt64(static_cast<int64_t>(value));
  else
    return REALNewVariantUInt64(static_cast<uint64_t>(value));
}

// Numbers: the type code is compared exactly, in this order; the first equal one decides.
struct NumberRow {
  const char* objCType;
  REALobject (*convert)(const NSObject* number);
};
constexpr NumberRow kNumberRows[] = {
    {"c", [](const NSObject* n) { return REALNewVariantBoolean(send<&NSNumber::boolValue>(n)); }},
    {"C", [](const NSObject* n) { return REALNewVariantInteger(send<&NSNumber::unsignedCharValue>(n)); }},
    {"s", [](const NSObject* n) { return REALNewVariantInteger(send<&NSNumber::shortValue>(n)); }},
    {"S", [](const NSObject* n) { return REALNewVariantInteger(send<&NSNumber::unsignedShortValue>(n)); }},
    {"i", [](const NSObject* n) { return REALNewVariantInteger(send<&NSNumber::intValue>(n)); }},
    {"I", [](const NSObject* n) { return REALNewVariantUInt32(send<&NSNumber::unsignedIntValue>(n)); }},
    {"l", [](const NSObject* n) { return longVariant(send<&NSNumber::longValue>(n)); }},
    {"L", [](const NSObject* n) { return longVariant(send<&NSNumber::unsignedLongValue>(n)); }},
    {"q", [](const NSObject* n) { return REALNewVariantInt64(send<&NSNumber::longLongValue>(n)); }},
    {"Q", [](const NSObject* n) { return REALNewVariantUInt64(send<&NSNumber::unsignedLongLongValue>(n)); }},
    {"f", [](const NSObject* n) { return REALNewVariantSingle(send<&NSNumber::floatValue>(n)); }},
    {"d", [](const NSObject* n) { return REALNewVariantDouble(send<&NSNumber::doubleValue>(n)); }},
};

REALobject numberVariant(const NSObject* number) {
  const char* type = send<&NSNumber::objCType>(number);
  for (const NumberRow& row : kNumberRows) {
    if (type != nullptr && std::strcmp(type, row.objCType) == 0) return row.convert(number);
  }
  return REALNewVariantDouble(send<&NSNumber::doubleValue>(number));
}

// The largest memory block the host is asked for.
constexpr int32_t kLargestMemoryBlock = 0x7FFFFFFE;

REALobject memoryBlockVariant(const NSObject* data) {
  const void* bytes = send<&NSData::bytes>(data);
  // Lengths cross as the interface's signed 32-bit sizes.
  const auto length = static_cast<int32_t>(send<&NSData::length>(data));
  if (bytes == nullptr || length <= 0) return nullptr;
  if (length > kLargestMemoryBlock) {
    RaiseMemoryBlockOutOfMemory(length);
    return nullptr;
  }
  HostRef<REALmemoryBlock> block;
  try {
    block = HostRef<REALmemoryBlock>::adopt(REALNewMemoryBlockOriginal(length));
  } catch (const std::bad_alloc&) {
    block = {};
  }
  void* storage = block ? REALMemoryBlockGetPtr(block.get()) : nullptr;
  if (storage == nullptr) {
    block = {};  // dropped before the exception is raised
    RaiseMemoryBlockOutOfMemory(length);
    return nullptr;
  }
  std::memcpy(storage, bytes, static_cast<size_t>(length));
  return reinterpret_cast<REALobject>(block.release());
}

// Each element converted in enumeration order and inserted at its own index, nil ones included.
REALobject arrayVariant(const NSObject* array) {
  auto hostArray = HostRef<REALarray>::adopt(REALCreateArray(abi::kArrayOfObjects, -1));
  if (!hostArray) return nullptr;
  NSEnumerator* elements = send<&NSArray::objectEnumerator>(array);
  intptr_t index = 0;
  while (NSObject* element = send<&NSEnumerator::nextObject>(elements)) {
    auto variant = HostRef<REALobject>::adopt(NewVariantFromNSObject(element));
    REALInsertArrayValueObject(hostArray.get(), index++, variant.get());
  }
  return reinterpret_cast<REALobject>(hostArray.release());
}

bool isKind(const NSObject* object, Class cls) { return object->isKindOfClass(cls); }

}  // namespace

REALobject NewVariantFromNSObject(NSObject* object) {
  if (object == nullptr || object == static_cast<const NSObject*>(kCFNull)) return nullptr;
  if (InstancesDictionary != nullptr) {
    // The known wrapper with a reference for the caller; when the host cannot lock it, the chain
    // below makes what it makes for an unknown object.
    if (const void* known = CFDictionaryGetValue(InstancesDictionary, object)) {
      auto wrapper = HostRef<REALobject>::retain(static_cast<REALobject>(const_cast<void*>(known)));
      if (wrapper.owns()) return wrapper.release();
    }
  }
  if (isKind(object, NSURL::classObject())) return urlVariant(object);
  if (isKind(object, NSString::classObject())) return stringVariant(kindOf<NSString>(object, "length"));
  if (isKind(object, NSData::classObject())) return memoryBlockVariant(object);
  if (isKind(object, NSArray::classObject())) return arrayVariant(object);
  if (isKind(object, NSSet::classObject())) return arrayVariant(send<&NSSet::allObjects>(object));
  if (object == static_cast<const NSObject*>(kCFBooleanFalse)) return REALNewVariantBoolean(false);
  if (object == static_cast<const NSObject*>(kCFBooleanTrue)) return REALNewVariantBoolean(true);
  if (isKind(object, NSNumber::classObject())) return numberVariant(object);
  if (isKind(object, NSDate::classObject())) return NSDateRB(kindOf<NSDate>(object, "timeIntervalSinceReferenceDate"));
  if (isKind(object, NSDictionary::classObject())) return NSDictionaryRB(kindOf<NSDictionary>(object, "allKeys"));
  if (VariantStep path = PathControlVariant(object)) return *path;
  if (isKind(object, NSObject::classObject())) return NewNSObjectZVK(object);
  // Objects of other roots.
  if (VariantStep wrapped = WrapperTableVariant(object)) return *wrapped;
  if (VariantStep named = NamedClassVariant(object)) return *named;
  if (VariantStep value = ValueVariant(object)) return *value;
  if (VariantStep cfObject = CFObjectVariant(object)) return *cfObject;
  return NewNSObjectZVK(object);
}

}  // namespace zvk::plugin

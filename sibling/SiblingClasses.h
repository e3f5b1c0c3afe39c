// The sibling's host classes by group, each group's records in registration order (superclasses
// first), and the record builders they share.
#pragma once

#include <span>

#include "include/zvk/host_functions.h"
#include "plugin/ClassRecords.h"
#include "sibling/SiblingHost.h"

class NSObject;

namespace zvk::sibling {

using abi::Word;
using plugin::ClassRecord;
// The sibling's member functions and records: every member behind the family's shield, with the sibling's own
// raising of what escapes (raiseEscapedException).
template <auto Function>
abi::Proc memberFunction() {
  return plugin::memberFunction<Function, &raiseEscapedException>();
}
template <auto Function>
REALmethodDefinition methodRecord(const char* declaration, Word flags = plugin::kMemberFlags) {
  return plugin::methodRecord<Function, &raiseEscapedException>(declaration, flags);
}

// "NSObjectZVK" and its subclasses "NSNotificationZVK", "NSSortDescriptorZVK".
std::span<REALclassDefinition* const> wrapperClassRecords();
// "NSRectZVK", "NSSizeZVK", "NSPointZVK", "NSRangeZVK".
std::span<REALclassDefinition* const> geometryClassRecords();
// "CFObjectZVK" and one subclass per CoreFoundation type.
std::span<REALclassDefinition* const> coreFoundationClassRecords();
// "PlatformException" and its subclasses (SiblingServices.h).
std::span<REALclassDefinition* const> exceptionClassRecords();

// A property the host reads (and, unless read-only, writes) directly at `offset` in the instance
// data of the class that declares it.
inline REALproperty directProperty(const char* name, const char* type, Word offset, bool readOnly = false) {
  REALproperty record = plugin::handlePropertyRecord();
  record.name = name;
  record.type = type;
  record.dataOffset = offset;
  if (readOnly) record.setter = nullptr;
  return record;
}

// The host object that wraps `object`, with one reference for the caller: the one the instances
// dictionary names, else a new instance of the nearest host class named after a class in the
// object's chain plus "ZVK" (a wrapper class by the family's convention: Handle in its first data
// word), which is then entered in the dictionary. Null for nil or when no such class exists.
REALobject wrapPlatformObject(NSObject* object);

}  // namespace zvk::sibling

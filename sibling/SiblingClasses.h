// The sibling's host classes by group, each group's records in registration order (superclasses
// first), and the record builders they share.
#pragma once

#include <span>

#include "include/zvk/frame/ClassRecords.h"
#include "include/zvk/host_functions.h"
#include "sibling/SiblingHost.h"

class NSObject;

namespace zvk::sibling {

using abi::Word;
using frame::directProperty;
using frame::handlePropertyRecord;
using frame::kHandleDataSize;

// The family's record builders (include/zvk/frame/ClassRecords.h), every function behind the
// shield that raises what escapes as the sibling does (raiseEscapedException).
using ClassRecord = frame::ClassRecord<&raiseEscapedException>;
template <auto Function>
abi::Proc memberFunction() {
  return frame::memberFunction<Function, &raiseEscapedException>();
}
template <auto Function>
REALmethodDefinition methodRecord(const char* declaration, Word flags = frame::kMemberFlags) {
  return frame::methodRecord<Function, &raiseEscapedException>(declaration, flags);
}

// "NSObjectZVK" and its subclasses "NSNotificationZVK", "NSSortDescriptorZVK".
std::span<REALclassDefinition* const> wrapperClassRecords();
// "NSRectZVK", "NSSizeZVK", "NSPointZVK", "NSRangeZVK".
std::span<REALclassDefinition* const> geometryClassRecords();
// "CFObjectZVK" and one subclass per CoreFoundation type.
std::span<REALclassDefinition* const> coreFoundationClassRecords();
// "PlatformException" and its subclasses (SiblingServices.h).
std::span<REALclassDefinition* const> exceptionClassRecords();

// The host object that wraps `object`, with one reference for the caller: the one the instances
// dictionary names, else a new instance of the nearest host class named after a class in the
// object's chain plus "ZVK" (a wrapper class by the family's convention: Handle in its first data
// word), which is then entered in the dictionary. Null for nil or when no such class exists.
REALobject wrapPlatformObject(NSObject* object);

}  // namespace zvk::sibling

// Property access by record: all-ones accessors mean the value lives in the instance data.
#include "host/objects/Properties.h"

#include "host/calls/Invoke.h"
#include "host/objects/HostObject.h"

namespace zvk::host {

// Direct access needs an object: it loads from the owner's data plus the offset and retains the
// value so the caller owns a reference. A getter function gets the object as its one argument, or
// no argument for a shared property.
bool readProperty(REALobject object, const PropertyInfo& property, RawValue& out) {
  if (!property.getter) return false;
  if (zvk::abi::isDirectAccess(property.getter)) {
    if (!object) return false;
    const char* data = static_cast<const char*>(instanceData(object, property.owner));
    out = RawValue::load(property.valueType, data + property.dataOffset);
    retainValue(out);
    return true;
  }
  RawValue self = RawValue::ofPointer(ValueType::Object, object);
  out = invoke(property.getter, property.valueType, {&self, property.shared ? 0u : 1u});
  return true;
}

// Retaining before releasing keeps a string alive when it is written over itself: its count goes
// from 1 to 2, then back to 1. A shared setter receives only the value.
bool writeProperty(REALobject object, const PropertyInfo& property, const RawValue& value) {
  if (!property.setter) return false;
  RawValue typed = value;
  typed.type = property.valueType;
  if (zvk::abi::isDirectAccess(property.setter)) {
    if (!object) return false;
    char* at = static_cast<char*>(instanceData(object, property.owner)) + property.dataOffset;
    RawValue old = RawValue::load(property.valueType, at);
    retainValue(typed);
    typed.store(at);
    releaseValue(old);
    return true;
  }
  RawValue arguments[2] = {RawValue::ofPointer(ValueType::Object, object), typed};
  if (property.shared)
    invoke(property.setter, ValueType::Void, {arguments + 1, 1});
  else
    invoke(property.setter, ValueType::Void, arguments);
  return true;
}

// Only instance properties are searched.
const PropertyInfo* propertyOf(REALobject object, const char* name) {
  const HostClass* cls = classOf(object);
  return cls && name ? cls->findProperty(name) : nullptr;
}

}  // namespace zvk::host

// Property reads and writes: direct access in the instance data, or the accessor functions.
#pragma once

#include "host/objects/HostClass.h"

namespace zvk::host {

// Reads the property of `object` (null for shared properties). References in the result carry
// one reference for the caller. False when the property has no getter.
bool readProperty(REALobject object, const PropertyInfo& property, RawValue& out);
// Writes a value of the property's kind (references borrowed: direct storage takes its own and
// drops the old one). False when the property has no setter.
bool writeProperty(REALobject object, const PropertyInfo& property, const RawValue& value);
// The property of that name on the object's class chain, or null.
const PropertyInfo* propertyOf(REALobject object, const char* name);

}  // namespace zvk::host

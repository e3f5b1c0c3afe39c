// Platform objects to host variants: the one exit through which values of any kind leave the
// platform (attribute values, group values, expression constants, dictionary entries).
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/runtime/NSObject.h"

namespace zvk::plugin {

// A host variant for `object` with one reference for the caller, or null. Tried in this order, the
// first match deciding: nil and NSNull give null; an object a live wrapper entered in the instances
// dictionary gives that wrapper (locked once more); URLs give folder items (else their absolute
// string); strings give strings; data gives a memory block (empty data: null); arrays and sets give
// host arrays of variants, element by element; the two boolean constants give booleans; numbers
// give the variant their type code names (see VariantsToHost.cpp); dates give host dates; dictionaries
// give host dictionaries; path controls and every other kind of NSObject give wrapper instances by
// class name (null when the host has none). Objects of other roots go through the wrapper table,
// the classes looked up by name, geometry and time values, and CoreFoundation wrappers
// (VariantsToHostSteps.h). Raises "OutOfMemoryException" in the host for data that no memory block can
// hold. Platform exceptions pass to the caller's guard.
REALobject NewVariantFromNSObject(NSObject* object);

}  // namespace zvk::plugin

// The one process-wide instances dictionary: platform object to the live host object wrapping it.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/collections/CFDictionary.h"

namespace zvk::sibling {

// Made on first use with NULL callbacks (identity keys, nothing retained) and kept for the life
// of the process; what GetInstancesDictionaryZVK answers.
CFMutableDictionaryRef instancesDictionary();

// The host object entered for `object` (no reference added), or null.
REALobject registeredHostObject(const NSObject* object);
void enterHostObject(const NSObject* object, REALobject host);
void removeHostObject(const NSObject* object);

}  // namespace zvk::sibling

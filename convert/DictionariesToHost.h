// Platform dictionaries to host dictionaries, keys and values converted as variants.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/collections/NSDictionary.h"

namespace zvk::plugin {

// A new host "Dictionary" (one reference for the caller) holding every entry of `dictionary`, key
// and value each converted with NewVariantFromNSObject (an entry whose key or value converts to
// nothing is stored with nil there). Null for nil or when the host cannot make a "Dictionary"; an
// empty host dictionary when the host lacks its setter.
REALobject NSDictionaryRB(const NSDictionary* dictionary);

}  // namespace zvk::plugin

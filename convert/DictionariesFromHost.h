// Host dictionaries to platform dictionaries.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/collections/NSDictionary.h"

namespace zvk::plugin {

// The entries of a host "Dictionary", keys and values converted by GetVariantAsNSObject (nil on
// either side stored as NSNull; a null key variant skipped), in an autoreleased dictionary: the
// empty immutable one for no entries. Nil for a null dictionary. Nested host dictionaries are
// converted on the way: the dictionary methods are looked up again whenever the dictionary at
// hand changes.
NSDictionary* NewNSDictionary(REALobject dictionary);

}  // namespace zvk::plugin

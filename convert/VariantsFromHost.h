// Host variants of any kind to platform objects.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/runtime/NSObject.h"

namespace zvk::plugin {

// The platform object for a host variant: numbers as NSNumber, strings and texts as NSString,
// dates as NSDate, memory blocks as NSData, folder items as file URLs, host dictionaries as
// NSDictionary, host arrays as NSMutableArray, wrapper instances as the object they wrap (their
// geometry and time values as NSValue), other host objects wrapped by the sibling plug-in's
// ZVKREALobjectWrapper. Nil for nil, for kinds without a platform form and for what cannot be
// read. Not owned by the caller: made objects are autoreleased, wrapped ones live as long as
// their wrapper. The variant's references are left as they were.
NSObject* GetVariantAsNSObject(REALobject variant);

}  // namespace zvk::plugin

// JSON values as platform objects, for evaluating predicates from the command line: an object
// becomes a dictionary, an array an array, null NSNull inside collections and nil at the top; a
// string "@date:2024-01-31T12:00:00Z" is a date.
#pragma once

#include <string>

#include "platform/runtime/NSObject.h"

namespace zvk::tool {

// Autoreleased, or nil for a top-level null. Sets `error` (and returns nil) for text that is
// not JSON or a date that does not read.
NSObject* platformObjectFromJSON(const std::string& text, std::string& error);

}  // namespace zvk::tool

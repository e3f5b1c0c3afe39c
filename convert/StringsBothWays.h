// Text between host strings and the platform's strings, in both directions.
#pragma once

#include <cstdint>

#include "include/zvk/host_functions.h"
#include "plugin/HostStrings.h"

namespace zvk::plugin {

// A new UTF-8 host string (one reference for the caller) with the string's whole text, embedded
// NUL characters included; null for a null or empty string.
REALstring CFString2RBString(CFStringRef string);

// CFString2RBString for text that may hold a file name's bytes that are not UTF-8 (the lone
// surrogates U+DC80..U+DCFF of paths.h) or any other lone surrogate: each such unit reaches the
// host as U+FFFD, so the host always gets readable text, never a null string for a non-empty one.
REALstring CFString2RBStringReadable(CFStringRef string);

// A host string that names a file, as a platform string with the name's exact bytes: a UTF-8
// string whose bytes are not valid UTF-8 keeps them as the lone surrogates of paths.h (where
// NewNSString gives nil). Nil for a null string or one the host cannot give.
NSString* NewNSStringForPath(REALstring string);

// The host string's text as an autoreleased platform string, embedded NUL characters included;
// nil for null or when the host can give neither a string nor the bytes.
NSString* NewNSString(REALstring string);

}  // namespace zvk::plugin

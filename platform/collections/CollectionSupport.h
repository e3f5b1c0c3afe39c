// Helpers the collection classes share: their description format, the nil placeholder of
// key-value coding, and the platform's error messages for bad indexes.
#pragma once

#include <string>

#include "platform/runtime/NSObject.h"

namespace zvk::collections {

// Four spaces per nesting level.
std::u16string indentation(unsigned level);
// An element as collections print it: nested collections through their own description at the
// given level; anything else as its description, quoted when it is not a bare word.
std::u16string describeElement(const NSObject* object, unsigned level);
// Quotes (escaping backslash, quote and control characters) unless the text is a non-empty run of
// ASCII letters, digits and underscores.
std::u16string quotedIfNeeded(const std::u16string& text);
// "<0x...>": how opaque (non-object) entries print.
std::u16string describeAddress(const void* pointer);

// The object that stands for nil in collections ([NSNull null]).
NSObject* nullPlaceholder();

// Raises NSRangeException "*** -[Class selector]: index i beyond bounds [0 .. n-1]" (or
// "... for empty array"); the bound is n itself where the end is a valid place (insertion).
[[noreturn]] void raiseIndexBeyondBounds(const NSObject* receiver, const char* selector, NSUInteger index,
                                         NSUInteger count, bool endAllowed = false);
// Raises NSInvalidArgumentException "*** -[Class selector]: object cannot be nil".
[[noreturn]] void raiseNilObject(const NSObject* receiver, const char* selector);

}  // namespace zvk::collections

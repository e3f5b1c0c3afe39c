// The one mapping between file system path bytes and platform strings, and the percent-encoding
// that carries path bytes inside URL strings.
//
// Linux file names are bytes, not necessarily UTF-8. Bytes -> string decodes UTF-8, and every byte
// that is not part of a well-formed UTF-8 sequence becomes the lone surrogate 0xDC00 + byte
// (U+DC80..U+DCFF; such bytes are always 0x80..0xFF). String -> bytes encodes UTF-8 and turns those
// lone surrogates back into their bytes; any other lone surrogate cannot be a path and is refused.
// Well-formed UTF-8 never yields a lone surrogate, so bytes -> string -> bytes is exact for every
// byte string. (The other way, a string of escapes that happen to spell well-formed UTF-8 comes back
// as the characters they spell.) Names are never normalised: NFC and NFD names stay as given.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/objc.h"

namespace zvk::paths {

ZVK_EXPORT std::u16string stringFromPathBytes(std::string_view bytes);
// False (out unspecified) for a lone surrogate outside U+DC80..U+DCFF.
ZVK_EXPORT bool pathBytesFromString(std::u16string_view text, std::string& out);

// Autoreleased NSString of the bytes; never nil.
ZVK_EXPORT NSString* NSStringFromPathBytes(std::string_view bytes);
// False for nil and for strings that no path can hold (see above).
ZVK_EXPORT bool pathBytesFromNSString(const NSString* text, std::string& out);

// Percent-encodes path bytes for a URL's path. Kept as they are: the unreserved characters of
// RFC 3986 (A-Z a-z 0-9 - . _ ~), "/" and the path's other literal characters ! $ & ' ( ) * + , ; = : @.
// Every other byte, "%" included, becomes %XX with upper-case hex digits; the result is ASCII.
ZVK_EXPORT std::string percentEncodePath(std::string_view bytes);
// Decodes %XX escapes into bytes; false for a "%" not followed by two hex digits.
ZVK_EXPORT bool percentDecode(std::string_view text, std::string& out);

}  // namespace zvk::paths

// Text between host strings and the platform's strings, in both directions.
#pragma once

#include <cstdint>

#include "include/zvk/host_functions.h"

namespace zvk::plugin {

// The encoding numbers host strings are tagged with (CoreFoundation's).
namespace encodings {
constexpr uint32_t kMacRoman = 0x00000000;
constexpr uint32_t kUTF16 = 0x00000100;
constexpr uint32_t kWindowsLatin1 = 0x00000500;
constexpr uint32_t kASCII = 0x00000600;
constexpr uint32_t kUTF8 = 0x08000100;
constexpr uint32_t kUTF32 = 0x0C000100;
// No encoding known; asked of REALGetStringData it means "the bytes as stored".
constexpr uint32_t kNone = 0x0000FFFF;
}  // namespace encodings

// Hosts older than this keep strings in the record NewNSString reads directly and cannot build
// a string in a given encoding in one step.
constexpr double kFirstHostWithEncodedStrings = 2012.0;

// A new host string (one reference for the caller) from `length` bytes in `encoding`: UTF-16 and
// UTF-32 come back converted to UTF-8; MacRoman, WindowsLatin1 and untagged text of 7-bit bytes
// only is tagged ASCII; everything else keeps its bytes and its tag. Null for no bytes, a length
// of 0 or less or above 0x7FFFFFFF (the host is not called), or when the host gives none. When
// memory runs out the host exception "OutOfMemoryException" is raised and the result is null.
REALstring REALBuildUnicodeString(const void* bytes, int64_t length, uint32_t encoding);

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

// REALGetStringData (HostEntryTable.h) for hosts without "PluginGetStringData": the string's
// bytes in `encoding` (kNone: as stored) copied into malloc memory with four zero bytes after
// them. False when the host cannot give the bytes, the string is null or memory runs out.
bool FillStringDataByHand(REALstring string, uint32_t encoding, REALstringData* out);

// Releases a record REALGetStringData filled: through the host's "PluginDisposeStringData" when
// it has one, else by freeing the bytes.
void DisposeStringData(REALstringData* data);

}  // namespace zvk::plugin

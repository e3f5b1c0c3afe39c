// String encodings: the CoreFoundation and Foundation encoding numbers and the conversions
// between UTF-16 and bytes, done by ICU converters that refuse what they cannot convert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/objc.h"

using CFStringEncoding = uint32_t;
using NSStringEncoding = NSUInteger;

constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingWindowsLatin1 = 0x0500;
constexpr CFStringEncoding kCFStringEncodingISOLatin1 = 0x0201;
constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
// UTF-16 and UTF-32 without an order in the name are in the host's byte order.
constexpr CFStringEncoding kCFStringEncodingUnicode = 0x0100;
constexpr CFStringEncoding kCFStringEncodingUTF16 = 0x0100;
constexpr CFStringEncoding kCFStringEncodingUTF16BE = 0x10000100;
constexpr CFStringEncoding kCFStringEncodingUTF16LE = 0x14000100;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFStringEncoding kCFStringEncodingUTF32 = 0x0C000100;
constexpr CFStringEncoding kCFStringEncodingUTF32BE = 0x18000100;
constexpr CFStringEncoding kCFStringEncodingUTF32LE = 0x1C000100;
constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xFFFFFFFFu;

constexpr NSStringEncoding NSASCIIStringEncoding = 1;
constexpr NSStringEncoding NSUTF8StringEncoding = 4;
constexpr NSStringEncoding NSISOLatin1StringEncoding = 5;
constexpr NSStringEncoding NSUnicodeStringEncoding = 10;
constexpr NSStringEncoding NSUTF16StringEncoding = 10;
constexpr NSStringEncoding NSWindowsCP1252StringEncoding = 12;
constexpr NSStringEncoding NSMacOSRomanStringEncoding = 30;
constexpr NSStringEncoding NSUTF16BigEndianStringEncoding = 0x90000100;
constexpr NSStringEncoding NSUTF16LittleEndianStringEncoding = 0x94000100;
constexpr NSStringEncoding NSUTF32StringEncoding = 0x8c000100;
constexpr NSStringEncoding NSUTF32BigEndianStringEncoding = 0x98000100;
constexpr NSStringEncoding NSUTF32LittleEndianStringEncoding = 0x9c000100;

// The two numberings of the same encodings; unknown ones give kCFStringEncodingInvalidId and 0.
ZVK_EXPORT CFStringEncoding CFStringConvertNSStringEncodingToEncoding(NSStringEncoding encoding);
ZVK_EXPORT NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding);
ZVK_EXPORT bool CFStringIsEncodingAvailable(CFStringEncoding encoding);

namespace zvk::text {

// Bytes one UTF-16 unit can need at most in the encoding; 0 for an unknown encoding.
ZVK_EXPORT size_t maximumBytesPerUnit(CFStringEncoding encoding);
// The size of a code unit of the encoding: 1, 2 (UTF-16) or 4 (UTF-32); 0 when unknown.
ZVK_EXPORT size_t codeUnitSize(CFStringEncoding encoding);
// The byte order mark an external representation starts with (empty for other encodings).
ZVK_EXPORT std::string byteOrderMark(CFStringEncoding encoding);

// Bytes to UTF-16. False for an unknown encoding or bytes that are not valid in it. An external
// representation may start with a byte order mark, which is honoured and dropped.
ZVK_EXPORT bool decode(const uint8_t* bytes, size_t count, CFStringEncoding encoding, bool external,
                       std::u16string& out);

// UTF-16 to bytes, appended to out, up to the first character the encoding cannot represent (a
// lone surrogate, or a character missing from the encoding). Returns how many units were
// converted. With byteOwners, records for each appended byte the index (plus base) of the unit
// its character starts at. An unknown encoding converts nothing.
ZVK_EXPORT size_t encodePrefix(const char16_t* characters, size_t count, CFStringEncoding encoding, std::string& out,
                               std::vector<size_t>* byteOwners = nullptr, size_t base = 0);

// The whole text, or false (out unspecified) when some character cannot be converted.
ZVK_EXPORT bool encode(const std::u16string& characters, CFStringEncoding encoding, std::string& out);

}  // namespace zvk::text

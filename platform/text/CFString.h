// CoreFoundation's string functions over the platform's strings: CFStringRef is NSString*.
// Create and Copy functions return +1 references (CFRelease them); others borrow.
#pragma once

#include <cstdarg>

#include "platform/corefoundation/CFBase.h"
#include "platform/text/NSString.h"
#include "platform/text/encodings.h"

using CFStringRef = const NSString*;
using CFMutableStringRef = NSMutableString*;

// A constant string, made once per literal and never freed.
#define CFSTR(literal) NSSTR(literal)

enum CFComparisonResult : CFIndex { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

using CFStringCompareFlags = CFOptionFlags;
constexpr CFStringCompareFlags kCFCompareCaseInsensitive = 1;
constexpr CFStringCompareFlags kCFCompareBackwards = 4;    // searching only; comparing ignores it
constexpr CFStringCompareFlags kCFCompareAnchored = 8;     // searching only; comparing ignores it
constexpr CFStringCompareFlags kCFCompareNonliteral = 16;  // canonically equivalent texts are equal
constexpr CFStringCompareFlags kCFCompareLocalized = 32;   // accepted; the order is locale-independent
constexpr CFStringCompareFlags kCFCompareNumerically = 64;
constexpr CFStringCompareFlags kCFCompareDiacriticInsensitive = 128;
constexpr CFStringCompareFlags kCFCompareWidthInsensitive = 256;
constexpr CFStringCompareFlags kCFCompareForcedOrdering = 512;

enum CFStringNormalizationForm : CFIndex {
  kCFStringNormalizationFormD = 0,
  kCFStringNormalizationFormKD = 1,
  kCFStringNormalizationFormC = 2,
  kCFStringNormalizationFormKC = 3,
};

using CFLocaleRef = const void*;

ZVK_EXPORT CFIndex CFStringGetLength(CFStringRef string);
// Raises NSRangeException outside the string.
ZVK_EXPORT UniChar CFStringGetCharacterAtIndex(CFStringRef string, CFIndex index);
ZVK_EXPORT void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);

// The whole string and a NUL terminator into buffer; false (buffer left an empty C string) when
// they do not fit or a character cannot be represented in the encoding.
ZVK_EXPORT Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// The string's own C string when it has one ready in that encoding, else null.
ZVK_EXPORT const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding);
// Converts range into buffer and returns how many UTF-16 units it converted. A null buffer only
// measures. A character the encoding lacks becomes lossByte, or ends the conversion when lossByte
// is 0. The conversion also ends before the first character that would not fit in maxBufLen.
// An external representation of UTF-16 or UTF-32 starts with a byte order mark.
ZVK_EXPORT CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, uint8_t lossByte,
                                    Boolean isExternalRepresentation, uint8_t* buffer, CFIndex maxBufLen,
                                    CFIndex* usedBufLen);
// Bytes that length UTF-16 units can need in the encoding; -1 (kCFNotFound) for an unknown one.
ZVK_EXPORT CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Null for a null pointer, bytes invalid in the encoding, or an unknown encoding.
ZVK_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
ZVK_EXPORT CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex numBytes,
                                               CFStringEncoding encoding, Boolean isExternalRepresentation);
ZVK_EXPORT CFStringRef CFStringCreateWithCharacters(CFAllocatorRef allocator, const UniChar* characters,
                                                    CFIndex numChars);
ZVK_EXPORT CFStringRef CFStringCreateWithSubstring(CFAllocatorRef allocator, CFStringRef string, CFRange range);
// formatOptions is accepted and ignored. The format takes printf conversions plus %@.
ZVK_EXPORT CFStringRef CFStringCreateWithFormat(CFAllocatorRef allocator, const void* formatOptions, CFStringRef format,
                                                ...);
ZVK_EXPORT CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef allocator, const void* formatOptions,
                                                            CFStringRef format, va_list arguments);
// An immutable string returns itself, retained.
ZVK_EXPORT CFStringRef CFStringCreateCopy(CFAllocatorRef allocator, CFStringRef string);
// maxLength is a capacity hint (0: none).
ZVK_EXPORT CFMutableStringRef CFStringCreateMutable(CFAllocatorRef allocator, CFIndex maxLength);
ZVK_EXPORT CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef allocator, CFIndex maxLength,
                                                        CFStringRef string);

ZVK_EXPORT void CFStringAppend(CFMutableStringRef string, CFStringRef appended);
ZVK_EXPORT void CFStringAppendCharacters(CFMutableStringRef string, const UniChar* characters, CFIndex numChars);
// Ignored (nothing appended) when the bytes are not valid in the encoding.
ZVK_EXPORT void CFStringAppendCString(CFMutableStringRef string, const char* text, CFStringEncoding encoding);

ZVK_EXPORT void CFStringNormalize(CFMutableStringRef string, CFStringNormalizationForm form);
// Case folding (kCFCompareCaseInsensitive), mark removal (kCFCompareDiacriticInsensitive) and
// full-width/half-width folding (kCFCompareWidthInsensitive); the result is precomposed when
// marks were removed. The locale is ignored.
ZVK_EXPORT void CFStringFold(CFMutableStringRef string, CFOptionFlags options, CFLocaleRef locale);

// Null sorts before every string. See the kCFCompare flags above.
ZVK_EXPORT CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);
ZVK_EXPORT Boolean CFStringHasPrefix(CFStringRef string, CFStringRef prefix);
ZVK_EXPORT Boolean CFStringHasSuffix(CFStringRef string, CFStringRef suffix);

namespace zvk::text {
// The string helpers behind these functions, for the platform's own classes.
ZVK_EXPORT std::u16string normalized(const std::u16string& characters, CFStringNormalizationForm form);
ZVK_EXPORT std::u16string folded(const std::u16string& characters, CFOptionFlags options);
ZVK_EXPORT CFComparisonResult compareCharacters(const std::u16string& a, const std::u16string& b,
                                                CFStringCompareFlags options);
}  // namespace zvk::text

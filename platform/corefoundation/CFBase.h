// CoreFoundation's base types. CoreFoundation objects are the platform's objects: CFTypeRef is
// NSObject*, CFStringRef is NSString*, and so on; CFRetain/CFRelease are retain/release.
#pragma once

#include <cstdint>

#include "platform/runtime/NSObject.h"

using CFIndex = intptr_t;
using CFTypeID = uintptr_t;
using CFOptionFlags = uintptr_t;
using CFHashCode = uintptr_t;
using Boolean = unsigned char;
using UniChar = char16_t;
using CFTypeRef = const NSObject*;
using CFAllocatorRef = const void*;
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return {location, length}; }

// Returns its argument, retained. Null is a programming error on the platform; here it is ignored.
ZVK_EXPORT CFTypeRef CFRetain(CFTypeRef object);
ZVK_EXPORT void CFRelease(CFTypeRef object);
ZVK_EXPORT CFIndex CFGetRetainCount(CFTypeRef object);
// The object's CoreFoundation type (its answer to _cfTypeID); 0 (not a type) for others.
ZVK_EXPORT CFTypeID CFGetTypeID(CFTypeRef object);

// Type identifiers: each is distinct and non-zero, stable for the process.
ZVK_EXPORT CFTypeID CFTypeGetTypeID();
ZVK_EXPORT CFTypeID CFURLGetTypeID();
ZVK_EXPORT CFTypeID CFDictionaryGetTypeID();
ZVK_EXPORT CFTypeID CFStringGetTypeID();
ZVK_EXPORT CFTypeID CFNumberGetTypeID();
ZVK_EXPORT CFTypeID CFArrayGetTypeID();
ZVK_EXPORT CFTypeID CFBooleanGetTypeID();
ZVK_EXPORT CFTypeID CFDataGetTypeID();
ZVK_EXPORT CFTypeID CFCharacterSetGetTypeID();
ZVK_EXPORT CFTypeID CFBundleGetTypeID();
ZVK_EXPORT CFTypeID CFSetGetTypeID();
ZVK_EXPORT CFTypeID CFBagGetTypeID();
ZVK_EXPORT CFTypeID CFUUIDGetTypeID();
ZVK_EXPORT CFTypeID CFTimeZoneGetTypeID();
ZVK_EXPORT CFTypeID CFDateGetTypeID();
ZVK_EXPORT CFTypeID CFAttributedStringGetTypeID();
ZVK_EXPORT CFTypeID CFErrorGetTypeID();
ZVK_EXPORT CFTypeID CFNullGetTypeID();
ZVK_EXPORT CFTypeID CTFontGetTypeID();
ZVK_EXPORT CFTypeID CTFontCollectionGetTypeID();
ZVK_EXPORT CFTypeID CTFrameGetTypeID();
ZVK_EXPORT CFTypeID CTFramesetterGetTypeID();
ZVK_EXPORT CFTypeID CTGlyphInfoGetTypeID();
ZVK_EXPORT CFTypeID CTLineGetTypeID();
ZVK_EXPORT CFTypeID CTParagraphStyleGetTypeID();
ZVK_EXPORT CFTypeID CTRunGetTypeID();
ZVK_EXPORT CFTypeID CTTypesetterGetTypeID();
ZVK_EXPORT CFTypeID CTRunDelegateGetTypeID();

namespace zvk::runtime {
// Marks a class as bridged: its instances answer _cfTypeID (respondsToSelector: sees it).
ZVK_EXPORT void registerBridgedClass(Class cls);
}  // namespace zvk::runtime

// CoreFoundation's array functions. CFArrayRef is NSArray* (the same objects); arrays always hold
// retained platform objects, so only the kCFType callbacks are accepted.
#pragma once

#include "platform/collections/NSArray.h"
#include "platform/corefoundation/CFBase.h"

using CFArrayRef = const NSArray*;
using CFMutableArrayRef = NSMutableArray*;

using CFArrayRetainCallBack = const void* (*)(CFAllocatorRef allocator, const void* value);
using CFArrayReleaseCallBack = void (*)(CFAllocatorRef allocator, const void* value);
using CFArrayCopyDescriptionCallBack = const NSString* (*)(const void* value);
using CFArrayEqualCallBack = Boolean (*)(const void* value1, const void* value2);

struct CFArrayCallBacks {
  CFIndex version;
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription;
  CFArrayEqualCallBack equal;
};
ZVK_EXPORT extern const CFArrayCallBacks kCFTypeArrayCallBacks;

// +1 results; NULL when the callbacks are not &kCFTypeArrayCallBacks (opaque elements are not
// supported) or an element is NULL.
ZVK_EXPORT CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                                    const CFArrayCallBacks* callBacks);
ZVK_EXPORT CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                  const CFArrayCallBacks* callBacks);

ZVK_EXPORT CFIndex CFArrayGetCount(CFArrayRef array);
// Borrowed; raises NSRangeException past the end.
ZVK_EXPORT const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
ZVK_EXPORT void CFArrayAppendValue(CFMutableArrayRef array, const void* value);

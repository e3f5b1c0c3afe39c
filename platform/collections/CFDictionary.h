// CoreFoundation's dictionary functions. CFDictionaryRef is NSDictionary* (the same objects).
// A dictionary made with the kCFType callbacks behaves like NSMutableDictionary; one made with
// NULL callbacks compares keys by address and retains nothing: its keys and values are opaque
// pointers that are never messaged (they need not be platform objects at all).
#pragma once

#include "platform/collections/NSDictionary.h"
#include "platform/corefoundation/CFBase.h"

using CFDictionaryRef = const NSDictionary*;
using CFMutableDictionaryRef = NSMutableDictionary*;

using CFDictionaryRetainCallBack = const void* (*)(CFAllocatorRef allocator, const void* value);
using CFDictionaryReleaseCallBack = void (*)(CFAllocatorRef allocator, const void* value);
// Returns a +1 description of the value.
using CFDictionaryCopyDescriptionCallBack = const NSString* (*)(const void* value);
using CFDictionaryEqualCallBack = Boolean (*)(const void* value1, const void* value2);
using CFDictionaryHashCallBack = CFHashCode (*)(const void* value);

// A null function means: no retain, no release, the address as description, address equality,
// the address as hash.
struct CFDictionaryKeyCallBacks {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
  CFDictionaryHashCallBack hash;
};

struct CFDictionaryValueCallBacks {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
};

// Keys retained, compared with isEqual:/hash.
ZVK_EXPORT extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
// Keys copied (copy), compared with isEqual:/hash: the keys of NSDictionary.
ZVK_EXPORT extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
// Values retained, compared with isEqual:.
ZVK_EXPORT extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

// +1 results. The callbacks are copied; NULL callbacks give the identity, non-retaining mode.
// The capacity is a hint.
ZVK_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                            const CFDictionaryKeyCallBacks* keyCallBacks,
                                                            const CFDictionaryValueCallBacks* valueCallBacks);
ZVK_EXPORT CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                              CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                                              const CFDictionaryValueCallBacks* valueCallBacks);
// Copies keep the original's callbacks.
ZVK_EXPORT CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef allocator, CFDictionaryRef dictionary);
ZVK_EXPORT CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef allocator, CFIndex capacity,
                                                                CFDictionaryRef dictionary);

ZVK_EXPORT CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
// The value for the key (borrowed), or NULL.
ZVK_EXPORT const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);
// True when the key is present; its value goes to *value when value is not NULL.
ZVK_EXPORT Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void* key, const void** value);
ZVK_EXPORT Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key);
// Fills either array (NULL to skip it) in the dictionary's order, which is insertion order.
ZVK_EXPORT void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values);

// Set: add or replace. Add: only when the key is absent. Replace: only when it is present.
ZVK_EXPORT void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
ZVK_EXPORT void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
ZVK_EXPORT void CFDictionaryReplaceValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
ZVK_EXPORT void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key);
ZVK_EXPORT void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dictionary);

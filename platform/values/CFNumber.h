// CoreFoundation's functions over numbers and booleans. A CFNumberRef is an NSNumber*, a
// CFBooleanRef one of the two immortal boolean numbers.
#pragma once

#include "platform/corefoundation/CFBase.h"
#include "platform/values/NSNumber.h"

using CFNumberRef = const NSNumber*;
using CFBooleanRef = const NSCFBoolean*;

// Safe to read from any code that runs after the platform library has loaded, including other
// libraries' static initialisers.
extern ZVK_EXPORT const CFBooleanRef kCFBooleanTrue;
extern ZVK_EXPORT const CFBooleanRef kCFBooleanFalse;

ZVK_EXPORT Boolean CFBooleanGetValue(CFBooleanRef boolean);

enum CFNumberType : CFIndex {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14,
  kCFNumberNSIntegerType = 15,
  kCFNumberCGFloatType = 16,
  kCFNumberMaxType = 16,
};

// +1. Reads the value at valuePtr as the C type of `type`; null for an unknown type or a null
// pointer.
ZVK_EXPORT CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* valuePtr);
// The storage type: one of the sized types SInt8 ... Float64 (a "C" number is SInt16, an "I" or
// "L" SInt64, as the platform widens unsigned values to the next signed size).
ZVK_EXPORT CFNumberType CFNumberGetType(CFNumberRef number);
ZVK_EXPORT CFIndex CFNumberGetByteSize(CFNumberRef number);
ZVK_EXPORT Boolean CFNumberIsFloatType(CFNumberRef number);
// Writes the value converted to `type` (as NSNumber's accessors convert) and answers whether it
// was exact: false when out of range, when a fraction was dropped, or when precision was lost.
ZVK_EXPORT Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);

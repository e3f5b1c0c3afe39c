// CoreFoundation's number and boolean functions over NSNumber.
#include "platform/values/CFNumber.h"

#include <cstring>

namespace {

// memcpy reads sizeof(T) bytes without needing valuePtr to be aligned for T; the new number is
// returned +1.
template <class T>
CFNumberRef createFrom(const void* valuePtr) {
  T value;
  std::memcpy(&value, valuePtr, sizeof value);
  return new NSNumber(value);
}

// Exact when the written value, boxed again, compares equal to the original (NaN equals NaN).
template <class T>
Boolean writeAs(CFNumberRef number, void* valuePtr) {
  // The converted value is written whatever its fit; the result only reports whether boxing the
  // written value again compares same as the original, so a conversion that loses digits or range
  // still fills the buffer but returns false.
  T value = number->valueAs<T>();
  std::memcpy(valuePtr, &value, sizeof value);
  NSNumber written(value);
  return number->compare(&written) == NSOrderedSame;
}

}  // namespace

// A nil boolean reads as false.
Boolean CFBooleanGetValue(CFBooleanRef boolean) { return boolean && boolean->boolValue(); }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
  // A null pointer, or a type not listed below, gives no number.
  if (!valuePtr) return nullptr;
  switch (type) {
    case kCFNumberSInt8Type: return createFrom<signed char>(valuePtr);
    case kCFNumberSInt16Type: return createFrom<short>(valuePtr);
    case kCFNumberSInt32Type: return createFrom<int>(valuePtr);
    case kCFNumberSInt64Type: return createFrom<long long>(valuePtr);
    case kCFNumberFloat32Type: return createFrom<float>(valuePtr);
    case kCFNumberFloat64Type: return createFrom<double>(valuePtr);
    case kCFNumberCharType: return createFrom<char>(valuePtr);
    case kCFNumberShortType: return createFrom<short>(valuePtr);
    case kCFNumberIntType: return createFrom<int>(valuePtr);
    // The C-named types box their own C type, so long, CFIndex and NSInteger take the platform's
    // width.
    case kCFNumberLongType: return createFrom<long>(valuePtr);
    case kCFNumberLongLongType: return createFrom<long long>(valuePtr);
    case kCFNumberFloatType: return createFrom<float>(valuePtr);
    case kCFNumberDoubleType: return createFrom<double>(valuePtr);
    case kCFNumberCFIndexType: return createFrom<CFIndex>(valuePtr);
    case kCFNumberNSIntegerType: return createFrom<NSInteger>(valuePtr);
    case kCFNumberCGFloatType: return createFrom<CGFloat>(valuePtr);
  }
  return nullptr;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
  if (!number) return kCFNumberSInt32Type;
  // The number's type encoding decides: each unsigned code moves to the next wider signed type, so
  // 'C' is SInt16 and 'S' SInt32, while 'l' follows the width of long; every other code, 'I', 'L',
  // 'q' and 'Q' among them, is SInt64.
  switch (number->objCType()[0]) {
    case 'c': return kCFNumberSInt8Type;
    case 'C':
    case 's': return kCFNumberSInt16Type;
    case 'S':
    case 'i': return kCFNumberSInt32Type;
    case 'l': return sizeof(long) == 8 ? kCFNumberSInt64Type : kCFNumberSInt32Type;
    case 'f': return kCFNumberFloat32Type;
    case 'd': return kCFNumberFloat64Type;
    default: return kCFNumberSInt64Type;  // I, L, q, Q
  }
}

CFIndex CFNumberGetByteSize(CFNumberRef number) {
  if (!number) return 0;
  // Derived from CFNumberGetType, so an unsigned char number ('C', reported as SInt16) is 2 bytes,
  // and Float64 along with every 64-bit type is 8.
  switch (CFNumberGetType(number)) {
    case kCFNumberSInt8Type: return 1;
    case kCFNumberSInt16Type: return 2;
    case kCFNumberSInt32Type:
    case kCFNumberFloat32Type: return 4;
    default: return 8;
  }
}

Boolean CFNumberIsFloatType(CFNumberRef number) { return number && number->isFloatType(); }

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
  // A nil number or buffer writes nothing and returns false.
  if (!number || !valuePtr) return false;
  switch (type) {
    case kCFNumberSInt8Type: return writeAs<signed char>(number, valuePtr);
    case kCFNumberSInt16Type: return writeAs<short>(number, valuePtr);
    case kCFNumberSInt32Type: return writeAs<int>(number, valuePtr);
    case kCFNumberSInt64Type: return writeAs<long long>(number, valuePtr);
    case kCFNumberFloat32Type: return writeAs<float>(number, valuePtr);
    case kCFNumberFloat64Type: return writeAs<double>(number, valuePtr);
    case kCFNumberCharType: return writeAs<char>(number, valuePtr);
    case kCFNumberShortType: return writeAs<short>(number, valuePtr);
    case kCFNumberIntType: return writeAs<int>(number, valuePtr);
    case kCFNumberLongType: return writeAs<long>(number, valuePtr);
    case kCFNumberLongLongType: return writeAs<long long>(number, valuePtr);
    case kCFNumberFloatType: return writeAs<float>(number, valuePtr);
    case kCFNumberDoubleType: return writeAs<double>(number, valuePtr);
    case kCFNumberCFIndexType: return writeAs<CFIndex>(number, valuePtr);
    case kCFNumberNSIntegerType: return writeAs<NSInteger>(number, valuePtr);
    case kCFNumberCGFloatType: return writeAs<CGFloat>(number, valuePtr);
  }
  // A type outside the list writes nothing and returns false.
  return false;
}

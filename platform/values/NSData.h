// Byte buffers: immutable NSData and NSMutableData, bridged with CoreFoundation's CFData (a
// CFDataRef is an NSData*), and the CFData functions over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/corefoundation/CFBase.h"
#include "platform/text/NSString.h"
#include "platform/values/geometry.h"

class NSMutableData;

class ZVK_EXPORT NSData : public NSObject {
  ZVK_CLASS(NSData, NSObject)
 public:
  NSData() = default;
  // Copies length bytes (none when length is 0; bytes may then be null).
  NSData(const void* bytes, NSUInteger length);

  // Autoreleased factories.
  static NSData* data();
  static NSData* dataWithBytes(const void* bytes, NSUInteger length);
  static NSData* dataWithData(const NSData* other);

  // Null when the data is empty.
  const void* bytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  NSUInteger length() const { return bytes_.size(); }
  // Raises NSRangeException when the range passes the end.
  void getBytes(void* buffer, NSRange range) const;
  void getBytes(void* buffer, NSUInteger length) const;
  NSData* subdataWithRange(NSRange range) const;

  bool isEqualToData(const NSData* other) const;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  // "<01020304 05>": hexadecimal, a space after every four bytes; "<>" when empty.
  NSString* description() const override;
  NSObject* copy() const override;
  // +1 mutable copy.
  NSMutableData* mutableCopy() const;
  uintptr_t _cfTypeID() const override;

 protected:
  std::vector<unsigned char> bytes_;
};

class ZVK_EXPORT NSMutableData : public NSData {
  ZVK_CLASS(NSMutableData, NSData)
 public:
  using NSData::NSData;

  // Autoreleased factories.
  static NSMutableData* data();
  static NSMutableData* dataWithCapacity(NSUInteger capacity);
  // length zero bytes.
  static NSMutableData* dataWithLength(NSUInteger length);
  static NSMutableData* dataWithBytes(const void* bytes, NSUInteger length);

  // Null when the data is empty. Valid until the length changes.
  void* mutableBytes() { return bytes_.empty() ? nullptr : bytes_.data(); }
  void appendBytes(const void* bytes, NSUInteger length);
  void appendData(const NSData* other);
  // Growing fills with zero bytes; shrinking drops the tail.
  void setLength(NSUInteger length);
  void increaseLengthBy(NSUInteger extraLength);
  // Raises NSRangeException when the range passes the end.
  void replaceBytesInRange(NSRange range, const void* bytes);
  void setData(const NSData* other);
  NSObject* copy() const override;
};

using CFDataRef = const NSData*;
using CFMutableDataRef = NSMutableData*;

// +1 results.
ZVK_EXPORT CFDataRef CFDataCreate(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length);
ZVK_EXPORT CFDataRef CFDataCreateCopy(CFAllocatorRef allocator, CFDataRef data);
// capacity 0 means unlimited.
ZVK_EXPORT CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity);
ZVK_EXPORT CFIndex CFDataGetLength(CFDataRef data);
ZVK_EXPORT const uint8_t* CFDataGetBytePtr(CFDataRef data);
ZVK_EXPORT void CFDataGetBytes(CFDataRef data, CFRange range, uint8_t* buffer);
ZVK_EXPORT uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef data);
ZVK_EXPORT void CFDataAppendBytes(CFMutableDataRef data, const uint8_t* bytes, CFIndex length);
ZVK_EXPORT void CFDataSetLength(CFMutableDataRef data, CFIndex length);

namespace zvk::values {
// "<01020304 05>": the platform's printed form of raw bytes.
ZVK_EXPORT std::string hexDescription(const void* bytes, size_t length);
}  // namespace zvk::values

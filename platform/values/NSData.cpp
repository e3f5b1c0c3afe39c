// NSData and NSMutableData, the CFData functions, and the printed form of raw bytes.
#include "platform/values/NSData.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/NSException.h"

namespace {

// The platform hashes at most this many leading bytes: long data stays cheap to hash.
constexpr size_t hashedPrefix = 80;

// Location is checked before the subtraction so available - location cannot wrap. With 4 bytes
// available, location 3 and length 2 raise (2 > 1), while location 4 and length 0 pass, so an
// empty range at the very end is allowed.
void checkRange(const NSObject* data, const char* selector, uint64_t location, uint64_t length, uint64_t available) {
  if (location > available || length > available - location)
    NSException::raise(NSRangeException, "-[%s %s]: range {%llu, %llu} exceeds data length %llu",
                       class_getName(data->getClass()), selector, static_cast<unsigned long long>(location),
                       static_cast<unsigned long long>(length), static_cast<unsigned long long>(available));
}

}  // namespace

ZVK_DEFINE_CLASS_WITH(NSData, NSObject, [](Class cls) { zvk::runtime::registerBridgedClass(cls); });
ZVK_DEFINE_CLASS(NSMutableData, NSData);

// Reserves room for two brackets, two digits per byte and one space per four bytes; the bytes 01
// 02 03 04 05 give "<01020304 05>".
std::string zvk::values::hexDescription(const void* bytes, size_t length) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "<";
  text.reserve(2 + length * 2 + length / 4);
  auto* at = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) {
    // A space goes before bytes 4, 8, 12 and so on but never before byte 0, so groups are
    // separated with no leading or trailing space.
    if (i && i % 4 == 0) text += ' ';
    text += digits[at[i] >> 4];
    text += digits[at[i] & 0xf];
  }
  text += '>';
  return text;
}

NSData::NSData(const void* bytes, NSUInteger length) {
  // With length 0 the pointer is never read, which is why null bytes are accepted then.
  if (length) {
    auto* first = static_cast<const unsigned char*>(bytes);
    bytes_.assign(first, first + length);
  }
}

NSData* NSData::data() { return autoreleased(new NSData); }
NSData* NSData::dataWithBytes(const void* bytes, NSUInteger length) { return autoreleased(new NSData(bytes, length)); }
NSData* NSData::dataWithData(const NSData* other) {
  // A null argument gives empty data, not null.
  return other ? dataWithBytes(other->bytes(), other->length()) : data();
}

void NSData::getBytes(void* buffer, NSRange range) const {
  checkRange(this, "getBytes:range:", range.location, range.length, bytes_.size());
  if (range.length) std::memcpy(buffer, bytes_.data() + range.location, range.length);
}

void NSData::getBytes(void* buffer, NSUInteger length) const {
  // Unlike the range form, this never raises: it copies at most length() bytes and leaves the rest
  // of the buffer untouched.
  length = std::min<NSUInteger>(length, bytes_.size());
  if (length) std::memcpy(buffer, bytes_.data(), length);
}

NSData* NSData::subdataWithRange(NSRange range) const {
  checkRange(this, "subdataWithRange:", range.location, range.length, bytes_.size());
  return dataWithBytes(bytes_.data() + range.location, range.length);
}

// Only the bytes are compared, so an NSData and an NSMutableData with the same contents are equal;
// isEqual passes null for any object that is not an NSData, which gives false.
bool NSData::isEqualToData(const NSData* other) const { return other && other->bytes_ == bytes_; }
bool NSData::isEqual(const NSObject* other) const { return isEqualToData(dynamic_cast<const NSData*>(other)); }

NSUInteger NSData::hash() const {
  // The length is folded into the seed, so data that share their first 80 bytes but differ in
  // length still tend to hash apart; the result depends only on the bytes, so equal data hash
  // alike.
  uint64_t hash = 14695981039346656037ull ^ bytes_.size();
  size_t count = std::min(bytes_.size(), hashedPrefix);
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes_[i]) * 1099511628211ull;
  return static_cast<NSUInteger>(hash);
}

NSString* NSData::description() const {
  return NSString::stringWithUTF8(zvk::values::hexDescription(bytes_.data(), bytes_.size()));
}

// Immutable data can be shared, so the copy is this same object retained; NSMutableData overrides
// this to build a real copy.
NSObject* NSData::copy() const { return const_cast<NSData*>(this)->retain(); }
NSMutableData* NSData::mutableCopy() const { return new NSMutableData(bytes_.data(), bytes_.size()); }
uintptr_t NSData::_cfTypeID() const { return CFDataGetTypeID(); }

NSMutableData* NSMutableData::data() { return autoreleased(new NSMutableData); }
NSMutableData* NSMutableData::dataWithCapacity(NSUInteger capacity) {
  auto* data = new NSMutableData;
  data->bytes_.reserve(capacity);
  return autoreleased(data);
}
NSMutableData* NSMutableData::dataWithLength(NSUInteger length) {
  auto* data = new NSMutableData;
  data->bytes_.resize(length);
  return autoreleased(data);
}
NSMutableData* NSMutableData::dataWithBytes(const void* bytes, NSUInteger length) {
  return autoreleased(new NSMutableData(bytes, length));
}

void NSMutableData::appendBytes(const void* bytes, NSUInteger length) {
  if (!length) return;
  // The bytes may lie inside this data, which growing can move.
  auto* first = static_cast<const unsigned char*>(bytes);
  bool inside = !bytes_.empty() && first >= bytes_.data() && first < bytes_.data() + bytes_.size();
  // The offset is taken before resize, because resize may reallocate and leave first dangling; the
  // source is then found again in the new buffer. For "abcd", appending bytes()+1 with length 2
  // gives offset 1 and the result "abcdbc".
  size_t offset = inside ? static_cast<size_t>(first - bytes_.data()) : 0;
  size_t oldSize = bytes_.size();
  bytes_.resize(oldSize + length);
  std::memmove(bytes_.data() + oldSize, inside ? bytes_.data() + offset : first, length);
}

void NSMutableData::appendData(const NSData* other) {
  if (other) appendBytes(other->bytes(), other->length());
}

void NSMutableData::setLength(NSUInteger length) { bytes_.resize(length); }
void NSMutableData::increaseLengthBy(NSUInteger extraLength) { bytes_.resize(bytes_.size() + extraLength); }

void NSMutableData::replaceBytesInRange(NSRange range, const void* bytes) {
  checkRange(this, "replaceBytesInRange:withBytes:", range.location, range.length, bytes_.size());
  // The length never changes: range.length bytes are overwritten in place, and memmove allows
  // bytes to point into this same data.
  if (range.length) std::memmove(bytes_.data() + range.location, bytes, range.length);
}

void NSMutableData::setData(const NSData* other) {
  // Without this check, clear would empty the source before it is appended, leaving the data
  // empty.
  if (other == this) return;
  bytes_.clear();
  appendData(other);
}

// Returns a new +1 immutable snapshot, so later changes to this object do not show in the copy.
NSObject* NSMutableData::copy() const { return new NSData(bytes_.data(), bytes_.size()); }

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length) {
  // A negative length is treated as 0.
  return new NSData(bytes, length > 0 ? static_cast<NSUInteger>(length) : 0);
}
CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef data) {
  // Goes through the virtual copy: an immutable NSData comes back as itself retained, an
  // NSMutableData as a new NSData.
  return data ? static_cast<CFDataRef>(data->copy()) : nullptr;
}
// The capacity is a limit on the platform, never a promise of room; nothing here needs it.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) { return new NSMutableData; }
CFIndex CFDataGetLength(CFDataRef data) { return data ? static_cast<CFIndex>(data->length()) : 0; }
const uint8_t* CFDataGetBytePtr(CFDataRef data) { return data ? static_cast<const uint8_t*>(data->bytes()) : nullptr; }
void CFDataGetBytes(CFDataRef data, CFRange range, uint8_t* buffer) {
  if (!data) return;
  // Negative parts are rejected before the unsigned casts below, where a location of -1 would
  // become 2^64 - 1.
  if (range.location < 0 || range.length < 0)
    NSException::raise(NSRangeException, "CFDataGetBytes(): range {%ld, %ld} is negative",
                       static_cast<long>(range.location), static_cast<long>(range.length));
  checkRange(data, "CFDataGetBytes", static_cast<uint64_t>(range.location), static_cast<uint64_t>(range.length),
             data->length());
  if (range.length) std::memcpy(buffer, CFDataGetBytePtr(data) + range.location, static_cast<size_t>(range.length));
}
uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef data) {
  return data ? static_cast<uint8_t*>(data->mutableBytes()) : nullptr;
}
void CFDataAppendBytes(CFMutableDataRef data, const uint8_t* bytes, CFIndex length) {
  // A zero or negative length appends nothing.
  if (data && length > 0) data->appendBytes(bytes, static_cast<NSUInteger>(length));
}
void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
  // Negative lengths clamp to 0, which empties the data.
  if (data) data->setLength(length > 0 ? static_cast<NSUInteger>(length) : 0);
}

// NSValue: boxed values of any encoded C type, the geometry structs' boxes, and the sizes of
// type encodings.
#include "platform/values/NSValue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/NSException.h"
#include "platform/values/NSData.h"
#include "platform/values/NSNumber.h"

namespace {

// Deep enough for any real struct; bounds the recursion on hostile encodings.
constexpr int maxEncodingDepth = 64;

// Size and alignment of one encoded type. Every layout that readType produces has an alignment of
// at least 1, so roundUp never divides by zero.
struct TypeLayout {
  NSUInteger size;
  NSUInteger alignment;
};

// Names the offending character, or '?' when the text ended early, followed by the rest of the
// text and the whole encoding. Raising never returns, so callers can treat the checks that precede
// it as guards.
[[noreturn]] void raiseUnsupportedEncoding(const char* at, const char* whole) {
  NSException::raise(NSInvalidArgumentException,
                     "NSGetSizeAndAlignment(): unsupported type encoding character '%c' at '%s' in '%s'",
                     *at ? *at : '?', at, whole);
}

template <class T>
constexpr TypeLayout layoutOf() {
  return {sizeof(T), alignof(T)};
}

// For example, roundUp(5, 4) = (5 + 3) / 4 * 4 = 8, and a value already aligned stays as it is.
NSUInteger roundUp(NSUInteger value, NSUInteger alignment) { return (value + alignment - 1) / alignment * alignment; }

// Reads one type starting at `at`; returns the text after it.
const char* readType(const char* at, const char* whole, TypeLayout& layout, int depth);

// The fields of a struct or union up to `close`, with optional quoted field names.
const char* readFields(const char* at, const char* whole, char close, bool isUnion, TypeLayout& layout, int depth) {
  // Fields are laid out in C's way. For "{x=ci}", 'c' takes offset 0 and size 1, then 'i' is
  // rounded up to offset 4 and ends at 8, giving size 8 and alignment 4. A union such as "(u=cd)"
  // takes the largest field instead, which is 8.
  NSUInteger size = 0;
  NSUInteger alignment = 1;
  while (*at != close) {
    // Hitting the terminator before `close` means the struct or union was never closed.
    if (!*at) raiseUnsupportedEncoding(at, whole);
    if (*at == '"') {
      const char* end = std::strchr(at + 1, '"');
      if (!end) raiseUnsupportedEncoding(at, whole);
      at = end + 1;
      continue;
    }
    TypeLayout field{};
    at = readType(at, whole, field, depth + 1);
    alignment = std::max(alignment, field.alignment);
    size = isUnion ? std::max(size, field.size) : roundUp(size, field.alignment) + field.size;
  }
  layout = {roundUp(size, alignment), alignment};
  // Skips the closing bracket itself.
  return at + 1;
}

const char* readType(const char* at, const char* whole, TypeLayout& layout, int depth) {
  // Each nested pointee, array element or field adds one level, so a deeply nested encoding raises
  // instead of exhausting the stack.
  if (depth > maxEncodingDepth) raiseUnsupportedEncoding(at, whole);
  // Qualifiers: const, in, inout, out, bycopy, byref, oneway, atomic.
  while (*at && std::strchr("rnNoORVA", *at)) ++at;
  const char* start = at;
  // `start` keeps the type character for error messages, while `at` moves past it.
  switch (*at++) {
    case 'c': layout = layoutOf<signed char>(); break;
    case 'C': layout = layoutOf<unsigned char>(); break;
    case 'B': layout = layoutOf<bool>(); break;
    case 's': layout = layoutOf<short>(); break;
    case 'S': layout = layoutOf<unsigned short>(); break;
    case 'i': layout = layoutOf<int>(); break;
    case 'I': layout = layoutOf<unsigned int>(); break;
    case 'l': layout = layoutOf<long>(); break;
    case 'L': layout = layoutOf<unsigned long>(); break;
    case 'q': layout = layoutOf<long long>(); break;
    case 'Q': layout = layoutOf<unsigned long long>(); break;
    case 'f': layout = layoutOf<float>(); break;
    case 'd': layout = layoutOf<double>(); break;
    case 'D': layout = layoutOf<long double>(); break;
    // void has no size; alignment 1 keeps roundUp valid when void appears inside a struct or
    // array.
    case 'v': layout = {0, 1}; break;
    case '*':
    case '#':
    case ':':
    case '?': layout = layoutOf<void*>(); break;
    case '@':
      layout = layoutOf<void*>();
      if (*at == '?') {
        ++at;  // a block
      } else if (*at == '"') {
        const char* end = std::strchr(at + 1, '"');
        if (!end) raiseUnsupportedEncoding(at, whole);
        at = end + 1;  // the object's class name
      }
      break;
    case '^': {
      TypeLayout pointee{};
      // The pointee is parsed only to step past its text; its layout is discarded, since any
      // pointer has the size of void*.
      at = readType(at, whole, pointee, depth + 1);
      layout = layoutOf<void*>();
      break;
    }
    case '[': {
      char* end = nullptr;
      // For "[3s]", `at` is "3s]", count is 3, and `end` is left at "s]". If no digits are read,
      // end equals at and the array has no count.
      unsigned long long count = std::strtoull(at, &end, 10);
      if (end == at) raiseUnsupportedEncoding(start, whole);
      TypeLayout element{};
      at = readType(end, whole, element, depth + 1);
      if (*at != ']') raiseUnsupportedEncoding(at, whole);
      ++at;
      // Rejects a count whose total byte size would overflow. A zero-size element skips the check,
      // since 0 * count cannot overflow.
      if (element.size && count > SIZE_MAX / element.size) raiseUnsupportedEncoding(start, whole);
      // "[3s]" gives 3 * 2 = 6 bytes with the short's alignment of 2.
      layout = {static_cast<NSUInteger>(count * element.size), element.alignment};
      break;
    }
    case '{':
    case '(': {
      // '{' opens a struct and '(' opens a union, and each closes with its matching bracket.
      char close = *start == '{' ? '}' : ')';
      while (*at && *at != '=' && *at != close) ++at;  // the tag name
      // A struct named without its fields has no size we could know.
      if (*at != '=') raiseUnsupportedEncoding(start, whole);
      // The struct's own depth is passed, and readFields adds one for each field.
      at = readFields(at + 1, whole, close, close == ')', layout, depth);
      break;
    }
    default: raiseUnsupportedEncoding(start, whole);
  }
  // Method signatures carry frame offsets after each type.
  while (*at >= '0' && *at <= '9') ++at;
  // For "i8@0:4", reading from the start returns "@0:4".
  return at;
}

// The value boxes that NSValue's factories make.
class NSConcreteValue : public NSValue {
  ZVK_CLASS(NSConcreteValue, NSValue)
 public:
  // Copies both the encoding and `size` bytes, so the caller's buffer and string need not outlive
  // the box.
  NSConcreteValue(const void* bytes, NSUInteger size, std::string type)
      : type_(std::move(type)),
        bytes_(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size) {}
  const char* objCType() const override { return type_.c_str(); }

 protected:
  const void* storedBytes() const override { return bytes_.data(); }
  NSUInteger storedSize() const override { return bytes_.size(); }

 private:
  std::string type_;
  std::vector<unsigned char> bytes_;
};

template <class T>
T storedStruct(const NSValue* value, const char* encoding) {
  T result{};
  // Only an exact encoding match is copied. Any other value leaves the result zeroed, including a
  // struct with the same bytes under another tag.
  if (std::strcmp(value->objCType(), encoding) == 0) value->getValue(&result, sizeof result);
  return result;
}

// Seven significant digits: all that a 32-bit float holds.
std::string floatText(float value) {
  char text[32];
  // %g drops trailing zeros, so 1.0f prints "1" and 0.1f prints "0.1".
  std::snprintf(text, sizeof text, "%0.7g", static_cast<double>(value));
  return text;
}

}  // namespace

ZVK_DEFINE_CLASS(NSValue, NSObject);
ZVK_DEFINE_CLASS(NSConcreteValue, NSValue);

const char* NSGetSizeAndAlignment(const char* typePtr, NSUInteger* sizep, NSUInteger* alignp) {
  if (!typePtr) NSException::raise(NSInvalidArgumentException, "NSGetSizeAndAlignment(): null type encoding");
  TypeLayout layout{};
  // The whole encoding is passed twice so that error messages can quote it in full.
  const char* rest = readType(typePtr, typePtr, layout, 0);
  // Either out-pointer may be null when the caller wants only the other value or only the
  // remaining text.
  if (sizep) *sizep = layout.size;
  if (alignp) *alignp = layout.alignment;
  return rest;
}

NSValue* NSValue::valueWithBytes(const void* value, const char* objCType) {
  NSUInteger size = 0;
  const char* rest = NSGetSizeAndAlignment(objCType, &size, nullptr);
  // Leftover text means more than one type, such as "ii".
  if (*rest)
    NSException::raise(NSInvalidArgumentException, "+[NSValue valueWithBytes:objCType:]: '%s' is more than one type",
                       objCType);
  // A zero-size type such as "v" may come with a null value, because no bytes are copied from it.
  if (size && !value) NSException::raise(NSInvalidArgumentException, "+[NSValue valueWithBytes:objCType:]: null value");
  return autoreleased(new NSConcreteValue(value, size, objCType));
}

NSValue* NSValue::valueWithPoint(NSPoint point) { return valueWithBytes(&point, ZVK_ENCODING_NSPOINT); }
NSValue* NSValue::valueWithSize(NSSize size) { return valueWithBytes(&size, ZVK_ENCODING_NSSIZE); }
NSValue* NSValue::valueWithRect(NSRect rect) { return valueWithBytes(&rect, ZVK_ENCODING_NSRECT); }
NSValue* NSValue::valueWithRange(NSRange range) { return valueWithBytes(&range, ZVK_ENCODING_NSRANGE); }
// The address of the local `pointer` is passed, so the box holds the pointer's own bytes rather
// than what it points to.
NSValue* NSValue::valueWithPointer(const void* pointer) { return valueWithBytes(&pointer, "^v"); }
NSValue* NSValue::valueWithNonretainedObject(const NSObject* object) { return valueWithBytes(&object, "@"); }

void NSValue::getValue(void* buffer, NSUInteger size) const {
  if (size != storedSize())
    NSException::raise(NSInvalidArgumentException, "-[%s getValue:size:]: size %lu does not match the value's size %lu",
                       class_getName(getClass()), static_cast<unsigned long>(size),
                       static_cast<unsigned long>(storedSize()));
  // Only runs after the size check, so the one-argument overload can copy storedSize() bytes into
  // a buffer of exactly that size.
  getValue(buffer);
}

void NSValue::getValue(void* buffer) const {
  // The zero-size case is skipped because memcpy must not get a null pointer, even for zero bytes,
  // and an empty value's storage and the caller's buffer may both be null.
  if (storedSize()) std::memcpy(buffer, storedBytes(), storedSize());
}

NSPoint NSValue::pointValue() const { return storedStruct<NSPoint>(this, ZVK_ENCODING_NSPOINT); }
NSSize NSValue::sizeValue() const { return storedStruct<NSSize>(this, ZVK_ENCODING_NSSIZE); }
NSRect NSValue::rectValue() const { return storedStruct<NSRect>(this, ZVK_ENCODING_NSRECT); }
NSRange NSValue::rangeValue() const { return storedStruct<NSRange>(this, ZVK_ENCODING_NSRANGE); }

void* NSValue::pointerValue() const {
  void* pointer = nullptr;
  // Both tests must hold. A value made with "^v" or "@" passes, while an int or a struct of
  // pointer size does not.
  if (storedSize() == sizeof pointer && std::strchr("^*@#:", objCType()[0])) getValue(&pointer);
  return pointer;
}

NSObject* NSValue::nonretainedObjectValue() const {
  return objCType()[0] == '@' ? static_cast<NSObject*>(pointerValue()) : nullptr;
}

bool NSValue::isEqualToValue(const NSValue* other) const {
  if (!other) return false;
  if (other == this) return true;
  // A number equals only numbers; NSNumber overrides this side.
  if (dynamic_cast<const NSNumber*>(other)) return false;
  // Sizes are compared first so that memcmp never reads past the shorter value.
  return storedSize() == other->storedSize() && std::strcmp(objCType(), other->objCType()) == 0 &&
         std::memcmp(storedBytes(), other->storedBytes(), storedSize()) == 0;
}

// A non-NSValue casts to null, which isEqualToValue answers with false.
bool NSValue::isEqual(const NSObject* other) const { return isEqualToValue(dynamic_cast<const NSValue*>(other)); }

NSUInteger NSValue::hash() const {
  // FNV-1a over the bytes: equal values have equal bytes.
  uint64_t hash = 14695981039346656037ull;
  auto* bytes = static_cast<const unsigned char*>(storedBytes());
  // Hashes only the bytes and not the encoding, so two values with the same bytes but different
  // types hash alike, which equality tolerates.
  for (NSUInteger i = 0; i < storedSize(); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return static_cast<NSUInteger>(hash);
}

NSString* NSValue::description() const {
  const char* type = objCType();
  // Each branch needs an exact encoding match, so the order of the checks does not matter.
  if (std::strcmp(type, ZVK_ENCODING_NSRECT) == 0) {
    NSRect r = rectValue();
    return NSString::stringWithFormat("NSRect: {{%s, %s}, {%s, %s}}", floatText(r.origin.x).c_str(),
                                      floatText(r.origin.y).c_str(), floatText(r.size.width).c_str(),
                                      floatText(r.size.height).c_str());
  }
  if (std::strcmp(type, ZVK_ENCODING_NSSIZE) == 0) {
    NSSize s = sizeValue();
    return NSString::stringWithFormat("NSSize: {%s, %s}", floatText(s.width).c_str(), floatText(s.height).c_str());
  }
  if (std::strcmp(type, ZVK_ENCODING_NSPOINT) == 0) {
    NSPoint p = pointValue();
    return NSString::stringWithFormat("NSPoint: {%s, %s}", floatText(p.x).c_str(), floatText(p.y).c_str());
  }
  if (std::strcmp(type, ZVK_ENCODING_NSRANGE) == 0) {
    NSRange r = rangeValue();
    return NSString::stringWithFormat("NSRange: {%u, %u}", r.location, r.length);
  }
  // Any other encoding, pointers included, prints its raw bytes in hex.
  return NSString::stringWithUTF8(zvk::values::hexDescription(storedBytes(), storedSize()));
}

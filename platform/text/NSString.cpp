#include "platform/text/NSString.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "platform/runtime/NSException.h"
#include "platform/text/format.h"

ZVK_DEFINE_CLASS(NSString, NSObject);
ZVK_DEFINE_CLASS(NSMutableString, NSString);

namespace {

class ConstantString final : public NSString {
 public:
  explicit ConstantString(std::u16string characters) : NSString(std::move(characters)) { makeImmortal(); }
};

// Strict UTF-8 to UTF-16; false for malformed input.
bool decodeUTF8(std::string_view text, std::u16string& out) {
  out.clear();
  if (text.empty()) return true;
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  u_strFromUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.resize(static_cast<size_t>(needed));
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), needed, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  return U_SUCCESS(status);
}

std::string encodeUTF8Lenient(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);  // c is a scalar value here, so it always fits
    out.append(buffer, static_cast<size_t>(length));
  }
  return out;
}

}  // namespace

NSString::~NSString() { delete utf8Cache_.load(); }

void NSString::forgetUTF8() const { delete utf8Cache_.exchange(nullptr); }

NSString* NSString::string() { return autoreleased(new NSString()); }

NSString* NSString::stringWithUTF8String(const char* text) {
  return text ? stringWithUTF8(text) : nullptr;
}

NSString* NSString::stringWithUTF8(std::string_view text) {
  std::u16string characters;
  if (!decodeUTF8(text, characters)) return nullptr;
  return autoreleased(new NSString(std::move(characters)));
}

NSString* NSString::stringWithCharacters(const char16_t* characters, NSUInteger length) {
  if (!characters && length) return nullptr;
  return autoreleased(new NSString(std::u16string(characters ? characters : u"", length)));
}

NSString* NSString::stringWithString(NSString* other) {
  return autoreleased(new NSString(other ? other->characters_ : std::u16string()));
}

NSString* NSString::stringWithFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSString* result = stringWithFormatV(format, args);
  va_end(args);
  return result;
}

NSString* NSString::stringWithFormatV(const char* format, va_list args) {
  std::string text = zvk::formatWithObjects(format, args);
  std::u16string characters;
  if (!decodeUTF8(text, characters)) characters.assign(text.begin(), text.end());  // bytes as Latin-1
  return autoreleased(new NSString(std::move(characters)));
}

NSString* NSString::constant(std::string_view utf8) {
  std::u16string characters;
  decodeUTF8(utf8, characters);
  return new ConstantString(std::move(characters));
}

char16_t NSString::characterAtIndex(NSUInteger index) const {
  if (index >= characters_.size())
    NSException::raise(NSRangeException, "-[%s characterAtIndex:]: Range or index out of bounds",
                       class_getName(getClass()));
  return characters_[index];
}

const char* NSString::UTF8String() const {
  std::string* cached = utf8Cache_.load(std::memory_order_acquire);
  if (cached) return cached->c_str();
  auto* made = new std::string(encodeUTF8Lenient(characters_));
  if (utf8Cache_.compare_exchange_strong(cached, made, std::memory_order_acq_rel)) return made->c_str();
  delete made;  // another thread won the race; use its copy
  return cached->c_str();
}

std::string NSString::utf8() const { return encodeUTF8Lenient(characters_); }

bool NSString::isEqualToString(const NSString* other) const {
  return other && (other == this || other->characters_ == characters_);
}

NSComparisonResult NSString::compare(const NSString* other) const {
  if (!other) return NSOrderedDescending;
  int32_t order = u_strCompare(characters_.data(), static_cast<int32_t>(characters_.size()),
                               other->characters_.data(), static_cast<int32_t>(other->characters_.size()), true);
  return order < 0 ? NSOrderedAscending : order > 0 ? NSOrderedDescending : NSOrderedSame;
}

NSString* NSString::description() const { return const_cast<NSString*>(this); }

bool NSString::isEqual(const NSObject* other) const {
  auto* string = dynamic_cast<const NSString*>(other);
  return string && isEqualToString(string);
}

NSUInteger NSString::hash() const { return std::hash<std::u16string>{}(characters_); }

NSObject* NSString::copy() const { return const_cast<NSString*>(this)->retain(); }

NSString* NSString::mutableCopy() const { return new NSMutableString(characters_); }

NSMutableString* NSMutableString::stringWithCapacity(NSUInteger capacity) {
  auto* string = new NSMutableString();
  string->characters_.reserve(capacity);
  return autoreleased(string);
}

void NSMutableString::appendString(NSString* other) {
  if (!other)
    NSException::raise(NSInvalidArgumentException, "-[NSMutableString appendString:]: nil argument");
  forgetUTF8();
  characters_ += other->characters();
}

void NSMutableString::appendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSString* text = NSString::stringWithFormatV(format, args);
  va_end(args);
  appendString(text);
}

void NSMutableString::setString(NSString* other) { setCharacters(other ? other->characters() : std::u16string()); }

void NSMutableString::setCharacters(std::u16string characters) {
  forgetUTF8();
  characters_ = std::move(characters);
}

NSObject* NSMutableString::copy() const { return new NSString(characters_); }

// NSString and NSMutableString: storage, factories, derived strings, numbers, comparison.
#include "platform/text/NSString.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/corefoundation/CFBase.h"
#include "platform/runtime/KeyValueAccessors.h"
#include "platform/runtime/NSException.h"
#include "platform/text/CFString.h"
#include "platform/text/icu_call.h"

namespace {
// Implements NSString and NSMutableString over the UTF-16 buffer characters_. Factories decode
// their input (UTF-8 through ICU, other encodings through CFStringCreateWithCString) into a new
// autoreleased object, and every derived string, substring or case mapping is likewise a new
// autoreleased NSString. UTF8String and hash are computed lazily into atomic caches. Each
// NSMutableString mutator that changes the characters calls forgetUTF8 first, so neither cache
// goes stale. Numeric accessors parse a text prefix by hand, and class setup registers "compare:"
// and the key-value accessors.
NSComparisonResult compareStrings(NSObject* self, NSObject* other) {
  // dynamic_cast gives null both for nil and for an object that is not a string, so the next line
  // tells the two apart by checking other itself.
  auto* string = dynamic_cast<NSString*>(other);
  // Comparing with something else fails the way the platform's does: it asks it for its length.
  if (other && !string) zvk::runtime::raiseUnrecognizedSelector(other, "length");
  // A nil other reaches compare, which returns NSOrderedDescending, so nil sorts before the
  // receiver.
  return static_cast<NSString*>(self)->compare(string);
}
// The stringValue of a string is the receiver itself, neither copied nor retained.
NSObject* stringItself(NSObject* self) { return self; }
}  // namespace

ZVK_DEFINE_CLASS_WITH(NSString, NSObject, [](Class cls) {
  zvk::runtime::registerBridgedClass(cls);
  class_addMethod(cls, "compare:", &compareStrings);
  using zvk::runtime::accessorOf;
  // Each key maps to a function that answers it for a string; stringValue uses stringItself rather
  // than a member accessor.
  zvk::runtime::registerKeyValueAccessors(
      cls, {
               {"length", &accessorOf<&NSString::length>},
               {"uppercaseString", &accessorOf<&NSString::uppercaseString>},
               {"lowercaseString", &accessorOf<&NSString::lowercaseString>},
               {"stringValue", &stringItself},
               {"intValue", &accessorOf<&NSString::intValue>},
               {"integerValue", &accessorOf<&NSString::integerValue>},
               {"longLongValue", &accessorOf<&NSString::longLongValue>},
               {"floatValue", &accessorOf<&NSString::floatValue>},
               {"doubleValue", &accessorOf<&NSString::doubleValue>},
               {"boolValue", &accessorOf<&NSString::boolValue>},
               {"decomposedStringWithCanonicalMapping", &accessorOf<&NSString::decomposedStringWithCanonicalMapping>},
               {"precomposedStringWithCanonicalMapping", &accessorOf<&NSString::precomposedStringWithCanonicalMapping>},
           });
});
ZVK_DEFINE_CLASS(NSMutableString, NSString);

namespace {

// makeImmortal in the constructor keeps the string alive for good, so the static pointer NSSTR
// keeps stays valid.
class ConstantString final : public NSString {
 public:
  explicit ConstantString(std::u16string characters) : NSString(std::move(characters)) { makeImmortal(); }
};

// Strict UTF-8 to UTF-16; false for malformed input.
bool decodeUTF8(std::string_view text, std::u16string& out) {
  // Clearing first means empty input yields an empty string and true without calling ICU.
  out.clear();
  if (text.empty()) return true;
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  // This first pass has no buffer and only measures. With zero capacity ICU reports
  // U_BUFFER_OVERFLOW_ERROR for non-empty output, so only a different failure means the bytes are
  // malformed.
  u_strFromUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  // The second pass converts into a buffer of exactly the measured size, and its status decides
  // the result.
  out.resize(static_cast<size_t>(needed));
  status = U_ZERO_ERROR;
  u_strFromUTF8(out.data(), needed, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
  return U_SUCCESS(status);
}

bool isWhiteSpace(char16_t unit) { return u_isUWhiteSpace(unit); }

size_t afterWhiteSpace(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  return i;
}

bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// Parses an optional sign and decimal digits after white space, saturating at the type's limits.
// No digits, including a lone sign, give 0.
template <class Integer>
Integer parseInteger(const std::u16string& text) {
  using Unsigned = std::make_unsigned_t<Integer>;
  size_t i = afterWhiteSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // The largest allowed magnitude: max for positive, max + 1 (the magnitude of min) for negative.
  // For int that is 2147483647 or 2147483648.
  const Unsigned limit = static_cast<Unsigned>(std::numeric_limits<Integer>::max()) + (negative ? 1 : 0);
  Unsigned value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    unsigned digit = text[i] - u'0';
    // Checks that value * 10 + digit would exceed limit, without overflowing. For int with value
    // 214748364 and digit 8: (2147483647 - 8) / 10 = 214748363, so "2147483648" saturates to
    // INT_MAX. For "-2147483648", (2147483648 - 8) / 10 = 214748364 passes and the digit is
    // accepted.
    if (value > (limit - digit) / 10)
      return negative ? std::numeric_limits<Integer>::min() : std::numeric_limits<Integer>::max();
    value = value * 10 + digit;
  }
  // Negating in the unsigned type wraps modulo 2^N, so 2147483648 converts back to INT_MIN without
  // signed overflow.
  return static_cast<Integer>(negative ? Unsigned(0) - value : value);
}

// The longest prefix of the form [sign] digits [. digits] [e [sign] digits], as ASCII.
double parseDouble(const std::u16string& text) {
  size_t i = afterWhiteSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  std::string number;
  // For "123" magnitude ends at 3. For "0.001" it ends at -2. An exponent is added later, so
  // "1e400" gives 401 and "1e-400" gives -399. Only its sign is used.
  long magnitude = 0;  // the decimal exponent of the leading digit, to tell overflow from underflow
  bool significant = false;
  size_t mantissaDigits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i, ++mantissaDigits) {
    number += static_cast<char>(text[i]);
    if (text[i] != u'0') significant = true;
    if (significant) ++magnitude;
  }
  if (i < text.size() && text[i] == u'.') {
    number += '.';
    for (++i; i < text.size() && isDigit(text[i]); ++i, ++mantissaDigits) {
      number += static_cast<char>(text[i]);
      if (!significant && text[i] != u'0')
        significant = true;
      else if (!significant)
        --magnitude;
    }
  }
  // Text with no mantissa digits, such as "-", "." or "e5", gives 0.0 before any exponent is read.
  if (mantissaDigits == 0) return 0.0;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) exponent += static_cast<char>(text[j++]);
    size_t digitsStart = j;
    for (; j < text.size() && isDigit(text[j]); ++j) exponent += static_cast<char>(text[j]);
    // An "e" without digits after it is not part of the number, so "1e" and "1e+" parse as 1.
    if (j > digitsStart) {
      number += exponent;
      long long value = 0;
      std::from_chars(exponent.data() + (exponent[1] == '-' || exponent[1] == '+' ? 2 : 1),
                      exponent.data() + exponent.size(), value);
      magnitude += exponent[1] == '-' ? -value : value;
    }
  }
  double value = 0.0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports out-of-range for both overflow and underflow; the sign of magnitude picks
  // HUGE_VAL or 0.
  if (result.ec == std::errc::result_out_of_range) value = magnitude > 0 ? HUGE_VAL : 0.0;
  return negative ? -value : value;
}

// When callICU produces no value, the text is returned unmapped rather than as an empty string.
template <class Call>
std::u16string caseMapped(const std::u16string& text, Call call) {
  return zvk::text::callICU(text.size(), call).value_or(text);
}

// The autoreleased storage behind cStringUsingEncoding.
class CStringBuffer final : public NSObject {
 public:
  explicit CStringBuffer(std::string bytes) : bytes_(std::move(bytes)) {}
  const char* data() const { return bytes_.data(); }

 private:
  std::string bytes_;
};

// Both enums use -1, 0 and 1 for the same orderings, so a plain cast keeps the meaning.
NSComparisonResult toNS(CFComparisonResult result) { return static_cast<NSComparisonResult>(result); }

std::string encodeUTF8Lenient(const std::u16string& text) {
  std::string out;
  // Each UTF-16 unit yields at least one UTF-8 byte, so the unit count is a lower bound on the
  // size.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    // U16_NEXT returns an unpaired surrogate as its own code point; it is replaced here because
    // UTF-8 cannot encode it.
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);  // c is a scalar value here, so it always fits
    out.append(buffer, static_cast<size_t>(length));
  }
  return out;
}

}  // namespace

// Frees the lazily built UTF-8 text, if any; the atomic holds the only pointer to it.
NSString::~NSString() { delete utf8Cache_.load(); }

// exchange takes the pointer and clears the cache in one step. Resetting the hash to 0 marks it as
// not yet computed.
void NSString::forgetUTF8() const {
  delete utf8Cache_.exchange(nullptr);
  hashCache_.store(0, std::memory_order_relaxed);
}

NSString* NSString::string() { return autoreleased(new NSString()); }

NSString* NSString::stringWithUTF8String(const char* text) { return text ? stringWithUTF8(text) : nullptr; }

NSString* NSString::stringWithUTF8(std::string_view text) {
  std::u16string characters;
  if (!decodeUTF8(text, characters)) return nullptr;
  return autoreleased(new NSString(std::move(characters)));
}

NSString* NSString::stringWithCharacters(const char16_t* characters, NSUInteger length) {
  // A null pointer with length 0 is accepted as an empty string; with a non-zero length it gives
  // nil.
  if (!characters && length) return nullptr;
  return autoreleased(new NSString(std::u16string(characters ? characters : u"", length)));
}

NSString* NSString::stringWithString(NSString* other) {
  return autoreleased(new NSString(other ? other->characters_ : std::u16string()));
}

// The Create function returns a +1 reference, and autoreleased balances it.
NSString* NSString::stringWithCString(const char* text, NSStringEncoding encoding) {
  return autoreleased(const_cast<NSString*>(
      CFStringCreateWithCString(kCFAllocatorDefault, text, CFStringConvertNSStringEncodingToEncoding(encoding))));
}

NSString* NSString::constant(std::string_view utf8) {
  std::u16string characters;
  decodeUTF8(utf8, characters);
  return new ConstantString(std::move(characters));
}

char16_t NSString::characterAtIndex(NSUInteger index) const {
  // Indices count UTF-16 units, so a character outside the BMP occupies two indices.
  if (index >= characters_.size())
    NSException::raise(NSRangeException, "-[%s characterAtIndex:]: Range or index out of bounds",
                       class_getName(getClass()));
  return characters_[index];
}

// Lazy, lock-free cache. Concurrent first calls may each build a copy, but compare_exchange
// installs exactly one.
const char* NSString::UTF8String() const {
  std::string* cached = utf8Cache_.load(std::memory_order_acquire);
  if (cached) return cached->c_str();
  auto* made = new std::string(encodeUTF8Lenient(characters_));
  // On failure compare_exchange_strong stores the installed pointer into cached, which is why the
  // fallback below can use it.
  if (utf8Cache_.compare_exchange_strong(cached, made, std::memory_order_acq_rel)) return made->c_str();
  delete made;  // another thread won the race; use its copy
  return cached->c_str();
}

std::string NSString::utf8() const { return encodeUTF8Lenient(characters_); }

const char* NSString::cStringUsingEncoding(NSStringEncoding encoding) const {
  CFStringEncoding cf = CFStringConvertNSStringEncodingToEncoding(encoding);
  std::string bytes;
  if (!zvk::text::encode(characters_, cf, bytes)) return nullptr;
  // The terminator is as wide as one code unit of the encoding, for example two zero bytes for a
  // UTF-16 encoding.
  bytes.append(zvk::text::codeUnitSize(cf), '\0');
  return autoreleased(new CStringBuffer(std::move(bytes)))->data();
}

NSUInteger NSString::lengthOfBytesUsingEncoding(NSStringEncoding encoding) const {
  std::string bytes;
  // A failed conversion and an empty string both give 0.
  return zvk::text::encode(characters_, CFStringConvertNSStringEncodingToEncoding(encoding), bytes) ? bytes.size() : 0;
}

bool NSString::isEqualToString(const NSString* other) const {
  // Compares units exactly, so composed and decomposed accents are unequal here even though
  // compare calls them the same.
  return other && (other == this || other->characters_ == characters_);
}

NSComparisonResult NSString::compare(const NSString* other) const { return compareWithOptions(other, 0); }

NSComparisonResult NSString::compareWithOptions(const NSString* other, NSStringCompareOptions options) const {
  if (!other) return NSOrderedDescending;
  // The other option bits share their values with the kCFCompare flags and pass through.
  // NSLiteralSearch (2) has no flag and is stripped; its absence adds kCFCompareNonliteral
  // instead. For example, options 1 become flags 17, while options 3 become 1.
  CFStringCompareFlags flags = options & ~NSLiteralSearch;
  if (!(options & NSLiteralSearch)) flags |= kCFCompareNonliteral;
  return toNS(zvk::text::compareCharacters(characters_, other->characters_, flags));
}

NSComparisonResult NSString::caseInsensitiveCompare(const NSString* other) const {
  return compareWithOptions(other, NSCaseInsensitiveSearch);
}

bool NSString::hasPrefix(const NSString* prefix) const {
  // An empty prefix gives false even though every string starts with it.
  return prefix && !prefix->characters_.empty() && characters_.starts_with(prefix->characters_);
}

bool NSString::hasSuffix(const NSString* suffix) const {
  return suffix && !suffix->characters_.empty() && characters_.ends_with(suffix->characters_);
}

NSString* NSString::lowercaseString() const {
  return autoreleased(new NSString(caseMapped(characters_, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
    // The empty locale ID is ICU's root locale, which gives the locale-independent mapping.
    return u_strToLower(dest, capacity, characters_.data(), static_cast<int32_t>(characters_.size()), "", status);
  })));
}

NSString* NSString::uppercaseString() const {
  return autoreleased(new NSString(caseMapped(characters_, [&](UChar* dest, int32_t capacity, UErrorCode* status) {
    return u_strToUpper(dest, capacity, characters_.data(), static_cast<int32_t>(characters_.size()), "", status);
  })));
}

NSString* NSString::decomposedStringWithCanonicalMapping() const {
  return autoreleased(new NSString(zvk::text::normalized(characters_, kCFStringNormalizationFormD)));
}

NSString* NSString::precomposedStringWithCanonicalMapping() const {
  return autoreleased(new NSString(zvk::text::normalized(characters_, kCFStringNormalizationFormC)));
}

NSString* NSString::stringByAppendingString(const NSString* other) const {
  if (!other)
    NSException::raise(NSInvalidArgumentException, "-[%s stringByAppendingString:]: nil argument",
                       class_getName(getClass()));
  return autoreleased(new NSString(characters_ + other->characters_));
}

NSString* NSString::substringFromIndex(NSUInteger from) const {
  // from may equal the length, which gives an empty string.
  if (from > characters_.size())
    NSException::raise(NSRangeException, "-[%s substringFromIndex:]: Index %lu out of bounds; string length %lu",
                       class_getName(getClass()), static_cast<unsigned long>(from),
                       static_cast<unsigned long>(characters_.size()));
  return autoreleased(new NSString(characters_.substr(from)));
}

NSString* NSString::substringToIndex(NSUInteger to) const {
  if (to > characters_.size())
    NSException::raise(NSRangeException, "-[%s substringToIndex:]: Index %lu out of bounds; string length %lu",
                       class_getName(getClass()), static_cast<unsigned long>(to),
                       static_cast<unsigned long>(characters_.size()));
  return autoreleased(new NSString(characters_.substr(0, to)));
}

NSString* NSString::substringWithRange(NSUInteger location, NSUInteger length) const {
  // Written as length > size - location so that location + length cannot wrap around.
  if (location > characters_.size() || length > characters_.size() - location)
    NSException::raise(NSRangeException, "-[%s substringWithRange:]: Range {%lu, %lu} out of bounds; string length %lu",
                       class_getName(getClass()), static_cast<unsigned long>(location),
                       static_cast<unsigned long>(length), static_cast<unsigned long>(characters_.size()));
  return autoreleased(new NSString(characters_.substr(location, length)));
}

int NSString::intValue() const { return parseInteger<int>(characters_); }
NSInteger NSString::integerValue() const { return parseInteger<NSInteger>(characters_); }
long long NSString::longLongValue() const { return parseInteger<long long>(characters_); }
double NSString::doubleValue() const { return parseDouble(characters_); }
// Parsed as a double and then narrowed to float.
float NSString::floatValue() const { return static_cast<float>(parseDouble(characters_)); }

bool NSString::boolValue() const {
  size_t i = afterWhiteSpace(characters_);
  if (i < characters_.size() && (characters_[i] == u'+' || characters_[i] == u'-')) ++i;
  while (i < characters_.size() && characters_[i] == u'0') ++i;
  if (i == characters_.size()) return false;
  char16_t c = characters_[i];
  // Only the first character after the zeros decides, so "0.5" is false because '.' is not in the
  // list.
  return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

uintptr_t NSString::_cfTypeID() const { return CFStringGetTypeID(); }

// A string is its own description, returned without a retain.
NSString* NSString::description() const { return const_cast<NSString*>(this); }

bool NSString::isEqual(const NSObject* other) const {
  auto* string = dynamic_cast<const NSString*>(other);
  return string && isEqualToString(string);
}

// Hashes the exact units, matching isEqual. A string whose hash really is 0 is recomputed on every
// call.
NSUInteger NSString::hash() const {
  NSUInteger cached = hashCache_.load(std::memory_order_relaxed);
  if (cached != 0) return cached;
  NSUInteger computed = std::hash<std::u16string>{}(characters_);
  hashCache_.store(computed, std::memory_order_relaxed);
  return computed;
}

// An immutable string's copy is the string itself with one more retain; NSMutableString overrides
// this.
NSObject* NSString::copy() const { return const_cast<NSString*>(this)->retain(); }

// The +1 result is an NSMutableString with its own copy of the characters.
NSString* NSString::mutableCopy() const { return new NSMutableString(characters_); }

NSMutableString* NSMutableString::stringWithCapacity(NSUInteger capacity) {
  auto* string = new NSMutableString();
  string->characters_.reserve(capacity);
  return autoreleased(string);
}

void NSMutableString::appendString(NSString* other) {
  if (!other) NSException::raise(NSInvalidArgumentException, "-[NSMutableString appendString:]: nil argument");
  // Caches are dropped before the change so no reader gets UTF-8 text or a hash from the old
  // characters.
  forgetUTF8();
  characters_ += other->characters();
}

void NSMutableString::appendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The formatted text is autoreleased and only appended, so no release is needed here.
  NSString* text = NSString::stringWithFormatV(format, args);
  va_end(args);
  appendString(text);
}

// nil clears the string.
void NSMutableString::setString(NSString* other) { setCharacters(other ? other->characters() : std::u16string()); }

void NSMutableString::setCharacters(std::u16string characters) {
  forgetUTF8();
  characters_ = std::move(characters);
}

void NSMutableString::appendCharacters(const char16_t* characters, NSUInteger length) {
  forgetUTF8();
  characters_.append(characters, length);
}

// Capacity alone leaves the characters unchanged, so the caches stay valid.
void NSMutableString::reserve(NSUInteger capacity) { characters_.reserve(capacity); }

// A +1 immutable snapshot; later changes to this string do not affect it.
NSObject* NSMutableString::copy() const { return new NSString(characters_); }

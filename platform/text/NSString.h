// Strings: immutable NSString and NSMutableString, UTF-16 inside (the units ICU works on).
// CFStringRef is NSString* (the two are the same objects); the CoreFoundation functions over
// them are in CFString.h.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/runtime/NSObject.h"
#include "platform/text/encodings.h"

enum NSComparisonResult : NSInteger { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

// Options of compareWithOptions. Without NSLiteralSearch, canonically equivalent texts (composed
// and decomposed accents) are equal, as on the platform.
using NSStringCompareOptions = NSUInteger;
constexpr NSStringCompareOptions NSCaseInsensitiveSearch = 1;
constexpr NSStringCompareOptions NSLiteralSearch = 2;
constexpr NSStringCompareOptions NSBackwardsSearch = 4;
constexpr NSStringCompareOptions NSAnchoredSearch = 8;
constexpr NSStringCompareOptions NSNumericSearch = 64;
constexpr NSStringCompareOptions NSDiacriticInsensitiveSearch = 128;
constexpr NSStringCompareOptions NSWidthInsensitiveSearch = 256;
constexpr NSStringCompareOptions NSForcedOrderingSearch = 512;

// A constant string, made once per literal and never freed: NSSTR("text").
#define NSSTR(literal)                                                   \
  ([]() -> NSString* {                                                   \
    static NSString* const constantString = NSString::constant(literal); \
    return constantString;                                               \
  }())

class ZVK_EXPORT NSString : public NSObject {
  ZVK_CLASS(NSString, NSObject)
 public:
  NSString() = default;
  explicit NSString(std::u16string characters) : characters_(std::move(characters)) {}

  // Autoreleased factories.
  static NSString* string();
  // nil for a null pointer or bytes that are not valid UTF-8.
  static NSString* stringWithUTF8String(const char* text);
  static NSString* stringWithUTF8(std::string_view text);
  static NSString* stringWithCharacters(const char16_t* characters, NSUInteger length);
  static NSString* stringWithString(NSString* other);
  // printf conversions plus %@.
  static NSString* stringWithFormat(const char* format, ...);
  static NSString* stringWithFormatV(const char* format, va_list args);
  // +1: as stringWithFormatV, for Create functions that must not need a pool.
  static NSString* newStringWithFormatV(const char* format, va_list args);
  // nil for a null pointer, bytes invalid in the encoding, or an unknown encoding.
  static NSString* stringWithCString(const char* text, NSStringEncoding encoding);
  // Never freed; for constants (see NSSTR). The text is UTF-8.
  static NSString* constant(std::string_view utf8);

  NSUInteger length() const { return characters_.size(); }
  // Raises NSRangeException past the end.
  char16_t characterAtIndex(NSUInteger index) const;
  const std::u16string& characters() const { return characters_; }

  // UTF-8, valid until the string is freed or changed. A lone surrogate becomes U+FFFD; the
  // exact units are available through CFStringGetCharacters and the encodings of CFString.h.
  const char* UTF8String() const;
  std::string utf8() const;

  // The text in the encoding with a NUL terminator (one code unit wide), autoreleased; null when
  // a character cannot be represented.
  const char* cStringUsingEncoding(NSStringEncoding encoding) const;
  // Bytes of the text in the encoding without a terminator; 0 when it cannot be converted.
  NSUInteger lengthOfBytesUsingEncoding(NSStringEncoding encoding) const;

  bool isEqualToString(const NSString* other) const;
  // compareWithOptions with no options, as "compare:" is: canonically equivalent texts (composed
  // and decomposed accents) are the same. A nil argument sorts first.
  NSComparisonResult compare(const NSString* other) const;
  // The comparison of CFStringCompare with the NSStringCompareOptions above.
  NSComparisonResult compareWithOptions(const NSString* other, NSStringCompareOptions options) const;
  NSComparisonResult caseInsensitiveCompare(const NSString* other) const;
  // Literal, unit by unit; false for nil or an empty other, as on the platform.
  bool hasPrefix(const NSString* prefix) const;
  bool hasSuffix(const NSString* suffix) const;

  // Autoreleased derived strings. Case mapping is the locale-independent full mapping.
  NSString* lowercaseString() const;
  NSString* uppercaseString() const;
  NSString* decomposedStringWithCanonicalMapping() const;
  NSString* precomposedStringWithCanonicalMapping() const;
  // Raises NSInvalidArgumentException for nil.
  NSString* stringByAppendingString(const NSString* other) const;
  // Raise NSRangeException past the end.
  NSString* substringFromIndex(NSUInteger from) const;
  NSString* substringToIndex(NSUInteger to) const;
  NSString* substringWithRange(NSUInteger location, NSUInteger length) const;

  // Numbers read from the start of the text after white space: an optional sign and decimal
  // digits (doubleValue: also a fraction and an exponent). 0 when there is no number; integers
  // saturate at their type's limits, doubles overflow to +-HUGE_VAL and underflow to 0.
  int intValue() const;
  NSInteger integerValue() const;
  long long longLongValue() const;
  double doubleValue() const;
  float floatValue() const;
  // True when the text starts (after white space, a sign and zeros) with Y, y, T, t or 1-9.
  bool boolValue() const;

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copy() const override;
  // +1 mutable copy.
  NSString* mutableCopy() const;
  uintptr_t _cfTypeID() const override;

 protected:
  ~NSString() override;
  std::u16string characters_;
  // Drops what is derived from the characters (UTF-8 text, hash): mutable strings call it on change.
  void forgetUTF8() const;

 private:
  mutable std::atomic<std::string*> utf8Cache_{nullptr};
  // Dictionary keys and predicate constants are hashed on every lookup; 0: not yet computed.
  mutable std::atomic<NSUInteger> hashCache_{0};
};

class ZVK_EXPORT NSMutableString : public NSString {
  ZVK_CLASS(NSMutableString, NSString)
 public:
  NSMutableString() = default;
  explicit NSMutableString(std::u16string characters) : NSString(std::move(characters)) {}
  static NSMutableString* stringWithCapacity(NSUInteger capacity);

  void appendString(NSString* other);
  void appendFormat(const char* format, ...);
  void setString(NSString* other);
  void setCharacters(std::u16string characters);
  void appendCharacters(const char16_t* characters, NSUInteger length);
  void reserve(NSUInteger capacity);
  NSObject* copy() const override;
};

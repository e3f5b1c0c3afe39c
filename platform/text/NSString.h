// Strings: immutable NSString and NSMutableString, UTF-16 inside (the units ICU works on).
// CFStringRef is NSString* (the two are the same objects); the CoreFoundation functions over
// them are in CFString.h.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/runtime/NSObject.h"

enum NSComparisonResult : NSInteger { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

// A constant string, made once per literal and never freed: NSSTR("text").
#define NSSTR(literal)                                              \
  ([]() -> NSString* {                                              \
    static NSString* const constantString = NSString::constant(literal); \
    return constantString;                                          \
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

  bool isEqualToString(const NSString* other) const;
  // Literal comparison, by UTF-16 unit order adjusted to code point order.
  NSComparisonResult compare(const NSString* other) const;

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copy() const override;
  // +1 mutable copy.
  NSString* mutableCopy() const;

 protected:
  ~NSString() override;
  std::u16string characters_;
  void forgetUTF8() const;

 private:
  mutable std::atomic<std::string*> utf8Cache_{nullptr};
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
  NSObject* copy() const override;
};

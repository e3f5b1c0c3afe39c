// Numbers: NSNumber boxes one C scalar and remembers which (its objCType), reads it back with C's
// conversions, and compares exactly across types. The two booleans are immortal singletons of a
// subclass, kCFBooleanTrue and kCFBooleanFalse (CFNumber.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/values/NSValue.h"

namespace zvk::values {
// The type code of each C scalar a number can be made from: char "c", unsigned char "C", short
// "s", unsigned short "S", int "i", unsigned int "I", long "l", unsigned long "L", long long "q",
// unsigned long long "Q", float "f", double "d".
template <class T>
inline constexpr char numberCode = 0;
template <>
inline constexpr char numberCode<char> = 'c';
template <>
inline constexpr char numberCode<signed char> = 'c';
template <>
inline constexpr char numberCode<unsigned char> = 'C';
template <>
inline constexpr char numberCode<short> = 's';
template <>
inline constexpr char numberCode<unsigned short> = 'S';
template <>
inline constexpr char numberCode<int> = 'i';
template <>
inline constexpr char numberCode<unsigned int> = 'I';
template <>
inline constexpr char numberCode<long> = 'l';
template <>
inline constexpr char numberCode<unsigned long> = 'L';
template <>
inline constexpr char numberCode<long long> = 'q';
template <>
inline constexpr char numberCode<unsigned long long> = 'Q';
template <>
inline constexpr char numberCode<float> = 'f';
template <>
inline constexpr char numberCode<double> = 'd';

// A number's value as one of three kinds (defined in NSNumber.cpp).
struct NumberScalar;
}  // namespace zvk::values

class ZVK_EXPORT NSNumber : public NSValue {
  ZVK_CLASS(NSNumber, NSValue)
 public:
  // A +1 number of the scalar's own type: new NSNumber(3.5) is a "d", new NSNumber(7u) an "I".
  // Booleans are the two singletons only (numberWithBool).
  template <class T, char Code = zvk::values::numberCode<T>>
  requires(Code != 0) explicit NSNumber(T value) : NSNumber(TypeCode{codeText(Code)}) { store(value); }
  NSNumber(bool) = delete;

  // Autoreleased factories; each number's objCType is its factory's type code.
  static NSNumber* numberWithChar(char value);
  static NSNumber* numberWithUnsignedChar(unsigned char value);
  static NSNumber* numberWithShort(short value);
  static NSNumber* numberWithUnsignedShort(unsigned short value);
  static NSNumber* numberWithInt(int value);
  static NSNumber* numberWithUnsignedInt(unsigned int value);
  static NSNumber* numberWithLong(long value);
  static NSNumber* numberWithUnsignedLong(unsigned long value);
  static NSNumber* numberWithLongLong(long long value);
  static NSNumber* numberWithUnsignedLongLong(unsigned long long value);
  static NSNumber* numberWithFloat(float value);
  static NSNumber* numberWithDouble(double value);
  static NSNumber* numberWithInteger(NSInteger value);
  static NSNumber* numberWithUnsignedInteger(NSUInteger value);
  // kCFBooleanTrue or kCFBooleanFalse itself.
  static NSNumber* numberWithBool(bool value);

  // The value converted as C converts it: integers narrow modulo 2^n, floating point truncates
  // toward zero (NaN gives 0, values beyond 64 bits saturate first), and boolValue is value != 0.
  bool boolValue() const;
  char charValue() const;
  unsigned char unsignedCharValue() const;
  short shortValue() const;
  unsigned short unsignedShortValue() const;
  int intValue() const;
  unsigned int unsignedIntValue() const;
  long longValue() const;
  unsigned long unsignedLongValue() const;
  long long longLongValue() const;
  unsigned long long unsignedLongLongValue() const;
  float floatValue() const;
  double doubleValue() const;
  NSInteger integerValue() const;
  NSUInteger unsignedIntegerValue() const;
  NSString* stringValue() const { return description(); }
  // The value as any of the scalar types above, converted as the named accessors convert.
  template <class T>
  T valueAs() const;

  // Numeric order across types, exact for every pair (a double against a 64-bit integer
  // included). NaN equals NaN and is below every other number, so numbers sort totally.
  // Raises NSInvalidArgumentException for nil.
  NSComparisonResult compare(const NSNumber* other) const;
  bool isEqualToNumber(const NSNumber* other) const;

  const char* objCType() const override { return code_; }
  bool isFloatType() const { return code_[0] == 'f' || code_[0] == 'd'; }
  bool isBoolean() const;

  bool isEqualToValue(const NSValue* other) const override;
  bool isEqual(const NSObject* other) const override;
  // Equal numbers hash alike whatever their types (1, 1u and 1.0 included).
  NSUInteger hash() const override;
  // Integers in decimal, float as "%0.7g", double as "%0.16g" (3.5 is "3.5", 0.1 is "0.1"),
  // NaN as "nan"; the booleans print "1" and "0".
  NSString* description() const override;
  uintptr_t _cfTypeID() const override;

 protected:
  struct TypeCode {
    const char* text;  // a static one-letter string
  };
  explicit NSNumber(TypeCode code) : code_(code.text) {}
  // The static one-letter string of a type code.
  static const char* codeText(char code);
  const void* storedBytes() const override { return &raw_; }
  NSUInteger storedSize() const override;
  template <class T>
  void store(T value);

 private:
  zvk::values::NumberScalar scalar() const;

  union Raw {
    signed char c;
    unsigned char C;
    short s;
    unsigned short S;
    int i;
    unsigned int I;
    long l;
    unsigned long L;
    long long q;
    unsigned long long Q;
    float f;
    double d;
  };
  const char* code_;
  Raw raw_{};
};

template <class T>
void NSNumber::store(T value) {
  if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>)
    raw_.c = static_cast<signed char>(value);
  else if constexpr (std::is_same_v<T, unsigned char>)
    raw_.C = value;
  else if constexpr (std::is_same_v<T, short>)
    raw_.s = value;
  else if constexpr (std::is_same_v<T, unsigned short>)
    raw_.S = value;
  else if constexpr (std::is_same_v<T, int>)
    raw_.i = value;
  else if constexpr (std::is_same_v<T, unsigned int>)
    raw_.I = value;
  else if constexpr (std::is_same_v<T, long>)
    raw_.l = value;
  else if constexpr (std::is_same_v<T, unsigned long>)
    raw_.L = value;
  else if constexpr (std::is_same_v<T, long long>)
    raw_.q = value;
  else if constexpr (std::is_same_v<T, unsigned long long>)
    raw_.Q = value;
  else if constexpr (std::is_same_v<T, float>)
    raw_.f = value;
  else
    raw_.d = value;
}

// The class of the two boolean singletons (CFBooleanRef, see CFNumber.h).
class ZVK_EXPORT NSCFBoolean : public NSNumber {
  ZVK_CLASS(NSCFBoolean, NSNumber)
 public:
  uintptr_t _cfTypeID() const override;

 private:
  friend union BooleanStorage;
  explicit NSCFBoolean(bool value);
};

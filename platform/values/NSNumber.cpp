// NSNumber: C scalars boxed with their type code, C's conversions between them, exact ordering
// across types; and the two immortal booleans.
#include "platform/values/NSNumber.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/runtime/KeyValueAccessors.h"
#include "platform/runtime/NSException.h"
#include "platform/values/CFNumber.h"

// Every number reads as one of three kinds: a signed or unsigned 64-bit integer or a double
// (floats widen to double exactly).
struct zvk::values::NumberScalar {
  // Only the field named by kind is meaningful; scalar() leaves the others 0.
  enum Kind { Signed, Unsigned, Floating } kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};
using Scalar = zvk::values::NumberScalar;

namespace {

// Both are exact as doubles: 2^63 is the smallest double above INT64_MAX and 2^64 the smallest
// above UINT64_MAX, so >= tests against them catch every value that does not fit.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// C leaves a floating value beyond the integer type undefined; this gives what the platform's
// processors do in practice: truncation toward zero, saturation at 64 bits, negative values
// wrapping into unsigned types as from a 64-bit signed integer, and NaN as 0.
template <class T>
T integerFromDouble(double d) {
  // For unsigned char, -1.5 truncates to int64 -1 and wraps to 255. For unsigned long long, 1e19
  // lies in [2^63, 2^64) and is cast directly, because the int64 path would saturate it. 1e30
  // saturates to UINT64_MAX first and then narrows.
  if (std::isnan(d)) return 0;
  if constexpr (std::is_unsigned_v<T>) {
    if (d >= twoTo64) return static_cast<T>(UINT64_MAX);
    if (d >= twoTo63) return static_cast<T>(static_cast<uint64_t>(d));
  }
  // The clamp comes before the cast because converting an out-of-range double to int64 is
  // undefined. Narrower types then wrap, so 300.7 read as char gives 44.
  int64_t value = d >= twoTo63 ? INT64_MAX : d < -twoTo63 ? INT64_MIN : static_cast<int64_t>(d);
  return static_cast<T>(value);
}

// Beyond float's range a double becomes an infinity, as IEEE rounding gives.
float floatFromDouble(double d) {
  constexpr double largest = std::numeric_limits<float>::max();
  // A double-to-float cast beyond float's range is undefined, so the infinities are returned
  // explicitly; NaN fails both tests and casts to a float NaN.
  if (d > largest) return std::numeric_limits<float>::infinity();
  if (d < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

int sign(bool less, bool greater) { return less ? -1 : greater ? 1 : 0; }

// i against a double that is not NaN, exactly.
int compareSignedWithDouble(int64_t i, double d) {
  if (d >= twoTo63) return -1;
  if (d < -twoTo63) return 1;
  double whole = std::trunc(d);
  auto wholeInteger = static_cast<int64_t>(whole);
  if (i != wholeInteger) return sign(i<wholeInteger, i> wholeInteger);
  return sign(d > whole, d < whole);
}

int compareUnsignedWithDouble(uint64_t u, double d) {
  if (d >= twoTo64) return -1;
  // Any negative double is below every unsigned value, so 0 against -0.5 gives 1; -0.0 is not
  // below 0 and compares equal to 0.
  if (d < 0) return 1;
  double whole = std::trunc(d);
  auto wholeInteger = static_cast<uint64_t>(whole);
  if (u != wholeInteger) return sign(u<wholeInteger, u> wholeInteger);
  return sign(d > whole, d < whole);
}

int compareSignedWithUnsigned(int64_t i, uint64_t u) {
  // A negative i is below every unsigned value, whereas C's usual conversion would make -1 larger
  // than 1u.
  if (i < 0) return -1;
  auto asUnsigned = static_cast<uint64_t>(i);
  return sign(asUnsigned<u, asUnsigned> u);
}

NSComparisonResult compareNumbers(NSObject* self, NSObject* other) {
  // Backs the runtime selector compare:. A non-number argument raises here, while nil passes
  // through to compare, which raises for it.
  auto* number = dynamic_cast<NSNumber*>(other);
  if (other && !number)
    NSException::raise(NSInvalidArgumentException,
                       "-[NSNumber compare:]: cannot compare a number with an object of class %s",
                       class_getName(other->getClass()));
  return static_cast<NSNumber*>(self)->compare(number);
}

}  // namespace

ZVK_DEFINE_CLASS_WITH(NSNumber, NSValue, [](Class cls) {
  zvk::runtime::registerBridgedClass(cls);
  class_addMethod(cls, "compare:", &compareNumbers);
  using zvk::runtime::accessorOf;
  // Lets key-value lookups of these names, such as "intValue", call the typed accessors.
  zvk::runtime::registerKeyValueAccessors(cls,
                                          {
                                              {"stringValue", &accessorOf<&NSNumber::stringValue>},
                                              {"boolValue", &accessorOf<&NSNumber::boolValue>},
                                              {"intValue", &accessorOf<&NSNumber::intValue>},
                                              {"unsignedIntValue", &accessorOf<&NSNumber::unsignedIntValue>},
                                              {"integerValue", &accessorOf<&NSNumber::integerValue>},
                                              {"unsignedIntegerValue", &accessorOf<&NSNumber::unsignedIntegerValue>},
                                              {"longValue", &accessorOf<&NSNumber::longValue>},
                                              {"longLongValue", &accessorOf<&NSNumber::longLongValue>},
                                              {"unsignedLongLongValue", &accessorOf<&NSNumber::unsignedLongLongValue>},
                                              {"floatValue", &accessorOf<&NSNumber::floatValue>},
                                              {"doubleValue", &accessorOf<&NSNumber::doubleValue>},
                                          });
});
ZVK_DEFINE_CLASS(NSCFBoolean, NSNumber);

namespace zvk::runtime {
// A bool boxes to one of the two boolean singletons; the other types box into new autoreleased
// numbers of their own type code.
NSObject* boxedKeyValue(bool value) { return NSNumber::numberWithBool(value); }
NSObject* boxedKeyValue(long long value) { return NSNumber::numberWithLongLong(value); }
NSObject* boxedKeyValue(unsigned long long value) { return NSNumber::numberWithUnsignedLongLong(value); }
NSObject* boxedKeyValue(float value) { return NSNumber::numberWithFloat(value); }
NSObject* boxedKeyValue(double value) { return NSNumber::numberWithDouble(value); }
}  // namespace zvk::runtime

const char* NSNumber::codeText(char code) {
  // Returns string literals, so code_ can keep the pointer for the number's whole life; an unknown
  // code gives "".
  switch (code) {
    case 'c': return "c";
    case 'C': return "C";
    case 's': return "s";
    case 'S': return "S";
    case 'i': return "i";
    case 'I': return "I";
    case 'l': return "l";
    case 'L': return "L";
    case 'q': return "q";
    case 'Q': return "Q";
    case 'f': return "f";
    case 'd': return "d";
    default: return "";
  }
}

NSUInteger NSNumber::storedSize() const {
  switch (code_[0]) {
    case 'c': return sizeof raw_.c;
    case 'C': return sizeof raw_.C;
    case 's': return sizeof raw_.s;
    case 'S': return sizeof raw_.S;
    case 'i': return sizeof raw_.i;
    case 'I': return sizeof raw_.I;
    case 'l': return sizeof raw_.l;
    case 'L': return sizeof raw_.L;
    case 'q': return sizeof raw_.q;
    case 'Q': return sizeof raw_.Q;
    case 'f': return sizeof raw_.f;
    // The default serves 'd' and any other code.
    default: return sizeof raw_.d;
  }
}

Scalar NSNumber::scalar() const {
  switch (code_[0]) {
    // Each stored value widens without loss: signed codes into i, unsigned codes into u, and float
    // into d exactly.
    case 'c': return {Scalar::Signed, raw_.c};
    case 'C': return {Scalar::Unsigned, 0, raw_.C};
    case 's': return {Scalar::Signed, raw_.s};
    case 'S': return {Scalar::Unsigned, 0, raw_.S};
    case 'i': return {Scalar::Signed, raw_.i};
    case 'I': return {Scalar::Unsigned, 0, raw_.I};
    case 'l': return {Scalar::Signed, raw_.l};
    case 'L': return {Scalar::Unsigned, 0, raw_.L};
    case 'q': return {Scalar::Signed, raw_.q};
    case 'Q': return {Scalar::Unsigned, 0, raw_.Q};
    case 'f': return {Scalar::Floating, 0, 0, raw_.f};
    default: return {Scalar::Floating, 0, 0, raw_.d};
  }
}

namespace {

template <class T>
T convert(const Scalar& s) {
  // Integer to floating is a plain cast, which can round: 2^53 + 1 becomes 2^53 as a double.
  if constexpr (std::is_floating_point_v<T>) {
    switch (s.kind) {
      case Scalar::Signed: return static_cast<T>(s.i);
      case Scalar::Unsigned: return static_cast<T>(s.u);
      case Scalar::Floating:
        if constexpr (std::is_same_v<T, float>)
          return floatFromDouble(s.d);
        else
          return static_cast<T>(s.d);
    }
  } else {
    // Integer to integer narrows modulo 2^n, so 300 read as unsigned char gives 44; doubles go
    // through integerFromDouble.
    switch (s.kind) {
      case Scalar::Signed: return static_cast<T>(s.i);
      case Scalar::Unsigned: return static_cast<T>(s.u);
      case Scalar::Floating: return integerFromDouble<T>(s.d);
    }
  }
  return T();
}

int compareScalars(const Scalar& a, const Scalar& b) {
  if (a.kind == Scalar::Floating || b.kind == Scalar::Floating) {
    bool aNaN = a.kind == Scalar::Floating && std::isnan(a.d);
    bool bNaN = b.kind == Scalar::Floating && std::isnan(b.d);
    // sign(!bNaN, !aNaN) gives -1 for a NaN against a number, 1 for a number against a NaN, and 0
    // for two NaNs.
    if (aNaN || bNaN) return sign(!bNaN, !aNaN);  // NaN equals NaN and sorts first
    if (a.kind == Scalar::Floating && b.kind == Scalar::Floating) return sign(a.d<b.d, a.d> b.d);
    // Swapping and negating means the helpers below always get the integer first and the double
    // second; 1 against 1.0 reaches compareSignedWithDouble(1, 1.0) and gives 0.
    if (a.kind == Scalar::Floating) return -compareScalars(b, a);
    return a.kind == Scalar::Signed ? compareSignedWithDouble(a.i, b.d) : compareUnsignedWithDouble(a.u, b.d);
  }
  if (a.kind == Scalar::Signed && b.kind == Scalar::Signed) return sign(a.i<b.i, a.i> b.i);
  if (a.kind == Scalar::Unsigned && b.kind == Scalar::Unsigned) return sign(a.u<b.u, a.u> b.u);
  if (a.kind == Scalar::Signed) return compareSignedWithUnsigned(a.i, b.u);
  // Here the unsigned value comes first, but the helper takes the signed value first, so the
  // arguments swap and the result is negated.
  return -compareSignedWithUnsigned(b.i, a.u);
}

}  // namespace

NSNumber* NSNumber::numberWithChar(char value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithUnsignedChar(unsigned char value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithShort(short value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithUnsignedShort(unsigned short value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithInt(int value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithUnsignedInt(unsigned int value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithLong(long value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithUnsignedLong(unsigned long value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithLongLong(long long value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithUnsignedLongLong(unsigned long long value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithFloat(float value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithDouble(double value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithInteger(NSInteger value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithUnsignedInteger(NSUInteger value) { return autoreleased(new NSNumber(value)); }
NSNumber* NSNumber::numberWithBool(bool value) {
  // Returns the immortal singleton itself, not autoreleased, so every true gives the same pointer.
  return const_cast<NSCFBoolean*>(value ? kCFBooleanTrue : kCFBooleanFalse);
}

bool NSNumber::boolValue() const {
  Scalar s = scalar();
  switch (s.kind) {
    case Scalar::Signed: return s.i != 0;
    case Scalar::Unsigned: return s.u != 0;
    case Scalar::Floating: return s.d != 0;  // NaN included, as in C
  }
  return false;
}
template <class T>
T NSNumber::valueAs() const {
  return convert<T>(scalar());
}
// The template body is defined in this file, so valueAs links only for the types listed here.
template char NSNumber::valueAs<char>() const;
template signed char NSNumber::valueAs<signed char>() const;
template unsigned char NSNumber::valueAs<unsigned char>() const;
template short NSNumber::valueAs<short>() const;
template unsigned short NSNumber::valueAs<unsigned short>() const;
template int NSNumber::valueAs<int>() const;
template unsigned int NSNumber::valueAs<unsigned int>() const;
template long NSNumber::valueAs<long>() const;
template unsigned long NSNumber::valueAs<unsigned long>() const;
template long long NSNumber::valueAs<long long>() const;
template unsigned long long NSNumber::valueAs<unsigned long long>() const;
template float NSNumber::valueAs<float>() const;
template double NSNumber::valueAs<double>() const;

char NSNumber::charValue() const { return convert<char>(scalar()); }
unsigned char NSNumber::unsignedCharValue() const { return convert<unsigned char>(scalar()); }
short NSNumber::shortValue() const { return convert<short>(scalar()); }
unsigned short NSNumber::unsignedShortValue() const { return convert<unsigned short>(scalar()); }
int NSNumber::intValue() const { return convert<int>(scalar()); }
unsigned int NSNumber::unsignedIntValue() const { return convert<unsigned int>(scalar()); }
long NSNumber::longValue() const { return convert<long>(scalar()); }
unsigned long NSNumber::unsignedLongValue() const { return convert<unsigned long>(scalar()); }
long long NSNumber::longLongValue() const { return convert<long long>(scalar()); }
unsigned long long NSNumber::unsignedLongLongValue() const { return convert<unsigned long long>(scalar()); }
float NSNumber::floatValue() const { return convert<float>(scalar()); }
double NSNumber::doubleValue() const { return convert<double>(scalar()); }
NSInteger NSNumber::integerValue() const { return convert<NSInteger>(scalar()); }
NSUInteger NSNumber::unsignedIntegerValue() const { return convert<NSUInteger>(scalar()); }

// Goes by class, not by type code: numberWithChar(1) also stores "c" 1 but is not a boolean.
bool NSNumber::isBoolean() const { return dynamic_cast<const NSCFBoolean*>(this) != nullptr; }

NSComparisonResult NSNumber::compare(const NSNumber* other) const {
  if (!other) NSException::raise(NSInvalidArgumentException, "-[%s compare:]: nil argument", class_getName(getClass()));
  // compareScalars answers -1, 0 or 1, which is cast to NSComparisonResult.
  return static_cast<NSComparisonResult>(compareScalars(scalar(), other->scalar()));
}

bool NSNumber::isEqualToNumber(const NSNumber* other) const {
  // Equality follows compare, so 1, 1u and 1.0 are equal and a NaN equals any NaN; the pointer
  // test skips the scalar work for the same object.
  return other && (other == this || compareScalars(scalar(), other->scalar()) == 0);
}
bool NSNumber::isEqualToValue(const NSValue* other) const {
  return isEqualToNumber(dynamic_cast<const NSNumber*>(other));
}
bool NSNumber::isEqual(const NSObject* other) const { return isEqualToNumber(dynamic_cast<const NSNumber*>(other)); }

NSUInteger NSNumber::hash() const {
  // Integral values hash as their integer, whatever type holds them, so 1, 1u and 1.0 agree.
  Scalar s = scalar();
  uint64_t bits = 0;
  switch (s.kind) {
    case Scalar::Signed: bits = static_cast<uint64_t>(s.i); break;
    case Scalar::Unsigned: bits = s.u; break;
    case Scalar::Floating:
      if (std::isnan(s.d)) {
        // Uses one fixed pattern for every NaN, since all NaNs compare equal.
        bits = 0x7ff8000000000000ull;
      } else if (s.d == std::trunc(s.d) && s.d >= -twoTo63 && s.d < twoTo64) {
        // Integral doubles in [-2^63, 2^64) hash as the integer they equal: 1.0 as 1, -1.0 through
        // int64 like a signed -1, 2^63 through uint64 like an unsigned of that value, and -0.0 as
        // 0.
        bits = s.d >= twoTo63 ? static_cast<uint64_t>(s.d) : static_cast<uint64_t>(static_cast<int64_t>(s.d));
      } else {
        // Other doubles mix their bit pattern; they cannot equal any integer, so they need not
        // match an integer's hash.
        std::memcpy(&bits, &s.d, sizeof bits);
        bits ^= bits >> 29;
        bits *= 0xbf58476d1ce4e5b9ull;
      }
      break;
  }
  return static_cast<NSUInteger>(bits);
}

NSString* NSNumber::description() const {
  // 48 bytes hold a 20-digit integer and any %g output at 16 digits with its sign and exponent.
  char text[48];
  Scalar s = scalar();
  // A float prints with 7 significant digits, so 0.1f, widened to 0.100000001…, prints "0.1"; a
  // double needs 16 digits for the same result.
  switch (s.kind) {
    case Scalar::Signed: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(s.i)); break;
    case Scalar::Unsigned: std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(s.u)); break;
    case Scalar::Floating:
      // printf writes "-nan" for a NaN whose sign bit is set (inf - inf gives one); a NaN has no sign.
      if (std::isnan(s.d))
        std::snprintf(text, sizeof text, "nan");
      else
        std::snprintf(text, sizeof text, code_[0] == 'f' ? "%0.7g" : "%0.16g", s.d);
      break;
  }
  return NSString::stringWithUTF8String(text);
}

uintptr_t NSNumber::_cfTypeID() const { return CFNumberGetTypeID(); }

// The booleans.

NSCFBoolean::NSCFBoolean(bool value) : NSNumber(TypeCode{"c"}) {
  // Booleans are stored as char 1 or 0 under "c", so every accessor and description see the
  // integers 1 and 0.
  store(static_cast<char>(value));
  makeImmortal();
}

uintptr_t NSCFBoolean::_cfTypeID() const { return CFBooleanGetTypeID(); }

// Storage that is built before any other static object of the platform library (init_priority)
// and never destroyed, so the booleans outlive every user, even during exit.
union BooleanStorage {
  // The union's empty destructor means the object's destructor never runs, so the booleans stay
  // valid during exit.
  explicit BooleanStorage(bool value) : object(value) {}
  ~BooleanStorage() {}
  NSCFBoolean object;
};

namespace {
// Priority 101 is the earliest allowed for user objects; within this file the two are built in
// declaration order.
__attribute__((init_priority(101))) BooleanStorage trueStorage(true);
__attribute__((init_priority(101))) BooleanStorage falseStorage(false);
}  // namespace

// Constant-initialised pointers; the objects they point to are built before every other static
// object of the library, and dependent libraries initialise after it.
constinit const CFBooleanRef kCFBooleanTrue = &trueStorage.object;
// With constinit these are address constants fixed at load time, so the pointer values themselves
// need no constructor to run.
constinit const CFBooleanRef kCFBooleanFalse = &falseStorage.object;

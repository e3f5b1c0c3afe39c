// The scalar values: NSNumber's factories, accessors and ordering across types, the boolean and
// null singletons, NSValue and the geometry structs, NSData, and the CFNumber functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"
#include "platform/values/CFNumber.h"
#include "platform/values/NSData.h"
#include "platform/values/NSNull.h"
#include "platform/values/NSValue.h"

namespace {

// Quiet NaN shared by the tables, whose NaN rows must be compared through sameDouble because NaN
// never equals itself under ==.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr unsigned long long uint64Max = std::numeric_limits<unsigned long long>::max();

// Read before main: the singletons serve other code's static initialisers.
const bool trueReadDuringStaticInit = CFBooleanGetValue(kCFBooleanTrue) && NSNull::null() == kCFNull;

// Maps a nil string to "(nil)", so a missing description fails as a readable mismatch instead of
// dereferencing null.
std::string text(NSString* string) { return string ? string->utf8() : "(nil)"; }

// The name of the platform exception that body raises, or "" when it raises none.
template <class Body>
std::string raisedName(Body body) {
  // Only NSException pointers are caught. Any other thrown type propagates and fails the calling
  // test instead of being reported as a name.
  try {
    body();
  } catch (NSException* exception) {
    return text(exception->name());
  }
  return "";
}

// Treats any two NaNs as equal whatever their sign or payload, which == alone would reject. Zero
// and minus zero compare equal through ==.
bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// One row per factory call: the type code and printed form it must keep, and what every accessor
// must return, following C's conversions. For example, unsigned char 200 read as a char is 200 -
// 256 = -56.
struct FactoryCase {
  const char* label;
  NSNumber* (*make)();
  const char* objCType;
  const char* description;
  bool boolValue;
  char charValue;
  unsigned char unsignedCharValue;
  short shortValue;
  unsigned short unsignedShortValue;
  int intValue;
  unsigned int unsignedIntValue;
  long longValue;
  unsigned long unsignedLongValue;
  long long longLongValue;
  unsigned long long unsignedLongLongValue;
  float floatValue;
  double doubleValue;
};

// Narrowed values are the input taken modulo the target width. For int -70000: modulo 65536 that
// is 61072 as unsigned short and 61072 - 65536 = -4464 as short. Modulo 256 it is 144, or -112
// signed. For 4000000000: as int it is 4000000000 - 2^32 = -294967296, and as short 10240. The row
// for int 256 expects boolValue true while charValue is 0, so truth is not taken from the char
// conversion.
const FactoryCase factoryCases[] = {
    {"char 65", [] { return NSNumber::numberWithChar(65); }, "c", "65", true, 65, 65, 65, 65, 65, 65, 65, 65, 65, 65,
     65, 65},
    {"unsigned char 200", [] { return NSNumber::numberWithUnsignedChar(200); }, "C", "200", true, -56, 200, 200, 200,
     200, 200, 200, 200, 200, 200, 200, 200},
    {"short -5", [] { return NSNumber::numberWithShort(-5); }, "s", "-5", true, -5, 251, -5, 65531, -5, 4294967291u, -5,
     static_cast<unsigned long>(-5L), -5, 18446744073709551611ull, -5, -5},
    {"unsigned short 65535", [] { return NSNumber::numberWithUnsignedShort(65535); }, "S", "65535", true, -1, 255, -1,
     65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535},
    {"int -70000", [] { return NSNumber::numberWithInt(-70000); }, "i", "-70000", true, -112, 144, -4464, 61072, -70000,
     4294897296u, -70000, static_cast<unsigned long>(-70000L), -70000, 18446744073709481616ull, -70000, -70000},
    {"int 256 is true", [] { return NSNumber::numberWithInt(256); }, "i", "256", true, 0, 0, 256, 256, 256, 256, 256,
     256, 256, 256, 256, 256},
    {"unsigned int 4000000000", [] { return NSNumber::numberWithUnsignedInt(4000000000u); }, "I", "4000000000", true, 0,
     0, 10240, 10240, -294967296, 4000000000u, static_cast<long>(4000000000u), 4000000000ul, 4000000000ll,
     4000000000ull, 4e9f, 4e9},
    {"long -2", [] { return NSNumber::numberWithLong(-2); }, "l", "-2", true, -2, 254, -2, 65534, -2, 4294967294u, -2,
     static_cast<unsigned long>(-2L), -2, 18446744073709551614ull, -2, -2},
    {"unsigned long 4000000000", [] { return NSNumber::numberWithUnsignedLong(4000000000ul); }, "L", "4000000000", true,
     0, 0, 10240, 10240, -294967296, 4000000000u, static_cast<long>(4000000000ul), 4000000000ul, 4000000000ll,
     4000000000ull, 4e9f, 4e9},
    {"long long -2^40", [] { return NSNumber::numberWithLongLong(-(1ll << 40)); }, "q", "-1099511627776", true, 0, 0, 0,
     0, 0, 0, static_cast<long>(-(1ll << 40)), static_cast<unsigned long>(-(1ll << 40)), -(1ll << 40),
     18446742974197923840ull, -1099511627776.0f, -1099511627776.0},
    {"unsigned long long 2^40", [] { return NSNumber::numberWithUnsignedLongLong(1ull << 40); }, "Q", "1099511627776",
     true, 0, 0, 0, 0, 0, 0, static_cast<long>(1ull << 40), static_cast<unsigned long>(1ull << 40), 1ll << 40,
     1ull << 40, 1099511627776.0f, 1099511627776.0},
    {"unsigned long long max", [] { return NSNumber::numberWithUnsignedLongLong(uint64Max); }, "Q",
     "18446744073709551615", true, -1, 255, -1, 65535, -1, 4294967295u, static_cast<long>(uint64Max),
     static_cast<unsigned long>(uint64Max), -1, uint64Max, 18446744073709551616.0f, 18446744073709551616.0},
    {"float -2.75", [] { return NSNumber::numberWithFloat(-2.75f); }, "f", "-2.75", true, -2, 254, -2, 65534, -2,
     4294967294u, -2, static_cast<unsigned long>(-2L), -2, 18446744073709551614ull, -2.75f, -2.75},
    {"float 0.1", [] { return NSNumber::numberWithFloat(0.1f); }, "f", "0.1", true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1f,
     static_cast<double>(0.1f)},
    {"double 3.5", [] { return NSNumber::numberWithDouble(3.5); }, "d", "3.5", true, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3.5f,
     3.5},
    {"double 0.1", [] { return NSNumber::numberWithDouble(0.1); }, "d", "0.1", true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.1f,
     0.1},
    {"double 0", [] { return NSNumber::numberWithDouble(0); }, "d", "0", false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // Beyond 64 bits a double saturates first, then narrows as the integer would.
    {"double 1e20", [] { return NSNumber::numberWithDouble(1e20); }, "d", "1e+20", true, -1, 255, -1, 65535, -1,
     4294967295u, static_cast<long>(INT64_MAX), static_cast<unsigned long>(uint64Max), INT64_MAX, uint64Max, 1e20f,
     1e20},
    {"double NaN", [] { return NSNumber::numberWithDouble(nan); }, "d", "nan", true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     std::numeric_limits<float>::quiet_NaN(), nan},
    // inf - inf gives a NaN with its sign bit set: a NaN prints the same whatever its sign.
    {"double NaN with its sign bit", [] { return NSNumber::numberWithDouble(std::copysign(nan, -1.0)); }, "d", "nan",
     true, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), nan},
};

// Checks every accessor of every row. It also checks that the live-object count returns to its
// earlier value once the pool ends, so each autoreleased number is freed.
TEST(Values, EveryFactoryKeepsItsTypeCodeAndReadsBackWithCConversions) {
  // The baseline is read outside the pool, so it counts only objects that outlive this test.
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    for (const FactoryCase& c : factoryCases) {
      // Labels any failure with the row's name, because every row runs in one test.
      SCOPED_TRACE(c.label);
      NSNumber* n = c.make();
      EXPECT_STREQ(n->objCType(), c.objCType);
      EXPECT_EQ(text(n->description()), c.description);
      EXPECT_EQ(text(n->stringValue()), c.description);
      EXPECT_EQ(n->boolValue(), c.boolValue);
      EXPECT_EQ(n->charValue(), c.charValue);
      EXPECT_EQ(n->unsignedCharValue(), c.unsignedCharValue);
      EXPECT_EQ(n->shortValue(), c.shortValue);
      EXPECT_EQ(n->unsignedShortValue(), c.unsignedShortValue);
      EXPECT_EQ(n->intValue(), c.intValue);
      EXPECT_EQ(n->unsignedIntValue(), c.unsignedIntValue);
      EXPECT_EQ(n->longValue(), c.longValue);
      EXPECT_EQ(n->unsignedLongValue(), c.unsignedLongValue);
      EXPECT_EQ(n->longLongValue(), c.longLongValue);
      EXPECT_EQ(n->unsignedLongLongValue(), c.unsignedLongLongValue);
      // The NSInteger accessors are expected to match the long conversions, cast to NSInteger's
      // own width.
      EXPECT_EQ(n->integerValue(), static_cast<NSInteger>(c.longValue));
      EXPECT_EQ(n->unsignedIntegerValue(), static_cast<NSUInteger>(c.unsignedLongValue));
      // The float result is promoted to double for sameDouble, so the NaN rows pass while any
      // other mismatch still fails.
      EXPECT_TRUE(sameDouble(n->floatValue(), c.floatValue)) << n->floatValue();
      EXPECT_TRUE(sameDouble(n->doubleValue(), c.doubleValue)) << n->doubleValue();
      // A number reports the CFNumber type identifier, so CF functions can take it directly.
      EXPECT_EQ(CFGetTypeID(n), CFNumberGetTypeID());
      EXPECT_TRUE(n->isKindOfClass(NSValue::classObject()));
    }
  }
  // Back at the baseline: every number the rows made was released when the pool ended.
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Values, NumbersAreValuesHoldingTheirOwnBytes) {
  AutoreleasePool pool;
  short shortBytes = 0;
  // getValue copies the stored bytes when the buffer is exactly the stored size: two bytes for a
  // short.
  NSNumber::numberWithShort(-5)->getValue(&shortBytes, sizeof shortBytes);
  EXPECT_EQ(shortBytes, -5);
  double doubleBytes = 0;
  NSNumber::numberWithDouble(3.5)->getValue(&doubleBytes, sizeof doubleBytes);
  EXPECT_EQ(doubleBytes, 3.5);
  // The stored double is 8 bytes and the buffer is an int's size, so getValue raises instead of
  // writing past the int.
  EXPECT_EQ(raisedName([] {
              int wrongSize = 0;
              NSNumber::numberWithDouble(1)->getValue(&wrongSize, sizeof wrongSize);
            }),
            "NSInvalidArgumentException");
  // A number never equals a plain value, even one with the same bytes and encoding.
  int one = 1;
  // Same bytes and the same "i" encoding as the number below, but made by the generic factory.
  NSValue* plain = NSValue::valueWithBytes(&one, "i");
  NSNumber* number = NSNumber::numberWithInt(1);
  // Both directions are checked, so the answer does not depend on which object receives isEqual.
  EXPECT_FALSE(plain->isEqual(number));
  EXPECT_FALSE(number->isEqual(plain));
  // A string holding the same digits is not equal either.
  EXPECT_FALSE(number->isEqual(NSSTR("1")));
}

TEST(Values, BooleansAreImmortalSingletons) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    // The global at the top is computed before main. Both the true boolean and the null singleton
    // must already be usable then.
    EXPECT_TRUE(trueReadDuringStaticInit);
    // numberWithBool hands back the two singletons instead of making new numbers.
    EXPECT_EQ(NSNumber::numberWithBool(true), kCFBooleanTrue);
    EXPECT_EQ(NSNumber::numberWithBool(false), kCFBooleanFalse);
    EXPECT_NE(kCFBooleanTrue, kCFBooleanFalse);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    // The true boolean carries type code "c" and prints as 1, and false prints as 0, not as words.
    EXPECT_STREQ(kCFBooleanTrue->objCType(), "c");
    EXPECT_EQ(text(kCFBooleanTrue->description()), "1");
    EXPECT_EQ(text(kCFBooleanFalse->description()), "0");
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    // Booleans have their own CF type identifier, yet still count as a kind of NSNumber.
    EXPECT_NE(CFBooleanGetTypeID(), CFNumberGetTypeID());
    EXPECT_TRUE(kCFBooleanTrue->isKindOfClass(NSNumber::classObject()));
    EXPECT_TRUE(kCFBooleanTrue->isBoolean());
    // isBoolean tells the singletons apart from an ordinary char number holding the same value.
    EXPECT_FALSE(NSNumber::numberWithChar(1)->isBoolean());

    auto* truth = NSNumber::numberWithBool(true);
    // Snapshot of the count before three releases, a retain, an autorelease and a CFRelease of
    // false. If the singletons obeyed those calls, the three releases would free true.
    NSUInteger count = truth->retainCount();
    for (int i = 0; i < 3; ++i) truth->release();
    truth->retain();
    truth->autorelease();
    CFRelease(kCFBooleanFalse);
    EXPECT_EQ(truth->retainCount(), count);
    // Copying a boolean returns the same object.
    EXPECT_EQ(truth->copy(), truth);
    EXPECT_TRUE(truth->boolValue());
    // As numbers the booleans are 1 and 0.
    EXPECT_TRUE(truth->isEqual(NSNumber::numberWithInt(1)));
    EXPECT_EQ(truth->hash(), NSNumber::numberWithDouble(1.0)->hash());
    // False compares as 0, below 0.5.
    EXPECT_EQ(kCFBooleanFalse->compare(NSNumber::numberWithDouble(0.5)), NSOrderedAscending);
  }
  // The boolean calls above made or freed no object.
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

// A pair of numbers and the order of left against right. The test also checks the reverse order.
struct OrderCase {
  const char* label;
  NSNumber* (*left)();
  NSNumber* (*right)();
  NSComparisonResult order;
};

// Rows sit where a conversion to double would lose exactness. The value 2^53+1 has no double, so
// converting would make it equal 2^53; the expected Descending shows it is compared exactly.
// Likewise 0.1f is a bit above 0.1 as a double. NaN orders equal to NaN and below every other
// value, including minus infinity.
const OrderCase orderCases[] = {
    {"1 and 1.0", [] { return NSNumber::numberWithInt(1); }, [] { return NSNumber::numberWithDouble(1.0); },
     NSOrderedSame},
    {"unsigned char 200 and int 200", [] { return NSNumber::numberWithUnsignedChar(200); },
     [] { return NSNumber::numberWithInt(200); }, NSOrderedSame},
    {"float 0.5 and double 0.5", [] { return NSNumber::numberWithFloat(0.5f); },
     [] { return NSNumber::numberWithDouble(0.5); }, NSOrderedSame},
    {"uint64 max above -1 with the same bits", [] { return NSNumber::numberWithUnsignedLongLong(uint64Max); },
     [] { return NSNumber::numberWithLongLong(-1); }, NSOrderedDescending},
    {"-1 below unsigned 0", [] { return NSNumber::numberWithLongLong(-1); },
     [] { return NSNumber::numberWithUnsignedInt(0); }, NSOrderedAscending},
    {"2^63 unsigned and as a double", [] { return NSNumber::numberWithUnsignedLongLong(1ull << 63); },
     [] { return NSNumber::numberWithDouble(9223372036854775808.0); }, NSOrderedSame},
    {"2^63+1 above the double 2^63", [] { return NSNumber::numberWithUnsignedLongLong((1ull << 63) + 1); },
     [] { return NSNumber::numberWithDouble(9223372036854775808.0); }, NSOrderedDescending},
    {"int64 max below the double 2^63", [] { return NSNumber::numberWithLongLong(INT64_MAX); },
     [] { return NSNumber::numberWithDouble(9223372036854775808.0); }, NSOrderedAscending},
    {"2^53+1 above the double 2^53", [] { return NSNumber::numberWithLongLong((1ll << 53) + 1); },
     [] { return NSNumber::numberWithDouble(9007199254740992.0); }, NSOrderedDescending},
    {"uint64 max below the double 2^64", [] { return NSNumber::numberWithUnsignedLongLong(uint64Max); },
     [] { return NSNumber::numberWithDouble(18446744073709551616.0); }, NSOrderedAscending},
    {"-1 below -0.5", [] { return NSNumber::numberWithLongLong(-1); }, [] { return NSNumber::numberWithDouble(-0.5); },
     NSOrderedAscending},
    {"unsigned 0 above -0.5", [] { return NSNumber::numberWithUnsignedInt(0); },
     [] { return NSNumber::numberWithDouble(-0.5); }, NSOrderedDescending},
    {"3 above 2.5", [] { return NSNumber::numberWithInt(3); }, [] { return NSNumber::numberWithDouble(2.5); },
     NSOrderedDescending},
    {"2 below 2.5", [] { return NSNumber::numberWithInt(2); }, [] { return NSNumber::numberWithDouble(2.5); },
     NSOrderedAscending},
    {"float 0.1 above double 0.1", [] { return NSNumber::numberWithFloat(0.1f); },
     [] { return NSNumber::numberWithDouble(0.1); }, NSOrderedDescending},
    {"0 and -0", [] { return NSNumber::numberWithDouble(0.0); }, [] { return NSNumber::numberWithDouble(-0.0); },
     NSOrderedSame},
    {"-0 and integer 0", [] { return NSNumber::numberWithDouble(-0.0); }, [] { return NSNumber::numberWithLong(0); },
     NSOrderedSame},
    {"NaN and NaN", [] { return NSNumber::numberWithDouble(nan); }, [] { return NSNumber::numberWithFloat(NAN); },
     NSOrderedSame},
    {"NaN below minus infinity", [] { return NSNumber::numberWithDouble(nan); },
     [] { return NSNumber::numberWithDouble(-INFINITY); }, NSOrderedAscending},
    {"NaN below int64 min", [] { return NSNumber::numberWithDouble(nan); },
     [] { return NSNumber::numberWithLongLong(INT64_MIN); }, NSOrderedAscending},
    {"infinity above uint64 max", [] { return NSNumber::numberWithDouble(INFINITY); },
     [] { return NSNumber::numberWithUnsignedLongLong(uint64Max); }, NSOrderedDescending},
    {"true and 1", [] { return NSNumber::numberWithBool(true); }, [] { return NSNumber::numberWithUnsignedShort(1); },
     NSOrderedSame},
};

// Runs each pair through direct compare, the message path, isEqualToNumber, isEqual and hash.
TEST(Values, NumbersCompareExactlyAcrossTypesBothWays) {
  AutoreleasePool pool;
  for (const OrderCase& c : orderCases) {
    SCOPED_TRACE(c.label);
    NSNumber* left = c.left();
    NSNumber* right = c.right();
    EXPECT_EQ(left->compare(right), c.order);
    // Relies on Ascending and Descending being negatives of each other, with Same at zero, to get
    // the reverse order.
    EXPECT_EQ(right->compare(left), static_cast<NSComparisonResult>(-c.order));
    // The same comparison sent as a "compare:" message must agree with the direct call.
    EXPECT_EQ(objc_msgSend<NSComparisonResult(NSObject*)>(left, "compare:", right), c.order);
    bool same = c.order == NSOrderedSame;
    // Equality holds exactly when the order is Same, in both directions.
    EXPECT_EQ(left->isEqualToNumber(right), same);
    EXPECT_EQ(right->isEqual(left), same);
    // Hashes are checked only for equal pairs. Equal numbers must hash alike, while unequal ones
    // may collide.
    if (same) {
      EXPECT_EQ(left->hash(), right->hash());
    }
  }
}

TEST(Values, CompareRefusesNilAndOtherClasses) {
  AutoreleasePool pool;
  NSNumber* one = NSNumber::numberWithInt(1);
  // Comparing with nil raises rather than giving an order.
  EXPECT_EQ(raisedName([&] { one->compare(nullptr); }), "NSInvalidArgumentException");
  // The message form takes any object, so a string reaches compare: and must raise.
  EXPECT_EQ(raisedName([&] { objc_msgSend<NSComparisonResult(NSObject*)>(one, "compare:", NSSTR("1")); }),
            "NSInvalidArgumentException");
  // isEqual with nil answers false without raising, unlike compare.
  EXPECT_FALSE(one->isEqual(nullptr));
  // Both selectors are found through the runtime lookup, not only as C++ methods.
  EXPECT_TRUE(one->respondsToSelector("compare:"));
  EXPECT_TRUE(one->respondsToSelector("_cfTypeID"));
}

TEST(Values, NumbersOwnedThroughConstructorsAndRefs) {
  long before = NSObject::liveObjectCount();
  {
    // adopt takes the reference that new gives, so each Ref holds the only one. No pool is needed,
    // because nothing here is autoreleased.
    Ref<NSNumber> small = adopt(new NSNumber(static_cast<unsigned short>(7)));
    Ref<NSNumber> large = adopt(new NSNumber(2.5));
    // The constructor overload picks the stored type from the argument type: unsigned short gives
    // "S", double gives "d".
    EXPECT_STREQ(small->objCType(), "S");
    EXPECT_STREQ(large->objCType(), "d");
    // Across the two types, 7 orders above 2.5.
    EXPECT_EQ(small->compare(large.get()), NSOrderedDescending);
    // Exactly the two numbers are alive while the Refs are in scope. They are gone once the Refs
    // leave it.
    EXPECT_EQ(NSObject::liveObjectCount(), before + 2);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Values, GeometryValuesKeepThePlatformEncodingsAndRoundTrip) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    NSValue* rect = NSValue::valueWithRect(NSMakeRect(1, 2, 3, 4));
    NSValue* size = NSValue::valueWithSize(NSMakeSize(3, 4.5f));
    NSValue* point = NSValue::valueWithPoint(NSMakePoint(-1, 0.25f));
    NSValue* range = NSValue::valueWithRange(NSMakeRange(5, 10));
    // Points and sizes store float fields ("ff"). A rect nests a point and a size, and a range
    // stores two "I" fields.
    EXPECT_STREQ(rect->objCType(), "{_NSRect={_NSPoint=ff}{_NSSize=ff}}");
    EXPECT_STREQ(size->objCType(), "{_NSSize=ff}");
    EXPECT_STREQ(point->objCType(), "{_NSPoint=ff}");
    EXPECT_STREQ(range->objCType(), "{_NSRange=II}");

    EXPECT_TRUE(NSEqualRects(rect->rectValue(), NSMakeRect(1, 2, 3, 4)));
    EXPECT_TRUE(NSEqualSizes(size->sizeValue(), NSMakeSize(3, 4.5f)));
    EXPECT_TRUE(NSEqualPoints(point->pointValue(), NSMakePoint(-1, 0.25f)));
    EXPECT_TRUE(NSEqualRanges(range->rangeValue(), NSMakeRange(5, 10)));
    // Asking for another struct than the one stored gives zero.
    EXPECT_TRUE(NSEqualSizes(rect->sizeValue(), NSZeroSize));
    EXPECT_TRUE(NSEqualRects(range->rectValue(), NSZeroRect));
    EXPECT_TRUE(NSEqualRanges(point->rangeValue(), NSMakeRange(0, 0)));

    // A rect prints as its origin pair, then its size pair.
    EXPECT_EQ(text(rect->description()), "NSRect: {{1, 2}, {3, 4}}");
    EXPECT_EQ(text(size->description()), "NSSize: {3, 4.5}");
    EXPECT_EQ(text(point->description()), "NSPoint: {-1, 0.25}");
    EXPECT_EQ(text(range->description()), "NSRange: {5, 10}");
    // Floats print in their shortest form: 0.1f prints as 0.1, not its longer float expansion, and
    // 1e10 in exponent form.
    EXPECT_EQ(text(NSValue::valueWithPoint(NSMakePoint(0.1f, 1e10f))->description()), "NSPoint: {0.1, 1e+10}");

    // A rect boxed through the generic factory is the same value.
    NSRect raw = NSMakeRect(1, 2, 3, 4);
    // Equality and hash depend on the encoding and the bytes, not on which factory made the value.
    NSValue* generic = NSValue::valueWithBytes(&raw, "{_NSRect={_NSPoint=ff}{_NSSize=ff}}");
    EXPECT_TRUE(generic->isEqual(rect));
    EXPECT_EQ(generic->hash(), rect->hash());
    // One differing field is enough to make two rects unequal.
    EXPECT_FALSE(rect->isEqual(NSValue::valueWithRect(NSMakeRect(1, 2, 3, 5))));
    EXPECT_FALSE(size->isEqual(point));  // same bytes would not matter: the encodings differ
    // The stored size comes from the encoding and matches the C struct.
    EXPECT_EQ(rect->valueSize(), sizeof(NSRect));
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Values, GenericValuesSizeTheirEncodingAndPrintTheirBytes) {
  AutoreleasePool pool;
  struct Mixed {
    char tag;
    double amount;
    short counts[3];
  };
  NSUInteger size = 0;
  NSUInteger alignment = 0;
  // Parses one type from the start of the string and returns the rest. For char, double and three
  // shorts, with an 8-byte-aligned double, that is offsets 0, 8 and 16, rounded up to 24 with
  // alignment 8.
  const char* rest = NSGetSizeAndAlignment("{Mixed=cd[3s]}extra", &size, &alignment);
  EXPECT_EQ(size, sizeof(Mixed));
  EXPECT_EQ(alignment, alignof(Mixed));
  EXPECT_STREQ(rest, "extra");
  // A union is as large as its largest member, here the q field. The pointer's target struct, with
  // its quoted field name, is only stepped over, and a null alignment pointer is accepted.
  NSGetSizeAndAlignment("(Either=c^{Node=@\"next\"i}q)", &size, nullptr);
  EXPECT_EQ(size, 8u);

  Mixed mixed{'x', 2.5, {1, 2, 3}};
  NSValue* value = NSValue::valueWithBytes(&mixed, "{Mixed=cd[3s]}");
  Mixed back{};
  // getValue copies the boxed bytes back into a struct of the same size.
  value->getValue(&back, sizeof back);
  EXPECT_EQ(back.tag, 'x');
  EXPECT_EQ(back.amount, 2.5);
  EXPECT_EQ(back.counts[2], 3);

  const int pair[2] = {1, 0x0a0b0c0d};
  // An encoding with no named form prints its raw bytes in memory order, in groups of four. The
  // expected text assumes a little-endian int, so 0x0a0b0c0d appears as 0d0c0b0a.
  EXPECT_EQ(text(NSValue::valueWithBytes(pair, "[2i]")->description()), "<01000000 0d0c0b0a>");

  int marker = 0;
  NSValue* pointer = NSValue::valueWithPointer(&marker);
  // valueWithPointer stores the address itself under a void-pointer encoding.
  EXPECT_STREQ(pointer->objCType(), "^v");
  EXPECT_EQ(pointer->pointerValue(), &marker);
  NSString* object = NSSTR("x");
  EXPECT_EQ(NSValue::valueWithNonretainedObject(object)->nonretainedObjectValue(), object);
  // A value whose encoding is not a pointer answers null from pointerValue.
  EXPECT_EQ(NSValue::valueWithRange(NSMakeRange(1, 2))->pointerValue(), nullptr);

  // All must raise: a struct with no field list, a bit-field, an array with no count, an unclosed
  // struct, two types where one is expected, an empty string, and an unknown code.
  for (const char* unusable : {"{Opaque}", "b3", "[i]", "{Open=i", "ii", "", "Z"}) {
    SCOPED_TRACE(unusable);
    EXPECT_EQ(raisedName([&] { NSValue::valueWithBytes(pair, unusable); }), "NSInvalidArgumentException");
  }
  // Two hundred nested pointer levels are rejected with an exception instead of being followed to
  // the end.
  std::string deep(200, '^');
  deep += 'i';
  EXPECT_EQ(raisedName([&] { NSGetSizeAndAlignment(deep.c_str(), nullptr, nullptr); }), "NSInvalidArgumentException");
  // A buffer one byte short of the stored size raises instead of being filled partly.
  EXPECT_EQ(raisedName([&] { value->getValue(&back, sizeof back - 1); }), "NSInvalidArgumentException");
}

TEST(Values, DataHoldsBytesAndPrintsThemInGroupsOfFour) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    const unsigned char five[] = {1, 2, 3, 4, 0xab};
    NSData* data = NSData::dataWithBytes(five, sizeof five);
    ASSERT_EQ(data->length(), 5u);
    EXPECT_EQ(std::memcmp(data->bytes(), five, 5), 0);
    // dataWithBytes copies the bytes rather than pointing at the caller's array.
    EXPECT_NE(data->bytes(), static_cast<const void*>(five));
    // Bytes print as hex in groups of four with spaces between, and the last group may be short.
    EXPECT_EQ(text(data->description()), "<01020304 ab>");
    EXPECT_EQ(CFGetTypeID(data), CFDataGetTypeID());
    EXPECT_EQ(text(NSData::dataWithBytes(five, 4)->description()), "<01020304>");

    NSData* empty = NSData::data();
    EXPECT_EQ(empty->length(), 0u);
    // Empty data has no byte pointer, prints as "<>" and equals data made from a null pointer and
    // zero length.
    EXPECT_EQ(empty->bytes(), nullptr);
    EXPECT_EQ(text(empty->description()), "<>");
    EXPECT_TRUE(empty->isEqual(NSData::dataWithBytes(nullptr, 0)));

    NSMutableData* growing = NSMutableData::dataWithLength(2);
    // dataWithLength fills with zero bytes.
    EXPECT_EQ(text(growing->description()), "<0000>");
    growing->appendBytes(five, 3);
    growing->appendBytes(growing->bytes(), growing->length());  // its own bytes, moved by growing
    // Before the self-append the bytes were 00 00 01 02 03. Appending those five gives ten bytes.
    EXPECT_EQ(text(growing->description()), "<00000102 03000001 0203>");
    // Shrinking to 3 and growing to 5 brings back zeros, not the old 02 03, giving 00 00 01 00 00.
    growing->setLength(3);
    growing->setLength(5);
    EXPECT_EQ(text(growing->description()), "<00000100 00>");
    static_cast<unsigned char*>(growing->mutableBytes())[4] = 0xab;

    // The copy is an immutable snapshot taken after the 0xab write, so emptying the original later
    // leaves it intact. adopt takes the reference copy returns.
    Ref<NSObject> frozen = adopt(growing->copy());
    growing->setLength(0);
    // Zero length leaves no buffer, so mutableBytes is null.
    EXPECT_EQ(growing->mutableBytes(), nullptr);
    EXPECT_FALSE(frozen->isKindOfClass(NSMutableData::classObject()));
    EXPECT_EQ(text(frozen->description()), "<00000100 ab>");
    EXPECT_EQ(Ref<NSObject>::adopt(data->copy()).get(), data);  // immutable copies are the data itself

    // Mutable and immutable data with the same bytes are equal and hash alike.
    NSData* same = NSMutableData::dataWithBytes(five, sizeof five);
    EXPECT_TRUE(data->isEqual(same));
    EXPECT_EQ(data->hash(), same->hash());
    EXPECT_FALSE(data->isEqual(NSData::dataWithBytes(five, 4)));

    // Range 3..5 of the five bytes is 04 ab.
    EXPECT_EQ(text(data->subdataWithRange(NSMakeRange(3, 2))->description()), "<04ab>");
    // Location 4 plus length 2 passes the 5-byte end.
    EXPECT_EQ(raisedName([&] { data->subdataWithRange(NSMakeRange(4, 2)); }), "NSRangeException");
    // Raises too, where location plus length exceeds 2^32.
    EXPECT_EQ(raisedName([&] { data->subdataWithRange(NSMakeRange(UINT32_MAX, 2)); }), "NSRangeException");
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Values, CFDataFunctionsWorkOnTheSameObjects) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    const uint8_t three[] = {7, 8, 9};
    // CFDataCreate returns an owned reference with count 1, given back by the CFRelease below.
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, three, 3);
    EXPECT_EQ(CFGetRetainCount(data), 1);
    EXPECT_EQ(CFDataGetLength(data), 3);
    EXPECT_EQ(CFDataGetBytePtr(data)[2], 9);
    uint8_t middle = 0;
    CFDataGetBytes(data, CFRangeMake(1, 1), &middle);
    EXPECT_EQ(middle, 8);
    // Bytes 2..4 of three raise the same NSRangeException as the NSData methods.
    EXPECT_EQ(raisedName([&] { CFDataGetBytes(data, CFRangeMake(2, 2), &middle); }), "NSRangeException");

    CFMutableDataRef mutableData = CFDataCreateMutable(kCFAllocatorDefault, 0);
    // Appends the three bytes. The length is then set to 4, which adds one zero byte, and the byte
    // is overwritten with 10.
    CFDataAppendBytes(mutableData, CFDataGetBytePtr(data), CFDataGetLength(data));
    CFDataSetLength(mutableData, 4);
    CFDataGetMutableBytePtr(mutableData)[3] = 10;
    EXPECT_EQ(text(mutableData->description()), "<0708090a>");
    CFRelease(mutableData);
    CFRelease(data);
    // The CF accessors answer 0 and null for a null data reference.
    EXPECT_EQ(CFDataGetLength(nullptr), 0);
    EXPECT_EQ(CFDataGetBytePtr(nullptr), nullptr);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Values, CFNumberCreateKeepsTheTypeAndGetTypeAnswersItsStorage) {
  long before = NSObject::liveObjectCount();
  {
    int eight = 8;
    int64_t big = int64_t(1) << 40;
    double half = 0.5;
    // storage is what CFNumberGetType reports. The C-type names kCFNumberIntType and
    // kCFNumberDoubleType are stored as SInt32 and Float64.
    struct CreateCase {
      CFNumberType type;
      const void* value;
      const char* objCType;
      CFNumberType storage;
    } cases[] = {
        {kCFNumberSInt32Type, &eight, "i", kCFNumberSInt32Type},
        {kCFNumberIntType, &eight, "i", kCFNumberSInt32Type},
        {kCFNumberSInt64Type, &big, "q", kCFNumberSInt64Type},
        {kCFNumberFloat64Type, &half, "d", kCFNumberFloat64Type},
        {kCFNumberDoubleType, &half, "d", kCFNumberFloat64Type},
    };
    for (const CreateCase& c : cases) {
      CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, c.type, c.value);
      ASSERT_NE(number, nullptr);
      EXPECT_STREQ(number->objCType(), c.objCType);
      EXPECT_EQ(CFNumberGetType(number), c.storage);
      // Only the Float64-stored rows report a float type.
      EXPECT_EQ(bool(CFNumberIsFloatType(number)), c.storage == kCFNumberFloat64Type);
      CFRelease(number);
    }
    // An unknown type value yields no number rather than one of some guessed type.
    EXPECT_EQ(CFNumberCreate(kCFAllocatorDefault, static_cast<CFNumberType>(99), &eight), nullptr);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Values, CFNumberGetValueRefusesLossyConversions) {
  AutoreleasePool pool;
  // exact is CFNumberGetValue's return value, and written is what it stores anyway. 300 into SInt8
  // stores 300 - 256 = 44, 3.5 truncates to 3, and uint64 max stores its bits as -1. 1e300
  // overflows a float to infinity, and 2^53+1 rounds to 2^53. NaN stays NaN as a float, so that
  // row counts as exact, but into an integer it stores 0 and reports loss.
  struct LossCase {
    const char* label;
    NSNumber* (*make)();
    CFNumberType type;
    bool exact;
    double written;  // the value stored, read back as a double
  } cases[] = {
      {"100 into SInt8", [] { return NSNumber::numberWithInt(100); }, kCFNumberSInt8Type, true, 100},
      {"300 into SInt8", [] { return NSNumber::numberWithInt(300); }, kCFNumberSInt8Type, false, 44},
      {"-1 into SInt16", [] { return NSNumber::numberWithLongLong(-1); }, kCFNumberSInt16Type, true, -1},
      {"3.0 into SInt32", [] { return NSNumber::numberWithDouble(3.0); }, kCFNumberSInt32Type, true, 3},
      {"3.5 into SInt32", [] { return NSNumber::numberWithDouble(3.5); }, kCFNumberSInt32Type, false, 3},
      {"uint64 max into SInt64", [] { return NSNumber::numberWithUnsignedLongLong(uint64Max); }, kCFNumberSInt64Type,
       false, -1},
      {"0.5 into Float32", [] { return NSNumber::numberWithDouble(0.5); }, kCFNumberFloat32Type, true, 0.5},
      {"0.1 into Float32", [] { return NSNumber::numberWithDouble(0.1); }, kCFNumberFloat32Type, false,
       static_cast<double>(0.1f)},
      {"1e300 into Float32", [] { return NSNumber::numberWithDouble(1e300); }, kCFNumberFloat32Type, false, INFINITY},
      {"2^53+1 into Float64", [] { return NSNumber::numberWithLongLong((1ll << 53) + 1); }, kCFNumberFloat64Type, false,
       9007199254740992.0},
      {"NaN into Float32", [] { return NSNumber::numberWithDouble(nan); }, kCFNumberFloat32Type, true, nan},
      {"NaN into SInt32", [] { return NSNumber::numberWithDouble(nan); }, kCFNumberSInt32Type, false, 0},
      {"true into CharType", [] { return NSNumber::numberWithBool(true); }, kCFNumberCharType, true, 1},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Zero-initialized, so bytes the call leaves unwritten read as zero. The switch reads only the
    // member for the requested type.
    union {
      int8_t s8;
      int16_t s16;
      int32_t s32;
      int64_t s64;
      float f32;
      double f64;
      char character;
    } out{};
    EXPECT_EQ(bool(CFNumberGetValue(c.make(), c.type, &out)), c.exact);
    double written = 0;
    switch (c.type) {
      case kCFNumberSInt8Type: written = out.s8; break;
      case kCFNumberSInt16Type: written = out.s16; break;
      case kCFNumberSInt32Type: written = out.s32; break;
      case kCFNumberSInt64Type: written = static_cast<double>(out.s64); break;
      case kCFNumberFloat32Type: written = out.f32; break;
      case kCFNumberCharType: written = out.character; break;
      // Remaining rows ask for Float64.
      default: written = out.f64; break;
    }
    EXPECT_TRUE(sameDouble(written, c.written)) << written;
  }
  int untouched = 0;
  // A null number reports false.
  EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberIntType, &untouched));
}

TEST(Values, NullIsOneImmortalObject) {
  NSNull::null()->description();  // its printed form is a constant string, made on first use
  // The baseline is read after that first use, so the string made then is not counted as a new
  // live object.
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    NSNull* null = NSNull::null();
    EXPECT_EQ(null, NSNull::null());
    EXPECT_EQ(null, kCFNull);
    EXPECT_EQ(text(null->description()), "<null>");
    EXPECT_EQ(CFGetTypeID(kCFNull), CFNullGetTypeID());
    EXPECT_TRUE(null->respondsToSelector("_cfTypeID"));
    // Looking the class up by name finds the same class object.
    EXPECT_EQ(objc_getClass("NSNull"), NSNull::classObject());
    NSUInteger count = null->retainCount();
    null->release();
    null->release();
    null->autorelease();
    // The two releases and the autorelease leave the singleton's count unchanged.
    EXPECT_EQ(null->retainCount(), count);
    EXPECT_TRUE(null->isEqual(kCFNull));
    // Null equals only itself, not a number zero.
    EXPECT_FALSE(null->isEqual(NSNumber::numberWithInt(0)));
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

}  // namespace

// Printing keeps the meaning: for every accepted format, its print parses to a predicate that
// prints the same and evaluates the same; parts with no printed form cannot be built.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "platform/collections/NSDictionary.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/time/NSDate.h"
#include "tests/platform/predicate_support.h"

using namespace predicate_test;

namespace {

// What evaluating gives: "true", "false" or the reason of the exception (object addresses left
// out: two trees hold two constants).
std::string outcome(NSPredicate* predicate, NSObject* object) {
  try {
    return predicate->evaluateWithObject(object) ? "true" : "false";
  } catch (NSException* exception) {
    return std::regex_replace(exception->reason()->utf8(), std::regex("0x[0-9a-f]+"), "0x");
  }
}

std::vector<NSObject*> sampleObjects() {
  auto list = [](std::initializer_list<NSObject*> items) { return NSArray::arrayWithObjects(items); };
  return {
      nullptr,
      NSDictionary::dictionaryWithPairs({{S("a"), N(1)},
                                         {S("b"), N(2)},
                                         {S("n"), N(10)},
                                         {S("size"), N(5)},
                                         {S("first name"), S("Ann")},
                                         {S("1st"), S("x")},
                                         {S("tags"), list({S("a"), S("b")})},
                                         {S("values"), list({N(1), N(2), N(3)})}}),
      NSDictionary::dictionaryWithPairs({{S("a"), N(3)}, {S("n"), N(-4)}, {S("tags"), list({})}}),
  };
}

struct RoundTripCase {
  const char* format;
  std::function<NSArray*()> arguments;
};

TEST(PredicateRoundTrip, PrintParsesBackToTheSamePrintAndEvaluation) {
  AutoreleasePool pool;
  auto none = [] { return static_cast<NSArray*>(nullptr); };
  auto one = [](NSObject* argument) { return [argument] { return NSArray::arrayWithObject(argument); }; };
  std::string longNot, longChain = "a";
  for (int i = 0; i < 150; ++i) longNot += "NOT ";
  longNot += "a == 1";
  for (int i = 0; i < 150; ++i) longChain += " + a";
  longChain += " == 151";
  const RoundTripCase cases[] = {
      // Set operations keep the grouping that decides their result.
      {"({1,2,3} MINUS ({2,3} MINUS {3})).@count == 2", none},
      {"({1,2,3} MINUS {2,3} MINUS {3}).@count == 1", none},
      {"({1,2} UNION {3}).@count == 3", none},
      {"{1} UNION ({2} INTERSECT {3}) CONTAINS 1", none},
      {"({1} UNION {2}) INTERSECT {2} CONTAINS 2", none},
      {"a + ({1} UNION {2}).@count == 3", none},
      // Infinity and NaN are numbers, not keys.
      {"1e309 > a", none},
      {"-1e309 < a", none},
      {"a < 1e309 * 2", none},
      {"a == %@", one(NSNumber::numberWithDouble(std::numeric_limits<double>::quiet_NaN()))},
      {"a != %@", one(NSNumber::numberWithDouble(std::numeric_limits<double>::quiet_NaN()))},
      {"{1, %@} CONTAINS 1", one(NSNumber::numberWithDouble(-std::numeric_limits<double>::infinity()))},
      {"%@.a == nil", one(NSNumber::numberWithDouble(std::numeric_limits<double>::quiet_NaN()))},
      {"%@.a == nil", one(NSNumber::numberWithDouble(std::numeric_limits<double>::infinity()))},
      // Dates far from the reference date keep every digit; those at infinity or NaN cast the
      // number that stands for it.
      {"CAST(727007403333333333333333333333333333333333333333333333333333333333331, 'NSDate') < a", none},
      {"a == %@", one(NSDate::dateWithTimeIntervalSinceReferenceDate(-1.5e300))},
      {"CAST(1e999, 'NSDate') > a AND CAST(-1e999, 'NSDate') < a", none},
      {"a == %@", one(NSDate::dateWithTimeIntervalSinceReferenceDate(std::nan("")))},
      // Integers past the signed range stay exact up to 2^64 - 1.
      {"a == %@", one(NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max()))},
      {"a < 18446744073709551615 AND -18446744073709551615 < a", none},
      // Keys that are no identifiers, reserved words and collection operators.
      {"%K == 'Ann'", one(S("first name"))},
      {"%K == 'x'", one(S("1st"))},
      {"%K == 5", one(S("size"))},
      {"%K.@count == 2", one(S("tags"))},
      {"%K == nil", one(S("a\"b\\c"))},
      {"#size == 5 AND a.#first == nil AND values.@sum.self == 6", none},
      // A custom selector's name is escaped as a key's is.
      {"a caf\\u00e9: 'x' OR a #IN: 1", none},
      // Arithmetic and operands that need their parentheses.
      {"(5).a == nil", none},
      {"-a == -1", none},
      {"~a == -2", none},
      {"2 ** 3 ** 2 == 64", none},
      {"a - -1 == 2", none},
      {"(a + b) * n == 30", none},
      {"a + (b * n) == 21", none},
      {"values[FIRST] == 1 AND values[SIZE] == 3 AND values[a] == 2", none},
      {"FUNCTION('a', 'uppercaseString') == 'A'", none},
      {"SUBQUERY(values, $v, $v > 1).@count == 2", none},
      {"TERNARY(a == 1, 'one', 'other') == 'one'", none},
      {"sum:(values) == 6 AND modulus:by:(n, 3) == 1", none},
      // Predicates.
      {"NOT (a == 1 OR b == 2) AND ALL tags IN {'a', 'b'}", none},
      {"NONE tags == 'c'", none},
      {"ANY tags == 'a' OR (a == 1 AND (b == 2 OR n == 10))", none},
      {"a == 1 AND b == 2 AND n == 10", none},
      {"TRUEPREDICATE OR FALSEPREDICATE", none},
      // Long forms accepted once are accepted again from their print.
      {longNot.c_str(), none},
      {longChain.c_str(), none},
  };
  std::vector<NSObject*> objects = sampleObjects();
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.format);
    AutoreleasePool inner;
    NSPredicate* parsed = P(c.format, c.arguments());
    std::string printed = parsed->predicateFormat()->utf8();
    NSPredicate* reparsed = nullptr;
    try {
      reparsed = P(printed.c_str());
    } catch (NSException* exception) {
      ADD_FAILURE() << printed << ": " << exception->reason()->utf8();
      continue;
    }
    EXPECT_EQ(reparsed->predicateFormat()->utf8(), printed);
    for (NSObject* object : objects) EXPECT_EQ(outcome(reparsed, object), outcome(parsed, object)) << printed;
  }
}

TEST(PredicateRoundTrip, SpecialNumbersPrintAsNumbers) {
  AutoreleasePool pool;
  EXPECT_EQ(formatOf("a == 1e309"), "a == 1e999");
  EXPECT_EQ(formatOf("a == -1e309"), "a == -1e999");
  NSArray* nan = NSArray::arrayWithObject(NSNumber::numberWithDouble(std::nan("")));
  EXPECT_EQ(formatOf("a == %@", nan), "a == sum:({1e999, -1e999})");
  EXPECT_EQ(formatOf("a == CAST(1e20, 'NSDate')"), "a == CAST(100000000000000000000.000000, \"NSDate\")");
  EXPECT_EQ(formatOf("a == CAST(1e999, 'NSDate')"), "a == CAST(1e999, \"NSDate\")");
  EXPECT_EQ(formatOf("a == -0.0"), "a == -0.0");
  EXPECT_EQ(formatOf(formatOf("a == -0.0").c_str()), "a == -0.0") << "negative zero stays a double";
  auto* constant = P("a == 1e309");
  auto* comparison = static_cast<NSComparisonPredicate*>(constant);
  EXPECT_TRUE(std::isinf(static_cast<NSNumber*>(comparison->rightExpression()->constantValue())->doubleValue()));
}

// Parts that no text could carry are refused when they are put together, so that no tree
// prints as another.
TEST(PredicateRoundTrip, PartsWithoutAPrintedFormAreRefused) {
  AutoreleasePool pool;
  NSExpression* a = NSExpression::expressionForKeyPath(S("a"));
  NSExpression* one = NSExpression::expressionForConstantValue(N(1));
  struct Case {
    NSUInteger modifier, type, options;
    const char* reason;
  };
  const Case cases[] = {
      {3, NSEqualToPredicateOperatorType, 0, "Unknown comparison predicate modifier 3"},
      {0x7fffffff, NSEqualToPredicateOperatorType, 0, "Unknown comparison predicate modifier 2147483647"},
      {0, NSEqualToPredicateOperatorType, 16, "Unknown comparison predicate options 16"},
      {0, NSCustomSelectorPredicateOperatorType, 0, "A custom selector comparison needs its selector"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reasonOf([&] {
                NSComparisonPredicate::predicateWithLeftExpression(
                    a, one, static_cast<NSComparisonPredicateModifier>(c.modifier),
                    static_cast<NSPredicateOperatorType>(c.type), c.options);
              }),
              c.reason);
  }
  // A key path with an empty key has no text; %K refuses it as a parse error, and a key path
  // made with one refuses to print rather than print another path.
  for (const char* key : {"", "a..b", ".a", "a."})
    EXPECT_EQ(reasonOf([&] { P("%K == 1", NSArray::arrayWithObject(S(key))); }),
              "Unable to parse the format string \"%K == 1\"")
        << key;
  // An escaped dot in a word is a dot of the key path: the same paths are refused when written
  // with one, and a dot inside a key reads as the path it spells.
  for (const char* format : {"e\\x2e == 1", "\\x2ee == 1", "a.b\\x2e == 1", "#e\\056 == 1", "@\\x2e == 1"})
    EXPECT_EQ(reasonOf([&] { P(format); }), std::string("Unable to parse the format string \"") + format + "\"")
        << format;
  EXPECT_EQ(formatOf("a\\x2eb == 1"), "a.b == 1");
  EXPECT_EQ(reasonOf([&] { NSExpression::expressionForKeyPath(S("a..b"))->description(); }),
            "The name \"a..b\" has an empty part and can't be written as a format");
}

}  // namespace

// Predicate evaluation: the operators with their options against a small fixture, null and
// mixed types, modifiers, functions, SUBQUERY, CAST, substitution, the MATCHES time limit and
// evaluation from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/collections/NSDictionary.h"
#include "platform/collections/NSSet.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNull.h"
#include "tests/platform/predicate_support.h"

using namespace predicate_test;

namespace {

NSDictionary* D(std::initializer_list<std::pair<NSObject*, NSObject*>> pairs) {
  return NSDictionary::dictionaryWithPairs(pairs);
}

struct EvalCase {
  const char* format;
  NSObject* object;
  bool expected;
};

// Integer operands divide as integers: (24 - 18) / 87 is 0, and 7 / 2 is 3 rather than 3.5. **
// groups from the left, so 2 ** 3 ** 2 is (2 ** 3) ** 2 = 64, not 512. A 64-bit sum wraps, so
// 9223372036854775807 + 1 equals -9223372036854775807 - 1 in the operator, sum: and @sum forms
// alike.
TEST(PredicateEvaluation, OperatorsAgainstTheFixture) {
  AutoreleasePool pool;
  // Takes the live object count before any fixture exists; the check after the inner pool drains
  // needs the same count, so anything that parsing or evaluation fails to release shows up as a
  // difference.
  long start = NSObject::liveObjectCount();
  {
    // The inner pool is scoped to the block so that its autoreleased objects are drained before
    // the count is compared again.
    AutoreleasePool inner;
    // The name differs from '*.txt' only in case, and bytes exceeds 4096. The title holds accented
    // UTF-8 for the [d] and [cd] rows to fold, and is split into two literals because a hex escape
    // takes every hex digit after it, so "\xA9d" would be read as one escape. empty has no
    // elements for the quantifier rows, and when is 100 seconds after the reference date.
    NSDictionary* file = D({{S("name"), S("Report.TXT")},
                            {S("bytes"), N(5000)},
                            {S("no"), N(7)},
                            {S("title"), S("Fr\xC3\xA9"
                                           "d\xC3\xA9ric")},
                            {S("tags"), NSArray::arrayWithObjects({S("a"), S("b")})},
                            {S("empty"), NSArray::array()},
                            {S("scores"), NSArray::arrayWithObjects({N(1), N(2), N(3)})},
                            {S("kids"), NSArray::arrayWithObjects({D({{S("age"), N(4)}}), D({{S("age"), N(12)}})})},
                            {S("when"), NSDate::dateWithTimeIntervalSinceReferenceDate(100)}});
    // LIKE's ? stands for exactly one character and * for any run, so 'helllo' fails 'hel?o' but
    // matches 'hel*o'. MATCHES must cover the whole string, so 'xhellox' fails 'hel+o'. A bare no
    // is read as the reserved word NO, so no == 7 is false while #no names the key. SELF CONTAINS
    // '' is false even for the empty string. The two short-circuit rows pass only because the side
    // holding MATCHES 5 is never evaluated.
    const EvalCase cases[] = {
        {"'Hello' BEGINSWITH 'he'", nullptr, false},
        {"'Hello' BEGINSWITH[cd] 'he'", nullptr, true},
        {"'HELLO' CONTAINS[cd] 'll'", nullptr, true},
        {"'HELLO' ENDSWITH[cd] 'llo'", nullptr, true},
        {"'hello' LIKE 'hel?o'", nullptr, true},
        {"'helllo' LIKE 'hel?o'", nullptr, false},
        {"'heo' LIKE 'hel*o'", nullptr, false},
        {"'helllo' LIKE 'hel*o'", nullptr, true},
        {"'a*c' LIKE 'a\\*c'", nullptr, true},
        {"'abc' LIKE 'a\\*c'", nullptr, false},
        {"'' LIKE ''", nullptr, true},
        {"'hello' MATCHES 'hel{2}o'", nullptr, true},
        {"'heo' MATCHES 'he[l]*o'", nullptr, true},
        {"'xhellox' MATCHES 'hel+o'", nullptr, false},
        {"'HELLO' MATCHES[c] 'hel+o'", nullptr, true},
        {"'na\xC3\xAFve' MATCHES[d] 'naive'", nullptr, true},
        {"'hello' == 'hel*o'", nullptr, false},
        {"'naïve' LIKE[d] 'naive'", nullptr, true},
        {"'\xC3\x89t\xC3\xA9' ==[c] '\xC3\xA9t\xC3\xA9'", nullptr, true},
        {"'abc' ==[n] 'ABC'", nullptr, false},
        {"name LIKE[c] '*.txt' AND bytes > 4096", file, true},
        {"name ENDSWITH '.txt'", file, false},
        {"title ==[d] 'Frederic'", file, true},
        {"title CONTAINS[cd] 'EDE'", file, true},
        {"bytes BETWEEN {1, 10}", D({{S("bytes"), N(5)}}), true},
        {"bytes BETWEEN {1, 10}", D({{S("bytes"), N(1)}}), true},
        {"bytes BETWEEN {1, 10}", D({{S("bytes"), N(10)}}), true},
        {"bytes BETWEEN {1, 10}", D({{S("bytes"), N(11)}}), false},
        {"SELF IN {'Stig','Shaffiq','Chris'}", S("Shaffiq"), true},
        {"SELF IN[c] {'stig','shaffiq'}", S("Shaffiq"), true},
        {"'ell' IN 'hello'", nullptr, true},
        {"tags CONTAINS 'b'", file, true},
        {"{'iOS', 'macOS'} CONTAINS 'iOS'", nullptr, true},
        {"5 IN {5.0}", nullptr, true},
        {"firstName = nil", D({}), true},
        {"firstName = nil", D({{S("firstName"), NSNull::null()}}), true},
        {"author != 'X'", D({}), true},
        {"birthday > when", D({{S("when"), NSDate::date()}}), false},
        {"when < %@", file, true},
        {"ALL empty IN {'a'}", file, true},
        {"ANY empty == 'a'", file, false},
        {"NONE empty == 'a'", file, true},
        {"ANY tags == 'b' AND ALL tags IN {'a', 'b'} AND NONE tags == 'c'", file, true},
        {"ANY kids.age > 10 AND ALL kids.age > 3", file, true},
        {"1 << 3 == 8 AND 2 ^ 1 == 3 AND 2 & 1 == 0 AND 2 | 1 == 3 AND 8 >> 1 == 4 AND ~0 == -1", nullptr, true},
        {"SELF CONTAINS ''", S("Hi"), false},
        {"SELF CONTAINS ''", S(""), false},
        {"no == 7", file, false},
        {"#no == 7", file, true},
        {"((24 - 18) / 87) * 100 == 0", nullptr, true},
        {"((24 - 18) / 87.0) * 100 > 6.89", nullptr, true},
        {"7 / 2 == 3.5", nullptr, false},
        {"5 / 2.5 == 2", nullptr, true},
        {"2 ** 3 ** 2 == 64", nullptr, true},
        {"modulus:by:(7, 2) == 1 AND -5 == 0 - 5", nullptr, true},
        // Integer sums past 64 bits wrap around alike in every form.
        {"sum:({9223372036854775807, 1}) == 9223372036854775807 + 1", nullptr, true},
        {"sum:(9223372036854775807, 2, 9223372036854775807) == 0 AND {9223372036854775807, 1}.@sum.self == "
         "-9223372036854775807 - 1",
         nullptr, true},
        {"scores.@count == 3 AND scores.@sum.self == 6 AND scores.@max.self == 3 AND scores.@avg.self == 2", file,
         true},
        {"scores[FIRST] == 1 AND scores[LAST] == 3 AND scores[SIZE] == 3 AND scores[1] == 2", file, true},
        {"kids[1].age == 12", file, true},
        {"sum(scores) == 6 AND count(scores) == 3 AND min(scores) == 1 AND average(scores) == 2", file, true},
        {"median({1, 5, 2}) == 2 AND mode({1, 2, 2}) == {2} AND stddev({2, 4}) == 1 AND MAX(1, 5, 10) == 10", nullptr,
         true},
        {"sqrt(16) == 4 AND log(100) == 2 AND ln(1) == 0 AND exp(0) == 1 AND abs(-3) == 3", nullptr, true},
        {"floor(3.3) == 3 AND ceiling(3.3) == 4 AND trunc(-3.7) == -3 AND randomn(1) == 0", nullptr, true},
        {"uppercase('ab') == 'AB' AND lowercase('AB') == 'ab' AND length('abc') == 3 AND now() > when", file, true},
        {"FUNCTION('Old', 'stringByAppendingString:', 'MacDonald') == 'OldMacDonald'", nullptr, true},
        {"FUNCTION(name, 'lowercaseString') == 'report.txt'", file, true},
        {"SUBQUERY(kids, $k, $k.age > 10).@count == 1", file, true},
        {"SUBQUERY(kids, $k, $k.age > 1).@count == 2", file, true},
        {"CAST(CAST(when, 'NSNumber') + 50, 'NSDate') > when", file, true},
        {"CAST('12', 'NSNumber') == 12 AND CAST(12, 'NSString') == '12'", nullptr, true},
        {"TERNARY(bytes > 10, 'big', 'small') == 'big'", file, true},
        {"{1, 2} UNION {3} CONTAINS 3 AND NOT ({1, 2} MINUS {2} CONTAINS 2)", nullptr, true},
        {"'public.plain-text' UTI-EQUALS 'public.plain-text'", nullptr, true},
        {"'public.plain-text' UTIEquals: 'PUBLIC.plain-text'", nullptr, true},
        {"$x := 5 == 5 AND ($y := bytes + 1) * 2 == 10002", file, true},
        {"name == 'x' AND name MATCHES 5", file, false},  // short-circuit: the right never runs
        {"bytes > 10 OR name MATCHES 5", file, true},
    };
    // The single format argument is a date 1000 seconds after the reference date. It fills the %@
    // in "when < %@", which holds because 100 < 1000; formats without %@ leave it unused.
    NSArray* arguments = NSArray::arrayWithObject(NSDate::dateWithTimeIntervalSinceReferenceDate(1000));
    for (const EvalCase& c : cases) {
      SCOPED_TRACE(c.format);
      // Starts opposite to the expected value, so a raise that skips the assignment fails the
      // result check as well as the reason check.
      bool result = !c.expected;
      // Parsing and evaluating inside reasonOf turns an exception into a reason string, so one bad
      // row is reported without ending the loop.
      std::string reason = reasonOf([&] { result = P(c.format, arguments)->evaluateWithObject(c.object); });
      EXPECT_EQ(reason, "(no exception)");
      EXPECT_EQ(result, c.expected);
    }
  }
  // An equal count means every object made by the fixture, the parsed predicates and the
  // evaluations was released when the inner pool drained.
  EXPECT_EQ(NSObject::liveObjectCount(), start);
}

TEST(PredicateEvaluation, VariablesAndSubstitution) {
  AutoreleasePool pool;
  NSDictionary* two = D({{S("a"), N(2)}});
  // $a is read from the bindings passed as the second argument. The integer 2 ** 3 is compared
  // with the float 8.0, so numbers of different types compare by value.
  EXPECT_TRUE(P("$a ** 3 == 8.0")->evaluateWithObject(nullptr, two));
  EXPECT_TRUE(P("$a / 2.5 == 2")->evaluateWithObject(nullptr, D({{S("a"), N(5)}})));
  // With no bindings the lookup of $a raises, and the reason prints the empty bindings as {}.
  EXPECT_EQ(reasonOf([] { P("$a == 1")->evaluateWithObject(nullptr); }), "Can't get value for 'a' in bindings {}.");
  // Only the free $a in x == $a becomes 2. The $a inside SUBQUERY is the subquery's own iteration
  // variable and is printed unchanged.
  NSPredicate* bound = P("x == $a AND SUBQUERY(k, $a, $a > 1).@count == 0")->predicateWithSubstitutionVariables(two);
  EXPECT_EQ(bound->predicateFormat()->utf8(), "x == 2 AND SUBQUERY(k, $a, $a > 1).@count == 0");
  // rfind with start position 0 returns 0 only when the reason begins with the given text, so this
  // checks a prefix of the reason for a binding missing from an empty dictionary.
  EXPECT_EQ(
      reasonOf([] { P("x == $b")->predicateWithSubstitutionVariables(D({})); }).rfind("Can't get value for 'b'", 0),
      0u);
  NSMutableDictionary* context = NSMutableDictionary::dictionary();
  context->setObject(N(4), S("v"));
  // A mutable dictionary serves as the context that supplies $v, so 4 * 2 prints as 8.
  EXPECT_EQ(NSExpression::expressionWithFormat(S("$v * 2"))
                ->expressionValueWithObject(nullptr, context)
                ->description()
                ->utf8(),
            "8");
  // An unknown key evaluated against a null object yields nil rather than raising.
  EXPECT_EQ(NSExpression::expressionWithFormat(S("A"))->expressionValueWithObject(nullptr, nullptr), nullptr);
}

TEST(PredicateEvaluation, AssignmentsAndVariableKeys) {
  AutoreleasePool pool;
  // The same live-count check as in the fixture test: every object made in the inner block must be
  // released once its pool drains.
  long start = NSObject::liveObjectCount();
  {
    AutoreleasePool inner;
    NSDictionary* file = D({{S("bytes"), N(5000)}, {S("tags"), NSArray::arrayWithObjects({S("a"), S("b")})}});
    // The key is the variable's value: one key, a collection operator included.
    EXPECT_TRUE(P("SELF.$k == 5000 AND tags.$n == 2")
                    ->evaluateWithObject(file, D({{S("k"), S("bytes")}, {S("n"), S("@count")}})));
    // A null key name makes the comparison false instead of raising.
    EXPECT_FALSE(P("SELF.$k == 5000")->evaluateWithObject(file, D({{S("k"), NSNull::null()}})));
    // A key name that is not a string raises, and the reason quotes the offending value.
    EXPECT_EQ(reasonOf([&] {
                P("SELF.$k == 1")->evaluateWithObject(file, D({{S("k"), N(5)}}));
              }),
              "The argument for %K must be a string, not 5");
    // Substituting the key makes it an ordinary key; the assigned variable is left alone.
    NSPredicate* bound =
        P("SELF.$k == 5000 AND ($x := $k) == 'bytes'")->predicateWithSubstitutionVariables(D({{S("k"), S("bytes")}}));
    // After substitution the key prints as the plain key bytes, and $k on the assignment's right
    // side becomes the string "bytes", while $x stays a variable.
    EXPECT_EQ(bound->predicateFormat()->utf8(), "bytes == 5000 AND $x := \"bytes\" == \"bytes\"");
    EXPECT_TRUE(bound->evaluateWithObject(file));
    // With a context the assignment stores its value there for the rest of the evaluation.
    NSMutableDictionary* context = NSMutableDictionary::dictionary();
    // The assignment evaluates 3, stores it in the context under v, and the later $v reads it
    // back, giving 3 + 3 = 6.
    NSObject* value =
        NSExpression::expressionWithFormat(S("($v := 3) + $v"))->expressionValueWithObject(nullptr, context);
    EXPECT_EQ(value->description()->utf8(), "6");
    EXPECT_EQ(context->objectForKey(S("v"))->description()->utf8(), "3");
    // Without one it yields the value and binds nothing.
    EXPECT_EQ(reasonOf([] { P("($v := 3) + $v == 6")->evaluateWithObject(nullptr); }),
              "Can't get value for 'v' in bindings {}.");
  }
  EXPECT_EQ(NSObject::liveObjectCount(), start);
}

// Each row pairs a bad operand with its exact reason text. Regex failures carry the ICU error name
// and offset, for example offset 1 for '(' and 3 for 'a{2'. A one-element BETWEEN bound prints the
// array across lines with indentation. Strings used with + are not read as numbers, so '1' + '1'
// raises in add:to:.
TEST(PredicateEvaluation, BadOperandsRaiseTheirReasons) {
  AutoreleasePool pool;
  struct Row {
    const char* format;
    NSObject* object;
    const char* reason;
  } rows[] = {
      {"SELF MATCHES 'x'", N(4), "Can't do regex matching on object 4."},
      {"ANY x == 1", D({{S("x"), N(5)}}),
       "The left hand side for an ALL or ANY operator must be either an NSArray or an NSSet."},
      {"x IN 1", D({{S("x"), N(5)}}), "Can't use in/contains operator with collection 1 (not a collection)"},
      {"x BEGINSWITH '1'", D({{S("x"), N(5)}}),
       "Can't do a substring operation with something that isn't a string (lhs = 5 rhs = 1)"},
      {"x > 'a'", D({{S("x"), N(5)}}), "Can't compare 5 with a"},
      {"SELF MATCHES '('", S("a"),
       "Can't create a regex expression from object (: U_REGEX_MISMATCHED_PAREN at offset 1."},
      {"SELF MATCHES 'a{2'", S("a"),
       "Can't create a regex expression from object a{2: U_REGEX_BAD_INTERVAL at offset 3."},
      {"name MATCHES pattern", D({{S("name"), S("a")}, {S("pattern"), S("[z-a]")}}),
       "Can't create a regex expression from object [z-a]: U_REGEX_INVALID_RANGE at offset 4."},
      {"1 / 0 == 1", nullptr, "Division by zero"},
      {"x BETWEEN {1}", D({{S("x"), N(5)}}), "BETWEEN needs a collection of two bounds, not (\n    1\n)"},
      {"'1' + '1' == 2", nullptr, "Can't use 1 as a number in add:to:"},
      {"FUNCTION(x, 'uppercaseString') == 'A'", D({{S("x"), N(5)}}), "Can't use 5 as a string in uppercaseString"},
      {"'a' isPrefixOf: 'abc'", nullptr, "custom selector isPrefixOf: is not supported"},
  };
  // There is no SCOPED_TRACE here, so the format is streamed into the failure message to name the
  // row.
  for (const Row& row : rows)
    EXPECT_EQ(reasonOf([&] { P(row.format)->evaluateWithObject(row.object); }), row.reason) << row.format;
}

// FUNCTION with a selector this platform cannot call builds, prints and compares like any other,
// from a predicate format, an expression format or the constructor; evaluating it raises.
TEST(PredicateEvaluation, UnsupportedFunctionSelectorsRaiseAtEvaluation) {
  AutoreleasePool pool;
  NSDictionary* object = D({{S("a"), S("abc")}});
  struct Row {
    const char* format;  // an expression
    const char* printed;
    const char* selector;
  } rows[] = {
      {"FUNCTION(a, 'length')", "FUNCTION(a, \"length\")", "length"},
      {"FUNCTION(a, 'intValue')", "FUNCTION(a, \"intValue\")", "intValue"},
      {"FUNCTION(a, 'substringToIndex:', 1)", "FUNCTION(a, \"substringToIndex:\" , 1)", "substringToIndex:"},
      {"FUNCTION('x', 'uppercase')", "FUNCTION(\"x\", \"uppercase\")", "uppercase"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    // The same reason must come from all three ways of building the expression: expression format,
    // predicate format and constructor.
    const std::string reason = std::string("FUNCTION selector ") + row.selector + " is not supported";
    NSExpression* parsed = NSExpression::expressionWithFormat(S(row.format));
    // The printed form uses double quotes. Extra arguments follow a " , " separator, as the
    // substringToIndex: row shows.
    EXPECT_EQ(parsed->description()->utf8(), row.printed);
    EXPECT_EQ(parsed->function()->utf8(), row.selector);
    EXPECT_EQ(reasonOf([&] { parsed->expressionValueWithObject(object, nullptr); }), reason);

    NSPredicate* compared = P((std::string(row.format) + " == 1").c_str());
    EXPECT_EQ(compared->predicateFormat()->utf8(), std::string(row.printed) + " == 1");
    // Reparsing the printed format gives an equal predicate, so the printed form round-trips even
    // for a selector that cannot be called.
    EXPECT_TRUE(P(compared->predicateFormat()->UTF8String())->isEqual(compared));
    EXPECT_EQ(reasonOf([&] { compared->evaluateWithObject(object); }), reason);

    // Rebuilding the expression from the parsed operand, selector and arguments must give an equal
    // object that raises in the same way.
    NSExpression* made =
        NSExpression::expressionForFunction(parsed->operand(), parsed->function(), parsed->arguments());
    EXPECT_TRUE(made->isEqual(parsed));
    EXPECT_EQ(reasonOf([&] { made->expressionValueWithObject(object, nullptr); }), reason);
  }
}

// The name of the exception a call raises, or "(no exception)".
std::string exceptionNameOf(const std::function<void()>& call) {
  // Only exceptions thrown as NSException pointers are caught; anything else propagates out of the
  // test body.
  try {
    call();
  } catch (NSException* exception) {
    // Returns the exception's name rather than its reason, so callers can check for a kind such as
    // NSUnknownKeyException.
    return exception->name()->utf8();
  }
  return "(no exception)";
}

// On a dictionary a key path component is a lookup; on a string or number it reaches accessors
// such as length, intValue or uppercaseString, and each accessor's result is the object for the
// next component.
TEST(PredicateEvaluation, KeyPathsReachTheObjectsOwnAccessors) {
  AutoreleasePool pool;
  // Seven entries, which is what SELF.@count == 7 expects.
  NSDictionary* file = D({{S("name"), S("Report.TXT")},
                          {S("bytes"), N(5000)},
                          {S("text"), S("42")},
                          {S("real"), S("2.5")},
                          {S("flag"), S("yes")},
                          {S("map"), D({{S("k"), S("v")}})},
                          {S("tagSet"), NSSet::setWithArray(NSArray::arrayWithObjects({S("a"), S("b")}))}});
  // real.intValue == 2 shows the conversion truncates 2.5. map.count is nil because the dictionary
  // looks up the key count rather than reporting its size. ANY over tagSet applies uppercaseString
  // to each member.
  const EvalCase cases[] = {
      {"name.length == 10", file, true},
      {"SELF.length == 5", S("hello"), true},
      {"length == 5", S("hello"), true},
      {"SELF.uppercaseString == 'HELLO'", S("hello"), true},
      {"name.lowercaseString == 'report.txt'", file, true},
      {"name.uppercaseString.length == 10", file, true},
      {"bytes.stringValue == '5000'", file, true},
      {"bytes.description == '5000'", file, true},
      {"bytes.doubleValue == 5000", file, true},
      {"text.intValue == 42", file, true},
      {"text.stringValue == '42'", file, true},
      {"real.doubleValue == 2.5", file, true},
      {"real.intValue == 2", file, true},
      {"flag.boolValue == YES", file, true},
      {"SELF.@count == 7", file, true},
      {"map.@count == 1", file, true},
      {"'k' IN map.@allKeys", file, true},
      {"'v' IN map.@allValues", file, true},
      {"tagSet.@count == 2", file, true},
      {"map.count == nil", file, true},  // a dictionary's plain key is a lookup
      {"ANY tagSet.uppercaseString == 'B'", file, true},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.format);
    // The inner EXPECT_EQ checks the value while exceptionNameOf catches a raise, so a row that
    // fails either way is reported under its trace.
    EXPECT_EQ(exceptionNameOf([&] { EXPECT_EQ(P(c.format)->evaluateWithObject(c.object), c.expected); }),
              "(no exception)");
  }
  // A name that is neither a key nor an accessor raises NSUnknownKeyException. A number has no
  // length accessor, and the third format shows the lookup still fails after a chain of accessors.
  for (const char* format : {"name.noSuchKey == 1", "bytes.length == 4", "name.uppercaseString.noSuchKey == 1"})
    EXPECT_EQ(exceptionNameOf([&] { P(format)->evaluateWithObject(file); }), "NSUnknownKeyException") << format;
}

TEST(PredicateEvaluation, CastReadsISO8601Dates) {
  AutoreleasePool pool;
  struct Row {
    const char* expression;
    // Seconds since the reference date. An offset moves the instant the other way: +02:00 gives
    // 473385600 - 7200 = 473378400, and -05:30 gives 473385600 + 19800 = 473405400. 03:04:05.25
    // adds 11045.25, giving 473396645.25. Forms without an offset or without a time read as UTC
    // midnight values.
    double sinceReferenceDate;
  } rows[] = {
      {"CAST('2016-01-02T00:00:00Z', 'NSDate')", 473385600},
      {"CAST('2016-01-02', 'NSDate')", 473385600},
      {"CAST('2016-01-02T00:00:00+02:00', 'NSDate')", 473378400},
      {"CAST('2016-01-02T00:00:00+0200', 'NSDate')", 473378400},
      {"CAST('2016-01-02T00:00:00-05:30', 'NSDate')", 473405400},
      {"CAST('2016-01-02T03:04:05.25Z', 'NSDate')", 473396645.25},
      {"CAST('2016-01-02T03:04:05.25', 'NSDate')", 473396645.25},
      {"CAST('2024-02-29T12:30Z', 'NSDate')", 730902600},
      {"CAST('2016-01-02 00:00:00 +0000', 'NSDate')", 473385600},
      {"CAST(473385600, 'NSDate')", 473385600},
      {"CAST(x, 'NSDate')", 473385600},
  };
  // x holds the string form, so CAST also works on a value reached through a key path.
  NSDictionary* object = D({{S("x"), S("2016-01-02T00:00:00Z")}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expression);
    NSObject* value = NSExpression::expressionWithFormat(S(row.expression))->expressionValueWithObject(object, nullptr);
    // The ASSERT stops a row whose result is not an NSDate before the null pointer is
    // dereferenced.
    auto* date = dynamic_cast<NSDate*>(value);
    ASSERT_NE(date, nullptr);
    EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), row.sinceReferenceDate);
  }
  EXPECT_TRUE(P("CAST('2016-01-02T00:00:00Z', 'NSDate') < CAST('2016-01-02T00:00:01Z', 'NSDate')")
                  ->evaluateWithObject(nullptr));
  // Rejected texts: month 13, a day past the end of its month, hour 24, a 24-hour offset, unpadded
  // fields, trailing text, an hour without minutes, a dot without fraction digits, and a word.
  // Each raises with the text quoted in the reason.
  for (const char* text : {"2016-13-02", "2016-02-30", "2016-01-02T24:00:00Z", "2016-01-02T00:00:00+24:00", "2016-1-2",
                           "2016-01-02T00:00:00Zjunk", "2016-01-02T00", "2016-01-02T00:00:00.Z", "tomorrow"}) {
    // Wrapping the text in single quotes works because none of these texts contains a quote.
    std::string format = std::string("CAST('") + text + "', 'NSDate')";
    EXPECT_EQ(reasonOf([&] {
                NSExpression::expressionWithFormat(S(format.c_str()))->expressionValueWithObject(nullptr, nullptr);
              }),
              std::string("Can't cast ") + text + " to NSDate")
        << text;
  }
}

// An empty pattern matches only the empty string, and case folding does not let it match a space.
TEST(PredicateEvaluation, EmptyRegularExpressionMatchesOnlyTheEmptyString) {
  AutoreleasePool pool;
  const EvalCase cases[] = {
      {"SELF MATCHES ''", S(""), true},
      {"SELF MATCHES ''", S("a"), false},
      {"SELF MATCHES[cd] ''", S(""), true},
      {"SELF MATCHES[c] ''", S(" "), false},
      {"name MATCHES pattern", D({{S("name"), S("")}, {S("pattern"), S("")}}), true},
      {"name MATCHES pattern", D({{S("name"), S("x")}, {S("pattern"), S("")}}), false},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(exceptionNameOf([&] { EXPECT_EQ(P(c.format)->evaluateWithObject(c.object), c.expected); }),
              "(no exception)");
  }
}

TEST(PredicateEvaluation, SumAndAverageReadStringsAsNumbers) {
  AutoreleasePool pool;
  // mixed combines a numeric string, a number and NSNull, and 4 + 6 = 10 shows the null adds
  // nothing to the sum. items reaches the strings through the price key.
  NSDictionary* object =
      D({{S("texts"), NSArray::arrayWithObjects({S("1"), S("2"), S("3")})},
         {S("reals"), NSArray::arrayWithObjects({S("1.5"), S("2.5")})},
         {S("mixed"), NSArray::arrayWithObjects({S("4"), N(6), NSNull::null()})},
         {S("items"), NSArray::arrayWithObjects({D({{S("price"), S("10")}}), D({{S("price"), S("5")}})})}});
  const EvalCase cases[] = {
      {"texts.@sum.self == 6", object, true},  {"texts.@avg.self == 2", object, true},
      {"reals.@sum.self == 4", object, true},  {"reals.@avg.self == 2", object, true},
      {"mixed.@sum.self == 10", object, true}, {"items.@sum.price == 15", object, true},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(exceptionNameOf([&] { EXPECT_EQ(P(c.format)->evaluateWithObject(c.object), c.expected); }),
              "(no exception)");
  }
  // Evaluating the expression alone exposes the result object, so its numeric type can be checked
  // and not only its comparison.
  NSObject* sum = NSExpression::expressionWithFormat(S("texts.@sum.self"))->expressionValueWithObject(object, nullptr);
  EXPECT_EQ(sum->description()->utf8(), "6");
  // Integer strings sum to an integer-typed number, so the result prints as "6" rather than a
  // float form.
  EXPECT_FALSE(static_cast<NSNumber*>(sum)->isFloatType()) << "integer texts sum to an integer";
}

TEST(PredicateEvaluation, InvalidRegexRaisesAtEveryAttemptFromEveryThread) {
  AutoreleasePool pool;
  // The left side raises before the OR could reach SELF == 'a', which would be true, so every
  // evaluation must raise rather than return.
  NSPredicate* predicate = P("SELF MATCHES '(' OR SELF == 'a'");
  // Atomic because all four threads increment the same counter.
  std::atomic<int> raised{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Objects autoreleased on a thread need a pool on that thread.
      AutoreleasePool threadPool;
      for (int i = 0; i < 50; ++i) {
        try {
          predicate->evaluateWithObject(S("a"));
        } catch (NSException*) {
          ++raised;
        }
      }
    });
  }
  // Joining before reading the counter ensures every increment is counted: 4 threads × 50
  // evaluations = 200 raises.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(raised.load(), 200);
}

// Patterns that backtrack without end in ICU: RE2 answers those whose meaning it gives exactly, in
// time linear in the text; the others raise once one evaluation's budget is spent, never a silent
// false, and the pattern's matcher still works afterwards.
TEST(PredicateEvaluation, CatastrophicRegexAnswersOrRaisesInsteadOfHanging) {
  AutoreleasePool pool;
  // A run of 40 'a' characters, long enough for these nested quantifiers to backtrack without end
  // in ICU.
  const std::string run(40, 'a');
  struct RegexCase {
    const char* pattern;
    std::string text;
    const char* outcome;  // "true", "false" or the reason raised
  };
  // The first three patterns can be answered by RE2. The backreference \1 and the lookahead (?=a)
  // are features RE2 lacks, so those two patterns must raise once the budget is spent.
  const RegexCase cases[] = {
      {"(a+)+$", run + "!", "false"},
      {"((a+)+b|.*d)", run + "d", "true"},
      {"((a+)+b|.*d)", run + "c", "false"},
      {"^(a+)+\\1b$", run + "c", "The regular expression ^(a+)+\\1b$ took too long to match"},
      {"(?=a)(a+)+$", run + "!", "The regular expression (?=a)(a+)+$ took too long to match"},
  };
  for (const RegexCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The pattern is passed through %@ so its backslashes need no further escaping inside the
    // format.
    NSPredicate* predicate = P("SELF MATCHES %@", NSArray::arrayWithObject(S(c.pattern)));
    bool matched = false;
    std::string reason = reasonOf([&] { matched = predicate->evaluateWithObject(S(c.text.c_str())); });
    // A result without a raise is mapped to "true" or "false", so one column holds both answers
    // and reasons.
    EXPECT_EQ(reason == "(no exception)" ? (matched ? "true" : "false") : reason, c.outcome);
  }
  // After the timeout the same pattern still matches a short text: "aab" is the group "a", its
  // repeat \1, then b.
  EXPECT_TRUE(P("SELF MATCHES %@", NSArray::arrayWithObject(S("^(a+)+\\1b$")))->evaluateWithObject(S("aab")));
}

TEST(PredicateEvaluation, OnePredicateFromSeveralThreads) {
  AutoreleasePool pool;
  // One predicate is shared by every thread, with LIKE, MATCHES and diacritic-insensitive CONTAINS
  // all in play at once.
  NSPredicate* predicate = P("name LIKE[c] '*.txt' AND name MATCHES[c] '.*report.*' AND title CONTAINS[cd] 'ede'");
  // The title literal is split for the same hex-escape reason as in the fixture test.
  NSDictionary* yes = D({{S("name"), S("Report.TXT")},
                         {S("title"), S("Fr\xC3\xA9"
                                        "d\xC3\xA9ric")}});
  // The plain title still contains 'ede', so only the .doc extension makes this object fail.
  NSDictionary* no = D({{S("name"), S("Report.doc")}, {S("title"), S("Frederic")}});
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      AutoreleasePool threadPool;
      // A thread counts an error whenever yes fails or no matches, so any cross-thread
      // interference in the shared predicate raises the count above zero.
      for (int i = 0; i < 2000; ++i)
        if (!predicate->evaluateWithObject(yes) || predicate->evaluateWithObject(no)) ++wrong;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

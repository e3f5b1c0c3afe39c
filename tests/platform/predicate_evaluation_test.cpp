// Predicate evaluation: the operators with their options against a small fixture, null and
// mixed types, modifiers, functions, SUBQUERY, CAST, substitution, the MATCHES time limit and
// evaluation from several threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "platform/collections/NSDictionary.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNull.h"
#include "predicate_support.h"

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

TEST(PredicateEvaluation, OperatorsAgainstTheFixture) {
  AutoreleasePool pool;
  long start = NSObject::liveObjectCount();
  {
    AutoreleasePool inner;
    NSDictionary* file = D({{S("name"), S("Report.TXT")},
                            {S("bytes"), N(5000)},
                            {S("no"), N(7)},
                            {S("title"), S("Fr\xC3\xA9" "d\xC3\xA9ric")},
                            {S("tags"), NSArray::arrayWithObjects({S("a"), S("b")})},
                            {S("empty"), NSArray::array()},
                            {S("scores"), NSArray::arrayWithObjects({N(1), N(2), N(3)})},
                            {S("kids"), NSArray::arrayWithObjects({D({{S("age"), N(4)}}), D({{S("age"), N(12)}})})},
                            {S("when"), NSDate::dateWithTimeIntervalSinceReferenceDate(100)}});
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
        {"scores.@count == 3 AND scores.@sum.self == 6 AND scores.@max.self == 3 AND scores.@avg.self == 2", file, true},
        {"scores[FIRST] == 1 AND scores[LAST] == 3 AND scores[SIZE] == 3 AND scores[1] == 2", file, true},
        {"kids[1].age == 12", file, true},
        {"sum(scores) == 6 AND count(scores) == 3 AND min(scores) == 1 AND average(scores) == 2", file, true},
        {"median({1, 5, 2}) == 2 AND mode({1, 2, 2}) == {2} AND stddev({2, 4}) == 1 AND MAX(1, 5, 10) == 10", nullptr, true},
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
    NSArray* arguments = NSArray::arrayWithObject(NSDate::dateWithTimeIntervalSinceReferenceDate(1000));
    for (const EvalCase& c : cases) {
      SCOPED_TRACE(c.format);
      bool result = !c.expected;
      std::string reason = reasonOf([&] { result = P(c.format, arguments)->evaluateWithObject(c.object); });
      EXPECT_EQ(reason, "(no exception)");
      EXPECT_EQ(result, c.expected);
    }
  }
  EXPECT_EQ(NSObject::liveObjectCount(), start);
}

TEST(PredicateEvaluation, VariablesAndSubstitution) {
  AutoreleasePool pool;
  NSDictionary* two = D({{S("a"), N(2)}});
  EXPECT_TRUE(P("$a ** 3 == 8.0")->evaluateWithObject(nullptr, two));
  EXPECT_TRUE(P("$a / 2.5 == 2")->evaluateWithObject(nullptr, D({{S("a"), N(5)}})));
  EXPECT_EQ(reasonOf([] { P("$a == 1")->evaluateWithObject(nullptr); }), "Can't get value for 'a' in bindings {}.");
  NSPredicate* bound = P("x == $a AND SUBQUERY(k, $a, $a > 1).@count == 0")->predicateWithSubstitutionVariables(two);
  EXPECT_EQ(bound->predicateFormat()->utf8(), "x == 2 AND SUBQUERY(k, $a, $a > 1).@count == 0");
  EXPECT_EQ(reasonOf([] { P("x == $b")->predicateWithSubstitutionVariables(D({})); }).rfind("Can't get value for 'b'", 0),
            0u);
  NSMutableDictionary* context = NSMutableDictionary::dictionary();
  context->setObject(N(4), S("v"));
  EXPECT_EQ(NSExpression::expressionWithFormat(S("$v * 2"))->expressionValueWithObject(nullptr, context)->description()->utf8(),
            "8");
  EXPECT_EQ(NSExpression::expressionWithFormat(S("A"))->expressionValueWithObject(nullptr, nullptr), nullptr);
}

TEST(PredicateEvaluation, AssignmentsAndVariableKeys) {
  AutoreleasePool pool;
  long start = NSObject::liveObjectCount();
  {
    AutoreleasePool inner;
    NSDictionary* file = D({{S("bytes"), N(5000)}, {S("tags"), NSArray::arrayWithObjects({S("a"), S("b")})}});
    // The key is the variable's value: one key, a collection operator included.
    EXPECT_TRUE(P("SELF.$k == 5000 AND tags.$n == 2")->evaluateWithObject(file, D({{S("k"), S("bytes")}, {S("n"), S("@count")}})));
    EXPECT_FALSE(P("SELF.$k == 5000")->evaluateWithObject(file, D({{S("k"), NSNull::null()}})));
    EXPECT_EQ(reasonOf([&] { P("SELF.$k == 1")->evaluateWithObject(file, D({{S("k"), N(5)}})); }),
              "The argument for %K must be a string, not 5");
    // Substituting the key makes it an ordinary key; the assigned variable is left alone.
    NSPredicate* bound = P("SELF.$k == 5000 AND ($x := $k) == 'bytes'")->predicateWithSubstitutionVariables(D({{S("k"), S("bytes")}}));
    EXPECT_EQ(bound->predicateFormat()->utf8(), "bytes == 5000 AND $x := \"bytes\" == \"bytes\"");
    EXPECT_TRUE(bound->evaluateWithObject(file));
    // With a context the assignment stores its value there for the rest of the evaluation.
    NSMutableDictionary* context = NSMutableDictionary::dictionary();
    NSObject* value = NSExpression::expressionWithFormat(S("($v := 3) + $v"))->expressionValueWithObject(nullptr, context);
    EXPECT_EQ(value->description()->utf8(), "6");
    EXPECT_EQ(context->objectForKey(S("v"))->description()->utf8(), "3");
    // Without one it yields the value and binds nothing.
    EXPECT_EQ(reasonOf([] { P("($v := 3) + $v == 6")->evaluateWithObject(nullptr); }), "Can't get value for 'v' in bindings {}.");
  }
  EXPECT_EQ(NSObject::liveObjectCount(), start);
}

TEST(PredicateEvaluation, BadOperandsRaiseTheirReasons) {
  AutoreleasePool pool;
  struct Row {
    const char* format;
    NSObject* object;
    const char* reason;
  } rows[] = {
      {"SELF MATCHES 'x'", N(4), "Can't do regex matching on object 4."},
      {"ANY x == 1", D({{S("x"), N(5)}}), "The left hand side for an ALL or ANY operator must be either an NSArray or an NSSet."},
      {"x IN 1", D({{S("x"), N(5)}}), "Can't use in/contains operator with collection 1 (not a collection)"},
      {"x BEGINSWITH '1'", D({{S("x"), N(5)}}), "Can't do a substring operation with something that isn't a string (lhs = 5 rhs = 1)"},
      {"x > 'a'", D({{S("x"), N(5)}}), "Can't compare 5 with a"},
      {"SELF MATCHES '('", S("a"), "Can't create a regex expression from object (."},
      {"1 / 0 == 1", nullptr, "Division by zero"},
      {"x BETWEEN {1}", D({{S("x"), N(5)}}), "BETWEEN needs a collection of two bounds, not (\n    1\n)"},
      {"'1' + '1' == 2", nullptr, "Can't use 1 as a number in add:to:"},
      {"FUNCTION(x, 'uppercaseString') == 'A'", D({{S("x"), N(5)}}), "Can't use 5 as a string in uppercaseString"},
      {"'a' isPrefixOf: 'abc'", nullptr, "custom selector isPrefixOf: is not supported"},
  };
  for (const Row& row : rows) EXPECT_EQ(reasonOf([&] { P(row.format)->evaluateWithObject(row.object); }), row.reason) << row.format;
  EXPECT_EQ(reasonOf([] { P("FUNCTION(x, 'length') == 1"); }), "FUNCTION selector length is not supported");
}

TEST(PredicateEvaluation, CatastrophicRegexRaisesInsteadOfHanging) {
  AutoreleasePool pool;
  NSPredicate* predicate = P("SELF MATCHES '(a+)+$'");
  NSString* hostile = S((std::string(40, 'a') + "!").c_str());
  EXPECT_EQ(reasonOf([&] { predicate->evaluateWithObject(hostile); }), "The regular expression (a+)+$ took too long to match");
  EXPECT_TRUE(predicate->evaluateWithObject(S("aaaa")));  // the pool's matcher still works afterwards
}

TEST(PredicateEvaluation, OnePredicateFromSeveralThreads) {
  AutoreleasePool pool;
  NSPredicate* predicate = P("name LIKE[c] '*.txt' AND name MATCHES[c] '.*report.*' AND title CONTAINS[cd] 'ede'");
  NSDictionary* yes = D({{S("name"), S("Report.TXT")}, {S("title"), S("Fr\xC3\xA9" "d\xC3\xA9ric")}});
  NSDictionary* no = D({{S("name"), S("Report.doc")}, {S("title"), S("Frederic")}});
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      AutoreleasePool threadPool;
      for (int i = 0; i < 2000; ++i)
        if (!predicate->evaluateWithObject(yes) || predicate->evaluateWithObject(no)) ++wrong;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

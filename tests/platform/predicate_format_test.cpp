// Predicate formats: parsing and printing back, parse failures with their reasons, trees built
// by the factories equal to parsed ones, and the nesting limit.
#include <gtest/gtest.h>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNull.h"
#include "tests/platform/predicate_support.h"

using namespace predicate_test;

namespace {

// One row of the round-trip table: the format to parse, a factory for its arguments (or null), and
// the exact text that both predicateFormat and description must give back; a row whose printed is
// null is skipped at the top of the loop.
struct PrintCase {
  const char* format;
  // A factory rather than an array, so each call makes a fresh array inside the inner pool; the
  // loop calls it twice per row, once to parse and once to test for null at the text-only check.
  std::function<NSArray*()> arguments;
  const char* printed;
};

TEST(PredicateFormat, PrintsParsedFormatsCanonically) {
  AutoreleasePool pool;
  // Snapshot of live objects before the inner pool; once that pool ends, the count must be back
  // here, so any object the parse, print or reparse keeps alive fails the final check.
  long start = NSObject::liveObjectCount();
  {
    // Ending this pool before the count check releases every autoreleased predicate, string and
    // array the rows made.
    AutoreleasePool inner;
    // Argument factory for rows with no placeholders; P then receives a null argument array.
    auto none = [] { return static_cast<NSArray*>(nullptr); };
    const PrintCase cases[] = {
        {"%K like %@",
         [] {
           return NSArray::arrayWithObjects({S("firstName"), S("Adam")});
         },
         "firstName LIKE \"Adam\""},
        {"%@ like %@",
         [] {
           return NSArray::arrayWithObjects({S("firstName"), S("Adam")});
         },
         "\"firstName\" LIKE \"Adam\""},
        {"'%K' like '%@'",
         [] {
           // Quoted %K and %@ are literal strings, not placeholders, so the two arguments go
           // unused and the text prints back verbatim inside double quotes.
           return NSArray::arrayWithObjects({S("firstName"), S("Adam")});
         },
         "\"%K\" LIKE \"%@\""},
        {"SELF like[c] 'prefix*suffix'", none, "SELF LIKE[c] \"prefix*suffix\""},
        {"SELF like[c] %@*%@",
         [] {
           // Outside quotes the * between two placeholders is an operator between two string
           // constants, so it prints with spaces around it rather than as a wildcard inside one
           // pattern.
           return NSArray::arrayWithObjects({S("prefix"), S("suffix")});
         },
         "SELF LIKE[c] \"prefix\" * \"suffix\""},
        {"isMale == YES", none, "isMale == 1"},
        {"isMale == no", none, "isMale == 0"},
        {"isMale == TRUE", none, "isMale == 1"},
        {"a.@count == 3", none, "a.@count == 3"},
        {"a[SIZE] == 3", none, "a[SIZE] == 3"},
        {"a[FIRST] == 1", none, "a[FIRST] == 1"},
        {"a[1] == 2", none, "a[1] == 2"},
        {"$a == 1", none, "$a == 1"},
        {"FUNCTION(a, \"stringByAppendingString:\", 'x') == 'y'", none,
         "FUNCTION(a, \"stringByAppendingString:\" , \"x\") == \"y\""},
        {"FUNCTION('a', 'uppercaseString') == 'A'", none, "FUNCTION(\"a\", \"uppercaseString\") == \"A\""},
        {"SOME a = 1", none, "ANY a == 1"},
        {"%K BETWEEN %@",
         [] {
           // A collection passed through %@ prints in braces; on reparse those braces become an
           // aggregate, so this row and the IN row below take the text-only branch of the loop.
           return NSArray::arrayWithObjects({S("score"), NSArray::arrayWithObjects({N(1), N(10)})});
         },
         "score BETWEEN {1, 10}"},
        {"%K IN %@",
         [] {
           return NSArray::arrayWithObjects({S("property"), NSArray::arrayWithObjects({S("Riri"), S("Fifi")})});
         },
         "property IN {\"Riri\", \"Fifi\"}"},
        {"NOT %K BEGINSWITH %@",
         [] {
           return NSArray::arrayWithObjects({S("property"), S("Desp")});
         },
         "NOT property BEGINSWITH \"Desp\""},
        {"title == 'x' && n == 1", none, "title == \"x\" AND n == 1"},
        {"(a == 1) AND (b == 2) AND (c == 3)", none, "a == 1 AND b == 2 AND c == 3"},
        {"TRUEPREDICATE", none, "TRUEPREDICATE"},
        {"FALSEPREDICATE", none, "FALSEPREDICATE"},
        {"x == nil", none, "x == nil"},
        {"x == NULL", none, "x == nil"},
        {"d > %@", [] { return NSArray::arrayWithObject(NSDate::dateWithTimeIntervalSinceReferenceDate(1000)); },
         "d > CAST(1000.000000, \"NSDate\")"},
        {"#size > 1", none, "#size > 1"},
        {"size > 1", none, "SIZE > 1"},
        {"no == 7", none, "0 == 7"},
        // Synonyms, options, numbers, precedence and the other constructs.
        {"a =< 1 OR b => 2 || c <> 3", none, "a <= 1 OR b >= 2 OR c != 3"},
        {"name BEGINSWITH [ D c ] 'a'", none, "name BEGINSWITH[cd] \"a\""},
        {"name contains[ncdl] 'a'", none, "name CONTAINS[cdnl] \"a\""},
        {"n == 0x5DC OR n == 0o2734 OR n == 0b10111011100 OR n == 1.5e3 OR n == 01500", none,
         "n == 1500 OR n == 1500 OR n == 1500 OR n == 1500 OR n == 1500"},
        {"n == -1 AND m == .75 AND k == 13.39657778010461", none, "n == -1 AND m == 0.75 AND k == 13.39657778010461"},
        {"a == 1 OR b == 1 AND c == 2", none, "a == 1 OR (b == 1 AND c == 2)"},
        {"(a == 1 AND b == 1) AND c == 2", none, "(a == 1 AND b == 1) AND c == 2"},
        {"!(a == 1 OR b == 2)", none, "NOT (a == 1 OR b == 2)"},
        {"NONE tags == 'a'", none, "NOT ANY tags == \"a\""},
        {"ALL kids.age < 18", none, "ALL kids.age < 18"},
        {"1 + 2 * 3 == 7", none, "1 + (2 * 3) == 7"},
        {"10 - 4 - 3 == 3 AND 2 ** 3 ** 2 == 64", none, "(10 - 4) - 3 == 3 AND (2 ** 3) ** 2 == 64"},
        {"($a + 1) ** 3 == 8.0", none, "($a + 1) ** 3 == 8"},
        {"-fileSize < 0", none, "0 - fileSize < 0"},
        {"a & 3 == 1 AND a | 1 == 1 AND a ^ 1 == 0 AND 1 << 3 == 8 AND 8 >> 1 == 4", none,
         "a & 3 == 1 AND a | 1 == 1 AND a ^ 1 == 0 AND 1 << 3 == 8 AND 8 >> 1 == 4"},
        {"SELF.name == 'x' AND bounds.#size.height > 1 AND scores.@sum.self > 1", none,
         "name == \"x\" AND bounds.#size.height > 1 AND scores.@sum.self > 1"},
        {"SUBQUERY(stopTimes, $x, $x.time > 5).@count != 0", none, "SUBQUERY(stopTimes, $x, $x.time > 5).@count != 0"},
        {"sum({1, 2, 3}) == 6 AND now() > d AND MAX(1, 5, 10) == 10", none,
         "sum:({1, 2, 3}) == 6 AND now() > d AND max:(1, 5, 10) == 10"},
        {"modulus:by:(7, 2) == 1", none, "modulus:by:(7, 2) == 1"},
        {"CAST(727007401, 'NSDate') < d", none, "CAST(727007401.000000, \"NSDate\") < d"},
        {"CAST(x, 'NSString') == '1'", none, "CAST(x, \"NSString\") == \"1\""},
        {"s == 'a\"b\\\\c' AND t == \"it's\"", none, "s == \"a\\\"b\\\\c\" AND t == \"it's\""},
        {"s MATCHES '\\d+\\.txt$'", none, "s MATCHES \"\\\\d+\\\\.txt$\""},
        {"s == '\\x41\\u00e9\\101'", none,
         "s == \"A\xC3\xA9"
         "A\""},
        {"a UNION b == c", none, "a UNION b == c"},
        {"TERNARY(a == 1, 'x', 'y') == 'x'", none, "TERNARY(a == 1, \"x\", \"y\") == \"x\""},
        {"kMDItemContentType UTI-CONFORMS-TO 'public.text'", none,
         "kMDItemContentType UTI-CONFORMS-TO \"public.text\""},
        {"n == %d AND x == %f AND s == %s",
         [] {
           // %d, %f and %s each take the next argument in order, so 3, 2 and "t" land in that
           // order and print as 3, 2 and a quoted string.
           return NSArray::arrayWithObjects({N(3), N(2), S("t")});
         },
         "n == 3 AND x == 2 AND s == \"t\""},
        // Assignment, a variable as a key, and the custom-selector comparison.
        {"$x := 5 == 5", none, "$x := 5 == 5"},
        {"($x := 2 + 3) * 2 == 10", none, "($x := 2 + 3) * 2 == 10"},
        {"$x := $y := 1 == 1", none, "$x := $y := 1 == 1"},
        {"a.$x == 1 AND SELF.$k.b == 2 AND $r.$k[1] == 3", none, "a.$x == 1 AND SELF.$k.b == 2 AND $r.$k[1] == 3"},
        {"name isPrefixOf: 'abc'", none, "name isPrefixOf: \"abc\""},
        {"kind UTIConformsTo: 'public.text'", none, "kind UTI-CONFORMS-TO \"public.text\""},
    };
    for (const PrintCase& c : cases) {
      if (!c.printed) continue;
      // Labels any failure in this iteration with the format that caused it.
      SCOPED_TRACE(c.format);
      NSPredicate* parsed = P(c.format, c.arguments());
      EXPECT_EQ(parsed->predicateFormat()->utf8(), c.printed);
      // description must give the same text as predicateFormat for every row.
      EXPECT_EQ(parsed->description()->utf8(), c.printed);
      // Printing then parsing gives an equal tree; a collection passed with %@ stays a constant
      // while its printed braces parse as an aggregate, so those rows compare by text only.
      NSPredicate* again = P(c.printed);
      // Only rows that have arguments and print a brace take this branch. For example "%K BETWEEN
      // %@" prints "score BETWEEN {1, 10}": the right side was a constant array, but reparsing
      // that text gives an aggregate, so only the text is compared. "sum({1, 2, 3})" has no
      // arguments, so its tree is still compared.
      if (c.arguments() && std::string(c.printed).find('{') != std::string::npos) {
        EXPECT_EQ(again->predicateFormat()->utf8(), c.printed);
        continue;
      }
      // On failure, streams the reparsed text so the differing tree can be seen.
      EXPECT_TRUE(again->isEqual(parsed)) << again->predicateFormat()->utf8();
      // Trees that compare equal must also hash equal.
      EXPECT_EQ(again->hash(), parsed->hash());
    }
  }
  // Runs after the inner pool has ended, so only objects still alive count.
  EXPECT_EQ(NSObject::liveObjectCount(), start);
}

TEST(PredicateFormat, NullSubstitutionPrintsNull) {
  AutoreleasePool pool;
  // A $DATE variable replaced by NSNull prints as <null>, unlike the literal nil or NULL in a
  // format, which prints as nil.
  NSPredicate* predicate =
      P("date = $DATE")
          ->predicateWithSubstitutionVariables(NSDictionary::dictionaryWithPairs({{S("DATE"), NSNull::null()}}));
  EXPECT_EQ(predicate->predicateFormat()->utf8(), "date == <null>");
  // A substituted string becomes a constant, so the former $a prints quoted as "a".
  EXPECT_EQ(P("$a == 1")
                ->predicateWithSubstitutionVariables(NSDictionary::dictionaryWithPairs({{S("a"), S("a")}}))
                ->predicateFormat()
                ->utf8(),
            "\"a\" == 1");
}

TEST(PredicateFormat, CompoundsBuiltInCodePrintWithParentheses) {
  AutoreleasePool pool;
  // Builds key == number with no modifier and no options: the simplest comparison to nest inside
  // compounds.
  auto compare = [](const char* key, long long value) {
    return NSComparisonPredicate::predicateWithLeftExpression(
        NSExpression::expressionForKeyPath(S(key)), NSExpression::expressionForConstantValue(N(value)),
        NSDirectPredicateModifier, NSEqualToPredicateOperatorType, 0);
  };
  // Applies a compound factory to exactly two predicates, so the rows can nest compounds by hand.
  auto both = [](NSCompoundPredicate* (*make)(NSArray*), NSPredicate* a, NSPredicate* b) {
    return make(NSArray::arrayWithObjects({a, b}));
  };
  // Pointers to the static factories, passed to both and also called directly on empty and
  // one-element arrays.
  auto AND = &NSCompoundPredicate::andPredicateWithSubpredicates;
  auto OR = &NSCompoundPredicate::orPredicateWithSubpredicates;
  struct Row {
    NSPredicate* predicate;
    const char* printed;
  } rows[] = {
      {both(AND, both(AND, compare("a", 1), compare("b", 2)), both(AND, compare("c", 3), compare("d", 4))),
       "(a == 1 AND b == 2) AND (c == 3 AND d == 4)"},
      {both(AND, both(OR, compare("a", 1), compare("b", 2)), both(OR, compare("c", 3), compare("d", 4))),
       "(a == 1 OR b == 2) AND (c == 3 OR d == 4)"},
      {both(AND, compare("x", 1), compare("y", 2)), "x == 1 AND y == 2"},
      {NSCompoundPredicate::notPredicateWithSubpredicate(compare("x", 1)), "NOT x == 1"},
      {AND(NSArray::array()), "TRUEPREDICATE"},
      {OR(NSArray::array()), "FALSEPREDICATE"},
      {AND(NSArray::arrayWithObject(compare("x", 1))), "x == 1"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.predicate->predicateFormat()->utf8(), row.printed);
  EXPECT_TRUE(AND(NSArray::array())->evaluateWithObject(nullptr));
  EXPECT_FALSE(OR(NSArray::array())->evaluateWithObject(nullptr));
}

TEST(PredicateFormat, FactoriesBuildTheTreesTheParserBuilds) {
  AutoreleasePool pool;
  long start = NSObject::liveObjectCount();
  {
    AutoreleasePool inner;
    // The tree for the format on the next statement: ANY modifier with both [cd] options, then NOT
    // around an IN whose left side is add:to: of $v and 1 (how "$v + 1" is built) and whose right
    // side is the aggregate {1, SELF}.
    NSPredicate* built = NSCompoundPredicate::andPredicateWithSubpredicates(NSArray::arrayWithObjects({
        NSComparisonPredicate::predicateWithLeftExpression(
            NSExpression::expressionForKeyPath(S("name")), NSExpression::expressionForConstantValue(S("a*")),
            NSAnyPredicateModifier, NSLikePredicateOperatorType,
            NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption),
        NSCompoundPredicate::notPredicateWithSubpredicate(NSComparisonPredicate::predicateWithLeftExpression(
            NSExpression::expressionForFunction(
                S("add:to:"), NSArray::arrayWithObjects({NSExpression::expressionForVariable(S("v")),
                                                         NSExpression::expressionForConstantValue(N(1))})),
            NSExpression::expressionForAggregate(NSArray::arrayWithObjects(
                {NSExpression::expressionForConstantValue(N(1)), NSExpression::expressionForEvaluatedObject()})),
            NSDirectPredicateModifier, NSInPredicateOperatorType, 0)),
    }));
    NSPredicate* parsed = P("ANY name LIKE[cd] 'a*' AND NOT $v + 1 IN {1, SELF}");
    // Equality is checked in both directions, then hash and printed text, so a one-sided isEqual
    // would still fail.
    EXPECT_TRUE(built->isEqual(parsed));
    EXPECT_TRUE(parsed->isEqual(built));
    EXPECT_EQ(built->hash(), parsed->hash());
    EXPECT_EQ(built->predicateFormat()->utf8(), parsed->predicateFormat()->utf8());
    // A different constant, or the same constant with different options, must make the trees
    // unequal.
    EXPECT_FALSE(P("a == 1")->isEqual(P("a == 2")));
    EXPECT_FALSE(P("a ==[c] 'x'")->isEqual(P("a == 'x'")));

    auto* comparison = static_cast<NSComparisonPredicate*>(P("a ==[cd] 1"));
    EXPECT_EQ(comparison->predicateOperatorType(), NSEqualToPredicateOperatorType);
    // [cd] sets both the case-insensitive and diacritic-insensitive option bits, which together
    // make 3.
    EXPECT_EQ(comparison->options(), 3u);
    EXPECT_EQ(comparison->leftExpression()->keyPath()->utf8(), "a");
    // The left side is a key path, so asking it for a constant raises, and the reason names the
    // expression's type by its number.
    EXPECT_EQ(reasonOf([&] { comparison->leftExpression()->constantValue(); }),
              "constantValue is not supported by an expression of type 3");
    // The factory rejects an unknown function name as soon as it is called, with a different
    // reason from the parser's error at the sin( call in the next test.
    EXPECT_EQ(reasonOf([] { NSExpression::expressionForFunction(S("sin:"), NSArray::array()); }),
              "Unknown function name sin:");
    // expressionWithFormat parses a bare expression, which predicateWithFormat would reject (as
    // with "1" in the next test).
    EXPECT_EQ(NSExpression::expressionWithFormat(S("1 + 1"))->description()->utf8(), "1 + 1");
  }
  EXPECT_EQ(NSObject::liveObjectCount(), start);
}

TEST(PredicateFormat, BadFormatsRaiseTheParseError) {
  AutoreleasePool pool;
  // Each format must raise the generic parse error quoting itself: bare expressions with no
  // comparison, dangling operators, malformed numbers, options and strings, unbalanced
  // parentheses, a misused assignment or selector comparison, and the empty string.
  const char* formats[] = {"1",
                           "TRUE",
                           "0 || 1",
                           "watched",
                           "SELF like[c] %@*",
                           "userName NOT IN %@",
                           "a ==",
                           "parentCategory.name MATCHED %@",
                           "like == %@",
                           "$SIZE > 0",
                           "n == +1500",
                           "a.size == 1",
                           "a == 0x",
                           "a == 0b102",
                           "a == 1e",
                           "a == 1.2.3",
                           "a ==[] 1",
                           "a ==[x] 1",
                           "a == 'abc",
                           "a == 'abc\\'",
                           "(a == 1",
                           "a == 1)",
                           "a == %k",
                           "",
                           "a == ?",
                           "FETCH(a) == 1",
                           "a := 1 == 1",
                           "$x := == 1",
                           "a.$ == 1",
                           "ANY a isPrefixOf: 'b'",
                           "a isPrefixOf 'b'",
                           "a b: c: 'd'"};
  // Two arguments are always supplied, so placeholders are filled and the failure can only come
  // from the text itself.
  NSArray* arguments = NSArray::arrayWithObjects({S("x"), S("y")});
  for (const char* format : formats) {
    EXPECT_EQ(reasonOf([&] { P(format, arguments); }),
              std::string("Unable to parse the format string \"") + format + "\"")
        << format;
  }
  // The parser adds a colon to the call name and reports it with the unsupported-selector reason,
  // which ends in a space.
  EXPECT_EQ(reasonOf([] { P("sin(3) == 1"); }), "Unable to parse function name 'sin:' into supported selector (sin:) ");
  EXPECT_EQ(reasonOf([] { P("avg(x) == 1"); }), "Unable to parse function name 'avg:' into supported selector (avg:) ");
  // TRUEPREDICATE is a predicate, not an expression, so parsing it as an expression gives the
  // plain parse error.
  EXPECT_EQ(reasonOf([] { NSExpression::expressionWithFormat(S("TRUEPREDICATE")); }),
            "Unable to parse the format string \"TRUEPREDICATE\"");
}

TEST(PredicateFormat, BadArgumentsRaiseTheirOwnReasons) {
  AutoreleasePool pool;
  // Two placeholders but one argument gives the too-few reason, which quotes the format.
  EXPECT_EQ(reasonOf([] { P("a == %@ AND b == %@", NSArray::arrayWithObject(N(1))); }),
            "Too few arguments for the placeholders of the format string \"a == %@ AND b == %@\"");
  // %K needs a string; the number 1 is refused, and the reason prints the value it got.
  EXPECT_EQ(reasonOf([] { P("%K == 1", NSArray::arrayWithObject(N(1))); }),
            "The argument for %K must be a string, not 1");
  // A predicate given for %@ is refused, and the reason prints its format in parentheses.
  EXPECT_EQ(reasonOf([] { P("a == %@", NSArray::arrayWithObject(P("TRUEPREDICATE"))); }),
            "A placeholder stands for an expression, not a predicate (TRUEPREDICATE)");
  EXPECT_EQ(reasonOf([] { NSPredicate::predicateWithFormat(nullptr); }), "A predicate format string can't be nil");
  // An expression given for %@ is inserted as itself, not wrapped as a constant, so it prints as
  // the bare key path b.
  EXPECT_EQ(
      P("a == %@", NSArray::arrayWithObject(NSExpression::expressionForKeyPath(S("b"))))->predicateFormat()->utf8(),
      "a == b");
}

// A format that does not parse gives the parse error, whatever its arguments; only a format that
// parses has its arguments judged (too few, or of the wrong kind). Extra arguments are ignored.
TEST(PredicateFormat, ParseErrorsComeBeforeArgumentFaults) {
  AutoreleasePool pool;
  const std::string tooFew = "Too few arguments for the placeholders of the format string ";
  NSArray* none = NSArray::array();
  NSArray* one = NSArray::arrayWithObject(N(1));
  NSArray* three = NSArray::arrayWithObjects({N(1), N(2), N(3)});
  // One predicate argument, to trigger the wrong-kind fault once a format has parsed.
  NSArray* aPredicate = NSArray::arrayWithObject(P("TRUEPREDICATE"));
  struct Case {
    const char* format;
    NSArray* arguments;
    bool expression;      // expressionWithFormat, else predicateWithFormat
    std::string outcome;  // the reason raised, or the parsed format printed
  };
  // Row order follows the precedence: text faults win even with no arguments or a null array, then
  // too few, then wrong kind, and extra arguments are dropped, so "a == %@" with 1, 2, 3 prints "a
  // == 1".
  const Case cases[] = {
      {"a == %@ b", one, false, "Unable to parse the format string \"a == %@ b\""},
      {"a == %@ b", none, false, "Unable to parse the format string \"a == %@ b\""},
      {"a == %@ b", nullptr, false, "Unable to parse the format string \"a == %@ b\""},
      {"a == %@ AND b == %@ )", one, false, "Unable to parse the format string \"a == %@ AND b == %@ )\""},
      {"%K == 1 b", one, false, "Unable to parse the format string \"%K == 1 b\""},
      {"a == %@ AND", aPredicate, false, "Unable to parse the format string \"a == %@ AND\""},
      {"%@ b", none, true, "Unable to parse the format string \"%@ b\""},
      {"%@ + ", one, true, "Unable to parse the format string \"%@ + \""},
      {"a == %@ AND b == %@", one, false, tooFew + "\"a == %@ AND b == %@\""},
      {"FUNCTION(a, %@) == %@", none, false, tooFew + "\"FUNCTION(a, %@) == %@\""},
      {"%@ + %@", one, true, tooFew + "\"%@ + %@\""},
      {"%K == %@", one, false, "The argument for %K must be a string, not 1"},
      {"a == %@ AND b == %@", aPredicate, false,
       "A placeholder stands for an expression, not a predicate (TRUEPREDICATE)"},
      {"a == %@", three, false, "a == 1"},
      {"%@ + %@", three, true, "1 + 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Success also ends in an exception: the object made is thrown with its description as the
    // reason, so one comparison with outcome covers both error reasons and printed formats.
    EXPECT_EQ(reasonOf([&] {
                NSObject* made =
                    c.expression ? static_cast<NSObject*>(NSExpression::expressionWithFormat(S(c.format), c.arguments))
                                 : P(c.format, c.arguments);
                throw NSException::exceptionWithName(NSGenericException, made->description(), nullptr);
              }),
              c.outcome);
  }
}

TEST(PredicateFormat, DeepNestingRaisesInsteadOfRecursing) {
  AutoreleasePool pool;
  // 5000 opening parentheses, NOTs and unary minuses each nest past the limit, so each must give
  // the ordinary parse error rather than recurse that deep; the 50-level case at the end must
  // still parse.
  std::string parentheses = std::string(5000, '(') + "a == 1" + std::string(5000, ')');
  std::string nots;
  for (int i = 0; i < 5000; ++i) nots += "NOT ";
  nots += "a == 1";
  std::string minus = "a == " + std::string(5000, '-') + "b";
  for (const std::string& format : {parentheses, nots, minus})
    EXPECT_EQ(reasonOf([&] { P(format.c_str()); }), "Unable to parse the format string \"" + format + "\"");
  EXPECT_NO_THROW(P((std::string(50, '(') + "a == 1" + std::string(50, ')')).c_str()));
}

}  // namespace

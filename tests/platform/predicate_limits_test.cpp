// Long and deep input: linear parsing, bounded recursion, the parse error past the limits with
// where it stopped, and expressions made without their parts.
#include <gtest/gtest.h>

#include "platform/collections/NSDictionary.h"
#include "platform/predicate/Parser.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/Ref.h"
#include "tests/platform/predicate_support.h"

using namespace predicate_test;

namespace {

std::string repeated(const std::string& part, size_t times, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < times; ++i) {
    if (i) out += separator;
    out += part;
  }
  return out;
}

// The position and token of the parse error the format raises.
struct ParseError {
  std::string reason;
  long position = -1;
  std::string token;
  std::string detail;  // the limit passed, if that was why
};

ParseError parseErrorOf(const std::string& format, NSArray* arguments = nullptr) {
  ParseError error;
  try {
    P(format.c_str(), arguments);
    error.reason = "(no exception)";
  } catch (NSException* exception) {
    error.reason = exception->reason()->utf8();
    if (NSDictionary* info = exception->userInfo()) {
      if (auto* position = dynamic_cast<NSNumber*>(info->objectForKey(S("position"))))
        error.position = position->longValue();
      if (auto* token = dynamic_cast<NSString*>(info->objectForKey(S("token")))) error.token = token->utf8();
      if (auto* detail = dynamic_cast<NSString*>(info->objectForKey(S("detail")))) error.detail = detail->utf8();
    }
  }
  return error;
}

TEST(PredicateLimits, ParseErrorsSayWhereAndWhat) {
  AutoreleasePool pool;
  struct Case {
    std::string format;
    long position;
    const char* token;
  };
  const Case cases[] = {
      {"a ==", 4, ""},
      {"a == 1 AND", 10, ""},
      {"a === 1", 4, "="},
      {"parentCategory.name MATCHED 'x'", 20, "MATCHED"},
      {"like == 1", 0, "like"},
      {"a == 'open", 5, "'open"},
      {"a == 1 b", 7, "b"},
      {"n == +1500", 5, "+"},
      {"name BEGINSWITH[x] 'a'", 16, "x"},
      {"a == (1 + 2", 11, ""},
      {"a.size == 1", 2, "size"},
      {"$SIZE > 0", 0, "$SIZE"},
      {"'caf\u00e9' == ?", 10, "?"},  // a UTF-16 offset: the é is one unit
      {"SELF like[c] %@*", 16, ""},
      // Past the nesting limit: the opener that went too deep.
      {std::string(5000, '(') + "a == 1" + std::string(5000, ')'), zvk::predicate::kMaxNesting, "("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.substr(0, 60));
    ParseError error = parseErrorOf(c.format, NSArray::arrayWithObject(S("x")));
    EXPECT_EQ(error.reason, "Unable to parse the format string \"" + c.format + "\"");
    EXPECT_EQ(error.position, c.position);
    EXPECT_EQ(error.token, c.token);
  }
}

// Flat chains as long as a host program may send: each either parses (a chain of one connective
// is one compound) or is refused with the parse error once the tree it builds passes the depth
// limit, never by running out of stack; long key paths cost time in proportion to their length.
TEST(PredicateLimits, LongInputParsesOrIsRefusedWithoutRecursing) {
  AutoreleasePool pool;
  struct Case {
    std::string format;
    bool parses;
  };
  std::string longPath = repeated("a", 20000, ".");
  const Case cases[] = {
      {repeated("a", 100000, " + ") + " == 1", false},
      {"a == " + repeated("a", 100000, " ** "), false},
      {repeated("{1}", 60000, " UNION ") + " CONTAINS 1", false},
      {repeated("NOT", 100000, " ") + " a == 1", false},
      {"a == " + std::string(100000, '-') + "b", false},
      {"a == " + std::string(100000, '~') + "b", false},
      {"a == " + repeated("a", 100000, "[") + std::string(99999, ']'), false},
      {repeated("a == 1", 100000, " OR "), true},
      {repeated("a == 1", 100000, " AND "), true},
      {repeated("(a == 1)", 50000, " AND "), true},
      {longPath + " == 1", true},
      {"a IN {" + repeated("1", 100000, ", ") + "}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.substr(0, 40));
    AutoreleasePool inner;
    if (!c.parses) {
      EXPECT_EQ(parseErrorOf(c.format).reason, "Unable to parse the format string \"" + c.format + "\"");
      continue;
    }
    NSPredicate* predicate = P(c.format.c_str());
    NSString* printed = predicate->predicateFormat();
    EXPECT_TRUE(P(printed->UTF8String())->predicateFormat()->isEqual(printed));
    EXPECT_NO_THROW(predicate->evaluateWithObject(nullptr));
  }
  NSPredicate* path = P((longPath + " == 1").c_str());
  EXPECT_EQ(static_cast<NSComparisonPredicate*>(path)->leftExpression()->keyPath()->utf8(), longPath);
}

// A flat chain of one operator is as deep as it is long. Up to the depth limit it parses, prints,
// parses again from its print and evaluates; past it, the parse error's detail names the limit, so
// the refusal is not mistaken for a fault of the chain's grammar.
TEST(PredicateLimits, FlatChainsParseUpToTheDepthLimitAndNameItPast) {
  AutoreleasePool pool;
  const std::string depth = "The predicate nests deeper than 200 levels";
  const std::string nesting = "Brackets, NOT, unary operators and calls nest deeper than 400 levels";
  const size_t longest = zvk::predicate::kMaxTreeDepth - 1;  // the comparison is a level
  struct Case {
    std::string format;
    long long value;     // evaluated, when it parses
    std::string detail;  // else the limit
  };
  const Case cases[] = {
      {"x == " + repeated("1", longest, " + "), static_cast<long long>(longest), ""},
      {"x == " + repeated("1", longest + 1, " + "), 0, depth},
      {"x == " + repeated("1", 500, " + "), 0, depth},
      {"x == " + repeated("1", 100000, " + "), 0, depth},
      {"x == " + repeated("2", 100000, " * "), 0, depth},
      {repeated("1", 100000, " - ") + " == x", 0, depth},
      {"x == " + std::string(500, '~') + "1", 0, nesting},
      {std::string(500, '(') + "x == 1" + std::string(500, ')'), 0, nesting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format.substr(0, 40));
    AutoreleasePool inner;
    if (!c.detail.empty()) {
      ParseError error = parseErrorOf(c.format);
      EXPECT_EQ(error.reason, "Unable to parse the format string \"" + c.format + "\"");
      EXPECT_EQ(error.detail, c.detail);
      continue;
    }
    NSPredicate* predicate = P(c.format.c_str());
    NSString* printed = predicate->predicateFormat();
    EXPECT_TRUE(P(printed->UTF8String())->predicateFormat()->isEqual(printed));
    NSDictionary* object = NSDictionary::dictionaryWithPairs({{S("x"), N(c.value)}});
    EXPECT_TRUE(predicate->evaluateWithObject(object));
  }
  // A grammar fault has no limit to tell.
  EXPECT_EQ(parseErrorOf("x == 1 + + 1").detail, "");
}

// Trees built through the constructors meet the same limit: the level past it is refused with a
// clear exception, and everything below it prints, evaluates and is released.
TEST(PredicateLimits, DeepTreesBuiltInCodeStopAtTheLimit) {
  AutoreleasePool pool;
  const std::string reason = "The predicate nests deeper than 200 levels";
  NSPredicate* predicate = P("a == 1");
  int levels = 0;
  std::string raised;
  try {
    for (; levels < 100000; ++levels) predicate = NSCompoundPredicate::notPredicateWithSubpredicate(predicate);
  } catch (NSException* exception) {
    raised = exception->reason()->utf8();
  }
  EXPECT_EQ(raised, reason);
  EXPECT_EQ(levels, static_cast<int>(zvk::predicate::kMaxTreeDepth) - 2);  // the comparison and its key are two
  EXPECT_NO_THROW(predicate->predicateFormat());
  EXPECT_NO_THROW(predicate->evaluateWithObject(nullptr));

  NSExpression* sum = NSExpression::expressionForKeyPath(S("a"));
  raised.clear();
  try {
    for (int i = 0; i < 100000; ++i)
      sum = NSExpression::expressionForFunction(S("add:to:"), NSArray::arrayWithObjects({sum, sum}));
  } catch (NSException* exception) {
    raised = exception->reason()->utf8();
  }
  EXPECT_EQ(raised, reason);
  EXPECT_EQ(sum->_depth(), zvk::predicate::kMaxTreeDepth);
  // A tree at the limit cannot sit inside a comparison, nor be refused silently.
  EXPECT_EQ(reasonOf([&] {
              NSComparisonPredicate::predicateWithLeftExpression(sum, sum, NSDirectPredicateModifier,
                                                                 NSEqualToPredicateOperatorType, 0);
            }),
            reason);
}

// An expression made with only its type, for every type whose parts it lacks: each member gives a
// value or raises, and so do the predicates that hold it.
TEST(PredicateLimits, ExpressionsMadeWithoutTheirPartsRaiseInsteadOfCrashing) {
  AutoreleasePool pool;
  const NSExpressionType incomplete[] = {
      NSVariableExpressionType, NSKeyPathExpressionType,      NSFunctionExpressionType,
      NSUnionSetExpressionType, NSIntersectSetExpressionType, NSMinusSetExpressionType,
      NSSubqueryExpressionType, NSBlockExpressionType,        NSConditionalExpressionType};
  for (NSExpressionType type : incomplete) {
    SCOPED_TRACE(type);
    AutoreleasePool inner;
    Ref<NSExpression> empty = adopt(new NSExpression(type));
    const std::string reason =
        "An expression of type " + std::to_string(type) + " made without its parts can't be used";
    EXPECT_EQ(reasonOf([&] { empty->expressionValueWithObject(nullptr, nullptr); }), reason);
    EXPECT_EQ(reasonOf([&] { empty->description(); }), reason);
    for (auto accessor : {&NSExpression::leftExpression, &NSExpression::rightExpression, &NSExpression::operand,
                          &NSExpression::trueExpression, &NSExpression::falseExpression})
      reasonOf([&] { (empty.get()->*accessor)(); });
    reasonOf([&] { empty->arguments(); });
    reasonOf([&] { empty->collection(); });
    reasonOf([&] { empty->predicate(); });
    reasonOf([&] { empty->function(); });
    EXPECT_FALSE(empty->isEqual(NSExpression::expressionForKeyPath(S("a"))));
    empty->hash();

    NSPredicate* holding = NSComparisonPredicate::predicateWithLeftExpression(
        empty.get(), NSExpression::expressionForConstantValue(N(1)), NSDirectPredicateModifier,
        NSEqualToPredicateOperatorType, 0);
    EXPECT_EQ(reasonOf([&] { holding->evaluateWithObject(nullptr); }), reason);
    EXPECT_EQ(reasonOf([&] { holding->predicateFormat(); }), reason);
    EXPECT_EQ(holding->predicateWithSubstitutionVariables(NSDictionary::dictionary()), holding);
    NSPredicate* inserted = P("a == %@", NSArray::arrayWithObject(empty.get()));
    EXPECT_EQ(reasonOf([&] { inserted->evaluateWithObject(nullptr); }), reason);
  }
  // An aggregate made with its type alone is the empty one.
  Ref<NSExpression> aggregate = adopt(new NSExpression(NSAggregateExpressionType));
  EXPECT_EQ(aggregate->description()->utf8(), "{}");
  EXPECT_TRUE(aggregate->isEqual(NSExpression::expressionWithFormat(S("{}"))));
}

// A function or aggregate given plain values (as a host program passes them) treats each as its
// constant expression.
TEST(PredicateLimits, PlainValuesAmongFunctionArgumentsAreConstants) {
  AutoreleasePool pool;
  NSExpression* root = NSExpression::expressionForFunction(S("sqrt:"), NSArray::arrayWithObject(N(16)));
  EXPECT_EQ(static_cast<NSNumber*>(root->expressionValueWithObject(nullptr, nullptr))->longValue(), 4);
  EXPECT_EQ(root->description()->utf8(), "sqrt:(16)");
  NSExpression* members = NSExpression::expressionForAggregate(NSArray::arrayWithObjects({N(1), S("x")}));
  EXPECT_EQ(members->description()->utf8(), "{1, \"x\"}");
}

}  // namespace

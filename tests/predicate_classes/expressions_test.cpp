// NSExpressionZVK used by name through the host: every factory with its type number and the
// accessors that apply, the type constructor, argument arrays with holes, and platform errors.
#include <gtest/gtest.h>

#include <functional>

#include "plugin/ClassRecords.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/predicate_classes/ClassesHost.h"

namespace zvk::predicate_test {
namespace {

using host::HostException;

class Expressions : public ClassesTest {
 public:  // the error cases call them
  // Calls a shared method of NSExpressionZVK by name, as a host program would. The argument list
  // defaults to empty for factories that take none, such as expressionForEvaluatedObject.
  HostValue shared(const char* factory, const std::vector<HostValue>& arguments = {}) {
    return host().callShared("NSExpressionZVK", factory, arguments);
  }
  // Keeps the key-path expression's host object in an ObjectRef so later calls can pass it as an
  // operand.
  ObjectRef keyPath(const char* path) { return shared("expressionForKeyPath", {path}).objectRef(); }
  // Reads expressionType as a 64-bit integer so it compares directly with the type numbers in the
  // case tables.
  int64_t typeOf(const ObjectRef& expression) { return host().call(expression, "expressionType").toInt64(); }
  // Takes a HostValue so it applies straight to what leftExpression or rightExpression return,
  // with no unwrapping at each call site.
  std::string keyPathOf(const HostValue& expression) { return host().call(expression.objectRef(), "keyPath").string(); }
};

TEST_F(Expressions, FactoriesMakeTheirTypesWithTheirParts) {
  // Held for the whole test so the set and aggregate cases can reuse them as operands.
  ObjectRef left = keyPath("a"), right = keyPath("b");
  // A host variant, because expressionForConstantValue takes a variant rather than a plain
  // integer.
  ObjectRef five = host().newVariant(5);
  struct Case {
    const char* factory;
    std::vector<HostValue> arguments;
    int64_t type;
    // Null for types with no readable parts; the loop skips it then.
    std::function<void(const ObjectRef&)> check;
  };
  // The three set factories all keep their two operands as the left and right expressions, so they
  // share this check.
  auto setParts = [&](const ObjectRef& made) {
    EXPECT_EQ(keyPathOf(host().call(made, "leftExpression")), "a");
    EXPECT_EQ(keyPathOf(host().call(made, "rightExpression")), "b");
  };
  // A nil HostValue as the constant must come back as nil. The aggregate has a null hole in its
  // object array and still reports type 14. expressionWithFormat is tried with a bare key, a %K
  // substitution and two function forms.
  const Case cases[] = {
      {"expressionForKeyPath",
       {"kMDItemFSName"},
       3,
       [&](const ObjectRef& made) { EXPECT_EQ(host().call(made, "keyPath").string(), "kMDItemFSName"); }},
      {"expressionForVariable",
       {"limit"},
       2,
       [&](const ObjectRef& made) { EXPECT_EQ(host().call(made, "variable").string(), "limit"); }},
      {"expressionForConstantValue",
       {five},
       0,
       [&](const ObjectRef& made) { EXPECT_EQ(host().call(made, "constantValue").toInt64(), 5); }},
      {"expressionForConstantValue",
       {HostValue()},
       0,
       [&](const ObjectRef& made) { EXPECT_TRUE(host().call(made, "constantValue").isNil()); }},
      {"expressionForEvaluatedObject", {}, 1, nullptr},
      {"expressionForUnionSet", {left, right}, 5, setParts},
      {"expressionForIntersectSet", {left, right}, 6, setParts},
      {"expressionForMinusSet", {left, right}, 7, setParts},
      {"expressionForAggregate", {objectArray({left.get(), nullptr, right.get()})}, 14, nullptr},
      {"expressionWithFormat",
       {"name"},
       3,
       [&](const ObjectRef& made) { EXPECT_EQ(host().call(made, "keyPath").string(), "name"); }},
      {"expressionWithFormat",
       {"%K", variantArray({"name"})},
       3,
       [&](const ObjectRef& made) { EXPECT_EQ(host().call(made, "keyPath").string(), "name"); }},
      {"expressionWithFormat",
       {"a + 1"},
       4,
       [&](const ObjectRef& made) {
         // "a + 1" parses into a function expression with the selector add:to:, whose two
         // arguments are the key path and then the constant.
         EXPECT_EQ(host().call(made, "functionName").string(), "add:to:");
         // Each operand has a reference of its own, so it stays valid after the arguments array is
         // released.
         std::vector<ObjectRef> operands = elementsOf(host().call(made, "arguments"));
         ASSERT_EQ(operands.size(), 2u);
         EXPECT_EQ(operands[0].className(), "NSExpressionZVK");
         EXPECT_EQ(host().call(operands[0], "keyPath").string(), "a");
         EXPECT_EQ(host().call(operands[1], "constantValue").toInt64(), 1);
       }},
      {"expressionWithFormat",
       {"FUNCTION(a, 'length')"},
       4,
       [&](const ObjectRef& made) {
         // In the FUNCTION form the receiver is kept in operand, not in the arguments, so the key
         // path is read from there.
         EXPECT_EQ(host().call(made, "functionName").string(), "length");
         EXPECT_EQ(keyPathOf(host().call(made, "operand")), "a");
       }},
  };
  for (const Case& c : cases) {
    // Several cases share a factory name; the trace narrows a failure to that factory.
    SCOPED_TRACE(c.factory);
    HostValue made = shared(c.factory, c.arguments);
    // A nil or wrongly classed result ends the test here, before typeOf is called on it.
    ASSERT_EQ(made.objectRef().className(), "NSExpressionZVK");
    EXPECT_EQ(typeOf(made.objectRef()), c.type);
    if (c.check) c.check(made.objectRef());
  }
  // The integer constructor must store the type exactly as it is given. All four types also came
  // out of factory cases above.
  for (int64_t type : {0, 1, 3, 14}) {
    ObjectRef constructed = host().newInstance("NSExpressionZVK", {HostValue::integer(type)});
    EXPECT_EQ(typeOf(constructed), type);
  }
}

// Function arguments keep their places: one that converts to nothing is nil in its own place, and
// the arguments member gives a nil entry for it.
TEST_F(Expressions, FunctionArgumentsKeepTheirPlaces) {
  ObjectRef a = keyPath("a"), b = keyPath("b");
  ArrayRef arguments = variantArray({a, HostValue(), b});
  // The nil in the middle of the variant array is the hole under test. The function expression
  // must still be made.
  HostValue made = shared("expressionForFunction", {"max:", arguments});
  ASSERT_FALSE(made.isNil());
  EXPECT_EQ(host().call(made.objectRef(), "functionName").string(), "max:");
  std::vector<ObjectRef> read = elementsOf(host().call(made.objectRef(), "arguments"));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(host().call(read[0], "keyPath").string(), "a");
  // The hole comes back as a null entry at index 1 rather than being dropped, so b stays at index
  // 2.
  EXPECT_FALSE(read[1]);
  EXPECT_EQ(host().call(read[2], "keyPath").string(), "b");
}

TEST_F(Expressions, TheTypeConstructorRefusesASecondCall) {
  ObjectRef made = host().newInstance("NSExpressionZVK", {HostValue::integer(3)});
  // The platform object is captured first, so the test can show that the refused call did not
  // replace it.
  NSObject* first = plugin::Handle(made.get());
  try {
    // A second Constructor call on an instance that the integer constructor has already set up.
    host().call(made, "Constructor", {HostValue::integer(3)});
    ADD_FAILURE() << "no host exception";
  } catch (const HostException& raised) {
    EXPECT_EQ(raised.className(), "UnsupportedOperationException");
    EXPECT_EQ(raised.message(), "Constructor called too often. Object is already initialized.");
  }
  EXPECT_EQ(plugin::Handle(made.get()), first);
}

TEST_F(Expressions, WrappersAreSharedWhileTheyLive) {
  ObjectRef left = keyPath("a"), right = keyPath("b");
  ObjectRef set = shared("expressionForUnionSet", {left, right}).objectRef();
  HostValue first = host().call(set, "leftExpression"), second = host().call(set, "leftExpression");
  // The platform objects match in either mode. Only the host object's identity depends on the
  // sibling, and that is checked next.
  EXPECT_EQ(plugin::Handle(first.object()), plugin::Handle(left.get()));
  // Without the sibling plug-in's dictionary each wrapping makes a host object of its own.
  EXPECT_EQ(first.object() == left.get(), siblingLoaded());
  EXPECT_EQ(second.object() == first.object(), siblingLoaded());
}

TEST_F(Expressions, AnUnconstructedExpressionGivesEmptyResults) {
  // Made through the plug-in's entry without running any Constructor, so it has no platform
  // object.
  ObjectRef empty = ObjectRef::adopt(plugin::REALnewInstance("NSExpressionZVK"));
  // The log is captured after creation, so only the member calls count. Each must give its empty
  // value and log nothing.
  CapturedLog log;
  EXPECT_EQ(typeOf(empty), 0);
  EXPECT_EQ(host().call(empty, "keyPath").string(), "");
  EXPECT_TRUE(host().call(empty, "operand").isNil());
  EXPECT_TRUE(host().call(empty, "constantValue").isNil());
  // arguments gives an empty array, not nil, so elementsOf finds no elements.
  EXPECT_TRUE(elementsOf(host().call(empty, "arguments")).empty());
  EXPECT_TRUE(log.lines().empty());
}

// A key-path expression has no arguments: the platform's error and an empty array, called
// directly so that both the array and the pending host exception can be read.
TEST_F(Expressions, ArgumentsOfAKeyPathGiveAnEmptyArrayAndTheError) {
  ObjectRef path = keyPath("a");
  // The declaration must match the class record's text exactly. Otherwise memberFunction records a
  // failure and returns null.
  auto arguments = memberFunction<REALarray (*)(REALobject)>(plugin::NSExpressionZVKClass, "arguments as variant()");
  CapturedLog log;
  ArrayRef array;
  {
    // The pool makes platform objects autoreleased during the call drain at the end of this block.
    // That happens before the fixture compares the counts of live platform objects.
    AutoreleasePool pool;
    array = ArrayRef::adopt(arguments(path.get()));
  }
  ASSERT_TRUE(array);
  EXPECT_EQ(host::arrayCount(array.get()), 0);
  ObjectRef raised = takeRaisedException();
  // A host exception is pending only when the sibling is loaded. Without the sibling the error is
  // only logged, which the log check below covers in both modes.
  EXPECT_EQ(bool(raised), siblingLoaded());
  if (raised) {
    EXPECT_EQ(raised.className(), "NSInvalidArgumentException");
    std::string message = host().get(raised, "Message").string();
    EXPECT_NE(message.find("arguments"), std::string::npos) << message;
  }
  ASSERT_EQ(log.lines().size(), 1u);
  // The single log line must name the platform exception class.
  EXPECT_NE(log.lines()[0].find("A NSInvalidArgumentException: "), std::string::npos) << log.lines()[0];
}

// Four ways to provoke a platform error: a format that does not parse, an unknown function, and
// two accessors that do not apply to the expression's type.
TEST_F(Expressions, PlatformErrorsGiveEmptyResults) {
  struct Case {
    const char* what;
    std::function<HostValue(Expressions&)> call;
  };
  const Case cases[] = {
      {"format that does not parse", [](Expressions& t) { return t.shared("expressionWithFormat", {"a +"}); }},
      {"unknown function",
       [](Expressions& t) {
         return t.shared("expressionForFunction", {"noSuchFunction:", variantArray({1})});
       }},
      {"keyPath of a constant",
       [](Expressions& t) {
         // Each run builds its own constant expression; calling keyPath on it is the step that
         // fails.
         return t.host().call(t.shared("expressionForConstantValue", {t.host().newVariant(1)}).objectRef(), "keyPath");
       }},
      {"variable of a key path", [](Expressions& t) { return t.host().call(t.keyPath("a"), "variable"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    // With the sibling, the error reaches this code as a HostException. Without it, the call
    // returns an empty value, nil or an empty string depending on the member's return type.
    if (siblingLoaded()) {
      try {
        c.call(*this);
        ADD_FAILURE() << "no host exception";
      } catch (const HostException& raised) {
        EXPECT_EQ(raised.className(), "NSInvalidArgumentException");
      }
    } else {
      HostValue result = c.call(*this);
      EXPECT_TRUE(result.isNil() || result.string().empty()) << result.describe();
    }
    // The error is logged exactly once in both modes.
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

// Made with a type whose parts the constructor does not give: every member, in any order, gives
// a value or the bridged platform exception, and so does a predicate holding the expression.
TEST_F(Expressions, TheTypeConstructorWithoutPartsGivesValuesOrExceptions) {
  const char* const members[] = {"keyPath",   "functionName",   "variable",        "operand",   "expressionType",
                                 "predicate", "leftExpression", "rightExpression", "arguments", "constantValue"};
  // Turns a HostException into a nil result after checking two things: the sibling is loaded, and
  // the exception is the bridged NSInvalidArgumentException. Without the sibling, no call may
  // throw at all.
  auto tolerated = [&](const std::function<HostValue()>& call) {
    try {
      return call();
    } catch (const HostException& raised) {
      EXPECT_TRUE(siblingLoaded());
      EXPECT_EQ(raised.className(), "NSInvalidArgumentException");
      return HostValue();
    }
  };
  // Each of these types is built with no parts; the trace records the type for any failure.
  for (int64_t type : {2, 3, 4, 5, 6, 7, 13, 14, 19}) {
    SCOPED_TRACE(type);
    CapturedLog log;
    ObjectRef made = host().newInstance("NSExpressionZVK", {HostValue::integer(type)});
    for (const char* member : members) tolerated([&] { return host().call(made, member); });
    // The type is still the one given after all the member calls, including those that failed.
    EXPECT_EQ(typeOf(made), type);
    // Modifier 0 builds a plain comparison and modifier 2 builds an ANY comparison, as the
    // expected ANY prefix below shows.
    for (HostValue modifier : {HostValue::uint32(0), HostValue::uint32(2)}) {
      HostValue predicate = tolerated([&] {
        // The half-made expression is the left side and key path "a" the right, with operator 4
        // and options 0.
        return host().callShared("NSComparisonPredicateZVK", "predicate",
                                 {made, keyPath("a"), modifier, HostValue::uint32(4), HostValue::uint32(0)});
      });
      // Building the predicate must succeed even when its expression cannot be printed.
      ASSERT_FALSE(predicate.isNil());
      HostValue printed = tolerated([&] { return host().call(predicate.objectRef(), "predicateFormat"); });
      // Only the empty aggregate, {}, has a printed form.
      EXPECT_EQ(printed.isNil() ? "" : printed.string(),
                type == 14 ? (modifier.toInt64() ? "ANY {} == a" : "{} == a") : "");
      // description and Print are only required to return, or to throw the bridged exception.
      tolerated([&] { return host().call(predicate.objectRef(), "description"); });
      tolerated([&] {
        host().call(predicate.objectRef(), "Print");
        return HostValue();
      });
    }
  }
}

}  // namespace
}  // namespace zvk::predicate_test

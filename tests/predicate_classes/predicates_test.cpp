// NSPredicateZVK, NSCompoundPredicateZVK and NSComparisonPredicateZVK used by name through the
// host: round trips, constructors, wrappers shared while they live, argument arrays with holes,
// and platform errors reaching the host program.
#include <gtest/gtest.h>

#include "plugin/ClassRecords.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/predicate_classes/ClassesHost.h"

namespace zvk::predicate_test {
namespace {

using host::HostException;

// predicate runs the format Constructor of NSPredicateZVK. keyPath and constant build comparison
// operands through the factories of NSExpressionZVK.
class Predicates : public ClassesTest {
 protected:
  ObjectRef predicate(const char* format) { return host().newInstance("NSPredicateZVK", {format}); }
  std::string formatOf(const ObjectRef& object) { return host().call(object, "predicateFormat").string(); }
  // Overload for what call and callShared return, which is a HostValue.
  std::string formatOf(const HostValue& value) { return formatOf(value.objectRef()); }
  ObjectRef keyPath(const char* path) {
    return host().callShared("NSExpressionZVK", "expressionForKeyPath", {path}).objectRef();
  }
  ObjectRef constant(const HostValue& value) {
    // The value is wrapped in a host variant first, since expressionForConstantValue takes a
    // variant.
    return host().callShared("NSExpressionZVK", "expressionForConstantValue", {host().newVariant(value)}).objectRef();
  }
};

// A platform exception in a member: with the sibling plug-in the host program gets its host
// exception; without it the member only logs it and gives its empty value.
template <class Call>
void expectPlatformError(Call call, const std::string& messagePart) {
  // The capture spans the whole call, so the one logged line is counted in both modes.
  CapturedLog log;
  if (siblingLoaded()) {
    try {
      call();
      ADD_FAILURE() << "no host exception";
    } catch (const HostException& raised) {
      EXPECT_EQ(raised.className(), "NSInvalidArgumentException");
      EXPECT_NE(raised.message().find(messagePart), std::string::npos) << raised.message();
    }
  } else {
    // Without the sibling the member must return normally; any empty result is checked by the
    // caller where it matters.
    EXPECT_NO_THROW(call());
  }
  // Both modes must log exactly one line, and that line must contain messagePart.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(messagePart), std::string::npos) << log.lines()[0];
}

// Each format must come back unchanged from predicateFormat and description. That holds through
// both constructors and both predicateWithFormat forms, and an empty argument array must change
// nothing.
TEST_F(Predicates, FormatsRoundTripThroughEveryWayOfMaking) {
  const char* formats[] = {"a == 1", "name BEGINSWITH[c] \"x\"", "a > 1 AND b < 2", "NOT a == 1",
                           "kMDItemFSSize >= 1024 OR kMDItemDisplayName LIKE \"*.txt\"",
                           // a selector the platform cannot call fails only when evaluated
                           "FUNCTION(kMDItemFSName, \"length\") == 1"};
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    ObjectRef made = predicate(format);
    EXPECT_EQ(formatOf(made), format);
    EXPECT_EQ(host().call(made, "description").string(), format);
    // The constructor with a format and an empty variant array must print the same as the format
    // alone.
    EXPECT_EQ(formatOf(host().newInstance("NSPredicateZVK", {format, variantArray({})})), format);
    HostValue shared = host().callShared("NSPredicateZVK", "predicateWithFormat", {format});
    // The shared factory gives a plain NSPredicateZVK host object.
    EXPECT_EQ(shared.objectRef().className(), "NSPredicateZVK");
    EXPECT_EQ(formatOf(shared), format);
    EXPECT_EQ(formatOf(host().callShared("NSPredicateZVK", "predicateWithFormat", {format, variantArray({})})), format);
  }
  // The Boolean constructor and predicateWithValue give the constant predicates TRUEPREDICATE and
  // FALSEPREDICATE.
  EXPECT_EQ(formatOf(host().newInstance("NSPredicateZVK", {true})), "TRUEPREDICATE");
  EXPECT_EQ(formatOf(host().callShared("NSPredicateZVK", "predicateWithValue", {false})), "FALSEPREDICATE");
}

// Arguments are substituted by position: one that converts to nothing is nil in its own place.
TEST_F(Predicates, ArgumentsKeepTheirPlaces) {
  // Each case pairs a format and its arguments, in order, with the printed result after
  // substitution.
  struct Case {
    const char* format;
    std::vector<HostValue> arguments;
    const char* expected;
  };
  const Case cases[] = {
      {"a == %@ AND b == %@", {HostValue(), 5}, "a == <null> AND b == 5"},  // NSNull as the platform prints it
      {"a == %@ AND b == %@", {5, HostValue()}, "a == 5 AND b == <null>"},
      {"name == %@", {"x"}, "name == \"x\""},
      {"%K == %@", {"name", 2.5}, "name == 2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The same substitution must hold through the constructor and through the shared factory.
    EXPECT_EQ(formatOf(host().newInstance("NSPredicateZVK", {c.format, variantArray(c.arguments)})), c.expected);
    EXPECT_EQ(
        formatOf(host().callShared("NSPredicateZVK", "predicateWithFormat", {c.format, variantArray(c.arguments)})),
        c.expected);
  }
}

TEST_F(Predicates, ConstructorsRefuseASecondCall) {
  // One second call per Constructor overload: a format, a format with arguments, and a Boolean.
  const std::vector<HostValue> secondCalls[] = {{"b == 2"}, {"b == %@", variantArray({2})}, {false}};
  for (const auto& arguments : secondCalls) {
    // The first argument's description tells which overload failed.
    SCOPED_TRACE(arguments[0].describe());
    ObjectRef made = predicate("a == 1");
    try {
      host().call(made, "Constructor", arguments);
      ADD_FAILURE() << "no host exception";
    } catch (const HostException& raised) {
      EXPECT_EQ(raised.className(), "UnsupportedOperationException");
      EXPECT_EQ(raised.message(), "Constructor called too often. Object is already initialized.");
    }
    // The refused call leaves the first predicate in place.
    EXPECT_EQ(formatOf(made), "a == 1");
  }
}

TEST_F(Predicates, ParseErrorsReachTheHostProgram) {
  ObjectRef unparsed;
  // unparsed is assigned only if newInstance returns, that is, without the sibling. With the
  // sibling it throws, and unparsed stays null.
  expectPlatformError([&] { unparsed = predicate("a == == 1"); }, "Unable to parse the format string");
  if (unparsed) {
    // A construction that failed to parse leaves Handle at 0, with no platform object behind it.
    EXPECT_EQ(host().get(unparsed, "Handle").toInt64(), 0);
  }
  HostValue shared;
  expectPlatformError([&] { shared = host().callShared("NSPredicateZVK", "predicateWithFormat", {"a =="}); },
                      "Unable to parse the format string");
  // Nil in both modes: either the factory returned nil, or the throw skipped the assignment.
  EXPECT_TRUE(shared.isNil());
}

TEST_F(Predicates, AnUnconstructedPredicateGivesEmptyResults) {
  // Made without running any Constructor, so it has no platform object.
  ObjectRef empty = ObjectRef::adopt(plugin::REALnewInstance("NSPredicateZVK"));
  CapturedLog log;
  EXPECT_EQ(host().call(empty, "description").string(), "");
  EXPECT_EQ(host().call(empty, "predicateFormat").string(), "");
  host().call(empty, "Print");
  host().call(predicate("a == 1"), "Print");
  // Printing "a == 1" writes the second line, so every call on the empty predicate together logs
  // exactly one line.
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[1].find("a == 1"), std::string::npos) << log.lines()[1];
}

// One host object per platform object while it lives, through the sibling plug-in's dictionary.
// Wrappers are shared through the sibling plug-in's instances dictionary; without it every
// wrapping makes a new host object for the same platform object.
TEST_F(Predicates, WrappersAreSharedWhileTheyLiveWhenTheSiblingKeepsThem) {
  // True only with the sibling; every identity check below expects equality exactly then.
  const bool shared = siblingLoaded();
  ObjectRef made = predicate("a == 1");
  // Compound type 0 with the single subpredicate made.
  ObjectRef compound = host().newInstance("NSCompoundPredicateZVK", {0, objectArray({made.get()})});
  std::vector<ObjectRef> subpredicates = elementsOf(host().call(compound, "subpredicates"));
  ASSERT_EQ(subpredicates.size(), 1u);
  EXPECT_EQ(subpredicates[0].get() == made.get(), shared);
  // Handles are equal in both modes: the same platform object comes back even when its host object
  // is new.
  EXPECT_EQ(host().get(subpredicates[0], "Handle").toInt64(), host().get(made, "Handle").toInt64());
  ObjectRef left = keyPath("name");
  ObjectRef comparison = host().newInstance("NSComparisonPredicateZVK", {left, constant("x"), HostValue::uint32(0),
                                                                         HostValue::uint32(4), HostValue::uint32(0)});
  EXPECT_EQ(host().call(comparison, "leftExpression").object() == left.get(), shared);
  // right was wrapped by the plug-in, not made by the test. The next line therefore checks that
  // the plug-in's own wrappers are reused as well.
  ObjectRef right = host().call(comparison, "rightExpression").objectRef();
  EXPECT_EQ(host().call(comparison, "rightExpression").object() == right.get(), shared);
}

// Each compound is checked three ways: its printed form, the type from compoundPredicateType, and
// its parts in order.
TEST_F(Predicates, CompoundsCombineAndGiveTheirParts) {
  ObjectRef a = predicate("a == 1"), b = predicate("b == 2");
  struct Case {
    int type;
    std::vector<REALobject> predicates;
    const char* expected;
    size_t parts;
  };
  const Case cases[] = {
      {1, {a.get(), b.get()}, "a == 1 AND b == 2", 2},
      {2, {a.get(), b.get()}, "a == 1 OR b == 2", 2},
      {0, {a.get()}, "NOT a == 1", 1},
      {1, {a.get(), nullptr, b.get()}, "a == 1 AND b == 2", 2},  // the nil element is left out
      {1, {}, "TRUEPREDICATE", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ObjectRef compound = host().newInstance("NSCompoundPredicateZVK", {c.type, objectArray(c.predicates)});
    EXPECT_EQ(formatOf(compound), c.expected);
    EXPECT_EQ(host().call(compound, "compoundPredicateType").toInt64(), c.type);
    std::vector<ObjectRef> parts = elementsOf(host().call(compound, "subpredicates"));
    ASSERT_EQ(parts.size(), c.parts);
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].className(), "NSPredicateZVK");
      // Parts come back in order: the first matches a and any second matches b. The NOT case has a
      // as its only part.
      EXPECT_EQ(formatOf(parts[i]), formatOf(i == 0 ? a : b));
    }
  }
  struct Factory {
    const char* name;
    HostValue argument;
    const char* expected;
  };
  const Factory factories[] = {
      {"andPredicateWithSubpredicates", objectArray({a.get(), b.get()}), "a == 1 AND b == 2"},
      {"orPredicateWithSubpredicates", objectArray({a.get(), b.get()}), "a == 1 OR b == 2"},
      {"notPredicateWithSubpredicate", a, "NOT a == 1"},
  };
  for (const Factory& f : factories) {
    HostValue made = host().callShared("NSCompoundPredicateZVK", f.name, {f.argument});
    // All three factories give plain NSPredicateZVK objects, not compound ones.
    EXPECT_EQ(made.objectRef().className(), "NSPredicateZVK") << f.name;
    EXPECT_EQ(formatOf(made), f.expected) << f.name;
  }
}

// The compound and comparison constructors may run again; the new predicate replaces the old.
TEST_F(Predicates, SubclassConstructorsReplaceThePredicate) {
  ObjectRef a = predicate("a == 1"), b = predicate("b == 2");
  ObjectRef compound = host().newInstance("NSCompoundPredicateZVK", {1, objectArray({a.get(), b.get()})});
  // The second call changes both the type and the order, so the printed form shows OR with b
  // first.
  host().call(compound, "Constructor", {2, objectArray({b.get(), a.get()})});
  EXPECT_EQ(formatOf(compound), "b == 2 OR a == 1");
  ObjectRef name = keyPath("name");
  ObjectRef comparison = host().newInstance("NSComparisonPredicateZVK", {name, constant(1), HostValue::uint32(0),
                                                                         HostValue::uint32(4), HostValue::uint32(0)});
  // The new constant and operator replace name == 1, as the printed name > 2 shows.
  host().call(comparison, "Constructor",
              {name, constant(2), HostValue::uint32(0), HostValue::uint32(2), HostValue::uint32(0)});
  EXPECT_EQ(formatOf(comparison), "name > 2");
  // A rejected construction leaves the predicate that was there.
  expectPlatformError(
      [&] {
        // A nil left expression makes the platform refuse the construction. The check only needs
        // the exception class name in both the message and the log line.
        host().call(comparison, "Constructor",
                    {HostValue(), constant(3), HostValue::uint32(0), HostValue::uint32(4), HostValue::uint32(0)});
      },
      "NSInvalidArgumentException");
  EXPECT_EQ(formatOf(comparison), "name > 2");
}

// Comparisons are built from modifier, operator and option numbers. Each must print the expected
// format and give back the same numbers and operands.
TEST_F(Predicates, ComparisonsGiveBackTheirParts) {
  struct Case {
    uint32_t modifier, type, options;
    const char* expected;
  };
  const Case cases[] = {
      {0, 4, 3, "name ==[cd] \"x\""},
      {2, 8, 1, "ANY name BEGINSWITH[c] \"x\""},
      {1, 5, 0, "ALL name != \"x\""},
      {0, 99, 0, "name CONTAINS \"x\""},
  };
  ObjectRef name = keyPath("name"), x = constant("x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<HostValue> arguments{name, x, HostValue::uint32(c.modifier), HostValue::uint32(c.type),
                                     HostValue::uint32(c.options)};
    ObjectRef comparison = host().newInstance("NSComparisonPredicateZVK", arguments);
    EXPECT_EQ(formatOf(comparison), c.expected);
    EXPECT_EQ(host().call(comparison, "comparisonPredicateModifier").toInt64(), c.modifier);
    EXPECT_EQ(host().call(comparison, "predicateOperatorType").toInt64(), c.type);
    EXPECT_EQ(host().call(comparison, "options").toInt64(), c.options);
    ObjectRef left = host().call(comparison, "leftExpression").objectRef();
    EXPECT_EQ(left.className(), "NSExpressionZVK");
    EXPECT_EQ(host().call(left, "keyPath").string(), "name");
    // The right side's constant comes back as the string "x".
    EXPECT_EQ(host().call(host().call(comparison, "rightExpression").objectRef(), "constantValue").string(), "x");
    // The shared factory takes the same five arguments and returns a plain NSPredicateZVK.
    HostValue shared = host().callShared("NSComparisonPredicateZVK", "predicate", arguments);
    EXPECT_EQ(shared.objectRef().className(), "NSPredicateZVK");
    EXPECT_EQ(formatOf(shared), c.expected);
  }
}

// Members returning arrays give what they built before a platform exception: called directly
// here, so that both the array and the pending host exception can be read.
TEST_F(Predicates, SubpredicatesOfAnotherKindOfPredicateGiveAnEmptyArray) {
  // An empty AND compound, whose handle is then pointed at a comparison's platform object.
  // subpredicates is thus asked of an object that does not respond to it.
  ObjectRef compound = host().newInstance("NSCompoundPredicateZVK", {1, objectArray({})});
  ObjectRef comparison = host().callShared("NSPredicateZVK", "predicateWithFormat", {"a == 1"}).objectRef();
  // The original platform object is kept and released at the end. The replacement is retained,
  // which keeps the fixture's count of platform objects balanced.
  NSObject* held = plugin::Handle(compound.get());
  plugin::setHandle(compound.get(), plugin::Handle(comparison.get())->retain());
  auto subpredicates = memberFunction<REALarray (*)(REALobject)>(plugin::NSCompoundPredicateZVKClass,
                                                                 "subpredicates as NSPredicateZVK()");
  CapturedLog log;
  ArrayRef array;
  {
    AutoreleasePool pool;
    array = ArrayRef::adopt(subpredicates(compound.get()));
  }
  ASSERT_TRUE(array);
  EXPECT_EQ(host::arrayCount(array.get()), 0);
  ObjectRef raised = takeRaisedException();
  EXPECT_EQ(bool(raised), siblingLoaded());
  if (raised) {
    EXPECT_EQ(raised.className(), "NSInvalidArgumentException");
    std::string message = host().get(raised, "Message").string();
    EXPECT_NE(message.find("unrecognized selector"), std::string::npos) << message;
  }
  // One log line in either mode, alongside the pending exception when the sibling is loaded.
  EXPECT_EQ(log.lines().size(), 1u);
  held->release();
}

}  // namespace
}  // namespace zvk::predicate_test

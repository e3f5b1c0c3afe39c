// The NSComparisonPredicateZVK host class: a predicate built from two expressions, an operator,
// a modifier and options. Its objects use the Handle of NSPredicateZVK.
#include "members/MemberShapes.h"
#include "platform/predicate/NSExpression.h"
#include "platform/predicate/NSPredicate.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

// ---- instance members ----

// Neither refuses a second call nor registers the predicate: the new one replaces the old.
void Construct(REALobject instance, REALobject left, REALobject right, uint32_t modifier, uint32_t type,
               uint32_t options) {
  // constructAgain runs make inside the guard. If it throws a platform exception, Handle keeps the
  // old predicate. Otherwise the old predicate is released, and its instances-dictionary entry is
  // removed only if that entry names this host object.
  constructAgain(instance, [&] {
    // The new object arrives with the +1 retain that Handle takes over. handleOf gives nil for a
    // null argument, or for one whose Handle is not an NSExpression. The three numbers pass
    // through unchecked, so only the constants below name values the platform knows.
    return new NSComparisonPredicate(handleOf<NSExpression>(left), handleOf<NSExpression>(right),
                                     static_cast<NSComparisonPredicateModifier>(modifier),
                                     static_cast<NSPredicateOperatorType>(type), options);
  });
}

// ---- shared method: a host object of class NSPredicateZVK ----

REALobject predicate(REALobject left, REALobject right, uint32_t modifier, uint32_t type, uint32_t options) {
  // sharedPredicate calls CocoaInit and then wraps the result with NewNSPredicateZVK inside the
  // guard. The caller gets an NSPredicateZVK host object with one reference, or the wrapper the
  // instances dictionary already names for that predicate.
  return sharedPredicate([&] {
    // The factory's result is autoreleased. The wrapper takes its own retain, so nothing here
    // releases it.
    return NSComparisonPredicate::predicateWithLeftExpression(
        handleOf<NSExpression>(left), handleOf<NSExpression>(right),
        static_cast<NSComparisonPredicateModifier>(modifier), static_cast<NSPredicateOperatorType>(type), options);
  });
}

// The two expression getters go through NewNSExpressionZVK. An expression that already has a
// wrapper therefore comes back as that same host object, not a new one.
REALmethodDefinition methods[] = {
    methodRecord<&member<&NSComparisonPredicate::rightExpression, &NewNSExpressionZVK>>(
        "rightExpression as NSExpressionZVK"),
    methodRecord<&member<&NSComparisonPredicate::leftExpression, &NewNSExpressionZVK>>(
        "leftExpression as NSExpressionZVK"),
    methodRecord<&member<&NSComparisonPredicate::options, asInteger>>("options as integer"),
    methodRecord<&member<&NSComparisonPredicate::predicateOperatorType, asInteger>>("predicateOperatorType as integer"),
    methodRecord<&member<&NSComparisonPredicate::comparisonPredicateModifier, asInteger>>(
        "comparisonPredicateModifier as integer"),
    methodRecord<&Construct>("Constructor(LeftExpression as NSExpressionZVK, rightExpression as NSExpressionZVK, "
                             "modifier as UInt32, type as UInt32, options as UInt32)"),
};
// The platform's numbers for the options, modifiers and operator types.
REALconstant constants[] = {
    constantRecord("NSCaseInsensitivePredicateOption = 1"),
    constantRecord("NSDiacriticInsensitivePredicateOption = 2"),
    constantRecord("NSNormalizedPredicateOption = 4"),
    constantRecord("NSDirectPredicateModifier = 0"),
    constantRecord("NSAllPredicateModifier = 1"),
    constantRecord("NSAnyPredicateModifier = 2"),
    constantRecord("NSLessThanPredicateOperatorType = 0"),
    constantRecord("NSLessThanOrEqualToPredicateOperatorType = 1"),
    constantRecord("NSGreaterThanPredicateOperatorType = 2"),
    constantRecord("NSGreaterThanOrEqualToPredicateOperatorType = 3"),
    constantRecord("NSEqualToPredicateOperatorType = 4"),
    constantRecord("NSNotEqualToPredicateOperatorType = 5"),
    constantRecord("NSMatchesPredicateOperatorType = 6"),
    constantRecord("NSLikePredicateOperatorType = 7"),
    constantRecord("NSBeginsWithPredicateOperatorType = 8"),
    constantRecord("NSEndsWithPredicateOperatorType = 9"),
    constantRecord("NSInPredicateOperatorType = 10"),
    constantRecord("NSCustomSelectorPredicateOperatorType = 11"),
    constantRecord("NSContainsPredicateOperatorType = 99"),
    constantRecord("NSBetweenPredicateOperatorType = 100"),
};
// Unlike Construct, this takes no instance. It yields a new predicate and leaves every existing
// host object untouched.
REALmethodDefinition sharedMethods[] = {
    methodRecord<&predicate>("predicate(LeftExpression as NSExpressionZVK, rightExpression as NSExpressionZVK, "
                             "modifier as UInt32, type as UInt32, options as UInt32) as NSPredicateZVK"),
};

}  // namespace

// This record names a superclass, so instanceDataOffset never reads its offset from it. Handle of
// these objects uses the same offset as every other wrapper class.
REALclassDefinition NSComparisonPredicateZVKClass = ClassRecord("NSComparisonPredicateZVK", "NSPredicateZVK", 0)
                                                        .methods(methods)
                                                        .constants(constants)
                                                        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

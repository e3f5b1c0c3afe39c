// The NSComparisonPredicateZVK host class: a predicate built from two expressions, an operator,
// a modifier and options. Its objects use the Handle of NSPredicateZVK.
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

std::array<REALmethodDefinition, 0> methods{};
// The platform's numbers for the options, modifiers and operator types.
std::array<REALconstant, 20> constants{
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
std::array<REALmethodDefinition, 0> sharedMethods{};

}  // namespace

REALclassDefinition NSComparisonPredicateZVKClass =
    ClassRecord("NSComparisonPredicateZVK", "NSPredicateZVK", 0)
        .methods(methods)
        .constants(constants)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

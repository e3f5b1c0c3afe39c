// The NSCompoundPredicateZVK host class: and, or and not of predicates. Its objects use the
// Handle of NSPredicateZVK, so it has no data, property or class constructor of its own.
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

std::array<REALmethodDefinition, 0> methods{};
std::array<REALconstant, 3> constants{
    constantRecord("kNot = 0"),
    constantRecord("kAnd = 1"),
    constantRecord("kOR = 2"),
};
std::array<REALmethodDefinition, 0> sharedMethods{};

}  // namespace

REALclassDefinition NSCompoundPredicateZVKClass =
    ClassRecord("NSCompoundPredicateZVK", "NSPredicateZVK", 0)
        .methods(methods)
        .constants(constants)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

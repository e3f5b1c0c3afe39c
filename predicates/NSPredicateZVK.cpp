// The NSPredicateZVK host class: predicates from format strings or truth values.
#include "plugin/ClassRecords.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {
namespace {

std::array<REALproperty, 1> properties{handlePropertyRecord()};
// Instance members in the order the host lists them.
std::array<REALmethodDefinition, 0> methods{};
std::array<REALmethodDefinition, 0> sharedMethods{};

}  // namespace

REALclassDefinition NSPredicateZVKClass =
    ClassRecord("NSPredicateZVK", nullptr, kHandleDataSize)
        .lifecycle(&NSPredicateConstructor, &NSPredicateDestructor)
        .properties(properties)
        .methods(methods)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

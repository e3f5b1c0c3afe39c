// The NSPredicateZVK host class: predicates from format strings or truth values.
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

std::array<REALproperty, 1> properties{handlePropertyRecord()};
// Instance members in the order the host lists them.
std::array<REALmethodDefinition, 0> methods{};
std::array<REALmethodDefinition, 0> sharedMethods{};

}  // namespace

// Class constructor and destructor (words 5 and 6) stay null here: the wrapper objects set
// their constructor and destructor pair.
REALclassDefinition NSPredicateZVKClass =
    ClassRecord("NSPredicateZVK", nullptr, kHandleDataSize)
        .properties(properties)
        .methods(methods)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

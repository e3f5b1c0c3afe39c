// The NSExpressionZVK host class: the operands of comparison predicates.
#include "plugin/ClassRecords.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {
namespace {

std::array<REALproperty, 1> properties{handlePropertyRecord()};
std::array<REALmethodDefinition, 0> methods{};
// The platform's expression type numbers, gaps included.
std::array<REALconstant, 11> constants{
    constantRecord("NSConstantValueExpressionType = 0"),
    constantRecord("NSEvaluatedObjectExpressionType = 1"),
    constantRecord("NSVariableExpressionType = 2"),
    constantRecord("NSKeyPathExpressionType = 3"),
    constantRecord("NSFunctionExpressionType = 4"),
    constantRecord("NSUnionSetExpressionType = 5"),
    constantRecord("NSIntersectSetExpressionType = 6"),
    constantRecord("NSMinusSetExpressionType = 7"),
    constantRecord("NSSubqueryExpressionType = 13"),
    constantRecord("NSAggregateExpressionType = 14"),
    constantRecord("NSBlockExpressionType = 19"),
};
std::array<REALmethodDefinition, 0> sharedMethods{};

}  // namespace

REALclassDefinition NSExpressionZVKClass =
    ClassRecord("NSExpressionZVK", nullptr, kHandleDataSize)
        .lifecycle(&NSExpressionConstructor, &NSExpressionDestructor)
        .properties(properties)
        .methods(methods)
        .constants(constants)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

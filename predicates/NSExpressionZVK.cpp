// The NSExpressionZVK host class: the operands of comparison predicates.
#include "convert/ArraysBothWays.h"
#include "convert/VariantsFromHost.h"
#include "convert/VariantsToHost.h"
#include "members/MemberShapes.h"
#include "platform/predicate/NSExpression.h"
#include "platform/predicate/NSPredicate.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

// ---- instance members ----

void Construct(REALobject instance, intptr_t type) {
  // When refusedAsConstructedAlready answers true, the constructor ends here, before CocoaInit
  // runs and before any NSExpression is allocated.
  if (refusedAsConstructedAlready(instance)) return;
  CocoaInit();
  // The host integer reaches NSExpressionType unchanged, so callers pass the numbers in the
  // constants table below: 3 makes a key-path expression and 14 an aggregate one. The expression
  // is allocated only if adoptAsHandle invokes the lambda.
  adoptAsHandle(instance, [&] { return new NSExpression(static_cast<NSExpressionType>(type)); });
}

// ---- shared methods ----

REALobject expressionForKeyPath(REALstring name) {
  // Each shared factory has this shape: the host arguments become platform values inside the
  // lambda handed to sharedExpression, and sharedExpression's REALobject result is what the host
  // receives.
  return sharedExpression([&] { return NSExpression::expressionForKeyPath(NewNSString(name)); });
}

REALobject expressionForVariable(REALstring name) {
  return sharedExpression([&] { return NSExpression::expressionForVariable(NewNSString(name)); });
}

// The host variant reaches the platform through GetVariantAsNSObject, and the constantValue getter
// below turns it back with NewVariantFromNSObject.
REALobject expressionForConstantValue(REALobject value) {
  return sharedExpression([&] { return NSExpression::expressionForConstantValue(GetVariantAsNSObject(value)); });
}

// Nothing is captured, because the evaluated-object expression takes no operand.
REALobject expressionForEvaluatedObject() {
  return sharedExpression([] { return NSExpression::expressionForEvaluatedObject(); });
}

// The left expression is the first platform argument, the right one the argument after "with:".
template <NSExpression* (*Factory)(NSExpression*, NSExpression*)>
REALobject setExpression(REALobject left, REALobject right) {
  // Factory is fixed at compile time, so the minus, intersect and union entries in sharedMethods
  // are three instantiations of this one body. handleOf reads each operand's NSExpression from its
  // host object, left first. Swapping the host arguments therefore swaps the operands, which
  // matters for the minus set.
  return sharedExpression([&] { return Factory(handleOf<NSExpression>(left), handleOf<NSExpression>(right)); });
}

// sharedMethods declares the host array as NSExpressionZVK(), and CreateNSObjectArray turns it
// into a platform object array.
REALobject expressionForAggregate(REALarray subexpressions) {
  return sharedExpression([&] { return NSExpression::expressionForAggregate(CreateNSObjectArray(subexpressions)); });
}

// A null argument array marks the format-only case. Both host entries are named
// expressionWithFormat and are told apart only by their declaration strings.
REALobject expressionWithFormat(REALstring format) {
  return sharedExpression([&] { return NSExpression::expressionWithFormat(NewNSString(format), nullptr); });
}

REALobject expressionWithFormatAndArguments(REALstring format, REALarray arguments) {
  return sharedExpression(
      [&] { return NSExpression::expressionWithFormat(NewNSString(format), CreateVariantArray(arguments, 0)); });
}

// As in the format overload above, CreateVariantArray converts the host array with the same second
// argument before the platform call.
REALobject expressionForFunction(REALstring name, REALarray arguments) {
  return sharedExpression(
      [&] { return NSExpression::expressionForFunction(NewNSString(name), CreateVariantArray(arguments, 0)); });
}

// Only the handle property is declared; every other value is read through a method in the table
// below.
REALproperty properties[] = {handlePropertyRecord()};
// Each getter pairs a platform accessor with a converter for its result: CFString2RBString for
// strings, NewNSExpressionZVK or NewNSPredicateZVK for nested objects, asInteger for the type
// number, and NewVariantFromNSObject for constants and arguments.
REALmethodDefinition methods[] = {
    methodRecord<&Construct>("Constructor(Type as integer)"),
    methodRecord<&member<&NSExpression::keyPath, &CFString2RBString>>("keyPath as string"),
    methodRecord<&member<&NSExpression::function, &CFString2RBString>>("functionName as string"),
    methodRecord<&member<&NSExpression::variable, &CFString2RBString>>("variable as string"),
    methodRecord<&member<&NSExpression::operand, &NewNSExpressionZVK>>("operand as NSExpressionZVK"),
    methodRecord<&member<&NSExpression::expressionType, asInteger>>("expressionType as integer"),
    methodRecord<&member<&NSExpression::predicate, &NewNSPredicateZVK>>("predicate as NSPredicateZVK"),
    methodRecord<&member<&NSExpression::leftExpression, &NewNSExpressionZVK>>("leftExpression as NSExpressionZVK"),
    methodRecord<&member<&NSExpression::rightExpression, &NewNSExpressionZVK>>("rightExpression as NSExpressionZVK"),
    // Every argument keeps its position: one that converts to nothing is a nil entry.
    methodRecord<&member<&NSExpression::arguments, ObjectArray<&NewVariantFromNSObject>{}>>("arguments as variant()"),
    methodRecord<&member<&NSExpression::constantValue, &NewVariantFromNSObject>>("constantValue as variant"),
};
// The platform's expression type numbers, gaps included.
REALconstant constants[] = {
    constantRecord("NSConstantValueExpressionType = 0"), constantRecord("NSEvaluatedObjectExpressionType = 1"),
    constantRecord("NSVariableExpressionType = 2"),      constantRecord("NSKeyPathExpressionType = 3"),
    constantRecord("NSFunctionExpressionType = 4"),      constantRecord("NSUnionSetExpressionType = 5"),
    constantRecord("NSIntersectSetExpressionType = 6"),  constantRecord("NSMinusSetExpressionType = 7"),
    constantRecord("NSSubqueryExpressionType = 13"),     constantRecord("NSAggregateExpressionType = 14"),
    constantRecord("NSBlockExpressionType = 19"),
};
// The two expressionWithFormat entries are host overloads, each bound to its own C++ function by
// its parameter list.
REALmethodDefinition sharedMethods[] = {
    methodRecord<&expressionForKeyPath>("expressionForKeyPath(name as string) as NSExpressionZVK"),
    methodRecord<&expressionForVariable>("expressionForVariable(name as string) as NSExpressionZVK"),
    methodRecord<&expressionForConstantValue>("expressionForConstantValue(value as variant) as NSExpressionZVK"),
    methodRecord<&expressionForEvaluatedObject>("expressionForEvaluatedObject as NSExpressionZVK"),
    methodRecord<&setExpression<&NSExpression::expressionForMinusSet>>(
        "expressionForMinusSet(LeftExpression as NSExpressionZVK, rightExpression as NSExpressionZVK) "
        "as NSExpressionZVK"),
    methodRecord<&setExpression<&NSExpression::expressionForIntersectSet>>(
        "expressionForIntersectSet(LeftExpression as NSExpressionZVK, rightExpression as "
        "NSExpressionZVK) as NSExpressionZVK"),
    methodRecord<&setExpression<&NSExpression::expressionForUnionSet>>(
        "expressionForUnionSet(LeftExpression as NSExpressionZVK, rightExpression as NSExpressionZVK) "
        "as NSExpressionZVK"),
    methodRecord<&expressionForAggregate>(
        "expressionForAggregate(subexpressions() as NSExpressionZVK) as NSExpressionZVK"),
    methodRecord<&expressionWithFormat>("expressionWithFormat(format as string) as NSExpressionZVK"),
    methodRecord<&expressionWithFormatAndArguments>(
        "expressionWithFormat(format as string, arguments() as variant) as NSExpressionZVK"),
    methodRecord<&expressionForFunction>(
        "expressionForFunction(FunctionName as string, arguments() as variant) as NSExpressionZVK"),
};

}  // namespace

// There is no superclass, and the instance data is kHandleDataSize bytes. The
// NSExpressionConstructor and NSExpressionDestructor lifecycle pair is separate from the
// Constructor(Type as integer) method in the methods table.
REALclassDefinition NSExpressionZVKClass = ClassRecord("NSExpressionZVK", nullptr, kHandleDataSize)
                                               .lifecycle<&NSExpressionConstructor, &NSExpressionDestructor>()
                                               .properties(properties)
                                               .methods(methods)
                                               .constants(constants)
                                               .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

// The NSPredicateZVK host class: predicates from format strings or truth values.
#include "convert/ArraysBothWays.h"
#include "members/MemberShapes.h"
#include "platform/predicate/NSExpression.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/NSLog.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

// ---- instance members ----

void print(NSObject* predicate) { NSLog("%@\n", predicate); }

// Each constructor hands constructOnce a lambda that wraps its platform predicate in
// retainedOrNil. The three constructors differ only in the platform factory and the arguments they
// pass.
void ConstructWithValue(REALobject instance, bool value) {
  constructOnce(instance, [&] { return retainedOrNil(NSPredicate::predicateWithValue(value)); });
}

void ConstructWithFormatAndArguments(REALobject instance, REALstring format, REALarray arguments) {
  constructOnce(instance, [&] {
    // CreateVariantArray converts the host array, which supplies the values for the format's
    // placeholders.
    return retainedOrNil(NSPredicate::predicateWithFormat(NewNSString(format), CreateVariantArray(arguments, 0)));
  });
}

void ConstructWithFormat(REALobject instance, REALstring format) {
  // A null argument array marks the format-only case, as in the shared predicateWithFormat below.
  constructOnce(instance,
                [&] { return retainedOrNil(NSPredicate::predicateWithFormat(NewNSString(format), nullptr)); });
}

// ---- shared methods ----

REALobject predicateWithValue(bool value) {
  // Unlike the constructors, the shared factories pass the platform result to sharedPredicate as
  // is, without retainedOrNil.
  return sharedPredicate([&] { return NSPredicate::predicateWithValue(value); });
}

REALobject predicateWithFormat(REALstring format) {
  return sharedPredicate([&] { return NSPredicate::predicateWithFormat(NewNSString(format), nullptr); });
}

REALobject predicateWithFormatAndArguments(REALstring format, REALarray arguments) {
  return sharedPredicate(
      [&] { return NSPredicate::predicateWithFormat(NewNSString(format), CreateVariantArray(arguments, 0)); });
}

// Only the handle property is declared; description and predicateFormat are read through the
// methods below.
REALproperty properties[] = {handlePropertyRecord()};
// Instance members in the order the host lists them.
REALmethodDefinition methods[] = {
    methodRecord<&member<&print>>("Print"),
    methodRecord<&member<&NSPredicate::description, &CFString2RBString>>("description as string"),
    methodRecord<&member<&NSPredicate::predicateFormat, &CFString2RBString>>("predicateFormat as string"),
    methodRecord<&ConstructWithValue>("Constructor(value as boolean)"),
    methodRecord<&ConstructWithFormatAndArguments>("Constructor(predicateFormat as string, arguments() as variant)"),
    methodRecord<&ConstructWithFormat>("Constructor(predicateFormat as string)"),
};
// The two predicateWithFormat entries are host overloads, each bound to its own C++ function by
// its declaration string.
REALmethodDefinition sharedMethods[] = {
    methodRecord<&predicateWithValue>("predicateWithValue(value as boolean) as NSPredicateZVK"),
    methodRecord<&predicateWithFormat>("predicateWithFormat(predicateFormat as string) as NSPredicateZVK"),
    methodRecord<&predicateWithFormatAndArguments>(
        "predicateWithFormat(predicateFormat as string, arguments() as variant) as NSPredicateZVK"),
};

}  // namespace

// The layout matches NSExpressionZVK: no superclass and kHandleDataSize bytes of data, but this
// class has no constants table.
REALclassDefinition NSPredicateZVKClass = ClassRecord("NSPredicateZVK", nullptr, kHandleDataSize)
                                              .lifecycle<&NSPredicateConstructor, &NSPredicateDestructor>()
                                              .properties(properties)
                                              .methods(methods)
                                              .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

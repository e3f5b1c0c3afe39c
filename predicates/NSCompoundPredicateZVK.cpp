// The NSCompoundPredicateZVK host class: and, or and not of predicates. Its objects use the
// Handle of NSPredicateZVK, so it has no data, property or class constructor of its own.
#include "convert/ArraysBothWays.h"
#include "members/MemberShapes.h"
#include "platform/predicate/NSExpression.h"
#include "platform/predicate/NSPredicate.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

// ---- instance members ----

// Neither refuses a second call nor registers the predicate: the new one replaces the old.
void Construct(REALobject instance, intptr_t type, REALarray predicates) {
  constructAgain(instance, [&] {
    return new NSCompoundPredicate(static_cast<NSCompoundPredicateType>(type), CreateNSObjectArray(predicates));
  });
}

// ---- shared methods: host objects of class NSPredicateZVK, whatever the predicate's class ----

REALobject andPredicateWithSubpredicates(REALarray predicates) {
  return sharedPredicate(
      [&] { return NSCompoundPredicate::andPredicateWithSubpredicates(CreateNSObjectArray(predicates)); });
}

REALobject orPredicateWithSubpredicates(REALarray predicates) {
  return sharedPredicate(
      [&] { return NSCompoundPredicate::orPredicateWithSubpredicates(CreateNSObjectArray(predicates)); });
}

REALobject notPredicateWithSubpredicate(REALobject predicate) {
  return sharedPredicate(
      [&] { return NSCompoundPredicate::notPredicateWithSubpredicate(handleOf<NSPredicate>(predicate)); });
}

REALmethodDefinition methods[] = {
    methodRecord<&member<&NSCompoundPredicate::subpredicates, ObjectArray<&NewNSPredicateZVK>{}>>(
        "subpredicates as NSPredicateZVK()"),
    methodRecord<&member<&NSCompoundPredicate::compoundPredicateType, asInteger>>("compoundPredicateType as integer"),
    methodRecord<&Construct>("Constructor(type as integer, predicates() as NSPredicateZVK)"),
};
REALconstant constants[] = {
    constantRecord("kNot = 0"),
    constantRecord("kAnd = 1"),
    constantRecord("kOR = 2"),
};
REALmethodDefinition sharedMethods[] = {
    methodRecord<&andPredicateWithSubpredicates>(
        "andPredicateWithSubpredicates(predicates() as NSPredicateZVK) as NSPredicateZVK"),
    methodRecord<&orPredicateWithSubpredicates>(
        "orPredicateWithSubpredicates(predicates() as NSPredicateZVK) as NSPredicateZVK"),
    methodRecord<&notPredicateWithSubpredicate>(
        "notPredicateWithSubpredicate(predicate as NSPredicateZVK) as NSPredicateZVK"),
};

}  // namespace

REALclassDefinition NSCompoundPredicateZVKClass = ClassRecord("NSCompoundPredicateZVK", "NSPredicateZVK", 0)
                                                      .methods(methods)
                                                      .constants(constants)
                                                      .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

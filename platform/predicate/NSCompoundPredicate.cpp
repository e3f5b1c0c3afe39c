// NSCompoundPredicate: AND, OR and NOT over subpredicates; evaluation short-circuits.
#include <algorithm>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Internal.h"
#include "platform/predicate/NSPredicate.h"

using namespace zvk::predicate;

ZVK_DEFINE_CLASS(NSCompoundPredicate, NSPredicate);

// Validates the type first. Each element must be a predicate, or NilSubpredicate raises. Depth is
// set one above the deepest child, and the array kept is the result of copy(), not the caller's
// array.
NSCompoundPredicate::NSCompoundPredicate(NSCompoundPredicateType type, NSArray* subpredicates) : type_(type) {
  if (type > NSOrPredicateType) raise<Error::UnknownCompoundType>(static_cast<unsigned long>(type));
  if (!subpredicates) raise<Error::NilSubpredicates>();
  // NOT uses its first subpredicate only: the format's NOT never builds more.
  if (type == NSNotPredicateType) {
    if (subpredicates->count() == 0) raise<Error::NilSubpredicate>();
    // Only the first element is kept: NOT over [a, b] stores [a], so _evaluate can read
    // children.front().
    subpredicates = NSArray::arrayWithObject(subpredicates->objectAtIndex(0));
  }
  unsigned deepest = 0;
  for (NSObject* element : subpredicates->objects()) {
    auto* predicate = dynamic_cast<NSPredicate*>(element);
    if (!predicate) raise<Error::NilSubpredicate>();
    deepest = std::max(deepest, predicate->_depth());
  }
  setDepthAbove(deepest);
  subpredicates_ = adopt(static_cast<NSArray*>(subpredicates->copy()));
}

NSCompoundPredicate::~NSCompoundPredicate() = default;

NSCompoundPredicate* NSCompoundPredicate::andPredicateWithSubpredicates(NSArray* subpredicates) {
  return autoreleased(new NSCompoundPredicate(NSAndPredicateType, subpredicates));
}

NSCompoundPredicate* NSCompoundPredicate::orPredicateWithSubpredicates(NSArray* subpredicates) {
  return autoreleased(new NSCompoundPredicate(NSOrPredicateType, subpredicates));
}

NSCompoundPredicate* NSCompoundPredicate::notPredicateWithSubpredicate(NSPredicate* predicate) {
  if (!predicate) raise<Error::NilSubpredicate>();
  return autoreleased(new NSCompoundPredicate(NSNotPredicateType, NSArray::arrayWithObject(predicate)));
}

NSCompoundPredicateType NSCompoundPredicate::compoundPredicateType() const { return type_; }
NSArray* NSCompoundPredicate::subpredicates() const { return subpredicates_.get(); }

// Children are evaluated in order and stop early: AND at the first false, OR at the first true, so
// later children are not evaluated. An empty AND is true and an empty OR is false. NOT always
// holds exactly one child, by construction.
bool NSCompoundPredicate::_evaluate(NSObject* object, const Bindings* bindings) const {
  const std::vector<NSObject*>& children = subpredicates_->objects();
  switch (type_) {
    case NSNotPredicateType: return !static_cast<NSPredicate*>(children.front())->_evaluate(object, bindings);
    case NSAndPredicateType:
      for (NSObject* child : children)
        if (!static_cast<NSPredicate*>(child)->_evaluate(object, bindings)) return false;
      return true;
    case NSOrPredicateType:
      for (NSObject* child : children)
        if (static_cast<NSPredicate*>(child)->_evaluate(object, bindings)) return true;
      return false;
  }
  return false;
}

// Substitutes each child. If every child came back as the same object, this predicate itself is
// returned; otherwise a new one of the same type is built over the new children.
NSPredicate* NSCompoundPredicate::_substituted(const NSDictionary* variables, const Bindings* bound) const {
  std::vector<NSObject*> children;
  bool changed = false;
  for (NSObject* child : subpredicates_->objects()) {
    NSPredicate* replaced = static_cast<NSPredicate*>(child)->_substituted(variables, bound);
    changed |= replaced != child;
    children.push_back(replaced);
  }
  if (!changed) return const_cast<NSCompoundPredicate*>(this);
  return autoreleased(new NSCompoundPredicate(type_, NSArray::arrayWithVector(children)));
}

// Equal when the types match and the subpredicate arrays compare equal.
bool NSCompoundPredicate::isEqual(const NSObject* other) const {
  if (other == this) return true;
  auto* that = dynamic_cast<const NSCompoundPredicate*>(other);
  return that && that->type_ == type_ && that->subpredicates_->isEqual(subpredicates_.get());
}

// Adding 1 keeps type 0 from contributing nothing before it is mixed with the array's hash.
NSUInteger NSCompoundPredicate::hash() const { return (type_ + 1) * 0x9e3779b97f4a7c15ull ^ subpredicates_->hash(); }

// NSPredicate: the constant predicates and what every predicate shares (printing, evaluation
// entry points, substitution).
#include "platform/predicate/NSPredicate.h"

#include "platform/predicate/Errors.h"
#include "platform/predicate/Internal.h"
#include "platform/predicate/RegexBudget.h"
#include "platform/runtime/AutoreleasePool.h"

using namespace zvk::predicate;

ZVK_DEFINE_CLASS(NSPredicate, NSObject);

namespace {
// TRUEPREDICATE and FALSEPREDICATE: one immortal object each.
class ConstantPredicate final : public NSPredicate {
 public:
  // Immortal, so the two shared instances are never freed however callers retain and release them.
  explicit ConstantPredicate(bool value) : NSPredicate(value) { makeImmortal(); }
};
}  // namespace

NSPredicate* NSPredicate::predicateWithValue(bool value) {
  // Function-local statics are built once, on first use, so every call with the same value returns
  // the same object, neither retained nor autoreleased.
  static ConstantPredicate* const truePredicate = new ConstantPredicate(true);
  static ConstantPredicate* const falsePredicate = new ConstantPredicate(false);
  return value ? truePredicate : falsePredicate;
}

NSString* NSPredicate::predicateFormat() const {
  std::u16string out;
  // Virtual, so each subclass prints its own tree into the same buffer.
  _appendFormat(out);
  return autoreleased(new NSString(std::move(out)));
}

NSString* NSPredicate::description() const { return predicateFormat(); }

void NSPredicate::_appendFormat(std::u16string& out) const { out += value_ ? u"TRUEPREDICATE" : u"FALSEPREDICATE"; }

void NSPredicate::setDepthAbove(unsigned deepestPart) {
  // One level above the deepest part: a deepest part of depth 3 makes this node 4.
  depth_ = deepestPart + 1;
  if (depth_ > kMaxTreeDepth) raiseTreeTooDeep();
}

bool NSPredicate::_evaluate(NSObject*, const Bindings*) const { return value_; }

NSPredicate* NSPredicate::_substituted(const NSDictionary*, const Bindings*) const {
  // A constant has no variables to replace, so substitution hands back this object itself.
  return const_cast<NSPredicate*>(this);
}

// One evaluation's regular expressions share one budget (the caller's, when it set one).
bool NSPredicate::evaluateWithObject(NSObject* object) const {
  RegexBudget budget(kRegexEvaluationBudget);
  // The scope installs this budget for the regular expressions run during this one call.
  RegexBudgetScope scope(budget);
  return _evaluate(object, nullptr);
}

bool NSPredicate::evaluateWithObject(NSObject* object, NSDictionary* substitutionVariables) const {
  RegexBudget budget(kRegexEvaluationBudget);
  RegexBudgetScope scope(budget);
  // Wrapping the dictionary lets `$name` variables resolve during evaluation; the other overload
  // passes no bindings.
  Bindings bindings{substitutionVariables};
  return _evaluate(object, &bindings);
}

NSPredicate* NSPredicate::predicateWithSubstitutionVariables(NSDictionary* variables) const {
  return _substituted(variables, nullptr);
}

bool NSPredicate::isEqual(const NSObject* other) const {
  if (other == this) return true;
  auto* that = dynamic_cast<const NSPredicate*>(other);
  // Comparing classes keeps a subclass that leaves `value_` false from equalling FALSEPREDICATE.
  return that && that->getClass() == getClass() && that->value_ == value_;
}

// A fixed hash for each value, consistent with isEqual.
NSUInteger NSPredicate::hash() const { return value_ ? 0x7472756500ull : 0x66616c736500ull; }

// Immutable, so a copy is this object with a +1 retain.
NSObject* NSPredicate::copy() const { return const_cast<NSPredicate*>(this)->retain(); }

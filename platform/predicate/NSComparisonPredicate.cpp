// NSComparisonPredicate: construction, accessors, equality and substitution of comparisons.
#include <algorithm>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Evaluate.h"
#include "platform/predicate/NSPredicate.h"

using namespace zvk::predicate;

ZVK_DEFINE_CLASS(NSComparisonPredicate, NSPredicate);

namespace {
// Accepts every type up to the custom-selector type, plus the two values 99 and 100. The
// constructor raises for anything else.
bool isOperatorType(NSUInteger type) {
  return type <= NSCustomSelectorPredicateOperatorType || type == 99 || type == 100;
}
}  // namespace

// Both sides are retained first, then checked. Nil sides, unknown types, unknown modifiers and
// option bits beyond the low four all raise; for example, options 16 raises UnknownOptions. The
// custom-selector type must come through the selector constructor instead.
NSComparisonPredicate::NSComparisonPredicate(NSExpression* left, NSExpression* right,
                                             NSComparisonPredicateModifier modifier, NSPredicateOperatorType type,
                                             NSUInteger options)
    : left_(retained(left)), right_(retained(right)), modifier_(modifier), type_(type), options_(options) {
  if (!left || !right) raise<Error::NilExpression>();
  if (!isOperatorType(type)) raise<Error::UnknownOperatorType>(static_cast<unsigned long>(type));
  // Every part must have a printed form, or the printed predicate would read back as another.
  if (type == NSCustomSelectorPredicateOperatorType) raise<Error::MissingCustomSelector>();
  if (modifier > NSAnyPredicateModifier) raise<Error::UnknownModifier>(static_cast<unsigned long>(modifier));
  if (options & ~NSUInteger{15}) raise<Error::UnknownOptions>(static_cast<unsigned long>(options));
  checkParts();
}

// Always a direct comparison with no options. Only the selector is checked here; checkParts checks
// the sides.
NSComparisonPredicate::NSComparisonPredicate(NSExpression* left, NSExpression* right, NSString* selector)
    : left_(retained(left)),
      right_(retained(right)),
      modifier_(NSDirectPredicateModifier),
      type_(NSCustomSelectorPredicateOperatorType),
      options_(0),
      selector_(retained(selector)) {
  if (!selector) raise<Error::MissingCustomSelector>();
  checkParts();
}

// Shared by both constructors: it raises on a nil side, then passes the deeper side's depth to
// setDepthAbove.
void NSComparisonPredicate::checkParts() {
  if (!left_ || !right_) raise<Error::NilExpression>();
  setDepthAbove(std::max(left_->_depth(), right_->_depth()));
}

// prepared_ is owned by this predicate and deleted with it; the acquire load pairs with however it
// was stored.
NSComparisonPredicate::~NSComparisonPredicate() { delete prepared_.load(std::memory_order_acquire); }

NSComparisonPredicate* NSComparisonPredicate::predicateWithLeftExpression(NSExpression* left, NSExpression* right,
                                                                          NSComparisonPredicateModifier modifier,
                                                                          NSPredicateOperatorType type,
                                                                          NSUInteger options) {
  return autoreleased(new NSComparisonPredicate(left, right, modifier, type, options));
}

NSComparisonPredicate* NSComparisonPredicate::_predicateWithCustomSelector(NSExpression* left, NSExpression* right,
                                                                           NSString* selector) {
  return autoreleased(new NSComparisonPredicate(left, right, selector));
}

NSExpression* NSComparisonPredicate::leftExpression() const { return left_.get(); }
NSExpression* NSComparisonPredicate::rightExpression() const { return right_.get(); }
NSComparisonPredicateModifier NSComparisonPredicate::comparisonPredicateModifier() const { return modifier_; }
NSPredicateOperatorType NSComparisonPredicate::predicateOperatorType() const { return type_; }
NSUInteger NSComparisonPredicate::options() const { return options_; }
NSString* NSComparisonPredicate::customSelector() const { return selector_.get(); }

// Returns this when neither side changed, so unchanged predicates are shared. Otherwise it
// rebuilds through the matching constructor, keeping either the selector or the modifier, type and
// options.
NSPredicate* NSComparisonPredicate::_substituted(const NSDictionary* variables, const Bindings* bound) const {
  NSExpression* left = left_->_substituted(variables, bound);
  NSExpression* right = right_->_substituted(variables, bound);
  if (left == left_.get() && right == right_.get()) return const_cast<NSComparisonPredicate*>(this);
  if (selector_) return autoreleased(new NSComparisonPredicate(left, right, selector_.get()));
  return autoreleased(new NSComparisonPredicate(left, right, modifier_, type_, options_));
}

// Two comparisons are equal when type, modifier, options, selector (both absent or equal) and both
// sides all match.
bool NSComparisonPredicate::isEqual(const NSObject* other) const {
  if (other == this) return true;
  auto* that = dynamic_cast<const NSComparisonPredicate*>(other);
  if (!that || that->type_ != type_ || that->modifier_ != modifier_ || that->options_ != options_) return false;
  if (!selector_ != !that->selector_ || (selector_ && !selector_->isEqual(that->selector_.get()))) return false;
  return left_->isEqual(that->left_.get()) && right_->isEqual(that->right_.get());
}

// Uses only fields that isEqual also compares, so equal predicates always hash alike; the selector
// is left out of the hash.
NSUInteger NSComparisonPredicate::hash() const {
  return ((left_->hash() * 31 + right_->hash()) * 31 + type_) * 31 + modifier_ * 7 + options_;
}

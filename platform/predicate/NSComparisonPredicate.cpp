// NSComparisonPredicate: construction, accessors, equality and substitution of comparisons.
#include "platform/predicate/Errors.h"
#include "platform/predicate/Evaluate.h"
#include "platform/predicate/NSPredicate.h"

using namespace zvk::predicate;

ZVK_DEFINE_CLASS(NSComparisonPredicate, NSPredicate);

namespace {
bool isOperatorType(NSUInteger type) { return type <= NSCustomSelectorPredicateOperatorType || type == 99 || type == 100; }
}  // namespace

NSComparisonPredicate::NSComparisonPredicate(NSExpression* left, NSExpression* right,
                                             NSComparisonPredicateModifier modifier, NSPredicateOperatorType type,
                                             NSUInteger options)
    : left_(retained(left)), right_(retained(right)), modifier_(modifier), type_(type), options_(options) {
  if (!left || !right) raise(Error::NilExpression);
  if (!isOperatorType(type)) raise(Error::UnknownOperatorType, static_cast<unsigned long>(type));
}

NSComparisonPredicate::~NSComparisonPredicate() { delete prepared_.load(std::memory_order_acquire); }

NSComparisonPredicate* NSComparisonPredicate::predicateWithLeftExpression(NSExpression* left, NSExpression* right,
                                                                          NSComparisonPredicateModifier modifier,
                                                                          NSPredicateOperatorType type,
                                                                          NSUInteger options) {
  return autoreleased(new NSComparisonPredicate(left, right, modifier, type, options));
}

NSComparisonPredicate* NSComparisonPredicate::_predicateWithCustomSelector(NSExpression* left, NSExpression* right,
                                                                           NSString* selector) {
  auto* predicate = new NSComparisonPredicate(left, right, NSDirectPredicateModifier,
                                              NSCustomSelectorPredicateOperatorType, 0);
  predicate->selector_ = retained(selector);
  return autoreleased(predicate);
}

NSExpression* NSComparisonPredicate::leftExpression() const { return left_.get(); }
NSExpression* NSComparisonPredicate::rightExpression() const { return right_.get(); }
NSComparisonPredicateModifier NSComparisonPredicate::comparisonPredicateModifier() const { return modifier_; }
NSPredicateOperatorType NSComparisonPredicate::predicateOperatorType() const { return type_; }
NSUInteger NSComparisonPredicate::options() const { return options_; }
NSString* NSComparisonPredicate::customSelector() const { return selector_.get(); }

NSPredicate* NSComparisonPredicate::_substituted(const NSDictionary* variables, const Bindings* bound) const {
  NSExpression* left = left_->_substituted(variables, bound);
  NSExpression* right = right_->_substituted(variables, bound);
  if (left == left_.get() && right == right_.get()) return const_cast<NSComparisonPredicate*>(this);
  auto* copy = new NSComparisonPredicate(left, right, modifier_, type_, options_);
  copy->selector_ = selector_;
  return autoreleased(copy);
}

bool NSComparisonPredicate::isEqual(const NSObject* other) const {
  if (other == this) return true;
  auto* that = dynamic_cast<const NSComparisonPredicate*>(other);
  if (!that || that->type_ != type_ || that->modifier_ != modifier_ || that->options_ != options_) return false;
  if (!selector_ != !that->selector_ || (selector_ && !selector_->isEqual(that->selector_.get()))) return false;
  return left_->isEqual(that->left_.get()) && right_->isEqual(that->right_.get());
}

NSUInteger NSComparisonPredicate::hash() const {
  return ((left_->hash() * 31 + right_->hash()) * 31 + type_) * 31 + modifier_ * 7 + options_;
}

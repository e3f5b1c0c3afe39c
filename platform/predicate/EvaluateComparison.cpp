// Evaluating comparisons: the prepared form, the modifiers, and each operator's rules for
// strings with options, numbers, dates, null and mixed types.
#include <atomic>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Evaluate.h"
#include "platform/text/CFString.h"

namespace zvk::predicate {
namespace {

// Atomic so that setUTIConformanceFunction may install the function while other threads evaluate.
// Until then it is null, and UTI conformance falls back to case-insensitive equality.
std::atomic<UTIConformanceFunction> utiConformance{nullptr};

// The folded text of a string operand: the prepared copy when it is the right constant.
const std::u16string& folded(const PreparedComparison& p, const NSString* string, std::u16string& buffer) {
  // The match is by pointer identity, so only the very object that was prepared reuses the cached
  // folding. An equal but distinct string is folded again into buffer.
  if (string == p.constantRight) return p.foldedRight;
  return foldedText(string->characters(), p.fold, buffer);
}

bool equalValues(const PreparedComparison& p, NSObject* left, NSObject* right) {
  bool leftNull = isNull(left), rightNull = isNull(right);
  // Null equals only null: null == null holds, and null against any value is false, before any
  // type is looked at.
  if (leftNull || rightNull) return leftNull && rightNull;
  auto* leftString = as<NSString>(left);
  auto* rightString = as<NSString>(right);
  if (leftString && rightString) {
    std::u16string a, b;
    return folded(p, leftString, a) == folded(p, rightString, b);
  }
  // A string never equals a non-string, so "1" == 1 is false without asking isEqual.
  if (leftString || rightString) return false;
  auto* leftNumber = as<NSNumber>(left);
  auto* rightNumber = as<NSNumber>(right);
  // Numbers compare by value through compare, so 1 and 1.0 are equal whatever type each stores.
  if (leftNumber && rightNumber) return leftNumber->compare(rightNumber) == NSOrderedSame;
  return left->isEqual(right);
}

// -1, 0, 1; nullopt when the two cannot be ordered (the comparison is then false).
std::optional<int> orderValues(const PreparedComparison& p, NSObject* left, NSObject* right) {
  // Null on either side makes every ordering operator false, <= and >= included.
  if (isNull(left) || isNull(right)) return std::nullopt;
  auto* leftString = as<NSString>(left);
  auto* rightString = as<NSString>(right);
  if (leftString && rightString) {
    std::u16string a, b;
    // Strings are ordered on their folded texts, with no further options passed to
    // compareCharacters.
    return static_cast<int>(zvk::text::compareCharacters(folded(p, leftString, a), folded(p, rightString, b), 0));
  }
  // A string against a non-string raises CannotCompare. Other pairs that cannot be ordered, such
  // as a number against a date, give nullopt and so false.
  if (leftString || rightString) raise<Error::CannotCompare>(left, right);
  auto* leftNumber = as<NSNumber>(left);
  auto* rightNumber = as<NSNumber>(right);
  if (leftNumber && rightNumber) return static_cast<int>(leftNumber->compare(rightNumber));
  auto* leftDate = as<NSDate>(left);
  auto* rightDate = as<NSDate>(right);
  if (leftDate && rightDate) return static_cast<int>(leftDate->compare(rightDate));
  return std::nullopt;
}

bool substringOperation(const PreparedComparison& p, NSObject* left, NSObject* right) {
  if (isNull(left) || isNull(right)) return false;
  auto* leftString = as<NSString>(left);
  auto* rightString = as<NSString>(right);
  if (!leftString || !rightString) raise<Error::SubstringNonString>(left, right);
  // Per-thread buffers: folding a name per object allocates nothing once they have grown.
  thread_local std::u16string a, b;
  const std::u16string& text = folded(p, leftString, a);
  if (p.type == NSLikePredicateOperatorType) {
    // The precompiled pattern serves only when the right operand is the prepared constant itself;
    // any other pattern is compiled for this one call.
    if (p.like && right == p.constantRight) return p.like->matches(text);
    return LikePattern(folded(p, rightString, b)).matches(text);
  }
  const std::u16string& part = folded(p, rightString, b);
  // The size check also keeps the compares below in range: "abc" BEGINSWITH "abcd" is false
  // without reading past the text.
  if (part.empty() || part.size() > text.size()) return false;  // an empty operand never matches
  if (p.type == NSBeginsWithPredicateOperatorType) return text.compare(0, part.size(), part) == 0;
  // ENDSWITH is the remaining case and compares the tail: for "report.txt" and ".txt" it compares
  // 4 units starting at offset 6.
  return text.compare(text.size() - part.size(), part.size(), part) == 0;
}

bool regexMatch(const PreparedComparison& p, NSObject* left, NSObject* right) {
  if (isNull(left) || isNull(right)) return false;
  auto* leftString = as<NSString>(left);
  if (!leftString) raise<Error::RegexObject>(left);
  auto* pattern = as<NSString>(right);
  if (!pattern) raise<Error::RegexPattern>(right);
  // Case is the regex engine's flag; only marks are removed from the text beforehand.
  std::u16string buffer;
  const std::u16string& text = foldedText(leftString->characters(), p.fold & kCFCompareDiacriticInsensitive, buffer);
  if (p.regex && right == p.constantRight) return p.regex->matchesWhole(text);
  // A pattern that is not the prepared constant gets a new RegexPool on every call, and an invalid
  // one raises from its constructor.
  return RegexPool(pattern, p.caseInsensitive, p.fold).matchesWhole(text);
}

// Whether container holds element: strings by substring, collections by (optioned) equality.
bool containment(const PreparedComparison& p, NSObject* container, NSObject* element, bool inOperator) {
  if (isNull(container)) return false;
  if (auto* string = as<NSString>(container)) {
    if (isNull(element)) return false;
    auto* part = as<NSString>(element);
    if (!part) {
      // IN and CONTAINS raise different errors for a non-string element, and each lists its two
      // operands in its own order.
      if (inOperator) raise<Error::ValueNotString>(element, container);
      raise<Error::SubstringNonString>(container, element);
    }
    std::u16string a, b;
    const std::u16string& needle = folded(p, part, b);
    // As with BEGINSWITH, an empty needle is false, even though every string contains the empty
    // string.
    return !needle.empty() && folded(p, string, a).find(needle) != std::u16string::npos;
  }
  std::vector<NSObject*> elements;
  if (!collectionElements(container, elements)) raise<Error::NotACollection>(container);
  // Membership uses the same equality as ==, so options and number rules apply: "A" IN {"a"} holds
  // with [c], and 1 IN {1.0} holds.
  for (NSObject* member : elements)
    if (equalValues(p, member, element)) return true;
  return false;
}

bool between(const PreparedComparison& p, NSObject* value, NSObject* bounds) {
  auto* array = as<NSArray>(bounds);
  if (!array || array->count() != 2) raise<Error::BetweenBounds>(bounds);
  // Both bounds are inclusive. For 5 BETWEEN {1, 5}, 5 against 1 orders 1 (not below) and 5
  // against 5 orders 0 (not above), so it holds. A bound that cannot be ordered gives false.
  std::optional<int> low = orderValues(p, value, array->objectAtIndex(0));
  if (!low || *low < 0) return false;
  std::optional<int> high = orderValues(p, value, array->objectAtIndex(1));
  return high && *high <= 0;
}

// The only custom selectors this system can evaluate are the two UTI comparisons; there is no
// method dispatch to call any other.
bool customSelectorComparison(const PreparedComparison& p, NSObject* left, NSObject* right) {
  // A null selector fails both tests and raises UnsupportedCustomSelector with nil as its
  // argument.
  bool equals = p.selector && p.selector->isEqualToString(NSSTR("UTIEquals:"));
  bool conforms = p.selector && p.selector->isEqualToString(NSSTR("UTIConformsTo:"));
  if (!equals && !conforms) raise<Error::UnsupportedCustomSelector>(p.selector);
  auto* type = as<NSString>(left);
  auto* other = as<NSString>(right);
  // Operands that are not strings make the comparison false rather than raising.
  if (!type || !other) return false;
  if (equals)
    return zvk::text::compareCharacters(type->characters(), other->characters(), kCFCompareCaseInsensitive) == 0;
  // The function is loaded once per call. Without an installed function, conformance is judged as
  // case-insensitive equality, the same as UTIEquals:.
  if (UTIConformanceFunction function = utiConformance.load()) return function(type, other);
  return zvk::text::compareCharacters(type->characters(), other->characters(), kCFCompareCaseInsensitive) == 0;
}

}  // namespace

void setUTIConformanceFunction(UTIConformanceFunction function) { utiConformance.store(function); }

bool compareValues(const PreparedComparison& p, NSObject* left, NSObject* right) {
  switch (p.type) {
    case NSEqualToPredicateOperatorType: return equalValues(p, left, right);
    case NSNotEqualToPredicateOperatorType: return !equalValues(p, left, right);
    case NSLessThanPredicateOperatorType: {
      auto order = orderValues(p, left, right);
      return order && *order < 0;
    }
    case NSLessThanOrEqualToPredicateOperatorType: {
      auto order = orderValues(p, left, right);
      return order && *order <= 0;
    }
    case NSGreaterThanPredicateOperatorType: {
      auto order = orderValues(p, left, right);
      return order && *order > 0;
    }
    case NSGreaterThanOrEqualToPredicateOperatorType: {
      auto order = orderValues(p, left, right);
      return order && *order >= 0;
    }
    case NSMatchesPredicateOperatorType: return regexMatch(p, left, right);
    case NSLikePredicateOperatorType:
    case NSBeginsWithPredicateOperatorType:
    case NSEndsWithPredicateOperatorType: return substringOperation(p, left, right);
    case NSInPredicateOperatorType: return containment(p, right, left, true);
    case NSContainsPredicateOperatorType: return containment(p, left, right, false);
    case NSBetweenPredicateOperatorType: return between(p, left, right);
    case NSCustomSelectorPredicateOperatorType: return customSelectorComparison(p, left, right);
  }
  // Operator values outside the handled cases fall through to false.
  return false;
}

}  // namespace zvk::predicate

using namespace zvk::predicate;

namespace {
// Preparing is rare (once per comparison) and may raise: one lock for all of them keeps the
// objects small, and an exception leaves it as it found it.
std::mutex& preparationLock() {
  // The lock is never deleted, so it stays usable even during static destruction.
  static std::mutex* lock = new std::mutex;
  return *lock;
}
}  // namespace

const PreparedComparison& NSComparisonPredicate::prepared() const {
  // The acquire pairs with the release store below, so a thread that sees the pointer also sees
  // the fully built object without taking the lock.
  if (const PreparedComparison* ready = prepared_.load(std::memory_order_acquire)) return *ready;
  std::lock_guard guard(preparationLock());
  // Relaxed suffices here: any earlier store was made under this same lock.
  if (const PreparedComparison* ready = prepared_.load(std::memory_order_relaxed)) return *ready;
  {
    auto p = std::make_unique<PreparedComparison>();
    p->type = type_;
    p->modifier = modifier_;
    p->fold = foldingOf(options_);
    // With [n], case is not left to the regex engine either, because the operands are taken as
    // already normalised.
    p->caseInsensitive = (options_ & NSCaseInsensitivePredicateOption) && !(options_ & NSNormalizedPredicateOption);
    p->selector = selector_.get();
    // Only a constant string on the right is prepared. Any other right operand is folded, and its
    // pattern compiled, at each evaluation.
    if (right_->expressionType() == NSConstantValueExpressionType) {
      if (auto* string = as<NSString>(right_->constantValue())) {
        p->constantRight = string;
        p->foldedRight = zvk::text::folded(string->characters(), p->fold);
        if (type_ == NSLikePredicateOperatorType) p->like = std::make_unique<LikePattern>(p->foldedRight);
        if (type_ == NSMatchesPredicateOperatorType)
          p->regex = std::make_unique<RegexPool>(string, p->caseInsensitive, p->fold);
      }
    }
    // From here on prepared_ owns the object, and it is never replaced.
    prepared_.store(p.release(), std::memory_order_release);
  }
  return *prepared_.load(std::memory_order_relaxed);
}

bool NSComparisonPredicate::_evaluate(NSObject* object, const Bindings* bindings) const {
  const PreparedComparison& p = prepared();
  NSObject* left = left_->_value(object, bindings);
  // A local copy, so that ANYKEY can be read as ANY without changing the predicate.
  NSComparisonPredicateModifier modifier = modifier_;
  // ANYKEY stands for every value of the object: the comparison holds for any of them.
  if (left_->expressionType() == NSAnyKeyExpressionType && modifier == NSDirectPredicateModifier)
    modifier = NSAnyPredicateModifier;
  if (modifier == NSDirectPredicateModifier) return compareValues(p, left, right_->_value(object, bindings));
  // A null left side makes both ANY and ALL false, ALL included.
  if (isNull(left)) return false;
  std::vector<NSObject*> elements;
  // Only arrays and sets are accepted; a dictionary or a string raises AnyAllNotCollection.
  if (!(as<NSArray>(left) || as<NSSet>(left)) || !collectionElements(left, elements))
    raise<Error::AnyAllNotCollection>();
  // The right side is evaluated once and shared by every element.
  NSObject* right = right_->_value(object, bindings);
  bool all = modifier == NSAllPredicateModifier;
  for (NSObject* element : elements) {
    bool holds = compareValues(p, element, right);
    if (all && !holds) return false;
    if (!all && holds) return true;
  }
  // With no elements, ALL holds and ANY does not: {} ALL = 1 is true, while ANY = 1 is false.
  return all;
}

// Evaluating expressions: constants, the evaluated object, variables, key paths with their
// collection operators, functions, aggregates, set operations, SUBQUERY and TERNARY.
#include <algorithm>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Evaluate.h"

namespace zvk::predicate {

// Fills out with the elements of an array, a set (in the set's allObjects order) or a dictionary's
// values, and returns true. Any other value leaves out untouched and returns false. Callers use
// the false result to raise their own error.
bool collectionElements(NSObject* value, std::vector<NSObject*>& out) {
  if (auto* array = as<NSArray>(value)) {
    out = array->objects();
    return true;
  }
  if (auto* set = as<NSSet>(value)) {
    out = set->allObjects()->objects();
    return true;
  }
  if (auto* dictionary = as<NSDictionary>(value)) {
    out = dictionary->allValues()->objects();
    return true;
  }
  return false;
}

namespace {

// A function argument or aggregate member: an expression, or a plain value given among them (a
// host program passes values), which stands for itself.
NSObject* valueOfPart(NSObject* part, NSObject* object, const Bindings* bindings) {
  // An expression is evaluated against the same object and bindings, so variables bound by an
  // enclosing SUBQUERY stay visible inside function arguments.
  if (auto* expression = dynamic_cast<NSExpression*>(part)) return expression->_value(object, bindings);
  return part;
}

NSObject* collectionOperator(NSObject* value, const std::u16string& name, const std::vector<Ref<NSString>>& keys,
                             size_t rest) {
  std::vector<NSObject*> elements;
  // keys[rest - 1] is the operator key itself, named in the error.
  if (!collectionElements(value, elements)) raise<Error::NotACollectionArgument>(value, keys[rest - 1].get());
  if (name == u"@count") return NSNumber::numberWithUnsignedLong(elements.size());
  std::vector<NSObject*> values;
  values.reserve(elements.size());
  // Without following keys (items.@count, items.@unionOfObjects), the elements stand for
  // themselves.
  for (NSObject* element : elements) values.push_back(rest < keys.size() ? valueForKeys(element, keys, rest) : element);
  if (name == u"@unionOfObjects" || name == u"@distinctUnionOfObjects") {
    std::vector<NSObject*> kept;
    for (NSObject* v : values) {
      // Null values are dropped from both unions. The distinct form also drops any value isEqual
      // to one already kept, so [a, b, a] gives [a, b].
      if (isNull(v)) continue;
      if (name == u"@distinctUnionOfObjects" &&
          std::any_of(kept.begin(), kept.end(), [v](NSObject* k) { return k->isEqual(v); }))
        continue;
      kept.push_back(v);
    }
    return NSArray::arrayWithVector(kept);
  }
  // Every operator below needs a key after it: a bare items.@sum raises here rather than summing
  // the elements.
  if (rest >= keys.size()) raise<Error::UnknownCollectionOperator>(keys[rest - 1].get());
  if (name == u"@sum" || name == u"@avg") {
    double sum = 0;
    // integral turns false at the first floating number and stays false. From then on integerSum
    // stops growing, and the double sum, which holds every value, is what @sum returns. For [1,
    // 2.5, 3], @sum gives 6.5.
    bool integral = true;
    long long integerSum = 0;
    size_t counted = 0;
    for (NSObject* v : values) {
      // Strings count by the number they read as, as CAST(x, "NSNumber") reads them.
      auto* number = as<NSNumber>(v);
      if (auto* string = !number ? as<NSString>(v) : nullptr) number = numberFromString(string);
      // Values that are neither numbers nor strings are skipped and do not count toward the @avg
      // divisor.
      if (!number) continue;
      if (number->isFloatType()) integral = false;
      sum += number->doubleValue();
      if (integral) integerSum = wrappingAdd(integerSum, number->longLongValue());
      ++counted;
    }
    if (name == u"@sum") return integral ? NSNumber::numberWithLongLong(integerSum) : NSNumber::numberWithDouble(sum);
    // The average is a double even for integers: [1, 2] gives 1.5. With no countable value, the
    // result is the integer 0.
    return counted ? NSNumber::numberWithDouble(sum / static_cast<double>(counted)) : NSNumber::numberWithInt(0);
  }
  if (name == u"@min" || name == u"@max") {
    NSObject* best = nullptr;
    PreparedComparison p;
    for (NSObject* v : values) {
      if (isNull(v)) continue;
      if (!best) {
        best = v;
        continue;
      }
      // A candidate replaces best only when strictly less (or greater), so the first of equal
      // values wins. Nulls are skipped, and with none left the result is null.
      p.type = name == u"@min" ? NSLessThanPredicateOperatorType : NSGreaterThanPredicateOperatorType;
      if (compareValues(p, v, best)) best = v;
    }
    return best;
  }
  raise<Error::UnknownCollectionOperator>(keys[rest - 1].get());
}

}  // namespace

// Walks keys from index from onward, feeding each step's value into the next. A null at any step
// ends the walk with null.
NSObject* valueForKeys(NSObject* value, const std::vector<Ref<NSString>>& keys, size_t from) {
  for (size_t k = from; k < keys.size(); ++k) {
    if (isNull(value)) return nullptr;
    NSString* key = keys[k].get();
    const std::u16string& name = key->characters();
    // An @ key ends the walk here, because collectionOperator consumes every remaining key itself.
    // On a dictionary, an @ key is read as an ordinary key instead.
    if (!name.empty() && name[0] == u'@' && !as<NSDictionary>(value))
      return collectionOperator(value, name, keys, k + 1);
    // "self" keeps the current value, so self.name equals name.
    if (name == u"self") continue;
    value = value->valueForKey(key);
  }
  return value;
}

}  // namespace zvk::predicate

using namespace zvk::predicate;

NSObject* NSExpression::expressionValueWithObject(NSObject* object, NSMutableDictionary* context) const {
  // The context dictionary goes into both the first and the last slot of Bindings. It is the
  // dictionary that assignments write into and the one listed when a variable is unbound.
  Bindings bindings{context, nullptr, nullptr, nullptr, context};
  return _value(object, &bindings);
}

NSObject* NSExpression::assign(NSObject* object, const Bindings* bindings) const {
  // The right-hand side is evaluated before anything is stored. The value is also returned, so an
  // assignment yields what it assigned.
  NSObject* value = left_->_value(object, bindings);
  // Walks outward to the first frame that has a context, so SUBQUERY frames (built with none) are
  // passed over and the write lands in the caller's dictionary. With no such frame, nothing is
  // stored.
  for (const Bindings* b = bindings; b; b = b->outer) {
    if (b->context) {
      // A null result is stored as NSNull, so the key is still set.
      b->context->setObject(value ? value : NSNull::null(), name_.get());
      break;
    }
  }
  return value;
}

NSObject* NSExpression::valueForVariableKey(NSObject* object, const Bindings* bindings) const {
  NSObject* base = operand_ ? operand_->_value(object, bindings) : object;
  NSObject* key = right_->_value(object, bindings);
  // A null computed key gives null rather than an error. A key that is not a string raises.
  if (isNull(key)) return nullptr;
  auto* name = as<NSString>(key);
  if (!name) raise<Error::KeyNotString>(key);
  // One key, so "@count" or "self" still mean what they mean after a dot.
  std::vector<Ref<NSString>> keys{retained(name)};
  return valueForKeys(base, keys, 0);
}

NSObject* NSExpression::_value(NSObject* object, const Bindings* bindings) const {
  // Constants are exempt because a constant of null is still complete. Every other type must be
  // fully built before it is evaluated.
  if (type_ != NSConstantValueExpressionType && _isIncomplete())
    raise<Error::IncompleteExpression>(static_cast<unsigned long>(type_));
  switch (type_) {
    case NSConstantValueExpressionType: return constant_.get();
    case NSEvaluatedObjectExpressionType: return object;
    case NSVariableExpressionType: {
      if (left_) return assign(object, bindings);
      NSObject* value = nullptr;
      // Frames are searched by lookUp. On failure, the loop below keeps the outermost frame's
      // variables for the error message, or an empty dictionary if no frame has any.
      if (!bindings || !bindings->lookUp(name_.get(), &value)) {
        const NSDictionary* variables = nullptr;
        for (const Bindings* b = bindings; b; b = b->outer) variables = b->variables ? b->variables : variables;
        raise<Error::UnboundVariable>(name_.get(), variables ? variables : NSDictionary::dictionary());
      }
      return value;
    }
    case NSKeyPathExpressionType:
      if (right_) return valueForVariableKey(object, bindings);
      // The keys apply to the operand's value, or to the evaluated object when there is no
      // operand.
      return valueForKeys(operand_ ? operand_->_value(object, bindings) : object, keys_, 0);
    case NSFunctionExpressionType: {
      if (!functionEntry_) raise<Error::UnsupportedSelector>(name_.get());
      std::vector<NSObject*> values;
      values.reserve(arguments_->count());
      // Arguments are evaluated left to right before the target, and each may be an expression or
      // a plain value.
      for (NSObject* argument : arguments_->objects()) values.push_back(valueOfPart(argument, object, bindings));
      // Targeted calls check their argument count in callTargeted. Here a negative maxArguments
      // means there is no upper limit.
      if (targeted_) return callTargeted(*functionEntry_, operand_->_value(object, bindings), values);
      int given = static_cast<int>(values.size());
      if (given < functionEntry_->minArguments ||
          (functionEntry_->maxArguments >= 0 && given > functionEntry_->maxArguments))
        raise<Error::ArgumentCount>(name_.get(), static_cast<unsigned long>(given));
      return functionEntry_->call(values, name_.get());
    }
    case NSAggregateExpressionType: {
      std::vector<NSObject*> values;
      for (NSObject* member : arguments_->objects()) {
        NSObject* value = valueOfPart(member, object, bindings);
        // Null members become NSNull so the array keeps one entry per member at its position.
        values.push_back(value ? value : NSNull::null());
      }
      return NSArray::arrayWithVector(values);
    }
    case NSUnionSetExpressionType:
    case NSIntersectSetExpressionType:
    case NSMinusSetExpressionType: {
      std::vector<NSObject*> left, right;
      NSObject* leftValue = left_->_value(object, bindings);
      NSObject* rightValue = right_->_value(object, bindings);
      if (!collectionElements(leftValue, left)) raise<Error::NotACollection>(leftValue);
      if (!collectionElements(rightValue, right)) raise<Error::NotACollection>(rightValue);
      // The result starts as the set of left's elements, so duplicates collapse. For left [1, 2,
      // 2, 3] and right [2, 4]: union is {1, 2, 3, 4}, minus is {1, 3}, and intersect is {2}.
      Ref<NSMutableSet> result = adopt(new NSMutableSet(left));
      if (type_ == NSUnionSetExpressionType) {
        for (NSObject* element : right) result->addObject(element);
      } else if (type_ == NSMinusSetExpressionType) {
        for (NSObject* element : right) result->removeObject(element);
      } else {
        NSSet* other = NSSet::setWithArray(NSArray::arrayWithVector(right));
        // Each left element missing from right is removed, which leaves only the common elements.
        for (NSObject* element : left)
          if (!other->containsObject(element)) result->removeObject(element);
      }
      return result.autorelease();
    }
    case NSSubqueryExpressionType: {
      NSObject* collection = left_->_value(object, bindings);
      std::vector<NSObject*> elements, kept;
      // A null collection yields an empty array rather than an error.
      if (isNull(collection)) return NSArray::array();
      if (!collectionElements(collection, elements)) raise<Error::NotACollection>(collection);
      for (NSObject* element : elements) {
        // Each element gets its own frame that binds the subquery variable to the element and
        // chains to the outer bindings. The kept elements stay in collection order.
        Bindings inner{nullptr, name_.get(), element, bindings};
        if (predicate_->_evaluate(element, &inner)) kept.push_back(element);
      }
      return NSArray::arrayWithVector(kept);
    }
    case NSConditionalExpressionType:
      // Only the chosen branch is evaluated.
      return predicate_->_evaluate(object, bindings) ? left_->_value(object, bindings)
                                                     : right_->_value(object, bindings);
    case NSAnyKeyExpressionType:
      // Any non-dictionary gives null.
      if (auto* dictionary = as<NSDictionary>(object)) return dictionary->allValues();
      return nullptr;
    case NSBlockExpressionType: return nullptr;
  }
  return nullptr;
}

// NSExpression: the factories, accessors, equality and substitution of expression trees.
#include "platform/predicate/NSExpression.h"

#include <algorithm>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Internal.h"
#include "platform/predicate/NSPredicate.h"

using namespace zvk::predicate;

ZVK_DEFINE_CLASS(NSExpression, NSObject);

namespace {

// The expression type numbers this engine accepts; the constructor raises for any other.
bool isDefinedType(NSUInteger type) {
  return type <= 7 || type == 13 || type == 14 || type == 15 || type == 19 || type == 20;
}

// "a.b.@sum.c" -> {"a", "b", "@sum", "c"}, made once so evaluation allocates nothing.
std::vector<Ref<NSString>> splitKeyPath(const NSString* keyPath) {
  // Splits at every dot. "a.b" gives {"a", "b"}, "a..b" gives {"a", "", "b"}, an empty path gives
  // one empty key, and a null path gives no keys.
  std::vector<Ref<NSString>> keys;
  if (!keyPath) return keys;
  const std::u16string& text = keyPath->characters();
  size_t start = 0;
  while (true) {
    size_t dot = text.find(u'.', start);
    size_t end = dot == std::u16string::npos ? text.size() : dot;
    keys.push_back(adopt(new NSString(text.substr(start, end - start))));
    if (dot == std::u16string::npos) break;
    start = dot + 1;
  }
  return keys;
}

// Two absent parts count as equal, and an absent part differs from a present one.
template <class T>
bool sameObject(const Ref<T>& a, const Ref<T>& b) {
  if (!a || !b) return !a && !b;
  return a->isEqual(b.get());
}

// An absent part hashes as 0, matching sameObject's rule that two absent parts are equal.
template <class T>
NSUInteger hashOf(const Ref<T>& value) {
  return value ? value->hash() : 0;
}

}  // namespace

NSExpression::NSExpression(NSExpressionType type) : type_(type) {
  if (!isDefinedType(type)) raise<Error::UnknownExpressionType>(static_cast<unsigned long>(type));
  // An aggregate without members is complete: the empty one, {}.
  if (type == NSAggregateExpressionType) arguments_ = adopt(new NSArray());
}

// Depth is one more than the deepest part: the predicate, operand, left, right, and any expression
// among the arguments. A key path with no base has depth 1, and a function over it has depth 2.
// Past kMaxTreeDepth this raises. The factories that attach parts call it after attaching them.
NSExpression* NSExpression::finished() {
  unsigned deepest = predicate_ ? predicate_->_depth() : 0;
  for (const NSExpression* part : {operand_.get(), left_.get(), right_.get()})
    if (part) deepest = std::max(deepest, part->depth_);
  // A plain value among arguments and members (a host passes values) is a leaf.
  if (arguments_)
    for (NSObject* argument : arguments_->objects())
      if (auto* expression = dynamic_cast<const NSExpression*>(argument))
        deepest = std::max(deepest, expression->depth_);
  depth_ = deepest + 1;
  if (depth_ > kMaxTreeDepth) raiseTreeTooDeep();
  return this;
}

// Whether a part the type requires is missing. _substituted returns an incomplete expression as it
// is.
bool NSExpression::_isIncomplete() const {
  switch (type_) {
    case NSVariableExpressionType: return !name_;
    case NSKeyPathExpressionType: return !name_ && !right_;
    case NSFunctionExpressionType: return !functionEntry_ && !targeted_;
    case NSUnionSetExpressionType:
    case NSIntersectSetExpressionType:
    case NSMinusSetExpressionType: return !left_ || !right_;
    case NSSubqueryExpressionType: return !left_ || !predicate_;
    case NSConditionalExpressionType: return !predicate_;
    case NSBlockExpressionType: return true;  // no block can be given to it
    default: return false;
  }
}

// Infix operators, assignments and the set operations need parentheses when they appear as another
// expression's operand.
bool NSExpression::_needsParenthesesAsOperand() const {
  if (_isInfixOperator() || _isAssignment()) return true;
  return type_ == NSUnionSetExpressionType || type_ == NSIntersectSetExpressionType ||
         type_ == NSMinusSetExpressionType;
}

NSExpression::~NSExpression() = default;

// A constant has no parts, so finished is not called for it.
NSExpression* NSExpression::expressionForConstantValue(NSObject* value) {
  auto* expression = new NSExpression(NSConstantValueExpressionType);
  expression->constant_ = retained(value);
  return autoreleased(expression);
}

// A constant flagged as a symbol. The flag takes part in isEqual, so a symbol and a plain string
// constant with the same text differ.
NSExpression* NSExpression::_symbolConstant(NSString* word) {
  NSExpression* expression = expressionForConstantValue(word);
  expression->symbol_ = true;
  return expression;
}

NSExpression* NSExpression::expressionForEvaluatedObject() {
  return autoreleased(new NSExpression(NSEvaluatedObjectExpressionType));
}

NSExpression* NSExpression::expressionForAnyKey() { return autoreleased(new NSExpression(NSAnyKeyExpressionType)); }

NSExpression* NSExpression::expressionForVariable(NSString* name) {
  auto* expression = new NSExpression(NSVariableExpressionType);
  expression->name_ = retained(name);
  return autoreleased(expression);
}

// An assignment is a variable expression whose value sits in left_; a plain variable has no left_,
// which _substituted relies on.
NSExpression* NSExpression::_assignment(NSString* variable, NSExpression* value) {
  if (!variable || !value) raise<Error::NilExpression>();
  NSExpression* expression = expressionForVariable(variable);
  expression->left_ = retained(value);
  return expression->finished();
}

// A key given by a variable: the variable expression goes in right_ and no name is set.
// _substituted sees right_ and turns the key into an ordinary one once the variable has a value.
NSExpression* NSExpression::_keyFromVariable(NSExpression* base, NSExpression* variable) {
  if (!variable) raise<Error::NilExpression>();
  auto* expression = new NSExpression(NSKeyPathExpressionType);
  expression->operand_ = retained(base);
  expression->right_ = retained(variable);
  return autoreleased(expression)->finished();
}

NSExpression* NSExpression::expressionForKeyPath(NSString* keyPath) { return _keyPathFrom(nullptr, keyPath); }

// The base, when given, is the expression the path starts from; the operand() accessor reports the
// evaluated object when there is none.
NSExpression* NSExpression::_keyPathFrom(NSExpression* base, NSString* keyPath) {
  auto* expression = new NSExpression(NSKeyPathExpressionType);
  expression->name_ = retained(keyPath);
  expression->operand_ = retained(base);
  expression->keys_ = splitKeyPath(keyPath);
  return autoreleased(expression)->finished();
}

// Predefined functions must be in the function table, or UnknownFunction raises. A missing
// arguments array becomes an empty one.
NSExpression* NSExpression::expressionForFunction(NSString* name, NSArray* arguments) {
  const FunctionEntry* entry = name ? functionNamed(name->characters()) : nullptr;
  if (!entry) raise<Error::UnknownFunction>(name);
  auto* expression = new NSExpression(NSFunctionExpressionType);
  expression->name_ = retained(name);
  expression->arguments_ = retained(arguments ? arguments : NSArray::array());
  expression->functionEntry_ = entry;
  return autoreleased(expression)->finished();
}

// A selector this platform cannot call still makes an expression that prints and compares: the
// platform resolves FUNCTION's selector when it evaluates, and raises there.
NSExpression* NSExpression::expressionForFunction(NSExpression* target, NSString* selectorName, NSArray* arguments) {
  // Only a null selector or target raises here. functionEntry_ stays null for a selector the table
  // lacks, and targeted_ sets this form apart from predefined functions in equality and printing.
  if (!selectorName) raise<Error::UnsupportedSelector>(selectorName);
  if (!target) raise<Error::NilExpression>();
  const FunctionEntry* entry = targetedFunctionNamed(selectorName->characters());
  auto* expression = new NSExpression(NSFunctionExpressionType);
  expression->name_ = retained(selectorName);
  expression->operand_ = retained(target);
  expression->arguments_ = retained(arguments ? arguments : NSArray::array());
  expression->functionEntry_ = entry;
  expression->targeted_ = true;
  return autoreleased(expression)->finished();
}

// An index applied to a base is built as the predefined function objectFrom:withIndex: over the
// two.
NSExpression* NSExpression::_indexExpression(NSExpression* base, NSExpression* index) {
  return expressionForFunction(NSSTR("objectFrom:withIndex:"), NSArray::arrayWithObjects({base, index}));
}

// A null array becomes the empty aggregate.
NSExpression* NSExpression::expressionForAggregate(NSArray* subexpressions) {
  auto* expression = new NSExpression(NSAggregateExpressionType);
  expression->arguments_ = retained(subexpressions ? subexpressions : NSArray::array());
  return autoreleased(expression)->finished();
}

namespace {
// Only checks both sides. Each set factory then attaches left and right itself and calls finished.
NSExpression* setExpression(NSExpressionType type, NSExpression* left, NSExpression* right) {
  if (!left || !right) raise<Error::NilExpression>();
  auto* expression = new NSExpression(type);
  return autoreleased(expression);
}
}  // namespace

NSExpression* NSExpression::expressionForUnionSet(NSExpression* left, NSExpression* right) {
  NSExpression* expression = setExpression(NSUnionSetExpressionType, left, right);
  expression->left_ = retained(left);
  expression->right_ = retained(right);
  return expression->finished();
}

NSExpression* NSExpression::expressionForIntersectSet(NSExpression* left, NSExpression* right) {
  NSExpression* expression = setExpression(NSIntersectSetExpressionType, left, right);
  expression->left_ = retained(left);
  expression->right_ = retained(right);
  return expression->finished();
}

NSExpression* NSExpression::expressionForMinusSet(NSExpression* left, NSExpression* right) {
  NSExpression* expression = setExpression(NSMinusSetExpressionType, left, right);
  expression->left_ = retained(left);
  expression->right_ = retained(right);
  return expression->finished();
}

NSExpression* NSExpression::expressionForSubquery(NSExpression* collection, NSString* variable,
                                                  NSPredicate* predicate) {
  if (!collection || !variable || !predicate) raise<Error::NilExpression>();
  auto* expression = new NSExpression(NSSubqueryExpressionType);
  expression->left_ = retained(collection);
  expression->name_ = retained(variable);
  expression->predicate_ = retained(predicate);
  return autoreleased(expression)->finished();
}

NSExpression* NSExpression::expressionForConditional(NSPredicate* predicate, NSExpression* trueExpression,
                                                     NSExpression* falseExpression) {
  if (!predicate || !trueExpression || !falseExpression) raise<Error::NilExpression>();
  auto* expression = new NSExpression(NSConditionalExpressionType);
  expression->predicate_ = retained(predicate);
  expression->left_ = retained(trueExpression);
  expression->right_ = retained(falseExpression);
  return autoreleased(expression)->finished();
}

// Accessors.

NSExpressionType NSExpression::expressionType() const { return type_; }

namespace {
// Each accessor applies to particular types only. For any other type this raises
// AccessorNotSupported, naming the accessor and the type.
void require(bool applies, const char* accessor, NSExpressionType type) {
  if (!applies) raise<Error::AccessorNotSupported>(accessor, static_cast<unsigned long>(type));
}
}  // namespace

NSObject* NSExpression::constantValue() const {
  require(type_ == NSConstantValueExpressionType, "constantValue", type_);
  return constant_.get();
}
NSString* NSExpression::keyPath() const {
  require(type_ == NSKeyPathExpressionType, "keyPath", type_);
  return name_.get();
}
NSString* NSExpression::variable() const {
  require(type_ == NSVariableExpressionType, "variable", type_);
  return name_.get();
}
NSString* NSExpression::function() const {
  require(type_ == NSFunctionExpressionType, "function", type_);
  return name_.get();
}
NSExpression* NSExpression::operand() const {
  require(type_ == NSFunctionExpressionType || type_ == NSKeyPathExpressionType, "operand", type_);
  if (operand_) return operand_.get();
  // Predefined functions and plain key paths work on the evaluated object.
  return expressionForEvaluatedObject();
}
NSArray* NSExpression::arguments() const {
  require(type_ == NSFunctionExpressionType || type_ == NSBlockExpressionType, "arguments", type_);
  return arguments_ ? arguments_.get() : NSArray::array();
}
// For a subquery the collection is its left_ expression; for an aggregate it is the members array.
NSObject* NSExpression::collection() const {
  require(type_ == NSAggregateExpressionType || type_ == NSSubqueryExpressionType, "collection", type_);
  if (type_ == NSSubqueryExpressionType) return left_.get();
  return arguments_ ? arguments_.get() : NSArray::array();
}
NSPredicate* NSExpression::predicate() const {
  require(type_ == NSSubqueryExpressionType || type_ == NSConditionalExpressionType, "predicate", type_);
  return predicate_.get();
}
NSExpression* NSExpression::leftExpression() const {
  // Accepts the set types by numeric range, from union to minus inclusive.
  require(type_ >= NSUnionSetExpressionType && type_ <= NSMinusSetExpressionType, "leftExpression", type_);
  return left_.get();
}
NSExpression* NSExpression::rightExpression() const {
  require(type_ >= NSUnionSetExpressionType && type_ <= NSMinusSetExpressionType, "rightExpression", type_);
  return right_.get();
}
// Conditionals keep their true branch in left_ and their false branch in right_.
NSExpression* NSExpression::trueExpression() const {
  require(type_ == NSConditionalExpressionType, "trueExpression", type_);
  return left_.get();
}
NSExpression* NSExpression::falseExpression() const {
  require(type_ == NSConditionalExpressionType, "falseExpression", type_);
  return right_.get();
}

// Infix only for a predefined function whose table entry names an operator; a targeted FUNCTION
// call is never infix.
bool NSExpression::_isInfixOperator() const {
  return type_ == NSFunctionExpressionType && !targeted_ && functionEntry_ && functionEntry_->infix;
}

// Equality over the whole tree.

bool NSExpression::isEqual(const NSObject* other) const {
  // Compares type, the symbol flag, the targeted flag and every part. functionEntry_ itself is not
  // compared.
  if (other == this) return true;
  auto* that = dynamic_cast<const NSExpression*>(other);
  if (!that || that->type_ != type_ || that->symbol_ != symbol_ || that->targeted_ != targeted_) return false;
  return sameObject(constant_, that->constant_) && sameObject(name_, that->name_) &&
         sameObject(operand_, that->operand_) && sameObject(arguments_, that->arguments_) &&
         sameObject(predicate_, that->predicate_) && sameObject(left_, that->left_) && sameObject(right_, that->right_);
}

// Mixes each part's hash into the type's, in a fixed order. It uses only parts that isEqual
// compares, so equal expressions hash alike.
NSUInteger NSExpression::hash() const {
  NSUInteger h = type_ * 0x9e3779b97f4a7c15ull;
  for (NSUInteger part : {hashOf(constant_), hashOf(name_), hashOf(operand_), hashOf(arguments_), hashOf(left_),
                          hashOf(right_), hashOf(predicate_)})
    h = (h ^ part) * 0x100000001b3ull;
  return h;
}

// Returns this same object with one more retain rather than a new tree.
NSObject* NSExpression::copy() const { return const_cast<NSExpression*>(this)->retain(); }

// Substitution: a new tree only where a variable changes; unchanged subtrees are shared.

namespace {
// Substitutes each expression element and passes other values through unchanged. changed is only
// ever set, never cleared, so the caller can accumulate it over several parts.
NSArray* substitutedArray(NSArray* expressions, const NSDictionary* variables, const Bindings* bound, bool& changed) {
  std::vector<NSObject*> out;
  for (NSObject* element : expressions->objects()) {
    auto* expression = dynamic_cast<NSExpression*>(element);
    NSObject* replaced = expression ? expression->_substituted(variables, bound) : element;
    changed |= replaced != element;
    out.push_back(replaced);
  }
  return NSArray::arrayWithVector(out);
}
}  // namespace

NSExpression* NSExpression::_substituted(const NSDictionary* variables, const Bindings* bound) const {
  auto* self = const_cast<NSExpression*>(this);
  if (_isIncomplete()) return self;  // no parts, so no variables
  switch (type_) {
    case NSVariableExpressionType: {
      if (left_) {
        // The assigned variable is a target, not a use: only the value is substituted.
        NSExpression* value = left_->_substituted(variables, bound);
        return value == left_.get() ? self : _assignment(name_.get(), value);
      }
      // A name bound by an enclosing SUBQUERY stays a variable, to be bound during evaluation. A
      // free variable missing from the dictionary raises UnboundVariable. An expression value
      // replaces the variable directly; any other value becomes a constant.
      if (bound && bound->bindsName(name_.get())) return self;
      NSObject* value = variables ? variables->objectForKey(name_.get()) : nullptr;
      if (!value) raise<Error::UnboundVariable>(name_.get(), variables);
      if (auto* expression = dynamic_cast<NSExpression*>(value)) return expression;
      return expressionForConstantValue(value);
    }
    case NSKeyPathExpressionType: {
      // A variable key (right_) goes through substitutedVariableKey. A path without a base holds
      // no variables; with a base, only the base is substituted and the path is kept.
      if (right_) return substitutedVariableKey(variables, bound);
      if (!operand_) return self;
      NSExpression* base = operand_->_substituted(variables, bound);
      return base == operand_.get() ? self : _keyPathFrom(base, name_.get());
    }
    case NSFunctionExpressionType:
    case NSAggregateExpressionType: {
      bool changed = false;
      NSArray* arguments = arguments_ ? substitutedArray(arguments_.get(), variables, bound, changed) : nullptr;
      NSExpression* target = operand_ ? operand_->_substituted(variables, bound) : nullptr;
      changed |= target != operand_.get();
      if (!changed) return self;
      // The copy keeps name, table entry and targeted flag; only the arguments and the target can
      // differ.
      auto* copy = new NSExpression(type_);
      copy->name_ = name_;
      copy->operand_ = retained(target);
      copy->arguments_ = retained(arguments);
      copy->functionEntry_ = functionEntry_;
      copy->targeted_ = targeted_;
      return autoreleased(copy)->finished();
    }
    case NSUnionSetExpressionType:
    case NSIntersectSetExpressionType:
    case NSMinusSetExpressionType: {
      NSExpression* left = left_->_substituted(variables, bound);
      NSExpression* right = right_->_substituted(variables, bound);
      if (left == left_.get() && right == right_.get()) return self;
      auto* copy = new NSExpression(type_);
      copy->left_ = retained(left);
      copy->right_ = retained(right);
      return autoreleased(copy)->finished();
    }
    case NSSubqueryExpressionType: {
      // The subquery's own variable is bound for its predicate only. SUBQUERY(items, $x, $x.price
      // > $limit) with {limit: 10} keeps $x and replaces $limit with 10. The collection is
      // substituted with the outer bindings, where $x is not bound.
      Bindings inner{nullptr, name_.get(), nullptr, bound};
      NSExpression* collection = left_->_substituted(variables, bound);
      NSPredicate* predicate = predicate_->_substituted(variables, &inner);
      if (collection == left_.get() && predicate == predicate_.get()) return self;
      return expressionForSubquery(collection, name_.get(), predicate);
    }
    case NSConditionalExpressionType: {
      NSPredicate* predicate = predicate_->_substituted(variables, bound);
      NSExpression* left = left_->_substituted(variables, bound);
      NSExpression* right = right_->_substituted(variables, bound);
      if (predicate == predicate_.get() && left == left_.get() && right == right_.get()) return self;
      return expressionForConditional(predicate, left, right);
    }
    default: return self;
  }
}

// If the key is unchanged, only a changed base causes a rebuild. For example, $k with {k: "name"}
// becomes the key path "name" on the substituted base. A substituted key that is not a string
// constant raises KeyNotString.
NSExpression* NSExpression::substitutedVariableKey(const NSDictionary* variables, const Bindings* bound) const {
  NSExpression* base = operand_ ? operand_->_substituted(variables, bound) : nullptr;
  NSExpression* key = right_->_substituted(variables, bound);
  if (key == right_.get()) {
    if (base == operand_.get()) return const_cast<NSExpression*>(this);
    return _keyFromVariable(base, key);
  }
  // A substituted key becomes an ordinary key, as a %K argument does.
  NSString* name =
      key->expressionType() == NSConstantValueExpressionType ? as<NSString>(key->constantValue()) : nullptr;
  if (!name) raise<Error::KeyNotString>(key);
  return _keyPathFrom(base, name);
}

namespace zvk::predicate {

// Walks from innermost to outermost. At each level the SUBQUERY name is checked before that
// level's dictionary, so an inner binding shadows outer ones and the dictionary. A matching name
// returns true even when its value is nil, whereas a dictionary counts only when objectForKey
// returns non-null.
bool Bindings::lookUp(const NSString* variable, NSObject** out) const {
  for (const Bindings* b = this; b; b = b->outer) {
    if (b->name && b->name->isEqual(variable)) {
      *out = b->value;
      return true;
    }
    if (b->variables) {
      if (NSObject* value = b->variables->objectForKey(variable)) {
        *out = value;
        return true;
      }
    }
  }
  return false;
}

// Only SUBQUERY names count here; dictionaries are ignored, so substitution still replaces the
// variables they supply.
bool Bindings::bindsName(const NSString* variable) const {
  for (const Bindings* b = this; b; b = b->outer)
    if (b->name && b->name->isEqual(variable)) return true;
  return false;
}

}  // namespace zvk::predicate

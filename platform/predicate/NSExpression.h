// Expressions: the operands of comparisons. Made by the factories below or parsed from a format;
// immutable once made.
#pragma once

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/runtime/Ref.h"

#include <string>
#include <vector>

class NSPredicate;

namespace zvk::predicate {
struct Bindings;
struct FunctionEntry;
}  // namespace zvk::predicate

enum NSExpressionType : NSUInteger {
  NSConstantValueExpressionType = 0,
  NSEvaluatedObjectExpressionType = 1,
  NSVariableExpressionType = 2,
  NSKeyPathExpressionType = 3,
  NSFunctionExpressionType = 4,
  NSUnionSetExpressionType = 5,
  NSIntersectSetExpressionType = 6,
  NSMinusSetExpressionType = 7,
  NSSubqueryExpressionType = 13,
  NSAggregateExpressionType = 14,
  NSAnyKeyExpressionType = 15,
  NSBlockExpressionType = 19,
  NSConditionalExpressionType = 20,
};

class ZVK_EXPORT NSExpression : public NSObject {
  ZVK_CLASS(NSExpression, NSObject)
 public:
  // +1, "initWithExpressionType:": an expression of that type with no content. Raises
  // NSInvalidArgumentException for a type number the language does not define.
  explicit NSExpression(NSExpressionType type);

  // Autoreleased factories.
  static NSExpression* expressionWithFormat(NSString* format, NSArray* arguments = nullptr);
  static NSExpression* expressionForConstantValue(NSObject* value);  // nil allowed
  static NSExpression* expressionForEvaluatedObject();
  static NSExpression* expressionForVariable(NSString* name);
  static NSExpression* expressionForKeyPath(NSString* keyPath);
  // Raises NSInvalidArgumentException for a function name the language does not know.
  static NSExpression* expressionForFunction(NSString* name, NSArray* arguments);
  static NSExpression* expressionForAggregate(NSArray* subexpressions);
  static NSExpression* expressionForUnionSet(NSExpression* left, NSExpression* right);
  static NSExpression* expressionForIntersectSet(NSExpression* left, NSExpression* right);
  static NSExpression* expressionForMinusSet(NSExpression* left, NSExpression* right);
  static NSExpression* expressionForSubquery(NSExpression* collection, NSString* variable, NSPredicate* predicate);
  static NSExpression* expressionForConditional(NSPredicate* predicate, NSExpression* trueExpression,
                                                NSExpression* falseExpression);
  static NSExpression* expressionForAnyKey();

  NSExpressionType expressionType() const;
  // Each accessor raises NSInvalidArgumentException "<accessor> is not supported by an
  // expression of type <n>" when it does not apply to the expression's type.
  NSObject* constantValue() const;
  NSString* keyPath() const;
  NSString* variable() const;
  NSString* function() const;
  NSExpression* operand() const;
  NSArray* arguments() const;
  NSObject* collection() const;
  NSPredicate* predicate() const;
  NSExpression* leftExpression() const;
  NSExpression* rightExpression() const;
  NSExpression* trueExpression() const;
  NSExpression* falseExpression() const;

  // The value against an object (nil allowed); the context supplies variables.
  NSObject* expressionValueWithObject(NSObject* object, NSMutableDictionary* context) const;

  NSString* description() const override;  // the expression's format text
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copy() const override;

  // "expressionForFunction:selectorName:arguments:", the FUNCTION(target, 'selector', ...) form:
  // the selector must be one of the object-in, object-out methods the language can call.
  static NSExpression* expressionForFunction(NSExpression* target, NSString* selectorName, NSArray* arguments);

  // The machinery of parsing, printing and evaluation (not for clients).
  // FIRST, LAST, SIZE outside an index: a string constant printed as the bare word.
  static NSExpression* _symbolConstant(NSString* word);
  // A key path read from the value of base (nil base: the evaluated object).
  static NSExpression* _keyPathFrom(NSExpression* base, NSString* keyPath);
  // base[index].
  static NSExpression* _indexExpression(NSExpression* base, NSExpression* index);
  // "$name := value": a variable expression (type 2, variable() is the name) that carries the
  // expression assigned to it. Its value is the assigned value; when evaluated through
  // expressionValueWithObject:context: with a context, it also stores the value (NSNull for nil)
  // in that context under the name, so the variable reads it for the rest of that evaluation.
  // Predicate evaluation has no mutable context: there it yields the value and binds nothing.
  static NSExpression* _assignment(NSString* variable, NSExpression* value);
  bool _isAssignment() const { return type_ == NSVariableExpressionType && left_; }
  // base.$name: a key path (type 3, keyPath() nil) whose key is the variable's value, a string
  // (one key, which may be a collection operator such as @count); nil base: the evaluated object.
  static NSExpression* _keyFromVariable(NSExpression* base, NSExpression* variable);
  bool _hasVariableKey() const { return type_ == NSKeyPathExpressionType && right_; }
  NSObject* _value(NSObject* object, const zvk::predicate::Bindings* bindings) const;
  void _appendFormat(std::u16string& out) const;
  // Autoreleased: this tree with its free variables replaced by constants.
  NSExpression* _substituted(const NSDictionary* variables, const zvk::predicate::Bindings* bound) const;
  bool _isInfixOperator() const;
  bool _isSymbolConstant() const { return symbol_; }
  NSExpression* _keyPathBase() const { return operand_.get(); }
  // Levels of the tree under and including this node (a leaf is 1).
  unsigned _depth() const { return depth_; }
  // Made by initWithExpressionType: for a type that needs parts it was not given: it can be
  // neither evaluated nor printed (both raise).
  bool _isIncomplete() const;
  // An operand that must be parenthesised before another operator or a key.
  bool _needsParenthesesAsOperand() const;

 protected:
  ~NSExpression() override;

 private:
  NSObject* assign(NSObject* object, const zvk::predicate::Bindings* bindings) const;
  // Sets the depth from the parts; raises (the node autoreleased) past the limit.
  NSExpression* finished();
  NSObject* valueForVariableKey(NSObject* object, const zvk::predicate::Bindings* bindings) const;
  NSExpression* substitutedVariableKey(const NSDictionary* variables, const zvk::predicate::Bindings* bound) const;

  NSExpressionType type_;
  Ref<NSObject> constant_;           // constant value
  Ref<NSString> name_;               // key path, variable, selector, subquery variable
  Ref<NSExpression> operand_;        // key path base, FUNCTION target
  Ref<NSArray> arguments_;           // function arguments, aggregate members
  Ref<NSPredicate> predicate_;       // subquery, conditional
  Ref<NSExpression> left_;           // set operations; conditional (true); subquery collection; assigned value
  Ref<NSExpression> right_;          // set operations; conditional (false); the variable of a variable key
  std::vector<Ref<NSString>> keys_;  // the key path split at its dots, once
  const zvk::predicate::FunctionEntry* functionEntry_ = nullptr;
  unsigned depth_ = 1;
  bool symbol_ = false;
  bool targeted_ = false;  // FUNCTION(target, ...) rather than a predefined function
};

// Expressions: the operands of comparisons. Made by the factories below or parsed from a format;
// immutable once made.
#pragma once

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"

class NSPredicate;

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

 protected:
  ~NSExpression() override;
};

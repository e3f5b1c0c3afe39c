// Predicates: the tree that a format string parses into, and what evaluates it. Trees are
// immutable once made; a predicate prepares what evaluation needs (folded constant strings,
// compiled patterns) once, so evaluating it against many objects costs only the comparisons.
// Formats, printing and evaluation follow the platform's predicate format language.
#pragma once

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/predicate/NSExpression.h"

#include <atomic>
#include <memory>

namespace zvk::predicate {
struct PreparedComparison;
}

enum NSCompoundPredicateType : NSUInteger {
  NSNotPredicateType = 0,
  NSAndPredicateType = 1,
  NSOrPredicateType = 2,
};

enum NSPredicateOperatorType : NSUInteger {
  NSLessThanPredicateOperatorType = 0,
  NSLessThanOrEqualToPredicateOperatorType = 1,
  NSGreaterThanPredicateOperatorType = 2,
  NSGreaterThanOrEqualToPredicateOperatorType = 3,
  NSEqualToPredicateOperatorType = 4,
  NSNotEqualToPredicateOperatorType = 5,
  NSMatchesPredicateOperatorType = 6,
  NSLikePredicateOperatorType = 7,
  NSBeginsWithPredicateOperatorType = 8,
  NSEndsWithPredicateOperatorType = 9,
  NSInPredicateOperatorType = 10,
  NSCustomSelectorPredicateOperatorType = 11,
  NSContainsPredicateOperatorType = 99,
  NSBetweenPredicateOperatorType = 100,
};

enum NSComparisonPredicateModifier : NSUInteger {
  NSDirectPredicateModifier = 0,
  NSAllPredicateModifier = 1,
  NSAnyPredicateModifier = 2,
};

enum NSComparisonPredicateOptions : NSUInteger {
  NSCaseInsensitivePredicateOption = 1,
  NSDiacriticInsensitivePredicateOption = 2,
  NSNormalizedPredicateOption = 4,
  NSLocaleSensitivePredicateOption = 8,
};

class ZVK_EXPORT NSPredicate : public NSObject {
  ZVK_CLASS(NSPredicate, NSObject)
 public:
  // Autoreleased. Raise NSInvalidArgumentException "Unable to parse the format string \"...\""
  // for a format that does not parse, and other clear reasons for bad arguments. A nil argument
  // array is the same as an empty one.
  static NSPredicate* predicateWithFormat(NSString* format, NSArray* arguments = nullptr);
  // TRUEPREDICATE / FALSEPREDICATE.
  static NSPredicate* predicateWithValue(bool value);

  NSString* predicateFormat() const;
  NSString* description() const override;  // the same text as predicateFormat

  bool evaluateWithObject(NSObject* object) const;
  // Variables ($name) take their values from the dictionary; an unbound one raises.
  bool evaluateWithObject(NSObject* object, NSDictionary* substitutionVariables) const;
  // A new predicate (autoreleased) with every variable replaced by a constant from the dictionary.
  NSPredicate* predicateWithSubstitutionVariables(NSDictionary* variables) const;

  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copy() const override;  // immutable: itself, retained

  // The machinery of printing and evaluation (not for clients).
  virtual void _appendFormat(std::u16string& out) const;
  virtual bool _evaluate(NSObject* object, const zvk::predicate::Bindings* bindings) const;
  // Autoreleased: this predicate with its free variables replaced by constants.
  virtual NSPredicate* _substituted(const NSDictionary* variables, const zvk::predicate::Bindings* bound) const;
  // Levels of the tree under and including this predicate, its expressions included.
  unsigned _depth() const { return depth_; }

 protected:
  NSPredicate() = default;
  explicit NSPredicate(bool value) : value_(value) {}
  // Called by the constructors of subclasses with the deepest part; raises past the limit.
  void setDepthAbove(unsigned deepestPart);

 private:
  unsigned depth_ = 1;
  bool value_ = false;  // TRUEPREDICATE / FALSEPREDICATE
};

class ZVK_EXPORT NSCompoundPredicate : public NSPredicate {
  ZVK_CLASS(NSCompoundPredicate, NSPredicate)
 public:
  // +1, "initWithType:subpredicates:". Raises NSInvalidArgumentException for an unknown type or
  // a nil array; NOT uses the first subpredicate.
  NSCompoundPredicate(NSCompoundPredicateType type, NSArray* subpredicates);
  // Autoreleased factories.
  static NSCompoundPredicate* andPredicateWithSubpredicates(NSArray* subpredicates);
  static NSCompoundPredicate* orPredicateWithSubpredicates(NSArray* subpredicates);
  static NSCompoundPredicate* notPredicateWithSubpredicate(NSPredicate* predicate);

  NSCompoundPredicateType compoundPredicateType() const;
  NSArray* subpredicates() const;

  void _appendFormat(std::u16string& out) const override;
  bool _evaluate(NSObject* object, const zvk::predicate::Bindings* bindings) const override;
  NSPredicate* _substituted(const NSDictionary* variables, const zvk::predicate::Bindings* bound) const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;

 protected:
  ~NSCompoundPredicate() override;

 private:
  NSCompoundPredicateType type_;
  Ref<NSArray> subpredicates_;
};

class ZVK_EXPORT NSComparisonPredicate : public NSPredicate {
  ZVK_CLASS(NSComparisonPredicate, NSPredicate)
 public:
  // +1, "initWithLeftExpression:rightExpression:modifier:type:options:". Raises
  // NSInvalidArgumentException for a nil expression, an unknown operator type, modifier or
  // option, and for the custom-selector type, which needs the selector this form cannot give.
  NSComparisonPredicate(NSExpression* left, NSExpression* right, NSComparisonPredicateModifier modifier,
                        NSPredicateOperatorType type, NSUInteger options);
  // Autoreleased.
  static NSComparisonPredicate* predicateWithLeftExpression(NSExpression* left, NSExpression* right,
                                                            NSComparisonPredicateModifier modifier,
                                                            NSPredicateOperatorType type, NSUInteger options);

  NSExpression* leftExpression() const;
  NSExpression* rightExpression() const;
  NSComparisonPredicateModifier comparisonPredicateModifier() const;
  NSPredicateOperatorType predicateOperatorType() const;
  NSUInteger options() const;
  // The selector of a custom-selector comparison, or nil.
  NSString* customSelector() const;

  // The UTI-CONFORMS-TO and UTI-EQUALS comparisons: custom-selector comparisons with these names.
  static NSComparisonPredicate* _predicateWithCustomSelector(NSExpression* left, NSExpression* right,
                                                             NSString* selector);

  void _appendFormat(std::u16string& out) const override;
  bool _evaluate(NSObject* object, const zvk::predicate::Bindings* bindings) const override;
  NSPredicate* _substituted(const NSDictionary* variables, const zvk::predicate::Bindings* bound) const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  // The comparison prepared for evaluation (built once; raises for an invalid regular expression),
  // for code that compares values it computed itself, such as a metadata query's matcher.
  const zvk::predicate::PreparedComparison& _prepared() const { return prepared(); }

 protected:
  ~NSComparisonPredicate() override;

 private:
  // A custom-selector comparison.
  NSComparisonPredicate(NSExpression* left, NSExpression* right, NSString* selector);
  void checkParts();
  const zvk::predicate::PreparedComparison& prepared() const;

  Ref<NSExpression> left_;
  Ref<NSExpression> right_;
  NSComparisonPredicateModifier modifier_;
  NSPredicateOperatorType type_;
  NSUInteger options_;
  Ref<NSString> selector_;
  // Built on first evaluation by whichever thread gets there first, published only once complete;
  // a preparation that raises publishes nothing, so every later attempt raises again.
  mutable std::atomic<const zvk::predicate::PreparedComparison*> prepared_{nullptr};
};

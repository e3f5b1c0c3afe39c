// Printing: the format text of expressions and predicates (predicateFormat, description).
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Internal.h"
#include "platform/predicate/NSPredicate.h"

using namespace zvk::predicate;

namespace zvk::predicate {

void appendUTF8(std::u16string& out, std::string_view text) {
  NSString* string = NSString::stringWithUTF8(text);
  if (string) out += string->characters();
}

void appendQuotedString(std::u16string& out, const std::u16string& text) {
  // Only the quote and the backslash are escaped; every other character is written as it is.
  out += u'"';
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  out += u'"';
}

namespace {
void appendNumber(std::u16string& out, const NSNumber* number) {
  if (!number->isFloatType()) {
    out += number->description()->characters();
    return;
  }
  double value = number->doubleValue();
  // No literal names infinity or NaN: infinity is written as a number too large for a double,
  // which reads back as infinity, and NaN as a sum that makes it (a call, so that it needs no
  // parentheses wherever it stands and prints the same again).
  if (std::isinf(value)) {
    out += value < 0 ? u"-1e999" : u"1e999";
    return;
  }
  if (std::isnan(value)) {
    out += u"sum:({1e999, -1e999})";
    return;
  }
  // Negative zero keeps its point: "-0" would read back as the integer 0.
  if (value == 0 && std::signbit(value)) {
    out += u"-0.0";
    return;
  }
  // The shortest text that reads back as the same double: 10.5, 13.39657778010461, 1500.
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, number->doubleValue());
  appendUTF8(out, std::string_view(text, static_cast<size_t>(result.ptr - text)));
}

// A date as the cast of its interval, in seconds with six decimals. A date far from the
// reference date has hundreds of digits that way, all of them written; one at infinity or NaN
// casts the number that stands for it.
void appendDate(std::u16string& out, double interval) {
  out += u"CAST(";
  if (std::isfinite(interval)) {
    char text[400];  // the longest %f of a double: 309 digits, a sign, a point and six decimals
    int length = std::snprintf(text, sizeof text, "%f", interval);
    appendUTF8(out, std::string_view(text, static_cast<size_t>(length)));
  } else {
    appendNumber(out, NSNumber::numberWithDouble(interval));
  }
  out += u", \"NSDate\")";
}

void appendElements(std::u16string& out, const std::vector<NSObject*>& elements) {
  out += u'{';
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i) out += u", ";
    auto* expression = dynamic_cast<const NSExpression*>(elements[i]);
    if (expression)
      expression->_appendFormat(out);
    else
      appendConstant(out, elements[i]);
  }
  out += u'}';
}
}  // namespace

void appendConstant(std::u16string& out, const NSObject* value) {
  auto* object = const_cast<NSObject*>(value);
  if (!object) {
    out += u"nil";
  } else if (auto* string = as<NSString>(object)) {
    appendQuotedString(out, string->characters());
  } else if (auto* number = as<NSNumber>(object)) {
    appendNumber(out, number);
  } else if (as<NSNull>(object)) {
    out += u"<null>";
  } else if (auto* date = as<NSDate>(object)) {
    appendDate(out, date->timeIntervalSinceReferenceDate());
  } else if (auto* array = as<NSArray>(object)) {
    appendElements(out, array->objects());
  } else if (auto* set = as<NSSet>(object)) {
    appendElements(out, set->allObjects()->objects());
  } else if (auto* expression = dynamic_cast<NSExpression*>(object)) {
    expression->_appendFormat(out);
  } else {
    // Dictionaries and other objects have no constant syntax: their description stands in.
    out += object->description()->characters();
  }
}

}  // namespace zvk::predicate

namespace {

bool isIdentifierCharacter(char16_t c, bool first) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || (!first && c >= u'0' && c <= u'9');
}

// A name (key, variable) as the lexer reads it back: a character that cannot stand in an
// identifier there is written as a \u escape, which the lexer accepts inside words.
void appendName(std::u16string& out, std::u16string_view name) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  for (size_t k = 0; k < name.size(); ++k) {
    char16_t c = name[k];
    if (isIdentifierCharacter(c, k == 0)) {
      out += c;
    } else {
      out += u"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
}

void appendKeyPath(std::u16string& out, const NSString* keyPath, bool afterBase) {
  // A reserved word as a key is written with '#' again so that the text parses back; "self"
  // after a dot is the ordinary key and needs none. A collection operator keeps its '@'.
  const std::u16string& path = keyPath->characters();
  size_t start = 0;
  bool first = !afterBase;
  while (true) {
    size_t dot = path.find(u'.', start);
    std::u16string_view key(path.data() + start, (dot == std::u16string::npos ? path.size() : dot) - start);
    if (key.empty()) raise<Error::UnprintableName>(keyPath);
    if (isReservedWord(key) && (first || key != u"self")) out += u'#';
    if (key.size() > 1 && key[0] == u'@') {
      out += u'@';
      key.remove_prefix(1);
    }
    appendName(out, key);
    if (dot == std::u16string::npos) break;
    out += u'.';
    start = dot + 1;
    first = false;
  }
}

// "lhs name: rhs" reads back only for a selector of one part; its name is escaped as a key's is.
// Any other selector (made in code) is written as it is.
void appendSelector(std::u16string& out, const std::u16string& selector) {
  std::u16string_view name(selector.data(), selector.empty() ? 0 : selector.size() - 1);
  if (name.empty() || selector.back() != u':' || name.find(u':') != std::u16string_view::npos) {
    out += selector;
    return;
  }
  if (isReservedWord(name)) out += u'#';
  appendName(out, name);
  out += u':';
}

void appendVariable(std::u16string& out, const NSString* name) {
  if (name->characters().empty()) raise<Error::UnprintableName>(name);
  out += u'$';
  appendName(out, name->characters());
}

void appendParenthesised(std::u16string& out, const NSExpression* expression) {
  out += u'(';
  expression->_appendFormat(out);
  out += u')';
}

void appendOperand(std::u16string& out, const NSExpression* expression) {
  // An operand that is itself an infix operation, a set operation or an assignment is always
  // parenthesised, so that the text keeps the tree's grouping.
  if (expression->_needsParenthesesAsOperand()) {
    out += u'(';
    expression->_appendFormat(out);
    out += u')';
  } else {
    expression->_appendFormat(out);
  }
}

// The base of a key: as an operand, and a number in parentheses too ("5.a" would read as the
// number 5.), except NaN, which prints as a call and reads back as one.
void appendKeyBase(std::u16string& out, const NSExpression* base) {
  auto* number =
      base->expressionType() == NSConstantValueExpressionType ? as<NSNumber>(base->constantValue()) : nullptr;
  if (number && !std::isnan(number->doubleValue()))
    appendParenthesised(out, base);
  else
    appendOperand(out, base);
}

// An argument as an expression: a plain value given among them prints as its constant.
NSExpression* asExpression(NSObject* argument) {
  if (auto* expression = dynamic_cast<NSExpression*>(argument)) return expression;
  return NSExpression::expressionForConstantValue(argument);
}

NSExpression* argumentAt(NSArray* arguments, NSUInteger index) { return asExpression(arguments->objectAtIndex(index)); }

}  // namespace

void NSExpression::_appendFormat(std::u16string& out) const {
  if (_isIncomplete()) raise<Error::IncompleteExpression>(static_cast<unsigned long>(type_));
  switch (type_) {
    case NSConstantValueExpressionType:
      if (symbol_)
        out += static_cast<NSString*>(constant_.get())->characters();
      else
        appendConstant(out, constant_.get());
      return;
    case NSEvaluatedObjectExpressionType: out += u"SELF"; return;
    case NSVariableExpressionType:
      appendVariable(out, name_.get());
      if (left_) {
        out += u" := ";
        left_->_appendFormat(out);
      }
      return;
    case NSKeyPathExpressionType:
      if (right_) {
        // Without a base the key is read from SELF; a bare $name would be the variable itself.
        if (operand_)
          appendKeyBase(out, operand_.get());
        else
          out += u"SELF";
        out += u'.';
        right_->_appendFormat(out);
        return;
      }
      if (operand_) {
        appendKeyBase(out, operand_.get());
        out += u'.';
      }
      appendKeyPath(out, name_.get(), static_cast<bool>(operand_));
      return;
    case NSFunctionExpressionType: {
      NSArray* arguments = arguments_ ? arguments_.get() : NSArray::array();
      const std::u16string& selector = name_ ? name_->characters() : std::u16string();
      if (targeted_) {
        out += u"FUNCTION(";
        operand_->_appendFormat(out);
        out += u", ";
        appendQuotedString(out, selector);
        for (NSObject* argument : arguments->objects()) {
          out += u" , ";  // the platform writes a space before this comma
          asExpression(argument)->_appendFormat(out);
        }
        out += u')';
      } else if (functionEntry_ && functionEntry_->infix && arguments->count() == 2) {
        appendOperand(out, argumentAt(arguments, 0));
        out += u' ';
        appendUTF8(out, functionEntry_->infix);
        out += u' ';
        appendOperand(out, argumentAt(arguments, 1));
      } else if (selector == u"objectFrom:withIndex:" && arguments->count() == 2) {
        appendOperand(out, argumentAt(arguments, 0));
        out += u'[';
        argumentAt(arguments, 1)->_appendFormat(out);
        out += u']';
      } else if (selector == u"castObject:toType:" && arguments->count() == 2) {
        out += u"CAST(";
        argumentAt(arguments, 0)->_appendFormat(out);
        out += u", ";
        argumentAt(arguments, 1)->_appendFormat(out);
        out += u')';
      } else {
        out += selector;
        out += u'(';
        for (NSUInteger i = 0; i < arguments->count(); ++i) {
          if (i) out += u", ";
          argumentAt(arguments, i)->_appendFormat(out);
        }
        out += u')';
      }
      return;
    }
    case NSAggregateExpressionType:
      appendElements(out, arguments_ ? arguments_->objects() : std::vector<NSObject*>());
      return;
    case NSUnionSetExpressionType:
    case NSIntersectSetExpressionType:
    case NSMinusSetExpressionType:
      appendOperand(out, left_.get());
      out += type_ == NSUnionSetExpressionType       ? u" UNION "
             : type_ == NSIntersectSetExpressionType ? u" INTERSECT "
                                                     : u" MINUS ";
      appendOperand(out, right_.get());
      return;
    case NSSubqueryExpressionType:
      out += u"SUBQUERY(";
      left_->_appendFormat(out);
      out += u", ";
      appendVariable(out, name_.get());
      out += u", ";
      predicate_->_appendFormat(out);
      out += u')';
      return;
    case NSConditionalExpressionType:
      out += u"TERNARY(";
      predicate_->_appendFormat(out);
      out += u", ";
      left_->_appendFormat(out);
      out += u", ";
      right_->_appendFormat(out);
      out += u')';
      return;
    case NSAnyKeyExpressionType: out += u"ANYKEY"; return;
    case NSBlockExpressionType: return;  // incomplete, raised above
  }
}

NSString* NSExpression::description() const {
  std::u16string out;
  _appendFormat(out);
  return autoreleased(new NSString(std::move(out)));
}

namespace {
const char16_t* operatorText(NSPredicateOperatorType type) {
  switch (type) {
    case NSLessThanPredicateOperatorType: return u"<";
    case NSLessThanOrEqualToPredicateOperatorType: return u"<=";
    case NSGreaterThanPredicateOperatorType: return u">";
    case NSGreaterThanOrEqualToPredicateOperatorType: return u">=";
    case NSEqualToPredicateOperatorType: return u"==";
    case NSNotEqualToPredicateOperatorType: return u"!=";
    case NSMatchesPredicateOperatorType: return u"MATCHES";
    case NSLikePredicateOperatorType: return u"LIKE";
    case NSBeginsWithPredicateOperatorType: return u"BEGINSWITH";
    case NSEndsWithPredicateOperatorType: return u"ENDSWITH";
    case NSInPredicateOperatorType: return u"IN";
    case NSContainsPredicateOperatorType: return u"CONTAINS";
    case NSBetweenPredicateOperatorType: return u"BETWEEN";
    case NSCustomSelectorPredicateOperatorType: return u"";
  }
  return u"";
}

void appendChild(std::u16string& out, const NSPredicate* child) {
  // A compound inside a compound is always parenthesised, whatever its type.
  if (dynamic_cast<const NSCompoundPredicate*>(child)) {
    out += u'(';
    child->_appendFormat(out);
    out += u')';
  } else {
    child->_appendFormat(out);
  }
}
}  // namespace

void NSComparisonPredicate::_appendFormat(std::u16string& out) const {
  if (modifier_ == NSAllPredicateModifier) out += u"ALL ";
  if (modifier_ == NSAnyPredicateModifier) out += u"ANY ";
  left_->_appendFormat(out);
  out += u' ';
  if (type_ == NSCustomSelectorPredicateOperatorType) {
    NSString* selector = selector_.get();
    if (selector && selector->isEqualToString(NSSTR("UTIConformsTo:")))
      out += u"UTI-CONFORMS-TO";
    else if (selector && selector->isEqualToString(NSSTR("UTIEquals:")))
      out += u"UTI-EQUALS";
    else if (selector)
      appendSelector(out, selector->characters());
  } else {
    out += operatorText(type_);
  }
  if (options_ & 15) {
    out += u'[';
    if (options_ & NSCaseInsensitivePredicateOption) out += u'c';
    if (options_ & NSDiacriticInsensitivePredicateOption) out += u'd';
    if (options_ & NSNormalizedPredicateOption) out += u'n';
    if (options_ & NSLocaleSensitivePredicateOption) out += u'l';
    out += u']';
  }
  out += u' ';
  right_->_appendFormat(out);
}

void NSCompoundPredicate::_appendFormat(std::u16string& out) const {
  const std::vector<NSObject*>& children = subpredicates_->objects();
  if (type_ == NSNotPredicateType) {
    out += u"NOT ";
    appendChild(out, static_cast<NSPredicate*>(children.front()));
    return;
  }
  if (children.empty()) {
    out += type_ == NSAndPredicateType ? u"TRUEPREDICATE" : u"FALSEPREDICATE";
    return;
  }
  for (size_t i = 0; i < children.size(); ++i) {
    if (i) out += type_ == NSAndPredicateType ? u" AND " : u" OR ";
    appendChild(out, static_cast<NSPredicate*>(children[i]));
  }
}

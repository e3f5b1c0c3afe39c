// Checks of a predicate tree against the attribute catalogue, and parse errors shown in place.
#include "tools/PredicateCheck.h"

#include <unicode/uregex.h>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/NSException.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNumber.h"
#include "tools/AttributeCatalogue.h"

namespace zvk::tool {
namespace {

// Null becomes an empty string, so messages built from a missing key path still read.
std::string text(const NSString* string) { return string ? string->utf8() : std::string(); }

// What a constant is, in the words of an error message.
const char* constantKind(const NSObject* value) {
  // Anything else, such as an array, gives null; fits then lets the value through, so no error
  // message ever names its kind.
  if (value->isKindOfClass(NSString::classObject())) return "text";
  if (value->isKindOfClass(NSDate::classObject())) return "date";
  if (value->isKindOfClass(NSNumber::classObject())) return "number";
  return nullptr;
}

// Whether a constant of this kind may stand against an attribute of TYPE. For example, the text
// '5' against a Number attribute fails while 5 passes, and URL attributes take any constant.
bool fits(AttributeType type, const NSObject* value) {
  const char* kind = constantKind(value);
  if (!kind) return true;  // collections and other values: the comparison decides
  std::string_view is(kind);
  switch (type) {
    case AttributeType::String:
    case AttributeType::Strings: return is == "text";
    case AttributeType::Number:
    case AttributeType::Boolean: return is == "number";
    case AttributeType::Date: return is == "date";
    case AttributeType::URL: return true;
  }
  return true;
}

// The hint added to a type-mismatch error, telling how to write what the attribute expects.
std::string howToWrite(AttributeType type) {
  switch (type) {
    case AttributeType::Date: return "; write a date as CAST(\"2024-01-31T00:00:00Z\", \"NSDate\") or use -newer DATE";
    case AttributeType::Number:
    case AttributeType::Boolean: return "; write numbers without quotes";
    default: return "; quote text: 'like this'";
  }
}

// Walks a parsed predicate and collects warnings (unknown or unquoted attribute names) and errors
// (type mismatches, bad regular expressions) in findings. predicate is its only public entry, and
// repeated calls add to the same findings.
class Checker {
 public:
  PredicateFindings findings;

  void predicate(const NSPredicate* predicate) {
    if (!predicate) return;
    // A compound predicate is walked through each of its subpredicates; predicates of any other
    // kind add nothing.
    if (auto* compound = dynamic_cast<const NSCompoundPredicate*>(predicate)) {
      NSArray* parts = compound->subpredicates();
      for (NSUInteger i = 0; parts && i < parts->count(); ++i)
        this->predicate(static_cast<const NSPredicate*>(parts->objectAtIndex(i)));
    } else if (auto* comparison = dynamic_cast<const NSComparisonPredicate*>(predicate)) {
      this->comparison(comparison);
    }
  }

 private:
  void comparison(const NSComparisonPredicate* comparison) {
    NSExpression* left = comparison->leftExpression();
    NSExpression* right = comparison->rightExpression();
    bool leftKey = isKey(left), rightKey = isKey(right);
    // When both sides are key paths and exactly one is known, the other is taken as an unquoted
    // value, and the comparison gets only that warning, not an unknown-attribute one as well.
    if (leftKey && rightKey) {
      // `kMDItemFSName == a.txt`: an unquoted value reads as a second attribute name.
      bool leftKnown = isKnown(text(left->keyPath())), rightKnown = isKnown(text(right->keyPath()));
      if (leftKnown && !rightKnown) return unquotedValue(left, right);
      if (rightKnown && !leftKnown) return unquotedValue(right, left);
    }
    // Both sides are searched for key paths, including inside function arguments, so an unknown
    // name is warned about wherever it appears.
    keysIn(left);
    keysIn(right);
    NSPredicateOperatorType op = comparison->predicateOperatorType();
    // A constant MATCHES pattern is compiled now, so a bad one is reported as an error before any
    // search runs.
    if (op == NSMatchesPredicateOperatorType && isConstant(right)) regularExpression(right->constantValue());
    if (leftKey && isConstant(right)) typeOfConstant(left, right->constantValue(), op);
    if (rightKey && isConstant(left) && op != NSInPredicateOperatorType && op != NSContainsPredicateOperatorType)
      typeOfConstant(right, left->constantValue(), op);
  }

  static bool isKey(const NSExpression* e) { return e && e->expressionType() == NSKeyPathExpressionType; }
  static bool isConstant(const NSExpression* e) { return e && e->expressionType() == NSConstantValueExpressionType; }

  // A name is known when the attribute catalogue lists it.
  static bool isKnown(const std::string& key) { return isAttributeName(key); }

  // Function expressions are searched through their operand and their arguments; other expression
  // kinds are not searched.
  void keysIn(const NSExpression* e) {
    if (!e) return;
    switch (e->expressionType()) {
      case NSKeyPathExpressionType: return key(text(e->keyPath()));
      case NSFunctionExpressionType: {
        keysIn(e->operand());
        NSArray* arguments = e->arguments();
        for (NSUInteger i = 0; arguments && i < arguments->count(); ++i)
          keysIn(static_cast<const NSExpression*>(arguments->objectAtIndex(i)));
        return;
      }
      default: return;
    }
  }

  // There is no deduplication, so each occurrence of an unknown name adds another warning.
  void key(const std::string& name) {
    if (isKnown(name)) return;
    findings.warnings.push_back(unknownAttributeText(name) + "; no file has it");
  }

  void unquotedValue(const NSExpression* attribute, const NSExpression* value) {
    std::string word = text(value->keyPath());
    findings.warnings.push_back(word + " is read as an attribute name, not as text: to compare " +
                                text(attribute->keyPath()) + " with it, quote it: '" + word + "'");
  }

  // For IN and BETWEEN, an array constant is checked element by element, so kMDItemFSSize BETWEEN
  // {1, 'x'} reports only 'x'. Unlisted attributes and null values are skipped; in a mismatch
  // message, text is shown in quotes and other values by their description.
  void typeOfConstant(const NSExpression* keyExpression, const NSObject* value, NSPredicateOperatorType op) {
    const AttributeInfo* info = attributeInfo(text(keyExpression->keyPath()));
    if (!info || !value) return;
    bool listed = op == NSInPredicateOperatorType || op == NSBetweenPredicateOperatorType;
    if (listed && value->isKindOfClass(NSArray::classObject())) {
      auto* values = static_cast<const NSArray*>(value);
      for (NSUInteger i = 0; i < values->count(); ++i) typeOfConstant(keyExpression, values->objectAtIndex(i), op);
      return;
    }
    if (fits(info->type, value)) return;
    std::string shown = value->isKindOfClass(NSString::classObject())
                            ? "'" + text(static_cast<const NSString*>(value)) + "'"
                            : text(value->description());
    findings.errors.push_back(std::string(info->name) + " is a " + std::string(typeName(info->type)) +
                              " and cannot be compared with the " + constantKind(value) + " " + shown +
                              howToWrite(info->type));
  }

  void regularExpression(const NSObject* pattern) {
    if (!pattern || !pattern->isKindOfClass(NSString::classObject())) {
      findings.errors.push_back("MATCHES needs a regular expression in quotes");
      return;
    }
    const std::u16string& characters = static_cast<const NSString*>(pattern)->characters();
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    // The pattern is compiled from its UTF-16 units with no flags, only to learn whether ICU
    // accepts it; the compiled form is closed at once.
    URegularExpression* compiled = uregex_open(reinterpret_cast<const UChar*>(characters.data()),
                                               static_cast<int32_t>(characters.size()), 0, &where, &status);
    if (compiled) uregex_close(compiled);
    if (U_SUCCESS(status)) return;
    findings.errors.push_back("invalid regular expression '" + text(static_cast<const NSString*>(pattern)) +
                              "': " + u_errorName(status));
  }
};

// The userInfo value under KEY, when it is of class T.
template <class T>
const T* infoValue(const NSException* exception, const char* key) {
  // A null exception, a missing userInfo, a missing key or a value of another class all give null.
  NSDictionary* info = exception ? exception->userInfo() : nullptr;
  NSObject* value = info ? info->objectForKey(NSString::stringWithUTF8String(key)) : nullptr;
  return value && value->isKindOfClass(T::classObject()) ? static_cast<const T*>(value) : nullptr;
}

// The reason without the format the caller shows anyway.
std::string shortReason(const std::string& format, const NSException* exception) {
  // For format "a ==" and the reason Unable to parse the format string "a ==" (bad), the prefix,
  // the spaces and the parentheses are cut away, leaving "bad"; when nothing is left, "it does not
  // parse" is used instead.
  std::string reason = exception ? text(exception->reason()) : std::string();
  const std::string prefix = "Unable to parse the format string \"" + format + "\"";
  if (reason.starts_with(prefix)) {
    std::string rest = reason.substr(prefix.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '(')) rest.erase(0, 1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == ')')) rest.pop_back();
    reason = rest.empty() ? "it does not parse" : rest;
  }
  return reason.empty() ? "it does not parse" : reason;
}

// Columns a terminal gives the UTF-8 text of the first UNITS UTF-16 units of FORMAT: one per code
// point (a tab stays a tab so the caret lines up under it).
std::string caretIndent(const std::string& format, size_t units) {
  // The format is converted through the platform string, so a POSITION counted in UTF-16 units
  // maps to columns; a low surrogate right after a high one adds no column, so an emoji takes one.
  std::u16string characters = NSString::stringWithUTF8(format)->characters();
  std::string indent;
  for (size_t i = 0; i < units && i < characters.size(); ++i) {
    if (characters[i] >= 0xDC00 && characters[i] <= 0xDFFF && i > 0 && characters[i - 1] >= 0xD800 &&
        characters[i - 1] <= 0xDBFF)
      continue;  // the second half of a pair
    indent += characters[i] == u'\t' ? '\t' : ' ';
  }
  return indent;
}

}  // namespace

// Suggestions are joined as a list, so two give " (did you mean A or B?)" and three " (did you
// mean A, B or C?)"; when there are none, the text points to "zvk attributes" instead.
std::string unknownAttributeText(const std::string& name) {
  std::string text = name + " is not an attribute the search knows";
  std::vector<std::string_view> near = nearestAttributeNames(name);
  for (size_t i = 0; i < near.size(); ++i)
    text += (i == 0 ? " (did you mean " : i + 1 == near.size() ? " or " : ", ") + std::string(near[i]);
  text += near.empty() ? " ('zvk attributes' lists them)" : "?)";
  return text;
}

// Runs a fresh Checker over the whole tree and returns its findings; a null predicate gives empty
// findings.
PredicateFindings checkPredicate(const NSPredicate* predicate) {
  Checker checker;
  checker.predicate(predicate);
  return std::move(checker.findings);
}

std::string parseErrorText(const std::string& format, const NSException* exception) {
  const NSNumber* position = infoValue<NSNumber>(exception, "position");
  const NSString* token = infoValue<NSString>(exception, "token");
  std::string reason;
  // When both a position and a token are present, the reason is exact: an empty token means the
  // input ran out, as in "a ==", and a detail string is added in parentheses. Otherwise the
  // exception's reason is shortened.
  if (position && token) {
    reason = token->length() == 0 ? "unexpected end of the predicate" : "unexpected '" + text(token) + "'";
    if (const NSString* limit = infoValue<NSString>(exception, "detail")) reason += " (" + text(limit) + ")";
  } else {
    reason = shortReason(format, exception);
  }
  std::string out = reason + "\n  " + format + "\n";
  long long at = position ? position->longLongValue() : -1;
  // A missing or negative position prints no caret line; the two leading spaces match the indent
  // of the format line above.
  if (at >= 0) out += "  " + caretIndent(format, static_cast<size_t>(at)) + "^\n";
  return out;
}

}  // namespace zvk::tool

/*
 * Implements the shared harness helpers. Two fixtures are built once from JSON and kept for the
 * whole process. Evaluation is wrapped so that a platform exception becomes a comparable outcome
 * or text rather than an escape. TraitsWalk scans a parsed tree iteratively for constructs that
 * cannot be printed or that may evaluate differently once printed. roundTrip uses those traits to
 * decide how far to go: print, parse, print again and compare, then evaluate both trees against
 * the fixtures. Every failed check ends in fail, which aborts.
 */
#include "fuzz/FuzzSupport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/collections/NSSet.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/time/NSDate.h"
#include "platform/values/CFNumber.h"
#include "platform/values/NSNull.h"
#include "platform/values/NSNumber.h"
#include "tools/JsonValues.h"

namespace zvk::fuzz {

// Each NUL becomes the two characters backslash and zero. The stream is flushed before abort
// because abort does not flush stdio buffers, and the message would otherwise be lost.
void fail(const std::string& what) {
  // Texts may hold NUL characters; they show as \0 so the rest of the message is not lost.
  std::string shown;
  for (char c : what) shown += c ? std::string(1, c) : std::string("\\0");
  std::fprintf(stderr, "\n==fuzz check failed== %s\n", shown.c_str());
  std::fflush(stderr);
  std::abort();
}

NSString* stringFromBytes(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (NSString* string = NSString::stringWithUTF8(bytes)) return string;
  // Fallback for bytes that are not valid UTF-8: each byte is widened to one UTF-16 unit, so the
  // string still has one character per input byte.
  std::u16string units(bytes.begin(), bytes.end());
  return NSString::stringWithCharacters(units.data(), units.size());
}

// A null string shows as "(nil)", so messages never dereference null.
std::string utf8Of(const NSString* string) { return string ? string->utf8() : std::string("(nil)"); }

namespace {

// Made once from JSON (dates as "@date:..."), kept for the life of the process.
NSObject* keptFromJSON(const char* json) {
  // The pool drains the parser's temporaries when this function returns. The retain below keeps
  // the result alive past the pool's end. fail aborts, so a null object never reaches that retain.
  AutoreleasePool pool;
  std::string error;
  NSObject* object = zvk::tool::platformObjectFromJSON(json, error);
  if (!object) fail("fixture does not read: " + error);
  return object->retain();
}

}  // namespace

NSObject* fixedObject() {
  // A function-local static is initialised once, on the first call, and the language makes that
  // initialisation thread-safe. The fixture mixes non-ASCII text, empty values, negative,
  // fractional and very large or very small numbers, null, dates, and nested arrays and
  // dictionaries.
  static NSObject* const object = keptFromJSON(R"({
    "name": "Zoë Smith", "title": "naïve Café", "empty": "", "pattern": "a*c?", "digits": "1500",
    "count": 3, "size": 1500, "ratio": 2.5, "negative": -7, "large": 9007199254740993, "tiny": 1e-300,
    "flag": true, "off": false, "nothing": null,
    "created": "@date:2024-01-31T12:00:00Z", "modified": "@date:2001-01-01T00:00:00.5Z",
    "tags": ["a", "B", "ç", null, ""], "scores": [1, 2.5, 3, -4], "emptyList": [],
    "dates": ["@date:1999-12-31T23:59:59Z", "@date:2030-06-01T00:00:00Z"],
    "mixed": [1, "1", null, [2, 3], {"k": 1}, true, "@date:2020-02-29T00:00:00Z"],
    "owner": {"name": "Ann", "age": 42, "address": {"city": "Zürich", "zip": "8001"},
              "pets": [{"name": "Rex", "age": 3, "tags": ["dog"]}, {"name": "Tom", "age": 5, "tags": []}]},
    "self": "the key self", "kMDItemFSName": "report.txt", "kMDItemFSSize": 4096,
    "kMDItemContentType": "public.plain-text"
  })");
  return object;
}

NSDictionary* fixedVariables() {
  static NSObject* const variables = keptFromJSON(R"({
    "a": 2, "b": 2.5, "s": "abc", "list": [1, 2, 3], "d": "@date:2024-01-31T12:00:00Z", "n": null,
    "key": "name", "DATE": null, "x": {"time": 7}
  })");
  // The cast relies on the JSON text being an object literal, which reads back as a dictionary.
  return static_cast<NSDictionary*>(variables);
}

std::string Outcome::text() const {
  switch (kind) {
    case False: return "false";
    case True: return "true";
    case Raised: return "raised " + exception;
  }
  // Reached only for a kind value outside the enum.
  return "?";
}

// Only the exception's name is kept, so two outcomes are equal when the same kind of exception was
// raised.
Outcome evaluate(const NSPredicate* predicate, NSObject* object, NSDictionary* variables) {
  try {
    return {predicate->evaluateWithObject(object, variables) ? Outcome::True : Outcome::False, {}};
  } catch (NSException* exception) {
    return {Outcome::Raised, utf8Of(exception->name())};
  }
}

std::string valueText(const NSExpression* expression, NSObject* object, NSDictionary* variables) {
  try {
    // The context is a fresh mutable copy of the variables, so anything the evaluation writes into
    // it never reaches the shared fixture. A null variables dictionary gives an empty context.
    NSMutableDictionary* context = NSMutableDictionary::dictionaryWithCapacity(variables ? variables->count() : 0);
    if (variables)
      for (NSObject* key : variables->allKeys()->objects()) context->setObject(variables->objectForKey(key), key);
    NSObject* value = expression->expressionValueWithObject(object, context);
    // A nil result gives "nil", which is distinct from every "value ..." text.
    return value ? "value " + utf8Of(value->description()) : "nil";
  } catch (NSException* exception) {
    return "raised " + utf8Of(exception->name());
  }
}

namespace {

// Walks the tree with a work list rather than recursion: a tree as deep as the parser allows
// must not overflow the harness's stack before the engine's own code has met it.
class TraitsWalk {
 public:
  // Flags start at "may not differ" and "printable". The walk only ever flips them one way, so the
  // order of visits does not matter.
  TreeTraits traits;

  // The work list is last-in, first-out, so nodes are visited in reverse push order. That is
  // harmless because traits only accumulate. Null roots are dropped by the push helpers, which is
  // why walk can pass nullptr for whichever tree kind is absent.
  void run(const NSPredicate* predicate, const NSExpression* expression) {
    pushPredicate(predicate);
    push(const_cast<NSExpression*>(expression));
    while (!work_.empty()) {
      Item item = work_.back();
      work_.pop_back();
      if (item.predicate)
        visitPredicate(item.predicate);
      else
        visitValue(item.value);
    }
  }

 private:
  // Exactly one of the two pointers is set. The push helpers guarantee it, and run tests predicate
  // first.
  struct Item {
    const NSPredicate* predicate;
    NSObject* value;  // an expression, or a constant's value
  };
  std::vector<Item> work_;

  void pushPredicate(const NSPredicate* predicate) {
    if (predicate) work_.push_back({predicate, nullptr});
  }
  void push(NSObject* value) {
    if (value) work_.push_back({nullptr, value});
  }

  void visitPredicate(const NSPredicate* predicate) {
    // Compound predicates contribute only their children. Comparisons contribute their two
    // expressions. Any other predicate class adds nothing.
    if (auto* compound = dynamic_cast<const NSCompoundPredicate*>(predicate)) {
      for (NSObject* child : compound->subpredicates()->objects()) pushPredicate(static_cast<NSPredicate*>(child));
    } else if (auto* comparison = dynamic_cast<const NSComparisonPredicate*>(predicate)) {
      push(comparison->leftExpression());
      push(comparison->rightExpression());
    }
  }

  // Work items are either expressions or plain values, such as a constant's value or the members
  // of an array constant.
  void visitValue(NSObject* value) {
    if (auto* expression = dynamic_cast<NSExpression*>(value))
      visitExpression(expression);
    else
      visitConstant(value);
  }

  void visitExpression(const NSExpression* expression) {
    switch (expression->expressionType()) {
      case NSConstantValueExpressionType: push(expression->constantValue()); return;
      case NSEvaluatedObjectExpressionType:
      // These expression types have no children and print with their own syntax.
      case NSAnyKeyExpressionType: return;
      case NSVariableExpressionType:
        // An assignment's value cannot be reached through the accessors, so evaluation after
        // reparsing is not compared.
        if (expression->_isAssignment()) traits.evaluationMayDiffer = true;
        return;
      case NSKeyPathExpressionType: push(expression->_keyPathBase()); return;
      case NSFunctionExpressionType: {
        std::string name = utf8Of(expression->function());
        // Functions whose name starts with "random", and "now", give a different value on each
        // call.
        if (name.starts_with("random") || name == "now") traits.evaluationMayDiffer = true;
        push(expression->operand());
        for (NSObject* argument : expression->arguments()->objects()) push(argument);
        return;
      }
      case NSUnionSetExpressionType:
      case NSIntersectSetExpressionType:
      case NSMinusSetExpressionType:
        push(expression->leftExpression());
        push(expression->rightExpression());
        return;
      case NSSubqueryExpressionType:
        push(expression->collection());
        pushPredicate(expression->predicate());
        return;
      case NSAggregateExpressionType: push(expression->collection()); return;
      case NSConditionalExpressionType:
        pushPredicate(expression->predicate());
        push(expression->trueExpression());
        push(expression->falseExpression());
        return;
      // Any expression type not listed here is treated as having no format syntax, so the round
      // trip is skipped.
      default: traits.printable = false; return;
    }
  }

  void visitConstant(NSObject* value) {
    // Strings print in their own syntax and need no flag.
    if (value->isKindOfClass(NSString::classObject())) return;
    if (value->isKindOfClass(NSNull::classObject())) {
      traits.printable = false;  // prints as <null>, which the language does not read
    } else if (value->isKindOfClass(NSNumber::classObject())) {
      auto* number = static_cast<NSNumber*>(value);
      // The language has no float literal: a float reads back as the double of the same value,
      // which describes itself with more digits.
      if (number->objCType()[0] == 'f') traits.evaluationMayDiffer = true;
      // Numbers print by value: an integral double reads back as an integer.
      if (number->isFloatType() && std::isfinite(number->doubleValue())) {
        char text[64];
        auto result = std::to_chars(text, text + sizeof text, number->doubleValue());
        if (std::string_view(text, static_cast<size_t>(result.ptr - text)).find_first_of(".e") ==
            std::string_view::npos)
          traits.evaluationMayDiffer = true;
      }
    } else if (value->isKindOfClass(NSDate::classObject())) {
      // Dates print with six decimals.
      double seconds = static_cast<NSDate*>(value)->timeIntervalSinceReferenceDate();
      // %f of a double near the top of its range prints hundreds of integer digits, which is why
      // the buffer is this large.
      char text[512];
      std::snprintf(text, sizeof text, "%f", seconds);
      // %f keeps six decimals. 0.5 prints as "0.500000" and reads back equal, while 0.0000001
      // prints as "0.000000" and does not, so the tree is flagged.
      if (std::strtod(text, nullptr) != seconds) traits.evaluationMayDiffer = true;
    } else if (value->isKindOfClass(NSArray::classObject())) {
      for (NSObject* member : static_cast<NSArray*>(value)->objects()) push(member);
    } else if (value->isKindOfClass(NSSet::classObject())) {
      // A set prints as the same braces an array does, and reads back as an array.
      traits.evaluationMayDiffer = true;
      for (NSObject* member : static_cast<NSSet*>(value)->allObjects()->objects()) push(member);
    } else {
      traits.printable = false;  // dictionaries and other objects print their description
    }
  }
};

// A single walker serves both tree kinds. Accessors on a tree the parser produced are expected not
// to raise, so any exception counts as a failed check.
template <class Tree>
TreeTraits walk(const Tree* tree) {
  TraitsWalk walk;
  try {
    if constexpr (std::is_same_v<Tree, NSPredicate>)
      walk.run(tree, nullptr);
    else
      walk.run(nullptr, tree);
  } catch (NSException* exception) {
    fail("an accessor raised on a parsed tree: " + utf8Of(exception->reason()));
  }
  return walk.traits;
}

}  // namespace

TreeTraits traitsOf(const NSPredicate* predicate) { return walk(predicate); }
TreeTraits traitsOf(const NSExpression* expression) { return walk(expression); }

namespace {

// The overloads let roundTrip treat both tree kinds the same way. The second parameter of parsed
// only selects the overload. Both outcomeOf forms return text, so results compare by string.
NSString* printed(const NSPredicate* predicate) { return predicate->predicateFormat(); }
NSString* printed(const NSExpression* expression) { return expression->description(); }
NSPredicate* parsed(NSString* text, const NSPredicate*) { return NSPredicate::predicateWithFormat(text); }
NSExpression* parsed(NSString* text, const NSExpression*) { return NSExpression::expressionWithFormat(text); }
std::string outcomeOf(const NSPredicate* predicate) {
  return evaluate(predicate, fixedObject(), fixedVariables()).text();
}
std::string outcomeOf(const NSExpression* expression) { return valueText(expression, fixedObject(), fixedVariables()); }

template <class Tree>
void roundTrip(const Tree* tree, const std::string& source) {
  TreeTraits traits = traitsOf(tree);
  // A tree that holds a constant without format syntax cannot be printed back meaningfully, so
  // nothing is checked.
  if (!traits.printable) return;
  // first is always set when it is read, because fail never returns.
  NSString* first;
  try {
    first = printed(tree);
  } catch (NSException* exception) {
    fail("printing raised: " + utf8Of(exception->reason()) + "\n  input: " + source);
  }
  const Tree* again = nullptr;
  try {
    again = parsed(first, tree);
  } catch (NSException* exception) {
    fail("the printed form does not parse: " + utf8Of(exception->reason()) + "\n  input:   " + source +
         "\n  printed: " + utf8Of(first));
  }
  // The text is printed a second time from the reparsed tree. Requiring equal texts makes the
  // printed form a fixed point.
  NSString* second = printed(again);
  if (!first->isEqualToString(second))
    fail("print -> parse -> print is not a fixed point\n  input:   " + source + "\n  printed: " + utf8Of(first) +
         "\n  again:   " + utf8Of(second));
  // Structure has already been checked at this point. Only the evaluation comparison is skipped
  // for trees flagged as possibly differing.
  if (traits.evaluationMayDiffer) return;
  // Both trees are evaluated against the same fixed object and variables. An exception on both
  // sides with the same name counts as agreement.
  std::string before = outcomeOf(tree), after = outcomeOf(again);
  if (before != after)
    fail("the printed form evaluates differently\n  input:   " + source + "\n  printed: " + utf8Of(first) +
         "\n  parsed: " + before + "\n  reparsed: " + after);
}

}  // namespace

void checkRoundTrip(const NSPredicate* predicate, const std::string& source) { roundTrip(predicate, source); }
void checkRoundTrip(const NSExpression* expression, const std::string& source) { roundTrip(expression, source); }

}  // namespace zvk::fuzz

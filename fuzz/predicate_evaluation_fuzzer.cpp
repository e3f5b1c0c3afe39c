// Parsed predicates evaluated against a structured object. The input is a JSON value on its first
// line (objects are dictionaries, null is NSNull inside collections and nil at the top, a string
// "@date:2024-01-31T12:00:00Z" is a date), then the format; the same inputs run with
// `zvk predicate FORMAT --eval JSON`. A JSON object also supplies the variables. Besides not
// crashing: a second evaluation (of the prepared comparisons) gives the first one's outcome, and
// the predicate with its variables substituted evaluates as the original with them bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "tools/JsonValues.h"

using namespace zvk::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return -1;
  std::string error;
  NSObject* object = zvk::tool::platformObjectFromJSON(std::string(input.substr(0, newline)), error);
  if (!error.empty()) return -1;
  auto* variables = object && object->isKindOfClass(NSDictionary::classObject()) ? static_cast<NSDictionary*>(object)
                                                                                 : fixedVariables();
  std::string_view formatText = input.substr(newline + 1);
  NSString* format = stringFromBytes(reinterpret_cast<const uint8_t*>(formatText.data()), formatText.size());
  std::string source(input);

  NSPredicate* predicate = nullptr;
  try {
    predicate = NSPredicate::predicateWithFormat(format);
  } catch (NSException*) {
    try {
      NSExpression* expression = NSExpression::expressionWithFormat(format);
      valueText(expression, object, variables);
      valueText(expression, fixedObject(), nullptr);
    } catch (NSException*) {
    }
    return 0;
  }
  Outcome first = evaluate(predicate, object, variables);
  Outcome second = evaluate(predicate, object, variables);
  if (first != second)
    fail("a second evaluation differs\n  input: " + source + "\n  first: " + first.text() +
         "\n  second: " + second.text());
  try {
    NSPredicate* substituted = predicate->predicateWithSubstitutionVariables(variables);
    Outcome bound = evaluate(substituted, object, nullptr);
    if (bound != first && !traitsOf(predicate).evaluationMayDiffer)
      fail("substituting the variables changes the outcome\n  input: " + source + "\n  bound: " + first.text() +
           "\n  substituted: " + bound.text() + "\n  printed: " + utf8Of(substituted->predicateFormat()));
  } catch (NSException*) {
  }
  return 0;
}

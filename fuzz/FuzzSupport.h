// What the harnesses share: input bytes as format text, the fixed object predicates are evaluated
// against, evaluation outcomes that can be compared, the print/parse round trip and its check.
// A platform exception is an ordinary outcome for bad input; anything a check rejects aborts,
// which libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/predicate/NSPredicate.h"

namespace zvk::fuzz {

// Aborts with a message (and the texts involved), so the fuzzer records the input.
[[noreturn]] void fail(const std::string& what);

// The bytes as a string: UTF-8 when they are valid UTF-8, otherwise one character per byte, so
// every input reaches the lexer. Autoreleased.
NSString* stringFromBytes(const uint8_t* data, size_t size);
std::string utf8Of(const NSString* string);

// A dictionary of strings, numbers (integers, doubles, booleans), arrays, nested dictionaries,
// dates and NSNull; made once, never freed. The variables evaluation binds ($a, $s, $list, ...).
NSObject* fixedObject();
NSDictionary* fixedVariables();

// What an evaluation gave: a truth value, or the name of the exception it raised. Predicates
// evaluate to booleans, so outcomes compare exactly even where values (NaN) do not.
struct Outcome {
  enum Kind { False, True, Raised } kind = False;
  std::string exception;
  bool operator==(const Outcome&) const = default;
  std::string text() const;
};
Outcome evaluate(const NSPredicate* predicate, NSObject* object, NSDictionary* variables);
// An expression's value by its description (raised: the exception's name).
std::string valueText(const NSExpression* expression, NSObject* object, NSDictionary* variables);

// Whether evaluation of the tree may legitimately differ after printing and parsing back: a
// double constant with an integral value prints as an integer (and then divides as one), a date
// prints to the microsecond, a set prints as braces that read back as an array, a float reads back
// as a double, random() and now() differ from call to call, an assignment's value is out of reach
// of the accessors. A constant without format syntax (NSNull, which prints <null>; a dictionary,
// which prints its description) sets printable to false.
struct TreeTraits {
  bool evaluationMayDiffer = false;
  bool printable = true;
};
TreeTraits traitsOf(const NSPredicate* predicate);
TreeTraits traitsOf(const NSExpression* expression);

// The print -> parse -> print check: the printed text must parse back and print the same, and
// (unless the traits say the tree may legitimately differ) both trees must evaluate alike
// against the fixed object. Aborts on a difference; `source` is shown in the message.
void checkRoundTrip(const NSPredicate* predicate, const std::string& source);
void checkRoundTrip(const NSExpression* expression, const std::string& source);

}  // namespace zvk::fuzz

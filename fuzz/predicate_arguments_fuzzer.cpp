// Formats with argument arrays of every kind. The input is the format on its first line, then
// one argument a line as KIND:TEXT:
//   s: string   i: integer   u: unsigned   d: double (inf, nan too)   f: float   b: boolean (0/1)
//   t: date (seconds since 2001-01-01)   n: NSNull   a: array   e: set   m: dictionary (k=v)
//   x: expression (parsed from TEXT)   p: predicate (parsed from TEXT)   c: empty expression of type TEXT
// Collection items are comma-separated integers or strings. The predicate (or expression) made
// must print, evaluate and substitute without crashing; its printed form must round-trip.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/collections/NSSet.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/time/NSDate.h"
#include "platform/values/CFNumber.h"
#include "platform/values/NSNull.h"
#include "platform/values/NSNumber.h"

using namespace zvk::fuzz;

namespace {

NSString* stringOf(std::string_view text) {
  return stringFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

NSObject* item(std::string_view text) {
  std::string copy(text);
  char* end = nullptr;
  long long value = std::strtoll(copy.c_str(), &end, 10);
  if (!copy.empty() && *end == 0) return NSNumber::numberWithLongLong(value);
  return stringOf(text);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

struct Arguments {
  NSMutableArray* array = NSMutableArray::array();
  bool roundTrips = true;  // false when an argument has no format syntax of its own
};

// Raises for an x: or p: text that does not parse (the input is then of no interest).
void addArgument(Arguments& arguments, std::string_view line) {
  if (line.size() < 2 || line[1] != ':') {
    if (line == "n") arguments.array->addObject(NSNull::null());
    return;
  }
  std::string_view text = line.substr(2);
  std::string copy(text);
  NSObject* argument = nullptr;
  switch (line[0]) {
    case 's': argument = stringOf(text); break;
    case 'i': argument = NSNumber::numberWithLongLong(std::strtoll(copy.c_str(), nullptr, 0)); break;
    case 'u': argument = NSNumber::numberWithUnsignedLongLong(std::strtoull(copy.c_str(), nullptr, 0)); break;
    case 'd': argument = NSNumber::numberWithDouble(std::strtod(copy.c_str(), nullptr)); break;
    case 'f': argument = NSNumber::numberWithFloat(std::strtof(copy.c_str(), nullptr)); break;
    case 'b':
      argument = const_cast<NSNumber*>(static_cast<const NSNumber*>(text == "1" ? kCFBooleanTrue : kCFBooleanFalse));
      break;
    case 't': argument = NSDate::dateWithTimeIntervalSinceReferenceDate(std::strtod(copy.c_str(), nullptr)); break;
    case 'a':
    case 'e': {
      NSMutableArray* items = NSMutableArray::array();
      for (std::string_view part : split(text, ',')) items->addObject(item(part));
      argument = line[0] == 'a' ? static_cast<NSObject*>(items) : NSSet::setWithArray(items);
      break;
    }
    case 'm': {
      NSMutableDictionary* dictionary = NSMutableDictionary::dictionary();
      for (std::string_view pair : split(text, ',')) {
        size_t equals = pair.find('=');
        dictionary->setObject(item(pair.substr(equals == std::string_view::npos ? pair.size() : equals + 1)),
                              stringOf(pair.substr(0, equals)));
      }
      argument = dictionary;
      arguments.roundTrips = false;
      break;
    }
    case 'x': argument = NSExpression::expressionWithFormat(stringOf(text)); break;
    case 'p': argument = NSPredicate::predicateWithFormat(stringOf(text)); break;
    case 'c':
      argument =
          adopt(new NSExpression(static_cast<NSExpressionType>(std::strtoul(copy.c_str(), nullptr, 10)))).autorelease();
      arguments.roundTrips = false;
      break;
    default: return;
  }
  arguments.array->addObject(argument);
}

// %K takes a key path's text as it is: text that is not a key path prints as text that is not one.
bool plainKeyPaths(std::string_view format, NSArray* arguments) {
  if (format.find("%K") == std::string_view::npos) return true;
  for (NSObject* argument : arguments->objects()) {
    if (!argument->isKindOfClass(NSString::classObject())) continue;
    std::string text = utf8Of(static_cast<NSString*>(argument));
    if (text.empty()) return false;
    for (std::string_view key : split(text, '.')) {
      if (key.empty()) return false;
      for (char c : key.substr(key[0] == '@' ? 1 : 0))
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    }
  }
  return true;
}

void exercise(const NSPredicate* predicate, NSArray* arguments, bool roundTrips, const std::string& source) {
  // The round trip evaluates against the fixed object; the argument array makes another SELF.
  if (!roundTrips) evaluate(predicate, fixedObject(), fixedVariables());
  evaluate(predicate, arguments, nullptr);
  try {
    NSPredicate* substituted = predicate->predicateWithSubstitutionVariables(fixedVariables());
    evaluate(substituted, fixedObject(), nullptr);
    substituted->predicateFormat();
  } catch (NSException*) {
  }
  predicate->hash();
  if (!predicate->isEqual(predicate)) fail("a predicate is not equal to itself\n  input: " + source);
  if (roundTrips) checkRoundTrip(predicate, source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view formatText = input.substr(0, newline);
  Arguments arguments;
  try {
    if (newline != std::string_view::npos)
      for (std::string_view line : split(input.substr(newline + 1), '\n')) addArgument(arguments, line);
  } catch (NSException*) {
    return -1;
  }
  NSString* format = stringOf(formatText);
  std::string source = std::string(input);
  bool roundTrips = arguments.roundTrips && plainKeyPaths(formatText, arguments.array);
  try {
    exercise(NSPredicate::predicateWithFormat(format, arguments.array), arguments.array, roundTrips, source);
    return 0;
  } catch (NSException*) {
  }
  try {
    NSExpression* expression = NSExpression::expressionWithFormat(format, arguments.array);
    valueText(expression, fixedObject(), fixedVariables());
    if (roundTrips) checkRoundTrip(expression, source);
  } catch (NSException*) {
  }
  return 0;
}

// The function table: the predefined functions of expressions, the methods FUNCTION() may call,
// indexing, and CAST.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Evaluate.h"
#include "platform/time/ISO8601.h"

namespace zvk::predicate {
namespace {

using Arguments = std::vector<NSObject*>;

// Raises with the selector's UTF-8 text, or an empty string when there is no selector, whenever
// the value is not an NSNumber.
NSNumber* numberArgument(NSObject* value, NSString* selector) {
  auto* number = as<NSNumber>(value);
  if (!number) raise<Error::NotANumber>(value, selector ? selector->UTF8String() : "");
  return number;
}

// Returns null for any non-date, so callers can test the result instead of catching.
NSDate* dateArgument(NSObject* value) { return as<NSDate>(value); }

// Aggregates take one collection, or several scalars standing for one.
std::vector<NSNumber*> numbersOf(const Arguments& arguments, NSString* selector) {
  std::vector<NSObject*> elements;
  // A single argument must be a collection: sum:({1, 2, 3}) and sum:(1, 2, 3) agree, but sum:(5)
  // raises. Null elements are dropped, and any other non-number raises.
  if (arguments.size() == 1) {
    if (!collectionElements(arguments[0], elements)) raise<Error::NotACollectionArgument>(arguments[0], selector);
  } else {
    elements = arguments;
  }
  std::vector<NSNumber*> numbers;
  for (NSObject* element : elements)
    if (!isNull(element)) numbers.push_back(numberArgument(element, selector));
  return numbers;
}

bool allIntegers(const std::vector<NSNumber*>& numbers) {
  // True for an empty list, so a sum of nothing is the integer 0.
  return std::none_of(numbers.begin(), numbers.end(), [](NSNumber* n) { return n->isFloatType(); });
}

NSObject* sum(const Arguments& a, NSString* s) {
  std::vector<NSNumber*> numbers = numbersOf(a, s);
  if (allIntegers(numbers)) {
    long long total = 0;
    // Integers add with wraparound rather than overflow.
    for (NSNumber* n : numbers) total = wrappingAdd(total, n->longLongValue());
    return NSNumber::numberWithLongLong(total);
  }
  double total = 0;
  for (NSNumber* n : numbers) total += n->doubleValue();
  return NSNumber::numberWithDouble(total);
}

NSObject* count(const Arguments& a, NSString* s) {
  std::vector<NSObject*> elements;
  // With several arguments, the arguments themselves are counted, nulls included. A single
  // collection counts its elements, nulls included.
  if (a.size() != 1) return NSNumber::numberWithUnsignedLong(a.size());
  if (!collectionElements(a[0], elements)) raise<Error::NotACollectionArgument>(a[0], s);
  return NSNumber::numberWithUnsignedLong(elements.size());
}

NSObject* extreme(const Arguments& a, NSString* s, bool wantMax) {
  std::vector<NSNumber*> numbers = numbersOf(a, s);
  NSNumber* best = nullptr;
  for (NSNumber* n : numbers)
    if (!best || (wantMax ? n->compare(best) > 0 : n->compare(best) < 0)) best = n;
  return best;
}
NSObject* minimum(const Arguments& a, NSString* s) { return extreme(a, s, false); }
NSObject* maximum(const Arguments& a, NSString* s) { return extreme(a, s, true); }

std::vector<double> doublesOf(const Arguments& a, NSString* s) {
  std::vector<double> values;
  for (NSNumber* n : numbersOf(a, s)) values.push_back(n->doubleValue());
  return values;
}

NSObject* average(const Arguments& a, NSString* s) {
  std::vector<double> v = doublesOf(a, s);
  // Returns null when there are no numbers, unlike the @avg operator, which gives 0.
  if (v.empty()) return nullptr;
  double total = 0;
  for (double x : v) total += x;
  return NSNumber::numberWithDouble(total / static_cast<double>(v.size()));
}

NSObject* median(const Arguments& a, NSString* s) {
  std::vector<double> v = doublesOf(a, s);
  if (v.empty()) return nullptr;
  std::sort(v.begin(), v.end());
  size_t mid = v.size() / 2;
  // For an even count, the two middle values are averaged: [4, 1, 3, 2] sorts to [1, 2, 3, 4], mid
  // is 2, and the result is (2 + 3) / 2 = 2.5.
  return NSNumber::numberWithDouble(v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2);
}

NSObject* mode(const Arguments& a, NSString* s) {
  std::vector<NSNumber*> numbers = numbersOf(a, s);
  std::vector<std::pair<NSNumber*, size_t>> counts;
  for (NSNumber* n : numbers) {
    // Equality is NSNumber compare, so 2 and 2.0 share one count. The search is linear, which
    // makes the whole pass quadratic in the count.
    auto found = std::find_if(counts.begin(), counts.end(), [n](auto& c) { return c.first->compare(n) == 0; });
    if (found == counts.end())
      counts.push_back({n, 1});
    else
      ++found->second;
  }
  size_t most = 0;
  for (auto& c : counts) most = std::max(most, c.second);
  std::vector<NSObject*> modes;
  // Every value tied for the highest count is returned, in order of first appearance: [1, 2, 2, 3,
  // 3] gives [2, 3]. No numbers gives an empty array.
  for (auto& c : counts)
    if (c.second == most) modes.push_back(c.first);
  return NSArray::arrayWithVector(modes);
}

NSObject* stddev(const Arguments& a, NSString* s) {
  // The population standard deviation.
  std::vector<double> v = doublesOf(a, s);
  if (v.empty()) return nullptr;
  double mean = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  double squares = 0;
  for (double x : v) squares += (x - mean) * (x - mean);
  // It divides by n, not n - 1. For [2, 4, 4, 4, 5, 5, 7, 9], the mean is 5, the squared
  // deviations total 32, 32 / 8 is 4, and the result is 2.
  return NSNumber::numberWithDouble(std::sqrt(squares / static_cast<double>(v.size())));
}

// Arithmetic: integers stay integers (division truncates), anything floating gives a double.
enum class Op { Add, Subtract, Multiply, Divide, Modulus, Power };

NSObject* arithmetic(const Arguments& a, NSString* s, Op op) {
  if (a.size() != 2) raise<Error::ArgumentCount>(s, static_cast<unsigned long>(a.size()));
  // Dates: date + seconds, date - seconds, date - date.
  NSDate* leftDate = dateArgument(a[0]);
  // The date rules apply only when the left argument is a date. A right-hand date is accepted only
  // for subtraction. date + date reaches numberArgument and raises.
  if (leftDate && (op == Op::Add || op == Op::Subtract)) {
    if (NSDate* rightDate = dateArgument(a[1]); rightDate && op == Op::Subtract)
      return NSNumber::numberWithDouble(leftDate->timeIntervalSinceDate(rightDate));
    double seconds = numberArgument(a[1], s)->doubleValue();
    return leftDate->dateByAddingTimeInterval(op == Op::Add ? seconds : -seconds);
  }
  NSNumber* x = numberArgument(a[0], s);
  NSNumber* y = numberArgument(a[1], s);
  // Power always takes the double path, so 2 ** 3 gives 8.0.
  if (!x->isFloatType() && !y->isFloatType() && op != Op::Power) {
    long long l = x->longLongValue(), r = y->longLongValue();
    switch (op) {
      case Op::Add: return NSNumber::numberWithLongLong(wrappingAdd(l, r));
      case Op::Subtract:
        // Subtraction and multiplication go through unsigned arithmetic, so overflow wraps instead
        // of being undefined.
        return NSNumber::numberWithLongLong(static_cast<long long>(static_cast<unsigned long long>(l) - r));
      case Op::Multiply:
        return NSNumber::numberWithLongLong(static_cast<long long>(static_cast<unsigned long long>(l) * r));
      case Op::Divide:
      case Op::Modulus:
        // Integer division truncates toward zero: -7 / 2 gives -3 and -7 % 2 gives -1.
        if (r == 0) raise<Error::DivisionByZero>();
        // Dividing by -1 is done as a wrapping negation, because the most negative value divided
        // by -1 overflows. The remainder is then always 0.
        if (r == -1) return NSNumber::numberWithLongLong(op == Op::Divide ? static_cast<long long>(0ull - l) : 0);
        return NSNumber::numberWithLongLong(op == Op::Divide ? l / r : l % r);
      case Op::Power: break;
    }
  }
  double l = x->doubleValue(), r = y->doubleValue();
  switch (op) {
    case Op::Add: return NSNumber::numberWithDouble(l + r);
    case Op::Subtract: return NSNumber::numberWithDouble(l - r);
    case Op::Multiply: return NSNumber::numberWithDouble(l * r);
    case Op::Divide:
      // Zero divisors raise on the double path too, instead of yielding an infinity or NaN.
      if (r == 0) raise<Error::DivisionByZero>();
      return NSNumber::numberWithDouble(l / r);
    case Op::Modulus:
      if (r == 0) raise<Error::DivisionByZero>();
      // fmod keeps the sign of the left operand: fmod(-7, 2) is -1.
      return NSNumber::numberWithDouble(std::fmod(l, r));
    case Op::Power: return NSNumber::numberWithDouble(std::pow(l, r));
  }
  return nullptr;
}

NSObject* add(const Arguments& a, NSString* s) { return arithmetic(a, s, Op::Add); }
NSObject* subtract(const Arguments& a, NSString* s) { return arithmetic(a, s, Op::Subtract); }
NSObject* multiply(const Arguments& a, NSString* s) { return arithmetic(a, s, Op::Multiply); }
NSObject* divide(const Arguments& a, NSString* s) { return arithmetic(a, s, Op::Divide); }
NSObject* modulus(const Arguments& a, NSString* s) { return arithmetic(a, s, Op::Modulus); }
NSObject* power(const Arguments& a, NSString* s) { return arithmetic(a, s, Op::Power); }

template <double (*F)(double)>
NSObject* unaryMath(const Arguments& a, NSString* s) {
  // Reads only the first argument. The table's arity of exactly one guarantees it exists.
  return NSNumber::numberWithDouble(F(numberArgument(a[0], s)->doubleValue()));
}
double log10Of(double x) { return std::log10(x); }
double lnOf(double x) { return std::log(x); }
double expOf(double x) { return std::exp(x); }
double sqrtOf(double x) { return std::sqrt(x); }
double floorOf(double x) { return std::floor(x); }
double ceilOf(double x) { return std::ceil(x); }
double truncOf(double x) { return std::trunc(x); }

NSObject* absolute(const Arguments& a, NSString* s) {
  NSNumber* n = numberArgument(a[0], s);
  // Floating values stay doubles. Integers stay integers.
  if (n->isFloatType()) return NSNumber::numberWithDouble(std::fabs(n->doubleValue()));
  long long v = n->longLongValue();
  // Negation happens in unsigned arithmetic, so the most negative value comes back unchanged
  // instead of overflowing.
  return NSNumber::numberWithLongLong(v < 0 ? static_cast<long long>(0ull - static_cast<unsigned long long>(v)) : v);
}

std::mt19937_64& generator() {
  // There is one engine per thread, seeded once from random_device the first time that thread
  // calls this.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

NSObject* randomNumber(const Arguments&, NSString*) {
  // Dropping the top bit keeps the result a non-negative long long.
  return NSNumber::numberWithLongLong(static_cast<long long>(generator()() >> 1));
}

NSObject* randomBelow(const Arguments& a, NSString* s) {
  long long limit = numberArgument(a[0], s)->longLongValue();
  // A limit of zero or below gives 0. Otherwise the range is 0 to limit - 1 inclusive, so
  // random:(6) gives 0 through 5.
  if (limit <= 0) return NSNumber::numberWithLongLong(0);
  return NSNumber::numberWithLongLong(std::uniform_int_distribution<long long>(0, limit - 1)(generator()));
}

NSObject* now(const Arguments&, NSString*) { return NSDate::date(); }

NSString* stringArgument(NSObject* value, NSString* selector) {
  auto* string = as<NSString>(value);
  if (!string) raise<Error::NotAString>(value, selector);
  return string;
}

NSObject* uppercase(const Arguments& a, NSString* s) { return stringArgument(a[0], s)->uppercaseString(); }
NSObject* lowercase(const Arguments& a, NSString* s) { return stringArgument(a[0], s)->lowercaseString(); }
NSObject* length(const Arguments& a, NSString* s) {
  return NSNumber::numberWithUnsignedLong(stringArgument(a[0], s)->length());
}

enum class Bits { And, Or, Xor, Left, Right };

NSObject* bitwise(const Arguments& a, NSString* s, Bits op) {
  long long l = numberArgument(a[0], s)->longLongValue();
  long long r = numberArgument(a[1], s)->longLongValue();
  // Left shifts use the unsigned copy, so bits shifted into the sign are not undefined.
  auto u = static_cast<unsigned long long>(l);
  switch (op) {
    case Bits::And: return NSNumber::numberWithLongLong(l & r);
    case Bits::Or: return NSNumber::numberWithLongLong(l | r);
    case Bits::Xor: return NSNumber::numberWithLongLong(l ^ r);
    // Shift counts outside 0 through 63 give 0 for a left shift. For a right shift they give -1
    // for a negative value and 0 otherwise, like shifting by 63.
    case Bits::Left: return NSNumber::numberWithLongLong(r < 0 || r > 63 ? 0 : static_cast<long long>(u << r));
    case Bits::Right: return NSNumber::numberWithLongLong(r < 0 || r > 63 ? (l < 0 ? -1 : 0) : l >> r);
  }
  return nullptr;
}
NSObject* bitAnd(const Arguments& a, NSString* s) { return bitwise(a, s, Bits::And); }
NSObject* bitOr(const Arguments& a, NSString* s) { return bitwise(a, s, Bits::Or); }
NSObject* bitXor(const Arguments& a, NSString* s) { return bitwise(a, s, Bits::Xor); }
NSObject* shiftLeft(const Arguments& a, NSString* s) { return bitwise(a, s, Bits::Left); }
NSObject* shiftRight(const Arguments& a, NSString* s) { return bitwise(a, s, Bits::Right); }
NSObject* onesComplement(const Arguments& a, NSString* s) {
  return NSNumber::numberWithLongLong(~numberArgument(a[0], s)->longLongValue());
}
// Returns its argument unchanged.
NSObject* noindex(const Arguments& a, NSString*) { return a[0]; }
// Always raises.
NSObject* distance(const Arguments&, NSString* s) { raise<Error::UnsupportedFunction>(s); }

NSObject* cast(const Arguments& a, NSString*) {
  // The second argument must be a string type name. castValue decides which names are known.
  auto* type = as<NSString>(a[1]);
  if (!type) raise<Error::CastType>(a[1]);
  return castValue(a[0], type);
}

// base[index]: arrays by position or FIRST/LAST/SIZE, dictionaries by key.
NSObject* objectAtIndex(const Arguments& a, NSString*) {
  NSObject* base = a[0];
  NSObject* index = a[1];
  // A null base yields null. A dictionary is looked up by key, and a null key also yields null.
  if (isNull(base)) return nullptr;
  if (auto* dictionary = as<NSDictionary>(base)) return isNull(index) ? nullptr : dictionary->objectForKey(index);
  auto* array = as<NSArray>(base);
  if (!array) raise<Error::IndexTarget>(base);
  // The words match case-sensitively. firstObject and lastObject of an empty array give null,
  // while SIZE gives 0.
  if (auto* word = as<NSString>(index)) {
    if (word->isEqualToString(NSSTR("FIRST"))) return array->firstObject();
    if (word->isEqualToString(NSSTR("LAST"))) return array->lastObject();
    if (word->isEqualToString(NSSTR("SIZE"))) return NSNumber::numberWithUnsignedLong(array->count());
  }
  auto* number = as<NSNumber>(index);
  // Any other string, or any non-number, raises IndexTarget.
  if (!number) raise<Error::IndexTarget>(base);
  long long position = number->longLongValue();
  // Negative and past-the-end positions both raise. A fractional number is read through
  // longLongValue.
  if (position < 0 || static_cast<unsigned long long>(position) >= array->count())
    raise<Error::IndexRange>(static_cast<unsigned long>(position), static_cast<unsigned long>(array->count()));
  return array->objectAtIndex(static_cast<NSUInteger>(position));
}

// Each entry holds the selector, the fewest and the most arguments (-1 for no limit), the
// function, and a symbol such as "+" where one applies. The size must match the entry count:
// surplus slots would have a null function, which find skips.
constexpr std::array<FunctionEntry, 39> kFunctions = {{
    {"sum:", 1, -1, sum, nullptr},
    {"count:", 1, -1, count, nullptr},
    {"min:", 1, -1, minimum, nullptr},
    {"max:", 1, -1, maximum, nullptr},
    {"average:", 1, -1, average, nullptr},
    {"median:", 1, -1, median, nullptr},
    {"mode:", 1, -1, mode, nullptr},
    {"stddev:", 1, -1, stddev, nullptr},
    {"add:to:", 2, 2, add, "+"},
    {"from:subtract:", 2, 2, subtract, "-"},
    {"multiply:by:", 2, 2, multiply, "*"},
    {"divide:by:", 2, 2, divide, "/"},
    {"modulus:by:", 2, 2, modulus, nullptr},
    {"sqrt:", 1, 1, unaryMath<sqrtOf>, nullptr},
    {"log:", 1, 1, unaryMath<log10Of>, nullptr},
    {"ln:", 1, 1, unaryMath<lnOf>, nullptr},
    {"raise:toPower:", 2, 2, power, "**"},
    {"exp:", 1, 1, unaryMath<expOf>, nullptr},
    {"floor:", 1, 1, unaryMath<floorOf>, nullptr},
    {"ceiling:", 1, 1, unaryMath<ceilOf>, nullptr},
    {"abs:", 1, 1, absolute, nullptr},
    {"trunc:", 1, 1, unaryMath<truncOf>, nullptr},
    {"random", 0, 0, randomNumber, nullptr},
    {"random:", 1, 1, randomBelow, nullptr},
    {"randomn:", 1, 1, randomBelow, nullptr},
    {"now", 0, 0, now, nullptr},
    {"uppercase:", 1, 1, uppercase, nullptr},
    {"lowercase:", 1, 1, lowercase, nullptr},
    {"bitwiseAnd:with:", 2, 2, bitAnd, "&"},
    {"bitwiseOr:with:", 2, 2, bitOr, "|"},
    {"bitwiseXor:with:", 2, 2, bitXor, "^"},
    {"leftshift:by:", 2, 2, shiftLeft, "<<"},
    {"rightshift:by:", 2, 2, shiftRight, ">>"},
    {"onesComplement:", 1, 1, onesComplement, nullptr},
    {"noindex:", 1, 1, noindex, nullptr},
    {"length:", 1, 1, length, nullptr},
    {"distanceToLocation:fromLocation:", 2, 2, distance, nullptr},
    {"castObject:toType:", 2, 2, cast, nullptr},
    {"objectFrom:withIndex:", 2, 2, objectAtIndex, nullptr},
}};

// FUNCTION(target, 'selector', ...): object-in, object-out methods only.
NSObject* callUppercase(const Arguments& a, NSString* s) { return stringArgument(a[0], s)->uppercaseString(); }
NSObject* callLowercase(const Arguments& a, NSString* s) { return stringArgument(a[0], s)->lowercaseString(); }
NSObject* callCapitalized(const Arguments& a, NSString* s) {
  // Lowercases the whole string first, then uppercases ASCII a to z at each word start. "hello
  // wORLD 3d" gives "Hello World 3d": a digit does not start a word, so the d stays lowercase.
  std::u16string text = stringArgument(a[0], s)->lowercaseString()->characters();
  bool start = true;
  for (char16_t& c : text) {
    // Characters at or above 0x80 count as letters, so they never start a word and are never
    // uppercased.
    bool letter = (c >= u'a' && c <= u'z') || c >= 0x80;
    if (start && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    // Tested after the change above, so an uppercased letter also ends the word start.
    start = !letter && !(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z');
  }
  return autoreleased(new NSString(std::move(text)));
}
// A null target gives null.
NSObject* callDescription(const Arguments& a, NSString*) { return a[0] ? a[0]->description() : nullptr; }
NSObject* callAppending(const Arguments& a, NSString* s) {
  return stringArgument(a[0], s)->stringByAppendingString(stringArgument(a[1], s));
}

// Each method takes exactly minArguments arguments besides its target. callTargeted puts the
// target in front, as a[0].
constexpr std::array<FunctionEntry, 6> kTargeted = {{
    {"uppercaseString", 0, 0, callUppercase, nullptr},
    {"lowercaseString", 0, 0, callLowercase, nullptr},
    {"capitalizedString", 0, 0, callCapitalized, nullptr},
    {"stringValue", 0, 0, callDescription, nullptr},
    {"description", 0, 0, callDescription, nullptr},
    {"stringByAppendingString:", 1, 1, callAppending, nullptr},
}};

bool sameName(const char* entry, std::u16string_view name, bool ignoreCase) {
  size_t i = 0;
  // Only ASCII A to Z folds. Both names must end at the same point, so "sum" does not match
  // "sum:".
  for (; entry[i] && i < name.size(); ++i) {
    char16_t a = static_cast<char16_t>(entry[i]), b = name[i];
    if (ignoreCase) {
      if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
      if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    }
    if (a != b) return false;
  }
  return entry[i] == 0 && i == name.size();
}

template <size_t N>
const FunctionEntry* find(const std::array<FunctionEntry, N>& table, std::u16string_view name, bool ignoreCase) {
  // The exact pass runs first, so an exact spelling wins over a case-folded one. Entries with no
  // function are skipped in both passes.
  for (const FunctionEntry& entry : table)
    if (entry.call && sameName(entry.selector, name, false)) return &entry;
  if (ignoreCase)
    for (const FunctionEntry& entry : table)
      if (entry.call && sameName(entry.selector, name, true)) return &entry;
  return nullptr;
}

}  // namespace

const FunctionEntry* functionNamed(std::u16string_view selector) {
  // Names match in any letter case (MAX(1, 5, 10)), the exact spelling first.
  return find(kFunctions, selector, true);
}

// Method names must match exactly.
const FunctionEntry* targetedFunctionNamed(std::u16string_view selector) { return find(kTargeted, selector, false); }

NSObject* callTargeted(const FunctionEntry& entry, NSObject* target, const std::vector<NSObject*>& arguments) {
  NSString* selector = NSString::stringWithUTF8String(entry.selector);
  // The count is checked before the target, so a wrong count raises even when the target is null.
  if (static_cast<int>(arguments.size()) != entry.minArguments)
    raise<Error::ArgumentCount>(selector, static_cast<unsigned long>(arguments.size()));
  // A null target yields null without calling the method.
  if (isNull(target)) return nullptr;
  Arguments all{target};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return entry.call(all, selector);
}

NSNumber* numberFromString(const NSString* text) {
  // Any '.', 'e' or 'E' makes the result a double: "1e3" gives 1000.0 and "42" gives the integer
  // 42.
  bool real = text->characters().find_first_of(u".eE") != std::u16string::npos;
  return real ? NSNumber::numberWithDouble(text->doubleValue()) : NSNumber::numberWithLongLong(text->longLongValue());
}

NSObject* castValue(NSObject* value, NSString* typeName) {
  // A null value casts to null for every type name, even an unknown one.
  if (isNull(value)) return nullptr;
  if (typeName->isEqualToString(NSSTR("NSDate"))) {
    if (as<NSDate>(value)) return value;
    if (auto* number = as<NSNumber>(value))
      return NSDate::dateWithTimeIntervalSinceReferenceDate(number->doubleValue());
    if (auto* string = as<NSString>(value)) {
      // The Foundation string form is tried first, then ISO 8601. If neither parses, the cast
      // raises.
      if (NSDate* date = NSDate::dateWithString(string)) return date;
      if (auto instant = zvk::time::parseISO8601(string->characters()))
        return NSDate::dateWithTimeIntervalSinceReferenceDate(*instant);
    }
    raise<Error::CastValue>(value, typeName);
  }
  if (typeName->isEqualToString(NSSTR("NSNumber"))) {
    if (as<NSNumber>(value)) return value;
    if (auto* date = as<NSDate>(value)) return NSNumber::numberWithDouble(date->timeIntervalSinceReferenceDate());
    if (auto* string = as<NSString>(value)) return numberFromString(string);
    raise<Error::CastValue>(value, typeName);
  }
  if (typeName->isEqualToString(NSSTR("NSString"))) {
    if (as<NSString>(value)) return value;
    // Any other object becomes its description.
    return value->description();
  }
  // Only NSDate, NSNumber and NSString are known. Any other type name raises.
  raise<Error::CastType>(typeName);
}

}  // namespace zvk::predicate

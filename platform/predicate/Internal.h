// Shared inside the predicate engine: variable bindings, the function table's entry, the
// reserved words, and the value helpers that printing and evaluation agree on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/collections/NSSet.h"
#include "platform/text/NSString.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNull.h"
#include "platform/values/NSNumber.h"

namespace zvk::predicate {

// The deepest tree of predicates and expressions that may exist, however it is made (parsed or
// built through the constructors): printing, evaluating, substituting and releasing recurse
// once per level, so this bounds their stack.
constexpr unsigned kMaxTreeDepth = 200;

// Variable values during evaluation: a dictionary, and on top of it the variables that
// SUBQUERY binds, innermost first. Lives on the stack; nothing is copied, and only an
// assignment writes, into the caller's own context.
struct Bindings {
  const NSDictionary* variables = nullptr;
  const NSString* name = nullptr;
  NSObject* value = nullptr;
  const Bindings* outer = nullptr;
  // expressionValueWithObject:context:'s dictionary, where "$name := value" stores its value.
  NSMutableDictionary* context = nullptr;

  // True when the variable is bound; value (possibly nil) in *out.
  bool lookUp(const NSString* variable, NSObject** out) const;
  // Whether a name is bound by an enclosing SUBQUERY (substitution must leave it alone).
  bool bindsName(const NSString* variable) const;
};

// A predefined function: its selector, how many arguments, and what it computes from the
// arguments' values. Functions.cpp holds the table.
struct FunctionEntry {
  const char* selector;
  int minArguments;
  int maxArguments;  // -1: any number (aggregates given several scalars)
  NSObject* (*call)(const std::vector<NSObject*>& arguments, NSString* selector);
  const char* infix;  // the operator printed between two operands, or null
};

// Null when the name is not a function of the language.
const FunctionEntry* functionNamed(std::u16string_view selector);
// The object-in, object-out methods FUNCTION(target, 'selector', ...) may call; null if not one.
const FunctionEntry* targetedFunctionNamed(std::u16string_view selector);
// Calls a FUNCTION(target, ...) method.
NSObject* callTargeted(const FunctionEntry& entry, NSObject* target, const std::vector<NSObject*>& arguments);

// Reserved words of the format language, in any letter case.
bool isReservedWord(std::u16string_view word);

// Values.
inline bool isNull(const NSObject* value) { return !value || value->isKindOfClass(NSNull::classObject()); }
template <class T>
inline T* as(NSObject* value) {
  return value && value->isKindOfClass(T::classObject()) ? static_cast<T*>(value) : nullptr;
}
// Arrays, sets and dictionaries (their values): the elements, or false when not a collection.
bool collectionElements(NSObject* value, std::vector<NSObject*>& out);

// Printing of constants, shared by the printer and by error reasons.
void appendConstant(std::u16string& out, const NSObject* value);
void appendQuotedString(std::u16string& out, const std::u16string& text);
void appendUTF8(std::u16string& out, std::string_view text);

// Conversions through CAST: the type name's value of the object; raises for an unknown type.
NSObject* castValue(NSObject* value, NSString* typeName);
// A string's number as CAST(x, "NSNumber") reads it: a double when it has a point or an exponent,
// else an integer; 0 when the text does not start with a number.
NSNumber* numberFromString(const NSString* text);

}  // namespace zvk::predicate

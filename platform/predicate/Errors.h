// The predicate language's errors: one kind per fault, each with its exception name and reason.
#pragma once

#include "platform/runtime/NSException.h"

#include <string>

namespace zvk::predicate {

enum class Error {
  Parse,                 // %s: the format as given
  ParseAt,               // %s: the format, %s: what was found where
  FunctionName,          // %s, %s: the selector twice
  NilFormat,
  TooFewArguments,       // %s: the format
  KeyNotString,          // %@: the argument
  PredicateArgument,     // %@: the argument
  UnknownConversion,     // %s: the conversion, %s: the format
  TreeTooDeep,           // %d: the limit
  UnknownFunction,       // %@: the name
  UnsupportedSelector,   // %@: the selector
  UnknownExpressionType, // %lu
  UnknownCompoundType,   // %lu
  UnknownOperatorType,   // %lu
  NilSubpredicates,
  NilSubpredicate,
  NilExpression,
  AccessorNotSupported,  // %s: accessor, %lu: type
  UnboundVariable,       // %@: name, %@: bindings
  RegexObject,           // %@: the object
  RegexPattern,          // %@: the pattern
  RegexInvalid,          // %@: the pattern, %s: ICU's error (and where)
  RegexTimeOut,          // %@: the pattern
  SubstringNonString,    // %@, %@
  CannotCompare,         // %@, %@
  NotACollection,        // %@
  ValueNotString,        // %@, %@
  AnyAllNotCollection,
  BetweenBounds,         // %@
  DivisionByZero,
  NotANumber,            // %@: the operand, %s: the function
  ArgumentCount,         // %@: the function, %lu: count
  NotAString,            // %@: the operand, %@: the function
  NotACollectionArgument,// %@: the operand, %@: the function
  IndexTarget,           // %@
  IndexRange,            // %lu, %lu
  CastType,              // %@
  CastValue,             // %@, %@
  UnsupportedFunction,   // %@
  UnknownCollectionOperator,  // %@
  UnsupportedCustomSelector,  // %@: the selector
  IncompleteExpression,  // %lu: the type
  UnprintableName,       // %@: the key path or variable name
  UnknownModifier,       // %lu
  UnknownOptions,        // %lu
  MissingCustomSelector,
};

struct ErrorText {
  NSString* const* name;
  const char* reason;
};

const ErrorText& errorText(Error error);

// The parse error: the reason names the format as given (host programs match on it); the
// userInfo says where, under "position" (the 0-based UTF-16 offset of the offending token in the
// format) and "token" (its text, empty at the end of the format).
[[noreturn]] void raiseParseError(const NSString* format, size_t position, const std::u16string& token);

// Whether an exception is the one a tree deeper than the limit raises (the parser turns it into
// the parse error).
bool isTreeTooDeep(const NSException* exception);

template <class... Args>
[[noreturn]] void raise(Error error, Args... args) {
  const ErrorText& text = errorText(error);
  NSException::raise(*text.name, text.reason, args...);
}

}  // namespace zvk::predicate

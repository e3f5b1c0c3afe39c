// The predicate language's errors: one kind per fault, each with its exception name and reason,
// listed once. The reason's conversions are the error's argument shape: raise<Error::K>(...)
// does not compile with arguments that do not fit them (%s a C string, %@ an object, %lu an
// unsigned long, %d an int), and a kind without its name and reason cannot be written.
#pragma once

#include "platform/runtime/NSException.h"

#include <cstddef>
#include <string>
#include <type_traits>

namespace zvk::predicate {

// X(kind, exception name, reason)
#define ZVK_PREDICATE_ERRORS(X)                                                                                        \
  X(Parse, NSInvalidArgumentException, "Unable to parse the format string \"%s\"") /* %s: the format as given */       \
  X(ParseAt, NSInvalidArgumentException,                                                                               \
    "Unable to parse the format string \"%s\" (%s)") /* %s: the format, %s: what was found where */                    \
  X(FunctionName, NSInvalidArgumentException,                                                                          \
    "Unable to parse function name '%s' into supported selector (%s) ") /* %s, %s: the selector twice */               \
  X(NilFormat, NSInvalidArgumentException, "A predicate format string can't be nil")                                   \
  X(TooFewArguments, NSInvalidArgumentException,                                                                       \
    "Too few arguments for the placeholders of the format string \"%s\"")                      /* %s: the format */    \
  X(KeyNotString, NSInvalidArgumentException, "The argument for %%K must be a string, not %@") /* %@: the argument */  \
  X(PredicateArgument, NSInvalidArgumentException,                                                                     \
    "A placeholder stands for an expression, not a predicate (%@)") /* %@: the argument */                             \
  X(UnknownConversion, NSInvalidArgumentException,                                                                     \
    "Unsupported placeholder %s in the format string \"%s\"") /* %s: the conversion, %s: the format */                 \
  X(TreeTooDeep, NSInvalidArgumentException, "The predicate nests deeper than %d levels")     /* %d: the limit */      \
  X(UnknownFunction, NSInvalidArgumentException, "Unknown function name %@")                  /* %@: the name */       \
  X(UnsupportedSelector, NSInvalidArgumentException, "FUNCTION selector %@ is not supported") /* %@: the selector */   \
  X(UnknownExpressionType, NSInvalidArgumentException, "Unknown expression type %lu")         /* %lu */                \
  X(UnknownCompoundType, NSInvalidArgumentException, "Unknown compound predicate type %lu")   /* %lu */                \
  X(UnknownOperatorType, NSInvalidArgumentException, "Unknown predicate operator type %lu")   /* %lu */                \
  X(NilSubpredicates, NSInvalidArgumentException, "A compound predicate needs an array of subpredicates")              \
  X(NilSubpredicate, NSInvalidArgumentException, "A NOT predicate needs a subpredicate")                               \
  X(NilExpression, NSInvalidArgumentException, "A comparison needs a left and a right expression")                     \
  X(AccessorNotSupported, NSInvalidArgumentException,                                                                  \
    "%s is not supported by an expression of type %lu") /* %s: accessor, %lu: type */                                  \
  X(UnboundVariable, NSInvalidArgumentException,                                                                       \
    "Can't get value for '%@' in bindings %@.")                                       /* %@: name, %@: bindings */     \
  X(RegexObject, NSInvalidArgumentException, "Can't do regex matching on object %@.") /* %@: the object */             \
  X(RegexPattern, NSInvalidArgumentException, "Can't create a regex expression from object %@.") /* %@: the pattern */ \
  X(RegexInvalid, NSInvalidArgumentException,                                                                          \
    "Can't create a regex expression from object %@: %s.") /* %@: the pattern, %s: ICU's error (and where) */          \
  X(RegexTimeOut, NSInvalidArgumentException,                                                                          \
    "The regular expression %@ took too long to match") /* %@: the pattern */                                          \
  X(SubstringNonString, NSInvalidArgumentException,                                                                    \
    "Can't do a substring operation with something that isn't a string (lhs = %@ rhs = %@)") /* %@, %@ */              \
  X(CannotCompare, NSInvalidArgumentException, "Can't compare %@ with %@")                   /* %@, %@ */              \
  X(NotACollection, NSInvalidArgumentException,                                                                        \
    "Can't use in/contains operator with collection %@ (not a collection)") /* %@ */                                   \
  X(ValueNotString, NSInvalidArgumentException,                                                                        \
    "Can't look for value (%@) in string (%@); value is not a string ") /* %@, %@ */                                   \
  X(AnyAllNotCollection, NSInvalidArgumentException,                                                                   \
    "The left hand side for an ALL or ANY operator must be either an NSArray or an NSSet.")                            \
  X(BetweenBounds, NSInvalidArgumentException, "BETWEEN needs a collection of two bounds, not %@") /* %@ */            \
  X(DivisionByZero, NSInvalidArgumentException, "Division by zero")                                                    \
  X(NotANumber, NSInvalidArgumentException, "Can't use %@ as a number in %s") /* %@: the operand, %s: the function */  \
  X(ArgumentCount, NSInvalidArgumentException,                                                                         \
    "The function %@ can't take %lu arguments")                               /* %@: the function, %lu: count */       \
  X(NotAString, NSInvalidArgumentException, "Can't use %@ as a string in %@") /* %@: the operand, %@: the function */  \
  X(NotACollectionArgument, NSInvalidArgumentException,                                                                \
    "Can't use %@ as a collection in %@") /* %@: the operand, %@: the function */                                      \
  X(IndexTarget, NSInvalidArgumentException, "Can't index %@: it is neither an array nor a dictionary") /* %@ */       \
  X(IndexRange, NSRangeException, "Index %lu beyond bounds [0 .. %lu)")                                 /* %lu, %lu */ \
  X(CastType, NSInvalidArgumentException, "Can't cast to the type %@")                                  /* %@ */       \
  X(CastValue, NSInvalidArgumentException, "Can't cast %@ to %@")                                       /* %@, %@ */   \
  X(UnsupportedFunction, NSInvalidArgumentException, "The function %@ is not supported on this system") /* %@ */       \
  X(UnknownCollectionOperator, NSUndefinedKeyException, "Unknown collection operator %@")               /* %@ */       \
  X(UnsupportedCustomSelector, NSInvalidArgumentException,                                                             \
    "custom selector %@ is not supported") /* %@: the selector */                                                      \
  X(IncompleteExpression, NSInvalidArgumentException,                                                                  \
    "An expression of type %lu made without its parts can't be used") /* %lu: the type */                              \
  X(UnprintableName, NSInvalidArgumentException,                                                                       \
    "The name \"%@\" has an empty part and can't be written as a format") /* %@: the key path or variable name */      \
  X(UnknownModifier, NSInvalidArgumentException, "Unknown comparison predicate modifier %lu") /* %lu */                \
  X(UnknownOptions, NSInvalidArgumentException, "Unknown comparison predicate options %lu")   /* %lu */                \
  X(MissingCustomSelector, NSInvalidArgumentException, "A custom selector comparison needs its selector")

enum class Error {
#define ZVK_PREDICATE_ERROR_KIND(kind, name, reason) kind,
  ZVK_PREDICATE_ERRORS(ZVK_PREDICATE_ERROR_KIND)
#undef ZVK_PREDICATE_ERROR_KIND
};

struct ErrorText {
  NSString* const* name;
  const char* reason;
};

// In Error order.
inline constexpr ErrorText kErrorTexts[] = {
#define ZVK_PREDICATE_ERROR_TEXT(kind, name, reason) {&name, reason},
    ZVK_PREDICATE_ERRORS(ZVK_PREDICATE_ERROR_TEXT)
#undef ZVK_PREDICATE_ERROR_TEXT
};

constexpr const ErrorText& errorText(Error error) { return kErrorTexts[static_cast<size_t>(error)]; }

// The parse error: the reason names the format as given (host programs match on it); the
// userInfo says where, under "position" (the 0-based UTF-16 offset of the offending token in the
// format) and "token" (its text, empty at the end of the format), and, when the format was refused
// for passing a limit rather than for its grammar, "detail": the limit it passed.
[[noreturn]] void raiseParseError(const NSString* format, size_t position, const std::u16string& token,
                                  const std::string& detail = {});

// The error of a tree deeper than kMaxTreeDepth: its reason as the table gives it, and the limit
// in the userInfo under "maximumDepth", by which it is recognised.
[[noreturn]] void raiseTreeTooDeep();
// Whether an exception is that one (the parser turns it into the parse error).
bool isTreeTooDeep(const NSException* exception);

namespace detail {

// Whether `Argument` fits the conversion that starts at `reason[at]` (just after its '%').
template <class Argument>
consteval bool fitsConversion(const char* reason, size_t at) {
  using T = std::remove_cv_t<Argument>;
  switch (reason[at]) {
    case 's': return std::is_same_v<T, const char*> || std::is_same_v<T, char*>;
    case '@':
      return std::is_null_pointer_v<T> ||
             (std::is_pointer_v<T> && std::is_class_v<std::remove_cv_t<std::remove_pointer_t<T>>>);
    case 'd': return std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == sizeof(int);
    case 'l':
      return reason[at + 1] == 'u' && std::is_integral_v<T> && std::is_unsigned_v<T> &&
             sizeof(T) == sizeof(unsigned long);
    default: return false;
  }
}

// Where conversion `index` of the reason starts (after its '%'), or the reason's end.
consteval size_t conversionAt(const char* reason, size_t index) {
  size_t at = 0;
  for (; reason[at] != '\0'; ++at) {
    if (reason[at] != '%') continue;
    if (reason[at + 1] == '%') {
      ++at;
      continue;
    }
    if (index-- == 0) return at + 1;
  }
  return at;
}

consteval size_t conversionCount(const char* reason) {
  size_t count = 0;
  while (reason[conversionAt(reason, count)] != '\0') ++count;
  return count;
}

template <Error error, class... Arguments>
consteval bool argumentsFit() {
  constexpr const char* reason = errorText(error).reason;
  if (sizeof...(Arguments) != conversionCount(reason)) return false;
  size_t index = 0;
  return (fitsConversion<Arguments>(reason, conversionAt(reason, index++)) && ...);
}

}  // namespace detail

template <Error error, class... Arguments>
[[noreturn]] void raise(Arguments... arguments) {
  static_assert(detail::argumentsFit<error, Arguments...>(), "the arguments do not fit the error's reason");
  const ErrorText& text = errorText(error);
  NSException::raise(*text.name, text.reason, arguments...);
}

}  // namespace zvk::predicate

// The reason texts of the predicate language's errors, in the order of the Error kinds.
#include "platform/predicate/Errors.h"

#include <array>
#include <cstdio>

#include "platform/collections/NSDictionary.h"
#include "platform/predicate/Internal.h"

namespace zvk::predicate {
namespace {

constexpr size_t kErrorCount = static_cast<size_t>(Error::MissingCustomSelector) + 1;

const std::array<ErrorText, kErrorCount>& table() {
  static const std::array<ErrorText, kErrorCount> texts{{
      {&NSInvalidArgumentException, "Unable to parse the format string \"%s\""},
      {&NSInvalidArgumentException, "Unable to parse the format string \"%s\" (%s)"},
      {&NSInvalidArgumentException, "Unable to parse function name '%s' into supported selector (%s) "},
      {&NSInvalidArgumentException, "A predicate format string can't be nil"},
      {&NSInvalidArgumentException, "Too few arguments for the placeholders of the format string \"%s\""},
      {&NSInvalidArgumentException, "The argument for %%K must be a string, not %@"},
      {&NSInvalidArgumentException, "A placeholder stands for an expression, not a predicate (%@)"},
      {&NSInvalidArgumentException, "Unsupported placeholder %s in the format string \"%s\""},
      {&NSInvalidArgumentException, "The predicate nests deeper than %d levels"},
      {&NSInvalidArgumentException, "Unknown function name %@"},
      {&NSInvalidArgumentException, "FUNCTION selector %@ is not supported"},
      {&NSInvalidArgumentException, "Unknown expression type %lu"},
      {&NSInvalidArgumentException, "Unknown compound predicate type %lu"},
      {&NSInvalidArgumentException, "Unknown predicate operator type %lu"},
      {&NSInvalidArgumentException, "A compound predicate needs an array of subpredicates"},
      {&NSInvalidArgumentException, "A NOT predicate needs a subpredicate"},
      {&NSInvalidArgumentException, "A comparison needs a left and a right expression"},
      {&NSInvalidArgumentException, "%s is not supported by an expression of type %lu"},
      {&NSInvalidArgumentException, "Can't get value for '%@' in bindings %@."},
      {&NSInvalidArgumentException, "Can't do regex matching on object %@."},
      {&NSInvalidArgumentException, "Can't create a regex expression from object %@."},
      {&NSInvalidArgumentException, "Can't create a regex expression from object %@: %s."},
      {&NSInvalidArgumentException, "The regular expression %@ took too long to match"},
      {&NSInvalidArgumentException,
       "Can't do a substring operation with something that isn't a string (lhs = %@ rhs = %@)"},
      {&NSInvalidArgumentException, "Can't compare %@ with %@"},
      {&NSInvalidArgumentException, "Can't use in/contains operator with collection %@ (not a collection)"},
      {&NSInvalidArgumentException, "Can't look for value (%@) in string (%@); value is not a string "},
      {&NSInvalidArgumentException,
       "The left hand side for an ALL or ANY operator must be either an NSArray or an NSSet."},
      {&NSInvalidArgumentException, "BETWEEN needs a collection of two bounds, not %@"},
      {&NSInvalidArgumentException, "Division by zero"},
      {&NSInvalidArgumentException, "Can't use %@ as a number in %s"},
      {&NSInvalidArgumentException, "The function %@ can't take %lu arguments"},
      {&NSInvalidArgumentException, "Can't use %@ as a string in %@"},
      {&NSInvalidArgumentException, "Can't use %@ as a collection in %@"},
      {&NSInvalidArgumentException, "Can't index %@: it is neither an array nor a dictionary"},
      {&NSRangeException, "Index %lu beyond bounds [0 .. %lu)"},
      {&NSInvalidArgumentException, "Can't cast to the type %@"},
      {&NSInvalidArgumentException, "Can't cast %@ to %@"},
      {&NSInvalidArgumentException, "The function %@ is not supported on this system"},
      {&NSUndefinedKeyException, "Unknown collection operator %@"},
      {&NSInvalidArgumentException, "custom selector %@ is not supported"},
      {&NSInvalidArgumentException, "An expression of type %lu made without its parts can't be used"},
      {&NSInvalidArgumentException, "The name \"%@\" has an empty part and can't be written as a format"},
      {&NSInvalidArgumentException, "Unknown comparison predicate modifier %lu"},
      {&NSInvalidArgumentException, "Unknown comparison predicate options %lu"},
      {&NSInvalidArgumentException, "A custom selector comparison needs its selector"},
  }};
  return texts;
}

}  // namespace

const ErrorText& errorText(Error error) { return table()[static_cast<size_t>(error)]; }

void raiseParseError(const NSString* format, size_t position, const std::u16string& token) {
  std::u16string reason = u"Unable to parse the format string \"" + format->characters() + u"\"";
  NSDictionary* where = NSDictionary::dictionaryWithPairs(
      {{NSSTR("position"), NSNumber::numberWithUnsignedLong(position)}, {NSSTR("token"), autoreleased(new NSString(token))}});
  NSException::exceptionWithName(NSInvalidArgumentException, autoreleased(new NSString(std::move(reason))), where)->raise();
}

bool isTreeTooDeep(const NSException* exception) {
  static const std::string reason = [] {
    char text[128];
    std::snprintf(text, sizeof text, errorText(Error::TreeTooDeep).reason, kMaxTreeDepth);
    return std::string(text);
  }();
  return exception->name()->isEqual(NSInvalidArgumentException) && exception->reason()->utf8() == reason;
}

}  // namespace zvk::predicate

// The parse error, and the telling of the tree depth error.
#include "platform/predicate/Errors.h"

#include <cstdio>

#include "platform/collections/NSDictionary.h"
#include "platform/predicate/Internal.h"

namespace zvk::predicate {
void raiseParseError(const NSString* format, size_t position, const std::u16string& token, const std::string& detail) {
  std::u16string reason = u"Unable to parse the format string \"" + format->characters() + u"\"";
  NSMutableDictionary* where = NSMutableDictionary::dictionary();
  where->setObject(NSNumber::numberWithUnsignedLong(position), NSSTR("position"));
  where->setObject(autoreleased(new NSString(token)), NSSTR("token"));
  if (!detail.empty()) where->setObject(NSString::stringWithUTF8(detail), NSSTR("detail"));
  NSException::exceptionWithName(NSInvalidArgumentException, autoreleased(new NSString(std::move(reason))), where)
      ->raise();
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

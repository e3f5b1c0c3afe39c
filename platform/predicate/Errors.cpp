// The parse error, and the telling of the tree depth error.
#include "platform/predicate/Errors.h"

#include <cstdio>

#include "platform/collections/NSDictionary.h"
#include "platform/predicate/Internal.h"

namespace zvk::predicate {
// The reason is built from the format's own UTF-16 characters rather than through the table's
// Parse entry. The userInfo always carries position and token, and carries detail only when it is
// non-empty.
void raiseParseError(const NSString* format, size_t position, const std::u16string& token, const std::string& detail) {
  std::u16string reason = u"Unable to parse the format string \"" + format->characters() + u"\"";
  NSMutableDictionary* where = NSMutableDictionary::dictionary();
  where->setObject(NSNumber::numberWithUnsignedLong(position), NSSTR("position"));
  where->setObject(autoreleased(new NSString(token)), NSSTR("token"));
  if (!detail.empty()) where->setObject(NSString::stringWithUTF8(detail), NSSTR("detail"));
  NSException::exceptionWithName(NSInvalidArgumentException, autoreleased(new NSString(std::move(reason))), where)
      ->raise();
}

namespace {
// Both raiseTreeTooDeep and isTreeTooDeep use this one key object, created on first use, so the
// error they raise and the one they recognise agree.
NSString* maximumDepthKey() {
  static NSString* const key = NSString::constant("maximumDepth");
  return key;
}
}  // namespace

void raiseTreeTooDeep() {
  char reason[128];
  // The limit is cast to int for the reason's %d; snprintf cuts off any text longer than the
  // 128-byte buffer.
  std::snprintf(reason, sizeof reason, errorText(Error::TreeTooDeep).reason, static_cast<int>(kMaxTreeDepth));
  NSMutableDictionary* info = NSMutableDictionary::dictionary();
  info->setObject(NSNumber::numberWithUnsignedLong(kMaxTreeDepth), maximumDepthKey());
  NSException::exceptionWithName(*errorText(Error::TreeTooDeep).name, NSString::stringWithUTF8(reason), info)->raise();
}

// Recognition rests on the name and the maximumDepth entry in userInfo, not on the reason text;
// the exception itself must not be null.
bool isTreeTooDeep(const NSException* exception) {
  return exception->name()->isEqual(NSInvalidArgumentException) && exception->userInfo() &&
         exception->userInfo()->objectForKey(maximumDepthKey()) != nullptr;
}

}  // namespace zvk::predicate

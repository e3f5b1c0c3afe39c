// NSException's members: the exception names, the copied name and reason, the retained userInfo
// dictionary and the formatted reason. The class is declared in the runtime, which every floor
// raises from; its bodies live here, above the strings and dictionaries they hold.
#include "platform/runtime/NSException.h"

#include <cstdarg>

#include "platform/collections/NSDictionary.h"
#include "platform/text/NSString.h"

ZVK_DEFINE_CLASS(NSException, NSObject);

NSString* const NSGenericException = NSString::constant("NSGenericException");
NSString* const NSInvalidArgumentException = NSString::constant("NSInvalidArgumentException");
NSString* const NSRangeException = NSString::constant("NSRangeException");
NSString* const NSInternalInconsistencyException = NSString::constant("NSInternalInconsistencyException");
NSString* const NSUndefinedKeyException = NSString::constant("NSUnknownKeyException");
NSString* const NSMallocException = NSString::constant("NSMallocException");

NSException::NSException(NSString* name, NSString* reason, NSDictionary* userInfo)
    : name_(static_cast<NSString*>(name ? name->copy() : nullptr)),
      reason_(static_cast<NSString*>(reason ? reason->copy() : nullptr)),
      userInfo_(userInfo ? static_cast<NSDictionary*>(userInfo->retain()) : nullptr) {}

NSException::~NSException() {
  if (name_) name_->release();
  if (reason_) reason_->release();
  if (userInfo_) userInfo_->release();
}

NSException* NSException::exceptionWithName(NSString* name, NSString* reason, NSDictionary* userInfo) {
  return autoreleased(new NSException(name, reason, userInfo));
}

void NSException::raise(NSString* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSString* reason = NSString::stringWithFormatV(format, args);
  va_end(args);
  exceptionWithName(name, reason, nullptr)->raise();
}

void NSException::raise() {
  NSException* thrown = this;
  throw thrown;
}

NSString* NSException::description() const { return reason_ ? reason_ : name_; }

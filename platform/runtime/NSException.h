// Platform exceptions. They are thrown as pointers (`throw exception;`, the object autoreleased)
// and caught as NSException*. Nothing else in the platform throws, except std::bad_alloc.
#pragma once

#include "platform/runtime/NSObject.h"

class NSDictionary;

ZVK_EXPORT extern NSString* const NSGenericException;
ZVK_EXPORT extern NSString* const NSInvalidArgumentException;
ZVK_EXPORT extern NSString* const NSRangeException;
ZVK_EXPORT extern NSString* const NSInternalInconsistencyException;
ZVK_EXPORT extern NSString* const NSUndefinedKeyException;
ZVK_EXPORT extern NSString* const NSMallocException;

class ZVK_EXPORT NSException : public NSObject {
  ZVK_CLASS(NSException, NSObject)
 public:
  NSException(NSString* name, NSString* reason, NSDictionary* userInfo);
  // Autoreleased.
  static NSException* exceptionWithName(NSString* name, NSString* reason, NSDictionary* userInfo);
  // Formats the reason (printf conversions plus %@) and throws a new exception.
  [[noreturn]] static void raise(NSString* name, const char* format, ...);

  NSString* name() const { return name_; }
  NSString* reason() const { return reason_; }
  NSDictionary* userInfo() const { return userInfo_; }
  // Throws this exception; the thrown pointer is autoreleased, so catch it inside a pool.
  [[noreturn]] void raise();

  NSString* description() const override;

 protected:
  ~NSException() override;

 private:
  NSString* name_;
  NSString* reason_;
  NSDictionary* userInfo_;
};

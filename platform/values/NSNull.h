// NSNull: the one object that stands for "no value" where nil cannot go (collections, predicate
// arguments); bridged as CoreFoundation's kCFNull.
#pragma once

#include "platform/corefoundation/CFBase.h"
#include "platform/text/NSString.h"

class ZVK_EXPORT NSNull : public NSObject {
  ZVK_CLASS(NSNull, NSObject)
 public:
  // The singleton; immortal, so retain and release leave it alone.
  static NSNull* null();

  // "<null>".
  NSString* description() const override;
  uintptr_t _cfTypeID() const override;

 private:
  friend union NullStorage;
  NSNull();
};

using CFNullRef = const NSNull*;
// The singleton; safe to read from any code that runs after the platform library has loaded.
extern ZVK_EXPORT const CFNullRef kCFNull;

// NSNull and kCFNull: one immortal object for "no value".
#include "platform/values/NSNull.h"

ZVK_DEFINE_CLASS_WITH(NSNull, NSObject, [](Class cls) { zvk::runtime::registerBridgedClass(cls); });

NSNull::NSNull() { makeImmortal(); }

// Built before every other static object of the library and never destroyed (see the booleans
// in NSNumber.cpp for the same arrangement).
union NullStorage {
  NullStorage() : object() {}
  ~NullStorage() {}
  NSNull object;
};

namespace {
__attribute__((init_priority(101))) NullStorage nullStorage;
}  // namespace

constinit const CFNullRef kCFNull = &nullStorage.object;

NSNull* NSNull::null() { return &nullStorage.object; }
NSString* NSNull::description() const { return NSSTR("<null>"); }
uintptr_t NSNull::_cfTypeID() const { return CFNullGetTypeID(); }

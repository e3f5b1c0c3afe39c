// What the sibling plug-in adds to the platform for the plug-in to reach by name at run time: the
// NSException class methods, ZVKREALobjectWrapper, and the instance data of its host classes.
// Header only: the plug-in includes it for the selectors and signatures and never links the
// sibling. Each Signature is the method's type without the receiver, as objc_msgSend takes it:
//
//   auto dictionary = objc_msgSendClass<GetInstancesDictionaryZVK>(NSException::classObject(),
//                                                                  kGetInstancesDictionaryZVK);
#pragma once

#include <cstddef>

#include "include/zvk/frame/WrapperLayout.h"
#include "include/zvk/host_functions.h"
#include "include/zvk/plugin_records.h"
#include "platform/collections/CFDictionary.h"
#include "platform/runtime/NSException.h"

namespace zvk::sibling {

// Class methods added to NSException when the sibling's REALPluginMain runs; ask
// class_respondsToClassSelector before the first two to tell whether the sibling is there.

// The one process-wide instances dictionary: platform object (by address) to the host object that
// wraps it. Made with NULL callbacks: identity keys, neither keys nor values retained. Always the
// same dictionary; the caller does not own it.
constexpr SEL kGetInstancesDictionaryZVK = "GetInstancesDictionaryZVK";
using GetInstancesDictionaryZVK = CFMutableDictionaryRef();

// Readies NewNSExceptionZVK: (looks up the host functions it needs). Safe to send again.
constexpr SEL kPrepareNSExceptionZVK = "PrepareNSExceptionZVK";
using PrepareNSExceptionZVK = void();

// A new host exception for a platform exception, with one host reference for the caller; nil for
// a nil exception or when the host can make none. Its "Message" is "<name>: <reason>", its
// "ErrorNumber" 0; its class is the one kHostExceptionClasses gives for the name.
constexpr SEL kNewNSExceptionZVK = "NewNSExceptionZVK:";
using NewNSExceptionZVK = REALobject(NSException*);

// The platform class that carries a host object inside a platform object.
constexpr const char* kREALobjectWrapperClass = "ZVKREALobjectWrapper";
// Class method: an autoreleased wrapper holding one host reference on the object (dropped when
// the wrapper is freed); nil for a null object.
constexpr SEL kWrap = "wrap:";
using Wrap = NSObject*(REALobject);
// Instance method: the wrapped host object with one added reference for the caller.
constexpr SEL kUnwrap = "unwrap";
using Unwrap = REALobject();

// Host exception classes, all registered by the sibling: "PlatformException", a subclass of the
// host's "RuntimeException" with read-only String properties "Name" and "Reason", and one
// subclass of it per platform exception name below, named after the name's text (what "Name"
// gives). A name not listed gets "PlatformException"; when the host cannot make the chosen class,
// "PlatformException", then "RuntimeException" are tried. (No "ZVK" in these names: a host class
// named after a platform class plus "ZVK" is taken for a wrapper with Handle in its first word.)
constexpr const char* kPlatformExceptionHostClass = "PlatformException";
struct HostExceptionClass {
  NSString* const* platformName;
  const char* hostClass;
};
inline const HostExceptionClass kHostExceptionClasses[] = {
    {&NSGenericException, "NSGenericException"},
    {&NSInvalidArgumentException, "NSInvalidArgumentException"},
    {&NSRangeException, "NSRangeException"},
    {&NSInternalInconsistencyException, "NSInternalInconsistencyException"},
    {&NSUndefinedKeyException, "NSUnknownKeyException"},
    {&NSMallocException, "NSMallocException"},
};

// Instance data of the host classes, in words from the class's data offset (word 4 of its
// registered record; the host puts it at abi::kInstanceDataOffset for classes without a
// superclass).
//
// Wrapper classes ("NSObjectZVK" and its subclasses "NSNotificationZVK", "NSSortDescriptorZVK"):
// word 0 is Handle, the wrapped platform object, retained by the wrapper.
constexpr size_t kHandleWord = 0;
// CoreFoundation wrapper classes ("CFObjectZVK" and its per-type subclasses): word 0 is the
// CoreFoundation object (one CFRetain held), word 2 the tag that every live instance carries.
// (include/zvk/frame/WrapperLayout.h, which the plug-in reads too)
using frame::kCFObjectWord;
using frame::kCFTagWord;
constexpr abi::Word kCFTag = frame::kCFWrapperTag;
// Geometry classes: 32-bit fields from byte 0: "NSRectZVK" x, y, width, height (float);
// "NSSizeZVK" width, height; "NSPointZVK" x, y (float); "NSRangeZVK" location, length (uint32_t).

}  // namespace zvk::sibling

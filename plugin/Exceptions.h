// Failures as host exceptions: raising one by class name, bridging caught platform exceptions,
// the one-time set-up that finds the sibling plug-in's services, and the platform exception guard
// every member runs its platform calls in.
#pragma once

#include <cstdint>
#include <utility>

#include "include/zvk/frame/Exceptions.h"
#include "include/zvk/host_functions.h"
#include "platform/collections/CFDictionary.h"
#include "platform/runtime/NSException.h"

namespace zvk::plugin {

// The host exceptions the plug-in raises itself.
struct HostExceptionMessage {
  const char* className;
  const char* message;
};
constexpr HostExceptionMessage kConstructorCalledTooOften{
    "UnsupportedOperationException", "Constructor called too often. Object is already initialized."};
constexpr HostExceptionMessage kNilItemParameter{"NilObjectException", "item parameter is nil"};
constexpr HostExceptionMessage kStringOutOfMemory{"OutOfMemoryException", "Failed to allocate memory for a string."};
// A printf format taking the block's size as long long; see RaiseMemoryBlockOutOfMemory.
constexpr HostExceptionMessage kMemoryBlockOutOfMemory{"OutOfMemoryException",
                                                       "Failed to allocate a memoryblock with %lld bytes in size."};
// Raised instead when the host cannot make an exception of the named class.
constexpr const char* kFallbackExceptionClass = "RuntimeException";
// The longest formatted message, terminator included.
constexpr size_t kFormattedMessageBytes = 200;

// Raises a new host exception of `className` (or "RuntimeException" when the host cannot make
// one) with the ASCII `message` (null: no message) and "ErrorNumber" 0. The caller goes on and
// returns normally; the host raises the exception in the host program when the call returns.
void RaiseException(const char* className, const char* message);
inline void RaiseException(const HostExceptionMessage& exception) {
  RaiseException(exception.className, exception.message);
}
void RaiseMemoryBlockOutOfMemory(long long bytes);

// Logs the platform exception ("A name: reason, Info: userInfo") and raises the host exception the
// sibling plug-in makes for it. Without the sibling plug-in, or when it makes none, the exception
// is only logged. Never throws.
void RaiseNSExceptionZVK(NSException* exception);

// Inside a catch block at a boundary the host calls through (ClassRecords.h): a platform exception
// is bridged as above; any other becomes a "RuntimeException" whose message says what it was
// ("out of memory" for std::bad_alloc, else its what()). Never throws.
void RaiseEscapedException() noexcept;
// Inside a catch block where no host exception can be raised (a platform notification delivered
// to the plug-in): the exception is logged and goes no further. Never throws.
void LogEscapedException() noexcept;

// Fetches the instances dictionary and prepares exception bridging once the sibling plug-in
// offers them; until then each call asks again, so a sibling plug-in loaded later is picked up.
void CocoaInit();

// True once the sibling plug-in was asked to prepare exception bridging.
extern bool ExceptionsInitialized;
// The sibling plug-in's map from a platform object to the host object that wraps it (retaining
// neither); null until CocoaInit finds it.
extern CFMutableDictionaryRef InstancesDictionary;

using frame::EmptyValue;

// The platform exception guard (frame::guarded): runs `body` and returns its result. A platform
// exception thrown inside is bridged with RaiseNSExceptionZVK and the empty value of the result
// type is returned instead; what the body changed before the throw stays changed. Anything else
// thrown passes on, to the member's shield (ClassRecords.h), which raises it as a host exception.
// Members run inside the autorelease pool the host opens around every call, so the guard opens
// none.
template <class Body>
auto guarded(Body&& body) -> decltype(std::forward<Body>(body)()) {
  return frame::guarded<&RaiseNSExceptionZVK>(std::forward<Body>(body));
}

}  // namespace zvk::plugin

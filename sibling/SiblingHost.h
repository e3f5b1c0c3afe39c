// The sibling's side of the host entry table: the host functions it uses, each looked up by name
// on first use through the resolver its REALPluginMain was handed (include/zvk/frame/HostSlot.h),
// and the small helpers built on them. A missing host function gives the empty value, as in the
// plug-in.
#pragma once

#include <cstdint>
#include <utility>

#include "include/zvk/frame/Exceptions.h"
#include "include/zvk/frame/HostSlot.h"
#include "include/zvk/host_functions.h"
#include "platform/runtime/NSException.h"

class NSString;

namespace zvk::sibling {

using abi::Word;

void setHostResolver(abi::Resolver resolver);
// A host function's address by name through the stored resolver; null without one.
void* resolveHostFunction(const char* name);
template <class Function>
using HostSlot = frame::HostSlot<Function, &resolveHostFunction>;

void registerHostClass(REALclassDefinition* definition);
REALobject newHostInstance(const char* className);
void lockHostObject(REALobject object);
void unlockHostObject(REALobject object);
void raiseHostException(REALobject exception);
void setStringProperty(REALobject object, const char* name, REALstring value);
void setIntProperty(REALobject object, const char* name, int32_t value);
void unlockHostString(REALstring string);

// A new host string (+1) of the text in UTF-8; null for nil.
REALstring hostStringFromNSString(const NSString* text);
// The host string's text, autoreleased; nil for null or text the host cannot give as UTF-8.
NSString* nsStringFromHostString(REALstring string);

// Raises a new host exception of the named class (else "RuntimeException") with the message and
// ErrorNumber 0; the host throws it when the member returns.
void raiseHostException(const char* className, const char* message);
// Raises the host exception that NewNSExceptionZVK: makes for a platform exception.
void raiseConvertedException(NSException* exception);

// Inside a catch block at a member's boundary: a platform exception as above, any other as a
// "RuntimeException" saying what it was. Never throws.
void raiseEscapedException() noexcept;

// The instance data of `object` that the class of `record` declares: the host wrote its offset
// into word 4 at registration.
inline Word* instanceWords(REALobject object, const REALclassDefinition& record) {
  return reinterpret_cast<Word*>(reinterpret_cast<char*>(object) + record.dataOffset);
}

// Runs a member's platform calls: a platform exception becomes a host exception and the member
// gives its empty value; anything else passes on.
template <class Body>
auto guarded(Body&& body) -> decltype(std::forward<Body>(body)()) {
  return frame::guarded<&raiseConvertedException>(std::forward<Body>(body));
}

}  // namespace zvk::sibling

// Host objects: a six-word header, then the instance data of the class chain, zero-filled;
// reference counted, with live-object accounting and the pending host exception.
#pragma once

#include <atomic>

#include "host/objects/HostClass.h"

namespace zvk::host {

struct ObjectHeader {
  zvk::abi::Word magic;
  const HostClass* cls;
  std::atomic<intptr_t> references;
  zvk::abi::Word dying;
  zvk::abi::Word reserved[2];
};
static_assert(sizeof(ObjectHeader) == zvk::abi::kInstanceDataOffset);
static_assert(!zvk::abi::kThirtyTwoBitWords || sizeof(ObjectHeader) == 24);

// A new instance with one reference for the caller, class constructor functions run base first.
REALobject newObject(const HostClass* cls);
// The class of a host object; null for null.
const HostClass* classOf(REALobject object);
// Where the data of `declaring` (the object's class or a superclass) lies in the object.
void* instanceData(REALobject object, const HostClass* declaring);
// True when the object lives and is of `cls` or a subclass.
bool objectIsA(REALobject object, const HostClass* cls);
intptr_t referenceCount(REALobject object);

// Host objects alive now, and unlocks of objects that were not alive (each reported on stderr).
long liveHostObjectCount();
long overUnlockCount();

// "RuntimeRaiseException": the exception (locked here) waits until the plug-in function returns.
void raisePendingException(REALobject exception);
// The waiting exception with its reference for the caller, or null; clears it.
REALobject takePendingException();

// Locks and unlocks a reference of any kind held in a RawValue (strings, texts, arrays, objects).
void retainValue(const RawValue& value);
void releaseValue(const RawValue& value);

}  // namespace zvk::host

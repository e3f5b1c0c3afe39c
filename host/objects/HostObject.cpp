// Host object life: creation with constructors base first; on the last unlock the "Destructor"
// member, then class destructors most derived first, then the memory. Every lock and unlock is
// checked against the set of live objects, so an unlock too many is reported instead of freeing
// memory twice.
#include "host/objects/HostObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "host/HostFunctionTable.h"
#include "host/arrays/HostArray.h"
#include "host/calls/EventBinding.h"
#include "host/calls/Events.h"
#include "host/calls/Invoke.h"
#include "host/objects/Runtime.h"
#include "host/strings/HostString.h"

namespace zvk::host {

namespace {

// newObject writes this into every header and destroy clears it before freeing the memory; classOf
// treats a block without it as no host object.
constexpr zvk::abi::Word kObjectMagic = 0x484F5354;  // "HOST"

// Guards the set of objects counted as alive, and the tally of unlocks refused because the object
// was not alive or had no reference left.
struct LiveObjects {
  std::mutex mutex;
  std::unordered_set<REALobject> objects;
  long overUnlocks = 0;
};
LiveObjects& live() {
  static LiveObjects* instance = new LiveObjects;  // outlives every static destructor
  return *instance;
}

bool isLive(REALobject object) {
  std::lock_guard lock(live().mutex);
  return live().objects.count(object) != 0;
}

ObjectHeader* headerOf(REALobject object) { return reinterpret_cast<ObjectHeader*>(object); }

// The tally is raised under the lock but printed outside it; lockObject on an unknown pointer
// prints its own message and does not count here.
void reportOverUnlock(REALobject object) {
  {
    std::lock_guard lock(live().mutex);
    ++live().overUnlocks;
  }
  std::fprintf(stderr, "zvkhost: REALUnlockObject(%p): not a live host object; an unlock without a lock\n",
               static_cast<void*>(object));
}

// Only one "Destructor" member runs: the first parameterless one with a function, searched most
// derived first, so an override hides its base's. After it, every class destructor on the chain
// runs, most derived first, each with the object as its single argument.
void runDestructors(REALobject object) {
  const HostClass* cls = headerOf(object)->cls;
  RawValue self = RawValue::ofPointer(ValueType::Object, object);
  for (const MethodInfo* method : cls->findMethods("Destructor")) {
    if (method->function && method->declaration.parameters.empty()) {
      invoke(method->function, ValueType::Void, {&self, 1});
      break;
    }
  }
  for (const HostClass* c = cls; c; c = c->superclass) {
    if (c->destructor) invoke(c->destructor, ValueType::Void, {&self, 1});
  }
}

void destroy(REALobject object) {
  ObjectHeader* header = headerOf(object);
  // With the count reset to 1, a destructor that locks (2) and unlocks (1) in balance is harmless.
  header->dying = 1;
  header->references = 1;  // the destructors may lock and unlock the object in balance
  runDestructors(object);
  // Handlers attached to the object are forgotten before it leaves the live set and its memory
  // goes.
  if (Runtime* runtime = currentRuntime(); runtime && runtime->events) runtime->events->forget(object);
  {
    std::lock_guard lock(live().mutex);
    live().objects.erase(object);
  }
  header->magic = 0;
  std::free(object);
}

// A linear scan by exact, case-sensitive name; null when no entry matches.
void* stringFunction(std::string_view name) {
  for (const HostFunctionEntry& entry : stringFunctions()) {
    if (name == entry.name) return entry.address;
  }
  return nullptr;
}

// Kept per thread, so an exception raised on one thread is only taken by takePendingException on
// that same thread.
thread_local REALobject pendingException = nullptr;

// The root class's constructor first, as the host runs them.
void runConstructors(const HostClass* cls, RawValue& self) {
  // The recursion reaches the root first, so each class's constructor runs after all of its
  // superclasses' constructors.
  if (cls->superclass) runConstructors(cls->superclass, self);
  if (cls->constructor) invoke(cls->constructor, ValueType::Void, {&self, 1});
}

}  // namespace

// calloc zero-fills the header and the data of the whole chain in one block. A null class or a
// failed allocation gives null. The object enters the live set before any constructor runs, so
// constructors may lock and unlock it, but they must leave the count at 1 for the caller.
REALobject newObject(const HostClass* cls) {
  if (!cls) return nullptr;
  void* memory = std::calloc(1, cls->instanceSize);
  if (!memory) return nullptr;
  auto* header = static_cast<ObjectHeader*>(memory);
  header->magic = kObjectMagic;
  header->cls = cls;
  header->references = 1;
  auto object = static_cast<REALobject>(memory);
  {
    std::lock_guard lock(live().mutex);
    live().objects.insert(object);
  }
  RawValue self = RawValue::ofPointer(ValueType::Object, object);
  runConstructors(cls, self);
  return object;
}

const HostClass* classOf(REALobject object) {
  if (!object || headerOf(object)->magic != kObjectMagic) return nullptr;
  return headerOf(object)->cls;
}

// Plain arithmetic: `declaring` must be the object's class or one on its superclass chain. An
// object at address A and a class whose dataOffset is d give A + d.
void* instanceData(REALobject object, const HostClass* declaring) {
  return reinterpret_cast<char*>(object) + declaring->dataOffset;
}

bool objectIsA(REALobject object, const HostClass* cls) {
  const HostClass* own = classOf(object);
  return own && cls && own->isSubclassOf(cls);
}

// Gives 0 both for null and for a pointer not in the live set.
intptr_t referenceCount(REALobject object) {
  return object && isLive(object) ? headerOf(object)->references.load() : 0;
}

// Objects are looked for first: they are what is locked and unlocked most.
void lockObject(REALobject object) {
  if (!object) return;
  if (isLive(object)) {
    ++headerOf(object)->references;
    return;
  }
  // A pointer that is neither a live object nor a live array is only printed: it is not counted,
  // and nothing is changed.
  if (isLiveArray(object)) return lockArray(reinterpret_cast<REALarray>(object));  // an array as a variant
  std::fprintf(stderr, "zvkhost: REALLockObject(%p): not a live host object\n", static_cast<void*>(object));
}

void unlockObject(REALobject object) {
  if (!object) return;
  const bool liveObject = isLive(object);
  if (!liveObject && isLiveArray(object)) return unlockArray(reinterpret_cast<REALarray>(object));
  // Refused cases are a pointer that is neither a live object nor a live array, and a live object
  // whose count is already 0. Both are counted and printed, and no memory is touched.
  if (!liveObject || headerOf(object)->references.load() <= 0) {
    reportOverUnlock(object);
    return;
  }
  if (--headerOf(object)->references == 0) {
    // Reaching 0 while dying means a destructor unlocked once more than it locked. destroy is
    // already running further up the stack, so this path only reports.
    if (headerOf(object)->dying) {
      reportOverUnlock(object);
      return;
    }
    destroy(object);
  }
}

long liveHostObjectCount() {
  std::lock_guard lock(live().mutex);
  return static_cast<long>(live().objects.size());
}

long overUnlockCount() {
  std::lock_guard lock(live().mutex);
  return live().overUnlocks;
}

// The new exception is locked before the previous one is unlocked, so raising the same object
// twice keeps it alive. With the plug-in's own reference, its count goes to 2 on the first raise,
// then 3 and back to 2 on the second. Null is ignored and leaves any waiting exception in place.
void raisePendingException(REALobject exception) {
  if (!exception) return;
  lockObject(exception);
  REALobject previous = pendingException;
  pendingException = exception;
  unlockObject(previous);
}

// The slot's reference moves to the caller with no lock or unlock.
REALobject takePendingException() {
  REALobject exception = pendingException;
  pendingException = nullptr;
  return exception;
}

// Texts are locked through the "REALLockText" entry of the string function table, looked up by
// name on every call. Without that entry the text is left as is. Null pointers and other types are
// ignored.
void retainValue(const RawValue& value) {
  if (!value.p) return;
  switch (value.type) {
    case ValueType::String: lockString(static_cast<REALstring>(value.p)); break;
    case ValueType::Array: lockArray(static_cast<REALarray>(value.p)); break;
    case ValueType::Object: lockObject(static_cast<REALobject>(value.p)); break;
    case ValueType::Text:
      if (auto lock = reinterpret_cast<zvk::abi::HostFunctions::REALLockText>(stringFunction("REALLockText")))
        lock(static_cast<RuntimeText>(value.p));
      break;
    default: break;
  }
}

// The mirror of retainValue, with the same lookup by name for texts.
void releaseValue(const RawValue& value) {
  if (!value.p) return;
  switch (value.type) {
    case ValueType::String: unlockString(static_cast<REALstring>(value.p)); break;
    case ValueType::Array: unlockArray(static_cast<REALarray>(value.p)); break;
    case ValueType::Object: unlockObject(static_cast<REALobject>(value.p)); break;
    case ValueType::Text:
      if (auto unlock = reinterpret_cast<zvk::abi::HostFunctions::REALUnlockText>(stringFunction("REALUnlockText")))
        unlock(static_cast<RuntimeText>(value.p));
      break;
    default: break;
  }
}

}  // namespace zvk::host

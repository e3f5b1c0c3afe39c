/*
 * Defines the root class records and NSObject's reference counting. NSObject's record is
 * registered with its built-in selectors and the "self" and "description" accessors. Each object
 * starts with one reference and is deallocated when release drops the count from one to zero. A
 * process-wide counter tracks non-immortal objects for leak checks.
 */
#include "platform/runtime/NSObject.h"

#include <cinttypes>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/KeyValueAccessors.h"

namespace {
// Incremented by every constructor, decremented once per object by makeImmortal or the destructor,
// whichever comes first; only a count, so relaxed ordering is enough.
std::atomic<long> liveObjects{0};

// Built-in selectors are recorded with a marker implementation: they answer respondsToSelector:
// but are called as C++ members, never through objc_msgSend.
void nativeSelectorMarker() {}

// The accessor for the key "self": returns the receiver itself, borrowed.
NSObject* selfValue(NSObject* self) { return self; }
}  // namespace

namespace zvk::runtime {
void registerNativeSelectors(Class cls, std::initializer_list<SEL> selectors) {
  // The recorded type is void(*)() rather than KeyValueGetter, so findKeyValueAccessor never hands
  // these entries out as accessors.
  for (SEL selector : selectors) cls->addInstanceMethod(selector, {&nativeSelectorMarker, &typeid(void (*)())});
}
}  // namespace zvk::runtime

Class NSObject::classObject() {
  // A function-local static is initialized once, even when several threads call classObject at the
  // same time.
  static const Class cls = [] {
    Class root = zvk::runtime::defineNativeClass("NSObject", nullptr);
    zvk::runtime::registerNativeSelectors(
        root, {"retain", "release", "autorelease", "retainCount", "class", "isKindOfClass:", "isMemberOfClass:",
               "respondsToSelector:", "isEqual:", "hash", "copy", "valueForKey:", "valueForKeyPath:"});
    zvk::runtime::registerKeyValueAccessors(root,
                                            {{"self", &selfValue}, {"description", &zvk::runtime::descriptionValue}});
    return root;
  }();
  return cls;
}
// Running at load time puts "NSObject" in the registry before any lookup by name.
[[maybe_unused]] static const Class registeredNSObject = NSObject::classObject();

Class NSProxy::classObject() {
  static const Class cls = zvk::runtime::defineNativeClass("NSProxy", nullptr);
  return cls;
}
[[maybe_unused]] static const Class registeredNSProxy = NSProxy::classObject();

NSObject::NSObject() { liveObjects.fetch_add(1, std::memory_order_relaxed); }
NSObject::~NSObject() {
  // Immortal objects were already subtracted in makeImmortal, so they are not subtracted twice.
  if (!immortal_) liveObjects.fetch_sub(1, std::memory_order_relaxed);
}
void NSObject::makeImmortal() {
  if (!immortal_) liveObjects.fetch_sub(1, std::memory_order_relaxed);
  immortal_ = true;
}
long NSObject::liveObjectCount() { return liveObjects.load(); }

Class NSObject::nativeClass() const { return classObject(); }

NSObject* NSObject::retain() {
  if (!immortal_) retainCount_.fetch_add(1, std::memory_order_relaxed);
  return this;
}

void NSObject::release() {
  if (immortal_) return;
  // fetch_sub returns the old value, so 1 means this call dropped the last reference; acq_rel
  // makes other threads' earlier writes visible before dealloc runs.
  if (retainCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) dealloc();
}

NSObject* NSObject::autorelease() {
  AutoreleasePool::addObject(this);
  return this;
}

// Immortal objects report UINT32_MAX instead of a real count.
NSUInteger NSObject::retainCount() const { return immortal_ ? NSUInteger(UINT32_MAX) : retainCount_.load(); }

void NSObject::dealloc() { delete this; }

bool NSObject::isMemberOfClass(Class cls) const { return getClass() == cls; }
bool NSObject::respondsToSelector(SEL selector) const { return class_respondsToSelector(getClass(), selector); }
bool NSObject::isEqual(const NSObject* other) const { return other == this; }
NSUInteger NSObject::hash() const { return reinterpret_cast<NSUInteger>(this); }
// Returns the object itself with one new reference, which gives the +1 result the copy rule
// requires.
NSObject* NSObject::copy() const { return const_cast<NSObject*>(this)->retain(); }

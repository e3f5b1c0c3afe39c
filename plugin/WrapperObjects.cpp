// Handle access, the wrapper classes' constructor and destructor functions, and the wrapping of
// platform objects as host objects.
#include "plugin/WrapperObjects.h"

#include <cstring>

#include "platform/runtime/AutoreleasePool.h"
#include "plugin/ClassRecords.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"

namespace zvk::plugin {

namespace {

NSObject** handleSlot(REALobject instance) {
  return reinterpret_cast<NSObject**>(reinterpret_cast<char*>(instance) + instanceDataOffset());
}

void constructWrapper(REALobject) { CocoaInit(); }

void destroyWrapper(REALobject instance) {
  CocoaInit();
  // The host runs destructors whenever the last reference goes, also outside any call and its
  // pool; a platform exception thrown here is autoreleased.
  AutoreleasePool pool;
  guarded([&] {
    NSObject* handle = Handle(instance);
    if (handle == nullptr) return;
    // Only its own entry: a second wrapper of the object (made when the host could not lock the
    // first) leaves the first one's entry in place.
    if (InstancesDictionary != nullptr && CFDictionaryGetValue(InstancesDictionary, handle) == instance)
      CFDictionaryRemoveValue(InstancesDictionary, handle);
    handle->release();
    setHandle(instance, nullptr);
  });
}

REALobject wrapAs(const char* hostClass, NSObject* object) {
  if (object == nullptr) return nullptr;
  const void* known = InstancesDictionary != nullptr ? CFDictionaryGetValue(InstancesDictionary, object) : nullptr;
  // The known wrapper goes out with a reference of its own; a host that cannot lock it gets a new
  // wrapper instead, which owns the one reference the host makes it with.
  if (auto wrapper = HostRef<REALobject>::retain(static_cast<REALobject>(const_cast<void*>(known))); wrapper.owns())
    return wrapper.release();
  REALobject instance = REALnewInstance(hostClass);
  if (instance == nullptr) return nullptr;
  setHandle(instance, object->retain());
  if (InstancesDictionary != nullptr && known == nullptr) CFDictionarySetValue(InstancesDictionary, object, instance);
  return instance;
}

// Host class names are the platform class name and "ZVK"; longer names are not looked for.
constexpr size_t kLongestClassName = 199;
constexpr char kHostClassSuffix[] = "ZVK";

}  // namespace

size_t instanceDataOffset() {
  for (const REALclassDefinition* record : kClassesInRegistrationOrder) {
    if (record->superName == nullptr && record->dataOffset != 0) return record->dataOffset;
  }
  return abi::kInstanceDataOffset;
}

NSObject* Handle(REALobject instance) { return *handleSlot(instance); }
void setHandle(REALobject instance, NSObject* handle) { *handleSlot(instance) = handle; }

#define ZVK_WRAPPER_LIFECYCLE(Name)                                           \
  void Name##Constructor(REALobject instance) { constructWrapper(instance); } \
  void Name##Destructor(REALobject instance) { destroyWrapper(instance); }
ZVK_WRAPPER_LIFECYCLE(NSMetadataQuery)
ZVK_WRAPPER_LIFECYCLE(NSMetadataItem)
ZVK_WRAPPER_LIFECYCLE(NSPredicate)
ZVK_WRAPPER_LIFECYCLE(NSMetadataQueryResultGroup)
ZVK_WRAPPER_LIFECYCLE(NSExpression)
#undef ZVK_WRAPPER_LIFECYCLE

REALobject NewNSPredicateZVK(NSObject* predicate) { return wrapAs("NSPredicateZVK", predicate); }
REALobject NewNSExpressionZVK(NSObject* expression) { return wrapAs("NSExpressionZVK", expression); }
REALobject NewNSMetadataItemZVK(NSObject* item) { return wrapAs("NSMetadataItemZVK", item); }
REALobject NewNSMetadataQueryResultGroupZVK(NSObject* group) { return wrapAs("NSMetadataQueryResultGroupZVK", group); }
REALobject NewNSNotificationZVK(NSNotification* notification) { return wrapAs("NSNotificationZVK", notification); }
REALobject NewNSSortDescriptorZVK(NSSortDescriptor* descriptor) { return wrapAs("NSSortDescriptorZVK", descriptor); }

REALobject NewWrapperZVK(const char* hostClass, NSObject* object) { return wrapAs(hostClass, object); }

REALobject NewNSObjectZVK(NSObject* object) {
  if (object == nullptr) return nullptr;
  for (Class cls = object->getClass(); cls != nullptr; cls = class_getSuperclass(cls)) {
    const char* name = class_getName(cls);
    if (name == nullptr) continue;
    const size_t length = std::strlen(name);
    if (length > kLongestClassName) continue;
    char hostClass[kLongestClassName + sizeof kHostClassSuffix];
    // The suffix's own terminating zero ends the name.
    std::memcpy(hostClass, name, length);  // NOLINT(bugprone-not-null-terminated-result)
    std::memcpy(hostClass + length, kHostClassSuffix, sizeof kHostClassSuffix);
    if (REALobject instance = REALnewInstance(hostClass)) {
      setHandle(instance, object->retain());
      return instance;
    }
  }
  return nullptr;
}

REALobject NewNSObjectZVK(NSObject* object, Class required) {
  if (object == nullptr || required == nullptr || !object->isKindOfClass(required)) return nullptr;
  return NewNSObjectZVK(object);
}

}  // namespace zvk::plugin

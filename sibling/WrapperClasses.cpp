// "NSObjectZVK", "NSNotificationZVK" and "NSSortDescriptorZVK": wrapper classes laid out as the
// plug-in's, Handle in the first data word; and the wrapping of platform objects by class name.
#include <array>
#include <string>

#include "platform/collections/NSSortDescriptor.h"
#include "platform/events/NSNotification.h"
#include "platform/runtime/send.h"
#include "platform/text/NSString.h"
#include "sibling/InstancesDictionary.h"
#include "sibling/SiblingClasses.h"
#include "sibling/SiblingHost.h"
#include "sibling/SiblingServices.h"

namespace zvk::sibling {

namespace {

extern REALclassDefinition NSObjectZVKClass;

// The subclasses have no data of their own and use NSObjectZVK's.
Word& handleWord(REALobject self) { return instanceWords(self, NSObjectZVKClass)[kHandleWord]; }
NSObject* handleOf(REALobject self) { return reinterpret_cast<NSObject*>(handleWord(self)); }

// As the plug-in's wrapper destructors: the entry goes whichever host object it names, then the
// retain is dropped; a release that raises leaves Handle as it was.
void wrapperDestructor(REALobject self) {
  NSObject* handle = handleOf(self);
  if (handle == nullptr) return;
  guarded([&] {
    removeHostObject(handle);
    handle->release();
    handleWord(self) = 0;
  });
}

REALstring objectDescription(REALobject self) {
  return guarded([&] { return hostStringFromNSString(send<&NSObject::description>(handleOf(self))); });
}

REALstring objectClassName(REALobject self) {
  return guarded([&]() -> REALstring {
    NSObject* handle = handleOf(self);
    return handle != nullptr ? hostStringFromNSString(NSStringFromClass(handle->getClass())) : nullptr;
  });
}

REALstring notificationName(REALobject self) {
  return guarded([&] { return hostStringFromNSString(send<&NSNotification::name>(handleOf(self))); });
}

REALobject notificationObject(REALobject self) {
  return guarded([&] { return wrapPlatformObject(send<&NSNotification::object>(handleOf(self))); });
}

void sortDescriptorConstructor(REALobject self, REALstring key, bool ascending) {
  if (handleOf(self) != nullptr) {
    raiseHostException("UnsupportedOperationException", "Constructor called too often. Object is already initialized.");
    return;
  }
  guarded([&] {
    auto* descriptor = new NSSortDescriptor(nsStringFromHostString(key), ascending);
    handleWord(self) = reinterpret_cast<Word>(descriptor);
    enterHostObject(descriptor, self);
  });
}

REALstring sortDescriptorKey(REALobject self) {
  return guarded([&] { return hostStringFromNSString(send<&NSSortDescriptor::key>(handleOf(self))); });
}

bool sortDescriptorAscending(REALobject self) {
  return guarded([&] { return send<&NSSortDescriptor::ascending>(handleOf(self)); });
}

REALproperty objectProperties[] = {handlePropertyRecord()};
REALmethodDefinition objectMethods[] = {
    methodRecord<&objectDescription>("Description as String"),
    methodRecord<&objectClassName>("ClassName as String"),
};
REALmethodDefinition notificationMethods[] = {
    methodRecord<&notificationName>("Name as String"),
    methodRecord<&notificationObject>("Object as Variant"),
};
REALmethodDefinition sortDescriptorMethods[] = {
    methodRecord<&sortDescriptorConstructor>("Constructor(key as String, ascending as Boolean)"),
    methodRecord<&sortDescriptorKey>("Key as String"),
    methodRecord<&sortDescriptorAscending>("Ascending as Boolean"),
};

REALclassDefinition makeObjectClass() {
  REALclassDefinition record =
      ClassRecord("NSObjectZVK", nullptr, kHandleDataSize).properties(objectProperties).methods(objectMethods);
  record.destructor = memberFunction<&wrapperDestructor>();
  return record;
}

REALclassDefinition NSObjectZVKClass = makeObjectClass();
REALclassDefinition NSNotificationZVKClass =
    ClassRecord("NSNotificationZVK", "NSObjectZVK", 0).methods(notificationMethods);
REALclassDefinition NSSortDescriptorZVKClass =
    ClassRecord("NSSortDescriptorZVK", "NSObjectZVK", 0).methods(sortDescriptorMethods);

const auto kRecords =
    std::to_array<REALclassDefinition*>({&NSObjectZVKClass, &NSNotificationZVKClass, &NSSortDescriptorZVKClass});

// Platform class names longer than this are not tried as host class names.
constexpr size_t kMaxClassNameLength = 199;

}  // namespace

std::span<REALclassDefinition* const> wrapperClassRecords() { return kRecords; }

REALobject wrapPlatformObject(NSObject* object) {
  if (object == nullptr) return nullptr;
  if (REALobject registered = registeredHostObject(object)) {
    lockHostObject(registered);
    return registered;
  }
  for (Class cls = object->getClass(); cls != nullptr; cls = cls->superclass) {
    if (cls->name.empty() || cls->name.size() > kMaxClassNameLength) continue;
    REALobject made = newHostInstance((cls->name + "ZVK").c_str());
    if (made == nullptr) continue;
    // A class found by name may be another plug-in's: its Handle lies where every wrapper's does.
    auto* data = reinterpret_cast<Word*>(reinterpret_cast<char*>(made) + abi::kInstanceDataOffset);
    data[kHandleWord] = reinterpret_cast<Word>(object->retain());
    enterHostObject(object, made);
    return made;
  }
  return nullptr;
}

}  // namespace zvk::sibling

// ZVKREALobjectWrapper and its run-time methods "wrap:" and "unwrap" (SiblingServices.h).
#include "sibling/REALobjectWrapper.h"

#include "sibling/SiblingHost.h"
#include "sibling/SiblingServices.h"

ZVKREALobjectWrapper::ZVKREALobjectWrapper(REALobject object) : object_(object) {
  zvk::sibling::lockHostObject(object_);
}

ZVKREALobjectWrapper::~ZVKREALobjectWrapper() { zvk::sibling::unlockHostObject(object_); }

namespace {

NSObject* wrap(Class, REALobject object) {
  return object != nullptr ? autoreleased(new ZVKREALobjectWrapper(object)) : nullptr;
}

// The run-time table also serves classes derived at run time; only a real wrapper has an object.
REALobject unwrap(NSObject* self) {
  auto* wrapper = dynamic_cast<ZVKREALobjectWrapper*>(self);
  if (wrapper == nullptr) return nullptr;
  REALobject object = wrapper->object();
  zvk::sibling::lockHostObject(object);
  return object;
}

}  // namespace

// Registered with the platform when the module loads.
ZVK_DEFINE_CLASS_WITH(ZVKREALobjectWrapper, NSObject, [](Class cls) {
  class_addClassMethod(cls, zvk::sibling::kWrap, &wrap);
  class_addMethod(cls, zvk::sibling::kUnwrap, &unwrap);
});

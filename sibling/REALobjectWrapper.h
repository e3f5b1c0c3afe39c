// ZVKREALobjectWrapper: a platform object that carries a host object, so that host objects can
// travel through platform collections and values.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/runtime/NSObject.h"

// In the global namespace: the platform knows it by its C++ name.
class ZVKREALobjectWrapper : public NSObject {
  ZVK_CLASS(ZVKREALobjectWrapper, NSObject)
 public:
  // Takes one host reference on the object, dropped when the wrapper is freed.
  explicit ZVKREALobjectWrapper(REALobject object);
  REALobject object() const { return object_; }

 protected:
  ~ZVKREALobjectWrapper() override;

 private:
  REALobject object_;
};

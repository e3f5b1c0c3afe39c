// A host object reference held while a conversion fills it, unlocked if a platform exception
// leaves the conversion before it is handed over.
#pragma once

#include <utility>

#include "include/zvk/host_functions.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin {

class HeldHostObject {
 public:
  explicit HeldHostObject(REALobject object) : object_(object) {}
  HeldHostObject(const HeldHostObject&) = delete;
  HeldHostObject& operator=(const HeldHostObject&) = delete;
  ~HeldHostObject() {
    if (object_ != nullptr) REALUnlockObject(object_);
  }
  REALobject get() const { return object_; }
  // Hands the reference over to the caller.
  REALobject release() { return std::exchange(object_, nullptr); }

 private:
  REALobject object_;
};

}  // namespace zvk::plugin

// HostRef<T>: the one owner of a host reference in the plug-in, as Ref<T> is for platform objects.
// Move-only; it says at construction whether it adopts a reference the caller was given (+1) or
// retains (locks) a borrowed value, and release() hands the reference on as a result.
#pragma once

#include <utility>

#include "include/zvk/host_functions.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin {

// One lock/unlock pair per kind of host value. Locking tells whether a reference was taken (the
// host may lack the function). Arrays, memory blocks and folder items are host objects; numbers,
// read from arrays like the rest, hold no reference.
template <class Value>
struct HostReferences {
  static bool lock(Value) { return false; }
  static void unlock(Value) {}
};
template <>
struct HostReferences<REALobject> {
  static bool lock(REALobject object) { return REALLockObject(object); }
  static void unlock(REALobject object) { REALUnlockObject(object); }
};
template <>
struct HostReferences<REALstring> {
  static bool lock(REALstring string) { return REALLockString(string); }
  static void unlock(REALstring string) { REALUnlockString(string); }
};
template <>
struct HostReferences<RuntimeText> {
  static bool lock(RuntimeText text) { return REALLockText(text); }
  static void unlock(RuntimeText text) { REALUnlockText(text); }
};
template <class Object>
struct HostObjectReferences {
  static bool lock(Object object) { return REALLockObject(reinterpret_cast<REALobject>(object)); }
  static void unlock(Object object) { REALUnlockObject(reinterpret_cast<REALobject>(object)); }
};
template <>
struct HostReferences<REALarray> : HostObjectReferences<REALarray> {};
template <>
struct HostReferences<REALmemoryBlock> : HostObjectReferences<REALmemoryBlock> {};
template <>
struct HostReferences<REALfolderItem> : HostObjectReferences<REALfolderItem> {};

template <class Value>
class HostRef {
 public:
  HostRef() = default;
  // Takes over the reference the caller was given with `value` (null: nothing).
  static HostRef adopt(Value value) { return HostRef(value, value != Value{}); }
  // Takes a reference of its own on a borrowed value. When the host cannot lock, the holder keeps
  // the value but owns nothing (owns() is false), so nothing is unlocked that was not locked.
  static HostRef retain(Value value) { return HostRef(value, value != Value{} && HostReferences<Value>::lock(value)); }

  HostRef(HostRef&& other) noexcept
      : value_(std::exchange(other.value_, Value{})), owned_(std::exchange(other.owned_, false)) {}
  // The new reference is taken over before the old one is dropped: an unlock can run host code.
  HostRef& operator=(HostRef&& other) noexcept {
    HostRef previous(std::move(*this));
    value_ = std::exchange(other.value_, Value{});
    owned_ = std::exchange(other.owned_, false);
    return *this;
  }
  HostRef(const HostRef&) = delete;
  HostRef& operator=(const HostRef&) = delete;
  ~HostRef() {
    if (owned_) HostReferences<Value>::unlock(value_);
  }

  Value get() const { return value_; }
  bool owns() const { return owned_; }
  explicit operator bool() const { return value_ != Value{}; }
  // Hands the value, and the reference the holder owned, on to the caller.
  Value release() {
    owned_ = false;
    return std::exchange(value_, Value{});
  }

 private:
  HostRef(Value value, bool owned) : value_(value), owned_(owned) {}

  Value value_{};
  bool owned_ = false;
};

}  // namespace zvk::plugin

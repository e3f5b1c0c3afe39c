// Reading one element of a host array: straight from the element storage that older hosts expose
// in the array record, or through the host's accessors.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "include/zvk/plugin_records.h"
#include "plugin/ClassRegistration.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin {

// The element storage of a host array: hosts up to 2015.011 keep a pointer to it in word 7 of the
// array record (null while the array has none). Null for newer hosts, whose word 7 must never be
// read, and for a null array.
inline const unsigned char* DirectArrayStorage(REALarray array) {
  if (array == nullptr || hostVersion > abi::kLastHostWithDirectArrayStorage) return nullptr;
  const abi::Word* record = reinterpret_cast<const abi::Word*>(array);
  return reinterpret_cast<const unsigned char*>(record[abi::kArrayStorageWord]);
}

// The element at `index` as stored, at its natural size (one pointer for strings, texts and
// objects, which come without a reference of their own); nothing when the host exposes no storage.
template <class Element>
std::optional<Element> StoredArrayElement(REALarray array, intptr_t index) {
  const unsigned char* storage = DirectArrayStorage(array);
  if (storage == nullptr) return std::nullopt;
  Element element;
  std::memcpy(&element, storage + static_cast<size_t>(index) * sizeof(Element), sizeof(Element));
  return element;
}

// References taken and dropped by element kind; numbers hold none. Locking tells whether a
// reference was taken (the host may lack the function).
inline bool LockElement(REALobject element) { return element != nullptr && REALLockObject(element); }
inline bool LockElement(REALstring element) { return element != nullptr && REALLockString(element); }
inline bool LockElement(RuntimeText element) { return element != nullptr && REALLockText(element); }
template <class Number>
bool LockElement(Number) { return false; }
inline void UnlockElement(REALobject element) { if (element) REALUnlockObject(element); }
inline void UnlockElement(REALstring element) { if (element) REALUnlockString(element); }
inline void UnlockElement(RuntimeText element) { if (element) REALUnlockText(element); }
template <class Number>
void UnlockElement(Number) {}

// An element read from a host array and the reference held for it, if one was taken: dropped
// when the holder goes, and only then, so that nothing the host program holds is unlocked.
template <class Element>
class HeldElement {
 public:
  HeldElement(Element value, bool referenced) : value_(value), referenced_(referenced) {}
  HeldElement(const HeldElement&) = delete;
  HeldElement& operator=(const HeldElement&) = delete;
  ~HeldElement() {
    if (referenced_) UnlockElement(value_);
  }
  Element get() const { return value_; }

 private:
  Element value_;
  bool referenced_;
};

// The typed array read: the stored element (locked here when the host can) when the host exposes
// the storage, else the array's get procedure, which gives strings, texts and objects with a
// reference. 0 or null when the element cannot be read.
template <class Element>
HeldElement<Element> ReadArrayElement(REALarray array, intptr_t index) {
  if (std::optional<Element> stored = StoredArrayElement<Element>(array, index)) {
    return HeldElement<Element>(*stored, LockElement(*stored));
  }
  Element element{};
  REALGetArrayValue(array, index, &element);
  return HeldElement<Element>(element, true);
}

}  // namespace zvk::plugin

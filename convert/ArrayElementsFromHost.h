// Reading one element of a host array: straight from the element storage that older hosts expose
// in the array record, or through the host's accessors.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>

#include "include/zvk/plugin_records.h"
#include "plugin/ClassRegistration.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"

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

// The typed array read, with the reference held for the element: the stored element (retained
// here when the host can) when the host exposes the storage, else the array's get procedure, which
// gives strings, texts and objects with a reference. 0 or null when the element cannot be read.
// Nothing the host program holds is unlocked when the holder goes: only what was taken for it.
template <class Element>
HostRef<Element> ReadArrayElement(REALarray array, intptr_t index) {
  if (std::optional<Element> stored = StoredArrayElement<Element>(array, index))
    return HostRef<Element>::retain(*stored);
  Element element{};
  REALGetArrayValue(array, index, &element);
  return HostRef<Element>::adopt(element);
}

}  // namespace zvk::plugin

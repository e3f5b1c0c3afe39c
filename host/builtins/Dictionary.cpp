// "Dictionary": variant keys and values in insertion order. Two keys are equal when they have
// the same type code and the same value; strings compare by their UTF-8 bytes (case-sensitive),
// objects by identity.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/arrays/HostArray.h"
#include "host/builtins/Builtins.h"
#include "host/builtins/Records.h"
#include "host/builtins/Variant.h"
#include "host/objects/HostObject.h"
#include "host/objects/Runtime.h"
#include "host/strings/HostString.h"

namespace zvk::host {

namespace {

// Keeps insertion order in `entries`. `index` maps a key's identity string to that key's position
// in `entries`, and `removeKey` keeps the two in step.
struct Store {
  std::vector<std::pair<REALobject, REALobject>> entries;  // both locked
  std::unordered_map<std::string, size_t> index;           // key identity -> entry
};

// Only a pointer lives in the instance data. The constructor allocates the Store and the
// destructor frees it.
struct DictionaryData {
  Store* store;
};

// Returns null when there is no runtime, when "Dictionary" is not registered, or when `self` is
// not a Dictionary. Every method below treats null as "do nothing" and returns a zero result.
Store* storeOf(REALobject self) {
  Runtime* runtime = currentRuntime();
  const HostClass* cls = runtime ? runtime->classes.find("Dictionary") : nullptr;
  if (!cls || !objectIsA(self, cls)) return nullptr;
  return static_cast<DictionaryData*>(instanceData(self, cls))->store;
}

// The identity of a key: its type code, then its value's bytes.
std::string identityOf(REALobject key) {
  // The type code comes first, so two values of different types whose bytes happen to match still
  // get different identities.
  int32_t code = variantTypeCode(key);
  std::string identity(reinterpret_cast<const char*>(&code), sizeof code);
  // A null key's identity is only its type code, so every null key shares one entry.
  if (!key) return identity;
  // An object key is itself: its address is the identity.
  if (!isVariant(key))
    return identity.append(reinterpret_cast<const char*>(&key), sizeof key);  // NOLINT(bugprone-sizeof-expression)
  // Strings add their UTF-8 bytes, so "a" and "A" are two different keys.
  RawValue value = variantValue(key);
  if (value.type == ValueType::String) return identity + hostStringUTF8(static_cast<REALstring>(value.p));
  // Unsigned and signed kinds share a type code; their stored bits tell them apart.
  identity.push_back(static_cast<char>(value.type));
  // Zeroed first, so any bytes the stored value does not cover are identical for equal values, and
  // an equal value always yields an equal identity.
  uint64_t bits = 0;
  value.store(&bits);
  return identity.append(reinterpret_cast<const char*>(&bits), sizeof bits);
}

// Looks the class up by name, so an instance of a subclass still reaches the Dictionary part of
// its data.
void construct(REALobject self) {
  Runtime* runtime = currentRuntime();
  static_cast<DictionaryData*>(instanceData(self, runtime->classes.find("Dictionary")))->store = new Store;
}

// Drops the one reference taken on each key and value when it was inserted. Clearing the pointer
// afterwards makes a second call find no store and return.
void destruct(REALobject self) {
  Store* store = storeOf(self);
  if (!store) return;
  for (auto& [key, value] : store->entries) {
    unlockObject(key);
    unlockObject(value);
  }
  delete store;
  Runtime* runtime = currentRuntime();
  static_cast<DictionaryData*>(instanceData(self, runtime->classes.find("Dictionary")))->store = nullptr;
}

// Returns the value with a reference for the caller. A missing key raises KeyNotFoundException and
// returns null.
REALobject value(REALobject self, REALobject key) {
  Store* store = storeOf(self);
  if (!store) return nullptr;
  auto it = store->index.find(identityOf(key));
  if (it == store->index.end()) {
    raiseHostException("KeyNotFoundException", "The key is not in the dictionary");
    return nullptr;
  }
  REALobject found = store->entries[it->second].second;
  lockObject(found);
  return found;
}

void setValue(REALobject self, REALobject key, REALobject newValue) {
  Store* store = storeOf(self);
  if (!store) return;
  // The new value is locked before the old one is unlocked. If the caller passes the value already
  // stored, its count therefore never drops to zero in between.
  lockObject(newValue);
  // The candidate position is the current size, which is the new entry's slot if the key is new.
  // An existing key keeps its position, so replacing a value does not change the order.
  auto [it, inserted] = store->index.try_emplace(identityOf(key), store->entries.size());
  if (inserted) {
    // Only a new key is locked and kept. On replacement, the key object stored first stays in the
    // entry.
    lockObject(key);
    store->entries.emplace_back(key, newValue);
  } else {
    REALobject old = store->entries[it->second].second;
    store->entries[it->second].second = newValue;
    unlockObject(old);
  }
}

// Positions run from 0 in insertion order. Anything outside 0 to count−1 raises
// OutOfBoundsException, and a found key is returned with a reference for the caller.
REALobject keyAt(REALobject self, intptr_t index) {
  Store* store = storeOf(self);
  if (!store) return nullptr;
  if (index < 0 || static_cast<size_t>(index) >= store->entries.size()) {
    raiseHostException("OutOfBoundsException", "The index is outside the dictionary");
    return nullptr;
  }
  REALobject key = store->entries[static_cast<size_t>(index)].first;
  lockObject(key);
  return key;
}

bool hasKey(REALobject self, REALobject key) {
  Store* store = storeOf(self);
  return store && store->index.count(identityOf(key)) != 0;
}

// Erasing shifts later entries down one place, so every stored position above the removed one is
// decremented. For example, with entries a, b, c at 0, 1, 2, removing b moves c from 2 to 1.
void removeKey(REALobject self, REALobject key) {
  Store* store = storeOf(self);
  if (!store) return;
  auto it = store->index.find(identityOf(key));
  if (it == store->index.end()) {
    raiseHostException("KeyNotFoundException", "The key is not in the dictionary");
    return;
  }
  size_t position = it->second;
  // Copied before the erase destroys the pair. The references are dropped last, so the store is
  // already consistent when they go.
  auto [oldKey, oldValue] = store->entries[position];
  store->entries.erase(store->entries.begin() + static_cast<ptrdiff_t>(position));
  store->index.erase(it);
  for (auto& [identity, at] : store->index) {
    if (at > position) --at;
  }
  unlockObject(oldKey);
  unlockObject(oldValue);
}

intptr_t count(REALobject self) {
  Store* store = storeOf(self);
  return store ? static_cast<intptr_t>(store->entries.size()) : 0;
}

}  // namespace

// Static arrays and record are built once, on the first call, and outlive the registry that points
// at them.
void registerDictionaryClass(ClassRegistry& classes) {
  static REALproperty properties[] = {accessorProperty("Count", "Integer", &count)};
  static REALmethodDefinition methods[] = {
      method(zvk::abi::FrameworkMethods::kDictionaryValue, &value),
      method(zvk::abi::FrameworkMethods::kDictionarySetValue, &setValue),
      method(zvk::abi::FrameworkMethods::kDictionaryKey, &keyAt),
      method("HasKey(key As Variant) As Boolean", &hasKey),
      method("Remove(key As Variant)", &removeKey),
  };
  static REALclassDefinition* record =
      builtinRecord({"Dictionary", nullptr, sizeof(DictionaryData), reinterpret_cast<zvk::abi::Proc>(&construct),
                     reinterpret_cast<zvk::abi::Proc>(&destruct), properties, methods});
  registerBuiltinRecord(classes, *record);
}

}  // namespace zvk::host

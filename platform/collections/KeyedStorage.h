// The hash storage behind dictionaries and sets: entries in insertion order, found through an
// index by hash whose buckets compare with the key callbacks. Reading changes nothing, so any
// number of threads may read while none writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/collections/CFDictionary.h"
#include "platform/collections/HashIndex.h"
#include "platform/collections/NSSet.h"

namespace zvk::collections {

// One side's callbacks (keys or values), with null functions meaning identity and no ownership.
struct SideCallbacks {
  CFDictionaryRetainCallBack retain = nullptr;
  CFDictionaryReleaseCallBack release = nullptr;
  CFDictionaryCopyDescriptionCallBack copyDescription = nullptr;
  CFDictionaryEqualCallBack equal = nullptr;
  CFDictionaryHashCallBack hash = nullptr;
  // True only for the platform's object callbacks: then entries may be messaged as objects.
  bool objects = false;
};

class KeyedStorage {
 public:
  struct Entry {
    const void* key;
    const void* value;
    CFHashCode hash;
    bool live;
  };
  enum class Store { setOrReplace, addOnly, replaceOnly };

  KeyedStorage(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values);
  // The same callbacks, each live entry retained again through them.
  KeyedStorage(const KeyedStorage& other);
  KeyedStorage& operator=(const KeyedStorage&) = delete;
  ~KeyedStorage();

  size_t count() const { return live_; }
  const Entry* find(const void* key) const;
  void store(const void* key, const void* value, Store mode);
  void remove(const void* key);
  void removeAll();
  void reserve(size_t capacity);

  template <class Visit>
  void forEach(Visit&& visit) const {
    for (const Entry& entry : entries_)
      if (entry.live) visit(entry);
  }

  const SideCallbacks& keyCallbacks() const { return keys_; }
  const SideCallbacks& valueCallbacks() const { return values_; }
  bool valuesEqual(const void* a, const void* b) const;
  // A key's or value's text inside a collection description; opaque entries print their address.
  std::u16string describeKey(const void* key, unsigned level) const;
  std::u16string describeValue(const void* value, unsigned level) const;

 private:
  CFHashCode hashOf(const void* key) const;
  bool keysEqual(const void* a, const void* b) const;
  size_t positionOf(const void* key, CFHashCode hash) const;  // npos when absent
  void compactIfSparse();
  void rebuildIndex();

  SideCallbacks keys_;
  SideCallbacks values_;
  std::vector<Entry> entries_;
  HashIndex index_;
  size_t live_ = 0;
};

}  // namespace zvk::collections

// The nested storage types the public headers declare.
struct NSDictionary::Storage : zvk::collections::KeyedStorage {
  using KeyedStorage::KeyedStorage;
};
struct NSSet::Storage : zvk::collections::KeyedStorage {
  using KeyedStorage::KeyedStorage;
};

namespace zvk::collections {
// Reaches the storage of a dictionary or set from the CoreFoundation functions.
struct StorageAccess {
  static NSDictionary::Storage& of(const NSDictionary* dictionary) { return *dictionary->storage_; }
  static NSSet::Storage& of(const NSSet* set) { return *set->storage_; }
  // Gives `to` the entries and callbacks of `from`, each entry retained again.
  static void copy(NSDictionary* to, const NSDictionary* from) {
    to->storage_ = std::make_unique<NSDictionary::Storage>(*from->storage_);
  }
  static void copy(NSSet* to, const NSSet* from) { to->storage_ = std::make_unique<NSSet::Storage>(*from->storage_); }
};
}  // namespace zvk::collections

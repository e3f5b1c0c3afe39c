// The insertion-ordered hash storage of dictionaries and sets.
#include "platform/collections/KeyedStorage.h"

#include "platform/collections/CollectionSupport.h"
#include "platform/text/NSString.h"

namespace zvk::collections {

namespace {
constexpr size_t npos = HashIndex::npos;  // "absent", in the index's own word

// Null callbacks give all-null sides: identity hashing and equality, no ownership. The objects
// flag is set only when the retain function is one of the platform tables', so a table that merely
// shares the other functions is never messaged.
SideCallbacks sideFrom(const CFDictionaryKeyCallBacks* callbacks) {
  if (!callbacks) return {};
  bool objects = callbacks->retain == kCFTypeDictionaryKeyCallBacks.retain ||
                 callbacks->retain == kCFCopyStringDictionaryKeyCallBacks.retain;
  return {callbacks->retain, callbacks->release, callbacks->copyDescription,
          callbacks->equal,  callbacks->hash,    objects};
}

SideCallbacks sideFrom(const CFDictionaryValueCallBacks* callbacks) {
  if (!callbacks) return {};
  bool objects = callbacks->retain == kCFTypeDictionaryValueCallBacks.retain;
  // Values are never hashed, so the value side's hash stays null.
  return {callbacks->retain, callbacks->release, callbacks->copyDescription, callbacks->equal, nullptr, objects};
}

// Spreads the low bits of an address, which alignment leaves at zero.
CFHashCode addressHash(const void* pointer) {
  // For example, 0x1000 becomes 0x1000 ^ 0x100 ^ 0x1 = 0x1101.
  auto bits = reinterpret_cast<uintptr_t>(pointer);
  return bits ^ (bits >> 4) ^ (bits >> 12);
}

const void* retainThrough(const SideCallbacks& side, const void* item) {
  return side.retain ? side.retain(kCFAllocatorDefault, item) : item;
}
void releaseThrough(const SideCallbacks& side, const void* item) {
  if (side.release) side.release(kCFAllocatorDefault, item);
}

std::u16string describeThrough(const SideCallbacks& side, const void* item, unsigned level) {
  if (side.objects) return describeElement(static_cast<const NSObject*>(item), level);
  if (side.copyDescription) {
    // The description is +1, so it is released once its characters are copied out; a NULL
    // description falls back to the address.
    const NSString* text = side.copyDescription(item);
    if (!text) return describeAddress(item);
    std::u16string characters = text->characters();
    const_cast<NSString*>(text)->release();
    return characters;
  }
  return describeAddress(item);
}
}  // namespace

KeyedStorage::KeyedStorage(const CFDictionaryKeyCallBacks* keys, const CFDictionaryValueCallBacks* values)
    : keys_(sideFrom(keys)), values_(sideFrom(values)) {}

KeyedStorage::KeyedStorage(const KeyedStorage& other) : keys_(other.keys_), values_(other.values_) {
  // Only live entries are copied, so the copy starts compacted with fresh positions, and its index
  // is rebuilt from the stored hashes without calling the hash callback.
  reserve(other.live_);
  other.forEach([&](const Entry& entry) {
    const void* key = retainThrough(keys_, entry.key);
    const void* value = retainThrough(values_, entry.value);
    entries_.push_back({key, value, entry.hash, true});
  });
  live_ = entries_.size();
  rebuildIndex();
}

KeyedStorage::~KeyedStorage() { removeAll(); }

void KeyedStorage::reserve(size_t capacity) {
  entries_.reserve(capacity);
  index_.reserve(capacity);
}

// Without a hash callback the key's address is hashed, which matches the address equality that
// keysEqual falls back to.
CFHashCode KeyedStorage::hashOf(const void* key) const { return keys_.hash ? keys_.hash(key) : addressHash(key); }

bool KeyedStorage::keysEqual(const void* a, const void* b) const {
  return a == b || (keys_.equal && keys_.equal(a, b));
}

bool KeyedStorage::valuesEqual(const void* a, const void* b) const {
  return a == b || (values_.equal && values_.equal(a, b));
}

size_t KeyedStorage::positionOf(const void* key, CFHashCode hash) const {
  return index_.find(hash, [&](size_t position) { return keysEqual(entries_[position].key, key); });
}

const KeyedStorage::Entry* KeyedStorage::find(const void* key) const {
  // An empty storage answers without calling the hash callback.
  if (live_ == 0) return nullptr;
  size_t position = positionOf(key, hashOf(key));
  return position == npos ? nullptr : &entries_[position];
}

void KeyedStorage::store(const void* key, const void* value, Store mode) {
  // Computed once and kept in the entry, so later index rebuilds never call the hash callback
  // again.
  CFHashCode hash = hashOf(key);
  size_t position = positionOf(key, hash);
  if (position != npos) {
    // Add on a present key does nothing, and the value is not retained.
    if (mode == Store::addOnly) return;
    // The entry keeps its key and place; the new value is taken before the old one goes, since
    // they may be the same object.
    const void* taken = retainThrough(values_, value);
    const void* old = std::exchange(entries_[position].value, taken);
    releaseThrough(values_, old);
    return;
  }
  // Replace on an absent key likewise takes no ownership.
  if (mode == Store::replaceOnly) return;
  const void* ownKey = retainThrough(keys_, key);
  const void* ownValue = retainThrough(values_, value);
  bool pushed = false;
  try {
    // New keys go to the end, which keeps insertion order.
    entries_.push_back({ownKey, ownValue, hash, true});
    pushed = true;
    index_.insert(hash, entries_.size() - 1);
  } catch (...) {  // out of memory: leave the storage as it was
    if (pushed) entries_.pop_back();
    releaseThrough(keys_, ownKey);
    releaseThrough(values_, ownValue);
    throw;
  }
  ++live_;
}

void KeyedStorage::remove(const void* key) {
  if (live_ == 0) return;
  CFHashCode hash = hashOf(key);
  size_t position = positionOf(key, hash);
  if (position == npos) return;
  // The entry stays as a dead slot instead of being erased, so the positions the index holds for
  // later entries stay valid.
  Entry& entry = entries_[position];
  const void* oldKey = entry.key;
  const void* oldValue = entry.value;
  entry = {nullptr, nullptr, 0, false};
  index_.erase(hash, position);
  --live_;
  compactIfSparse();
  // Released last: a release may free objects whose disposal reaches back into this storage.
  releaseThrough(keys_, oldKey);
  releaseThrough(values_, oldValue);
}

void KeyedStorage::removeAll() {
  std::vector<Entry> old;
  // Swapped out first, so a release that reaches back into this storage finds it already empty.
  old.swap(entries_);
  index_.clear();
  live_ = 0;
  for (const Entry& entry : old) {
    if (!entry.live) continue;
    releaseThrough(keys_, entry.key);
    releaseThrough(values_, entry.value);
  }
}

void KeyedStorage::compactIfSparse() {
  size_t dead = entries_.size() - live_;
  // Compacts only when at least 16 entries are dead and they are no fewer than the live ones: 16
  // dead with 16 live compacts, while 15 dead never does.
  if (dead < 16 || dead < live_) return;
  // erase_if keeps the live entries in their order, but their positions shift, hence the index
  // rebuild.
  std::erase_if(entries_, [](const Entry& entry) { return !entry.live; });
  rebuildIndex();
}

void KeyedStorage::rebuildIndex() {
  index_.clear();
  // Reserved up front so the inserts below never grow the table one step at a time.
  index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].hash, i);
}

std::u16string KeyedStorage::describeKey(const void* key, unsigned level) const {
  return describeThrough(keys_, key, level);
}
std::u16string KeyedStorage::describeValue(const void* value, unsigned level) const {
  return describeThrough(values_, value, level);
}

}  // namespace zvk::collections

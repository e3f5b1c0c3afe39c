// CoreFoundation's dictionary functions over NSDictionary's storage, and the object callbacks.
#include "platform/collections/CFDictionary.h"

#include "platform/collections/KeyedStorage.h"
#include "platform/text/NSString.h"

namespace {

const NSObject* asObject(const void* item) { return static_cast<const NSObject*>(item); }

const void* retainObject(CFAllocatorRef, const void* item) { return const_cast<NSObject*>(asObject(item))->retain(); }
// Used for copied keys: the +1 from copy stands in for a retain, and releaseObject balances it
// when the entry goes.
const void* copyObject(CFAllocatorRef, const void* item) { return asObject(item)->copy(); }
void releaseObject(CFAllocatorRef, const void* item) { const_cast<NSObject*>(asObject(item))->release(); }
// The description is copied, so the caller owns a +1 string as the copyDescription contract
// requires; a nil description gives NULL.
const NSString* describeObject(const void* item) {
  NSString* text = asObject(item)->description();
  return text ? static_cast<const NSString*>(text->copy()) : nullptr;
}
Boolean objectsEqual(const void* a, const void* b) { return a == b || asObject(a)->isEqual(asObject(b)); }
// Keys that are equal under isEqual must hash alike here, since the storage compares only entries
// whose stored hashes match.
CFHashCode hashObject(const void* item) { return asObject(item)->hash(); }

using zvk::collections::KeyedStorage;
using zvk::collections::StorageAccess;

}  // namespace

// The storage recognises these tables by their retain function and only then describes entries as
// objects; keys are retained here, and copied with the next table.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, &retainObject, &releaseObject, &describeObject, &objectsEqual, &hashObject};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, &copyObject, &releaseObject, &describeObject, &objectsEqual, &hashObject};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, &retainObject, &releaseObject, &describeObject,
                                                                    &objectsEqual};

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
  auto* dictionary = new NSMutableDictionary(keyCallBacks, valueCallBacks);
  // A zero or negative capacity skips the reservation; a positive one sizes both the entry vector
  // and the hash index.
  if (capacity > 0) StorageAccess::of(dictionary).reserve(static_cast<size_t>(capacity));
  return dictionary;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex count,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
  auto* dictionary = new NSDictionary(keyCallBacks, valueCallBacks);
  auto& storage = StorageAccess::of(dictionary);
  // Duplicate keys do not add entries: a later value replaces the earlier one, and the key keeps
  // its first position. A count of zero or less gives an empty dictionary.
  for (CFIndex i = 0; i < count; ++i) storage.store(keys[i], values[i], KeyedStorage::Store::setOrReplace);
  return dictionary;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef dictionary) {
  return dictionary ? static_cast<CFDictionaryRef>(dictionary->copy()) : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef dictionary) {
  return dictionary ? dictionary->mutableCopy() : nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
  return dictionary ? static_cast<CFIndex>(StorageAccess::of(dictionary).count()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
  const void* value = nullptr;
  // A missing key and a key stored with a NULL value both give NULL here; GetValueIfPresent tells
  // them apart.
  CFDictionaryGetValueIfPresent(dictionary, key, &value);
  return value;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void* key, const void** value) {
  if (!dictionary) return false;
  // The lookup hashes and compares through the dictionary's key callbacks, or by address when they
  // are null.
  const KeyedStorage::Entry* entry = StorageAccess::of(dictionary).find(key);
  if (!entry) return false;
  if (value) *value = entry->value;
  return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key) {
  return CFDictionaryGetValueIfPresent(dictionary, key, nullptr);
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values) {
  if (!dictionary) return;
  size_t i = 0;
  // Both arrays must hold at least CFDictionaryGetCount entries; dead entries are skipped, so one
  // index i fills the matching key and value.
  StorageAccess::of(dictionary).forEach([&](const KeyedStorage::Entry& entry) {
    if (keys) keys[i] = entry.key;
    if (values) values[i] = entry.value;
    ++i;
  });
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
  // Storing an existing key keeps the stored key and swaps only the value: setting k to v2 where k
  // maps to v1 retains v2, then releases v1.
  if (dictionary) StorageAccess::of(dictionary).store(key, value, KeyedStorage::Store::setOrReplace);
}
void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
  if (dictionary) StorageAccess::of(dictionary).store(key, value, KeyedStorage::Store::addOnly);
}
void CFDictionaryReplaceValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
  if (dictionary) StorageAccess::of(dictionary).store(key, value, KeyedStorage::Store::replaceOnly);
}
void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key) {
  // Absent keys and NULL dictionaries are ignored; the removed key and value are released through
  // the callbacks.
  if (dictionary) StorageAccess::of(dictionary).remove(key);
}
void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dictionary) {
  if (dictionary) StorageAccess::of(dictionary).removeAll();
}

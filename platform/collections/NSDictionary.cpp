// NSDictionary and NSMutableDictionary over the keyed storage (CFDictionary.h shares it).
#include "platform/collections/NSDictionary.h"

#include <algorithm>

#include "platform/collections/CollectionSupport.h"
#include "platform/collections/KeyedStorage.h"
#include "platform/runtime/KeyValueAccessors.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"

// Implements the dictionary classes on top of a shared keyed storage, which the callbacks given at
// construction make either an object map or a map of opaque pointers. Lookups, the key and value
// arrays, enumerators, equality and description all read the storage through forEach and find,
// which visit entries in insertion order. Mutation goes through store with setOrReplace, so a key
// that is already present keeps one entry and takes the new value. Factories return autoreleased
// objects, while copy and mutableCopy return +1 objects.
ZVK_DEFINE_CLASS_WITH(NSDictionary, NSObject, [](Class cls) {
  zvk::runtime::registerBridgedClass(cls);
  zvk::runtime::registerNativeSelectors(cls, {"objectForKey:", "keyEnumerator", "objectEnumerator", "mutableCopy",
                                              "isEqualToDictionary:", "descriptionWithLocale:indent:"});
  using zvk::runtime::accessorOf;
  // Reached by "@count" and the like: a plain key is a lookup (dictionaries) or maps over the elements.
  zvk::runtime::registerKeyValueAccessors(cls, {{"count", &accessorOf<&NSDictionary::count>},
                                                {"allKeys", &accessorOf<&NSDictionary::allKeys>},
                                                {"allValues", &accessorOf<&NSDictionary::allValues>}});
});
ZVK_DEFINE_CLASS_WITH(NSMutableDictionary, NSDictionary, [](Class cls) {
  zvk::runtime::registerNativeSelectors(
      cls, {"setObject:forKey:", "removeObjectForKey:", "removeAllObjects", "addEntriesFromDictionary:"});
});

using zvk::collections::KeyedStorage;

namespace {
// Keys and values that are not platform objects cannot go into arrays or be messaged.
void requireObjects(const zvk::collections::SideCallbacks& side, const NSDictionary* receiver, const char* selector) {
  if (!side.objects)
    NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: the dictionary holds opaque pointers, not objects",
                       class_getName(receiver->getClass()), selector);
}
}  // namespace

// The default form passes the copy-string key callbacks and the type value callbacks, so every
// factory and plain constructor here builds an object map.
NSDictionary::NSDictionary() : NSDictionary(&kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks) {}

NSDictionary::NSDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                           const CFDictionaryValueCallBacks* valueCallBacks)
    : storage_(std::make_unique<Storage>(keyCallBacks, valueCallBacks)) {}

NSDictionary::~NSDictionary() = default;

NSDictionary* NSDictionary::dictionary() { return autoreleased(new NSDictionary()); }

// Every pair is checked before anything is allocated, so a nil raises with nothing to clean up;
// the value is checked first, so a pair with both nil reports the nil object at that index.
NSDictionary* NSDictionary::dictionaryWithPairs(std::initializer_list<std::pair<NSObject*, NSObject*>> keysAndValues) {
  size_t i = 0;
  for (const auto& [key, value] : keysAndValues) {
    if (!value)
      NSException::raise(
          NSInvalidArgumentException,
          "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil object from objects[%zu]", i);
    if (!key)
      NSException::raise(NSInvalidArgumentException,
                         "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil key from keys[%zu]",
                         i);
    ++i;
  }
  // Pairs with equal keys collapse under setOrReplace and the later value wins: {{k, a}, {k, b}}
  // gives count 1 and b for k. The reserve still counts both pairs.
  Ref<NSDictionary> made = adopt(new NSDictionary());
  made->storage_->reserve(keysAndValues.size());
  for (const auto& [key, value] : keysAndValues) made->storage_->store(key, value, KeyedStorage::Store::setOrReplace);
  return made.autorelease();
}

NSUInteger NSDictionary::count() const { return storage_->count(); }

NSObject* NSDictionary::objectForKey(const NSObject* key) const {
  // A nil key yields nil instead of raising; the returned value is not retained for the caller.
  if (!key) return nullptr;
  const KeyedStorage::Entry* entry = storage_->find(key);
  return entry ? static_cast<NSObject*>(const_cast<void*>(entry->value)) : nullptr;
}

NSArray* NSDictionary::allKeys() const {
  // An NSArray retains its elements, so opaque pointers are rejected before anything is collected.
  requireObjects(storage_->keyCallbacks(), this, "allKeys");
  std::vector<NSObject*> collected;
  collected.reserve(storage_->count());
  storage_->forEach([&](const KeyedStorage::Entry& entry) {
    collected.push_back(static_cast<NSObject*>(const_cast<void*>(entry.key)));
  });
  return autoreleased(new NSArray(collected));
}

NSArray* NSDictionary::allValues() const {
  requireObjects(storage_->valueCallbacks(), this, "allValues");
  std::vector<NSObject*> collected;
  collected.reserve(storage_->count());
  storage_->forEach([&](const KeyedStorage::Entry& entry) {
    collected.push_back(static_cast<NSObject*>(const_cast<void*>(entry.value)));
  });
  return autoreleased(new NSArray(collected));
}

NSEnumerator* NSDictionary::keyEnumerator() const {
  // The enumerator retains its own snapshot of the keys, so later changes to the dictionary do not
  // change what it returns.
  return autoreleased(new NSSnapshotEnumerator(allKeys()->objects()));
}

NSEnumerator* NSDictionary::objectEnumerator() const {
  return autoreleased(new NSSnapshotEnumerator(allValues()->objects()));
}

NSObject* NSDictionary::valueForKey(NSString* key) const {
  // A leading '@' drops the dictionary lookup and sends the rest to the object's own key-value
  // coding: "@count" reaches the registered count accessor, and a lone "@" sends an empty key.
  if (key && key->length() > 0 && key->characterAtIndex(0) == u'@') {
    const std::u16string& characters = key->characters();
    return NSObject::valueForKey(NSString::stringWithCharacters(characters.data() + 1, characters.size() - 1));
  }
  return objectForKey(key);
}

NSString* NSDictionary::description() const { return descriptionWithLocale(nullptr, 0); }

NSString* NSDictionary::descriptionWithLocale(const NSObject*, NSUInteger level) const {
  using namespace zvk::collections;
  std::u16string indent = indentation(static_cast<unsigned>(level));
  // An empty dictionary prints on one line, as the indent followed by "{}".
  if (storage_->count() == 0) return autoreleased(new NSString(indent + u"{}"));
  std::vector<const KeyedStorage::Entry*> entries;
  entries.reserve(storage_->count());
  storage_->forEach([&](const KeyedStorage::Entry& entry) { entries.push_back(&entry); });
  // The platform lists string keys in ascending order.
  if (storage_->keyCallbacks().objects) {
    auto keyString = [](const KeyedStorage::Entry* entry) {
      return dynamic_cast<const NSString*>(static_cast<const NSObject*>(entry->key));
    };
    if (std::all_of(entries.begin(), entries.end(), keyString))
      std::stable_sort(entries.begin(), entries.end(),
                       [&](auto* a, auto* b) { return keyString(a)->compare(keyString(b)) == NSOrderedAscending; });
  }
  // Keys and values are described one level deeper, so a nested collection indents under its
  // entry.
  unsigned inner = static_cast<unsigned>(level) + 1;
  std::u16string out = indent + u"{\n";
  for (const KeyedStorage::Entry* entry : entries) {
    out += indent + u"    ";
    out += storage_->describeKey(entry->key, inner);
    out += u" = ";
    out += storage_->describeValue(entry->value, inner);
    out += u";\n";
  }
  out += indent + u"}";
  return autoreleased(new NSString(std::move(out)));
}

bool NSDictionary::isEqualToDictionary(const NSDictionary* other) const {
  if (!other) return false;
  if (other == this) return true;
  if (other->count() != count()) return false;
  bool equal = true;
  // forEach cannot be stopped, so the flag skips the remaining lookups once a mismatch is found.
  // Because the counts match and every key of this dictionary is found in the other, the two key
  // sets are the same.
  storage_->forEach([&](const KeyedStorage::Entry& entry) {
    if (!equal) return;
    const KeyedStorage::Entry* match = other->storage_->find(entry.key);
    equal = match && storage_->valuesEqual(entry.value, match->value);
  });
  return equal;
}

bool NSDictionary::isEqual(const NSObject* other) const {
  return isEqualToDictionary(dynamic_cast<const NSDictionary*>(other));
}

// Equal dictionaries have equal counts, so this hash agrees with isEqual, although every
// dictionary of the same size collides.
NSUInteger NSDictionary::hash() const { return count(); }

uintptr_t NSDictionary::_cfTypeID() const { return CFDictionaryGetTypeID(); }

// An immutable dictionary is its own copy, returned with one more retain.
NSObject* NSDictionary::copy() const { return const_cast<NSDictionary*>(this)->retain(); }

NSMutableDictionary* NSDictionary::mutableCopy() const {
  auto* copied = new NSMutableDictionary();
  zvk::collections::StorageAccess::copy(copied, this);
  return copied;
}

NSMutableDictionary* NSMutableDictionary::dictionary() { return autoreleased(new NSMutableDictionary()); }

NSMutableDictionary* NSMutableDictionary::dictionaryWithCapacity(NSUInteger capacity) {
  auto* made = new NSMutableDictionary();
  made->storage_->reserve(capacity);
  return autoreleased(made);
}

void NSMutableDictionary::setObject(NSObject* object, NSObject* key) {
  // The key is checked before the object, so a call with both nil reports the nil key.
  if (!key)
    NSException::raise(NSInvalidArgumentException, "*** -[%s setObject:forKey:]: key cannot be nil",
                       class_getName(getClass()));
  if (!object)
    NSException::raise(NSInvalidArgumentException, "*** -[%s setObject:forKey:]: object cannot be nil (key: %@)",
                       class_getName(getClass()), key);
  storage_->store(key, object, KeyedStorage::Store::setOrReplace);
}

void NSMutableDictionary::removeObjectForKey(const NSObject* key) {
  if (!key)
    NSException::raise(NSInvalidArgumentException, "*** -[%s removeObjectForKey:]: key cannot be nil",
                       class_getName(getClass()));
  storage_->remove(key);
}

void NSMutableDictionary::removeAllObjects() { storage_->removeAll(); }

void NSMutableDictionary::addEntriesFromDictionary(const NSDictionary* other) {
  // Merging a dictionary into itself would change nothing, and returning early avoids storing into
  // the storage that forEach is walking. Entries that are already present take the other
  // dictionary's values.
  if (!other || other == this) return;
  zvk::collections::StorageAccess::of(other).forEach([&](const KeyedStorage::Entry& entry) {
    storage_->store(entry.key, entry.value, KeyedStorage::Store::setOrReplace);
  });
}

// The result is a new immutable NSDictionary, owned by the caller, that holds this dictionary's
// contents.
NSObject* NSMutableDictionary::copy() const {
  auto* copied = new NSDictionary();
  zvk::collections::StorageAccess::copy(copied, this);
  return copied;
}

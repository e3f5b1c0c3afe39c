// NSSet and NSMutableSet over the keyed storage: members are keys without values.
#include "platform/collections/NSSet.h"

#include "platform/collections/CollectionSupport.h"
#include "platform/collections/KeyedStorage.h"
#include "platform/corefoundation/CFBase.h"
#include "platform/runtime/KeyValueAccessors.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"

// Implements the set classes on the same keyed storage as the dictionaries: each member is stored
// as a key, and the value slot is null. Members are compared by the type key callbacks. Inserts
// use addOnly, so a member equal to one already present is not stored again. Queries, description
// and key-value coding walk the storage through find and forEach, and the factories return
// autoreleased objects.
ZVK_DEFINE_CLASS_WITH(NSSet, NSObject, [](Class cls) {
  zvk::runtime::registerBridgedClass(cls);
  zvk::runtime::registerNativeSelectors(cls, {"containsObject:", "member:", "objectEnumerator", "mutableCopy",
                                              "isEqualToSet:", "descriptionWithLocale:indent:"});
  using zvk::runtime::accessorOf;
  // Reached by "@count" and the like: a plain key is a lookup (dictionaries) or maps over the elements.
  zvk::runtime::registerKeyValueAccessors(cls, {{"count", &accessorOf<&NSSet::count>},
                                                {"anyObject", &accessorOf<&NSSet::anyObject>},
                                                {"allObjects", &accessorOf<&NSSet::allObjects>}});
});
ZVK_DEFINE_CLASS_WITH(NSMutableSet, NSSet, [](Class cls) {
  zvk::runtime::registerNativeSelectors(cls,
                                        {"addObject:", "addObjectsFromArray:", "removeObject:", "removeAllObjects"});
});

using zvk::collections::KeyedStorage;

namespace {
NSObject* memberOf(const KeyedStorage::Entry& entry) { return static_cast<NSObject*>(const_cast<void*>(entry.key)); }
}  // namespace

NSSet::NSSet() : storage_(std::make_unique<Storage>(&kCFTypeDictionaryKeyCallBacks, nullptr)) {}

// All elements are checked before any is stored. With addOnly the first of two equal elements is
// kept: [a, b] with a isEqual b gives count 1, and member(b) returns a.
NSSet::NSSet(const std::vector<NSObject*>& objects) : NSSet() {
  for (size_t i = 0; i < objects.size(); ++i)
    if (!objects[i])
      NSException::raise(NSInvalidArgumentException,
                         "*** -[NSSet initWithObjects:count:]: attempt to insert nil object from objects[%zu]", i);
  storage_->reserve(objects.size());
  for (NSObject* object : objects) storage_->store(object, nullptr, KeyedStorage::Store::addOnly);
}

NSSet::~NSSet() = default;

NSSet* NSSet::set() { return autoreleased(new NSSet()); }
NSSet* NSSet::setWithArray(const NSArray* array) {
  // A nil array gives an empty set.
  return autoreleased(array ? new NSSet(array->objects()) : new NSSet());
}
NSSet* NSSet::setWithObjects(std::initializer_list<NSObject*> objects) {
  return autoreleased(new NSSet(std::vector<NSObject*>(objects)));
}

NSUInteger NSSet::count() const { return storage_->count(); }

// Returns the stored instance that is equal to the argument, which need not be the argument
// itself.
NSObject* NSSet::member(const NSObject* object) const {
  if (!object) return nullptr;
  const KeyedStorage::Entry* entry = storage_->find(object);
  return entry ? memberOf(*entry) : nullptr;
}

bool NSSet::containsObject(const NSObject* object) const { return member(object) != nullptr; }

// The first entry visited is taken, but forEach still walks every entry. An empty set gives nil.
NSObject* NSSet::anyObject() const {
  NSObject* first = nullptr;
  storage_->forEach([&](const KeyedStorage::Entry& entry) {
    if (!first) first = memberOf(entry);
  });
  return first;
}

NSArray* NSSet::allObjects() const {
  std::vector<NSObject*> members;
  members.reserve(storage_->count());
  storage_->forEach([&](const KeyedStorage::Entry& entry) { members.push_back(memberOf(entry)); });
  return autoreleased(new NSArray(members));
}

NSEnumerator* NSSet::objectEnumerator() const {
  return autoreleased(new NSSnapshotEnumerator(allObjects()->objects()));
}

NSObject* NSSet::valueForKey(NSString* key) const {
  if (key && key->length() > 0 && key->characterAtIndex(0) == u'@') {
    const std::u16string& characters = key->characters();
    return NSObject::valueForKey(NSString::stringWithCharacters(characters.data() + 1, characters.size() - 1));
  }
  // Each member's value for the key goes into a set, so nil values are skipped and equal values
  // collapse: members whose values are "a", "a" and "b" give a set of two.
  Ref<NSMutableSet> values = adopt(new NSMutableSet());
  storage_->forEach([&](const KeyedStorage::Entry& entry) {
    if (NSObject* value = memberOf(entry)->valueForKey(key)) values->addObject(value);
  });
  return values.autorelease();
}

NSString* NSSet::description() const { return descriptionWithLocale(nullptr, 0); }

NSString* NSSet::descriptionWithLocale(const NSObject*, NSUInteger level) const {
  using namespace zvk::collections;
  std::u16string indent = indentation(static_cast<unsigned>(level));
  if (storage_->count() == 0) return autoreleased(new NSString(indent + u"{()}"));
  std::u16string out = indent + u"{(\n";
  // Counting down marks the last member, which gets no trailing comma: two members print as "{(",
  // then "x,", then "y", then ")}".
  size_t remaining = storage_->count();
  storage_->forEach([&](const KeyedStorage::Entry& entry) {
    out += indent + u"    ";
    out += describeElement(memberOf(entry), static_cast<unsigned>(level) + 1);
    out += --remaining ? u",\n" : u"\n";
  });
  out += indent + u")}";
  return autoreleased(new NSString(std::move(out)));
}

bool NSSet::isEqualToSet(const NSSet* other) const {
  if (!other) return false;
  if (other == this) return true;
  if (other->count() != count()) return false;
  bool equal = true;
  // Equal counts plus every member of this set being found in the other mean that the two sets
  // hold equal members.
  storage_->forEach([&](const KeyedStorage::Entry& entry) { equal = equal && other->storage_->find(entry.key); });
  return equal;
}

bool NSSet::isEqual(const NSObject* other) const { return isEqualToSet(dynamic_cast<const NSSet*>(other)); }
// Equal sets have equal counts, so this hash is consistent with isEqual.
NSUInteger NSSet::hash() const { return count(); }
uintptr_t NSSet::_cfTypeID() const { return CFSetGetTypeID(); }

// An immutable set is its own copy, returned with one more retain.
NSObject* NSSet::copy() const { return const_cast<NSSet*>(this)->retain(); }

NSMutableSet* NSSet::mutableCopy() const {
  auto* copied = new NSMutableSet();
  zvk::collections::StorageAccess::copy(copied, this);
  return copied;
}

NSMutableSet* NSMutableSet::set() { return autoreleased(new NSMutableSet()); }

NSMutableSet* NSMutableSet::setWithCapacity(NSUInteger capacity) {
  auto* made = new NSMutableSet();
  made->storage_->reserve(capacity);
  return autoreleased(made);
}

// A member equal to one already present leaves the set unchanged.
void NSMutableSet::addObject(NSObject* object) {
  if (!object) zvk::collections::raiseNilObject(this, "addObject:");
  storage_->store(object, nullptr, KeyedStorage::Store::addOnly);
}

// A nil array is a no-op, and the elements are stored without a nil check, which relies on arrays
// holding no nil.
void NSMutableSet::addObjectsFromArray(const NSArray* array) {
  if (!array) return;
  for (NSObject* object : array->objects()) storage_->store(object, nullptr, KeyedStorage::Store::addOnly);
}

void NSMutableSet::removeObject(const NSObject* object) {
  if (!object) zvk::collections::raiseNilObject(this, "removeObject:");
  storage_->remove(object);
}

void NSMutableSet::removeAllObjects() { storage_->removeAll(); }

// Builds a separate immutable NSSet that holds this set's members and returns it at +1.
NSObject* NSMutableSet::copy() const {
  auto* copied = new NSSet();
  zvk::collections::StorageAccess::copy(copied, this);
  return copied;
}

// NSArray and NSMutableArray: a vector of retained objects.
#include "platform/collections/NSArray.h"

#include <algorithm>
#include <utility>

#include "platform/collections/CollectionSupport.h"
#include "platform/corefoundation/CFBase.h"
#include "platform/runtime/KeyValueAccessors.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"

// Both classes register their native selectors with the runtime when they are defined; NSArray
// also exposes count, firstObject and lastObject as key-value accessors.
ZVK_DEFINE_CLASS_WITH(NSArray, NSObject, [](Class cls) {
  zvk::runtime::registerBridgedClass(cls);
  zvk::runtime::registerNativeSelectors(cls, {"objectAtIndex:", "containsObject:", "indexOfObject:", "objectEnumerator",
                                              "mutableCopy", "isEqualToArray:", "descriptionWithLocale:indent:"});
  using zvk::runtime::accessorOf;
  // Reached by "@count" and the like: a plain key is a lookup (dictionaries) or maps over the elements.
  zvk::runtime::registerKeyValueAccessors(cls, {{"count", &accessorOf<&NSArray::count>},
                                                {"firstObject", &accessorOf<&NSArray::firstObject>},
                                                {"lastObject", &accessorOf<&NSArray::lastObject>}});
});
ZVK_DEFINE_CLASS_WITH(NSMutableArray, NSArray, [](Class cls) {
  zvk::runtime::registerNativeSelectors(
      cls, {"addObject:", "insertObject:atIndex:", "replaceObjectAtIndex:withObject:", "removeObjectAtIndex:",
            "removeObject:", "removeAllObjects", "addObjectsFromArray:", "sortUsingComparator:"});
});

using namespace zvk::collections;

namespace {
// Each occurrence is released, so an object held twice is released twice.
void releaseAll(const std::vector<NSObject*>& objects) {
  for (NSObject* object : objects) object->release();
}
}  // namespace

NSArray::NSArray(const std::vector<NSObject*>& objects) {
  // Every element is checked before any is retained, so raising on nil leaves nothing retained;
  // for example, {a, nil} raises naming objects[1].
  for (size_t i = 0; i < objects.size(); ++i)
    if (!objects[i])
      NSException::raise(NSInvalidArgumentException,
                         "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[%zu]", i);
  objects_ = objects;
  for (NSObject* object : objects_) object->retain();
}

NSArray::~NSArray() { releaseAll(objects_); }

// The factories return autoreleased arrays; the constructors themselves hand back +1 objects.
NSArray* NSArray::array() { return autoreleased(new NSArray()); }
// A nil object raises through the constructor's check.
NSArray* NSArray::arrayWithObject(NSObject* object) {
  return autoreleased(new NSArray(std::vector<NSObject*>{object}));
}
NSArray* NSArray::arrayWithObjects(std::initializer_list<NSObject*> objects) {
  return autoreleased(new NSArray(std::vector<NSObject*>(objects)));
}
NSArray* NSArray::arrayWithVector(const std::vector<NSObject*>& objects) { return autoreleased(new NSArray(objects)); }

NSObject* NSArray::objectAtIndex(NSUInteger index) const {
  // The index is unsigned, so this single upper-bound check covers every bad index.
  if (index >= objects_.size()) raiseIndexBeyondBounds(this, "objectAtIndex:", index, objects_.size());
  return objects_[index];
}

bool NSArray::containsObject(const NSObject* object) const { return indexOfObject(object) != NSNotFound; }

NSUInteger NSArray::indexOfObject(const NSObject* object) const {
  // Nil is never found; otherwise the first element that is the same object or isEqual to it wins,
  // in a linear scan.
  if (!object) return NSNotFound;
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i] == object || objects_[i]->isEqual(object)) return i;
  return NSNotFound;
}

NSEnumerator* NSArray::objectEnumerator() const { return autoreleased(new NSSnapshotEnumerator(objects_)); }

NSArray* NSEnumerator::allObjects() {
  // Each object is taken as it comes: nextObject may hand out an object only it keeps alive.
  Ref<NSMutableArray> rest = adopt(new NSMutableArray());
  while (NSObject* object = nextObject()) rest->addObject(object);
  // Ref owns the +1 from new, and autorelease hands that reference to the pool for the caller.
  return rest.autorelease();
}

NSObject* NSArray::valueForKey(NSString* key) const {
  // A key starting with @ skips the per-element mapping: "@count" asks the array itself for count.
  if (key && key->length() > 0 && key->characterAtIndex(0) == u'@') {
    const std::u16string& characters = key->characters();
    return NSObject::valueForKey(NSString::stringWithCharacters(characters.data() + 1, characters.size() - 1));
  }
  std::vector<NSObject*> values;
  values.reserve(objects_.size());
  // Fetched lazily and at most once, for the first element whose value is nil.
  NSObject* null = nullptr;
  for (NSObject* object : objects_) {
    NSObject* value = object->valueForKey(key);
    // Nil results become the placeholder so that the result keeps one entry per element; values a
    // and nil give (a, placeholder).
    if (!value) value = null ? null : (null = nullPlaceholder());
    values.push_back(value);
  }
  return arrayWithVector(values);
}

NSString* NSArray::description() const { return descriptionWithLocale(nullptr, 0); }

NSString* NSArray::descriptionWithLocale(const NSObject*, NSUInteger level) const {
  std::u16string indent = indentation(static_cast<unsigned>(level));
  // An empty array prints as () at the current indentation.
  if (objects_.empty()) return autoreleased(new NSString(indent + u"()"));
  std::u16string out = indent + u"(\n";
  // At level 0, elements x and y print on separate lines as (, then four spaces and x with a
  // comma, then four spaces and y, then ).
  for (size_t i = 0; i < objects_.size(); ++i) {
    out += indent + u"    ";
    out += describeElement(objects_[i], static_cast<unsigned>(level) + 1);
    out += i + 1 < objects_.size() ? u",\n" : u"\n";
  }
  out += indent + u")";
  return autoreleased(new NSString(std::move(out)));
}

bool NSArray::isEqualToArray(const NSArray* other) const {
  if (!other) return false;
  if (other == this) return true;
  // The four-iterator std::equal also compares lengths, so arrays of different counts are unequal.
  return std::equal(objects_.begin(), objects_.end(), other->objects_.begin(), other->objects_.end(),
                    [](NSObject* a, NSObject* b) { return a == b || a->isEqual(b); });
}

bool NSArray::isEqual(const NSObject* other) const { return isEqualToArray(dynamic_cast<const NSArray*>(other)); }
// Uses the count alone: arrays that are equal by isEqualToArray always have equal counts, so they
// hash alike.
NSUInteger NSArray::hash() const { return objects_.size(); }
uintptr_t NSArray::_cfTypeID() const { return CFArrayGetTypeID(); }

// An immutable array answers copy with itself, retained, as the +1 result.
NSObject* NSArray::copy() const { return const_cast<NSArray*>(this)->retain(); }
NSMutableArray* NSArray::mutableCopy() const { return new NSMutableArray(objects_); }

NSMutableArray* NSMutableArray::array() { return autoreleased(new NSMutableArray()); }

NSMutableArray* NSMutableArray::arrayWithCapacity(NSUInteger capacity) {
  auto* made = new NSMutableArray();
  // The capacity only reserves vector space; the array stays empty.
  made->objects_.reserve(capacity);
  return autoreleased(made);
}

void NSMutableArray::addObject(NSObject* object) {
  // Nil raises before anything changes, and the object is retained only after push_back succeeds.
  if (!object) raiseNilObject(this, "addObject:");
  objects_.push_back(object);
  object->retain();
}

void NSMutableArray::insertObject(NSObject* object, NSUInteger index) {
  if (!object) raiseNilObject(this, "insertObject:atIndex:");
  // An index equal to the count is allowed and appends; the range error then reports the count
  // itself as the bound.
  if (index > objects_.size()) raiseIndexBeyondBounds(this, "insertObject:atIndex:", index, objects_.size(), true);
  objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), object);
  object->retain();
}

void NSMutableArray::replaceObjectAtIndex(NSUInteger index, NSObject* object) {
  if (!object) raiseNilObject(this, "replaceObjectAtIndex:withObject:");
  if (index >= objects_.size())
    raiseIndexBeyondBounds(this, "replaceObjectAtIndex:withObject:", index, objects_.size());
  // The new object is retained before the old one is released, so replacing an element with itself
  // never frees it.
  object->retain();
  NSObject* old = std::exchange(objects_[index], object);
  old->release();
}

void NSMutableArray::removeObjectAtIndex(NSUInteger index) {
  if (index >= objects_.size()) raiseIndexBeyondBounds(this, "removeObjectAtIndex:", index, objects_.size());
  NSObject* old = objects_[index];
  // Erased before the release, so objects freed by the release see the array already consistent.
  objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
  old->release();
}

void NSMutableArray::removeObject(const NSObject* object) {
  if (!object) return;
  // Every element equal to the object goes; they are released after the array is consistent.
  std::vector<NSObject*> removed;
  // For example, removing a from (a, b, a) leaves (b) and releases a twice.
  std::erase_if(objects_, [&](NSObject* element) {
    bool equal = element == object || element->isEqual(object);
    if (equal) removed.push_back(element);
    return equal;
  });
  releaseAll(removed);
}

void NSMutableArray::removeAllObjects() {
  std::vector<NSObject*> removed;
  // Swapped out so the array is already empty while the released objects are disposed of.
  removed.swap(objects_);
  releaseAll(removed);
}

void NSMutableArray::addObjectsFromArray(const NSArray* other) {
  if (!other) return;
  // Adding an array to itself therefore doubles it: (a, b) becomes (a, b, a, b).
  std::vector<NSObject*> added = other->objects();  // a copy: other may be this array
  objects_.reserve(objects_.size() + added.size());
  for (NSObject* object : added) {
    objects_.push_back(object);
    object->retain();
  }
}

void NSMutableArray::sortUsingComparator(const std::function<NSComparisonResult(NSObject*, NSObject*)>& comparator) {
  // Sorted aside, so that a comparator that raises leaves the array as it was.
  std::vector<NSObject*> sorted = objects_;
  // Only NSOrderedAscending counts as less, and the sort is stable, so pairs compared as
  // NSOrderedSame keep their existing order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](NSObject* a, NSObject* b) { return comparator(a, b) == NSOrderedAscending; });
  // No retain or release is needed, since the swap only reorders the same references.
  objects_.swap(sorted);
}

// A mutable array's copy is a new immutable array at +1, whose constructor retains each element.
NSObject* NSMutableArray::copy() const { return new NSArray(objects_); }

// Sort descriptors and sorting arrays by a list of them.
#include "platform/collections/NSSortDescriptor.h"

#include <algorithm>
#include <functional>

#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"

// Lists the native members under their run-time selector names for this class.
ZVK_DEFINE_CLASS_WITH(NSSortDescriptor, NSObject, [](Class cls) {
  zvk::runtime::registerNativeSelectors(
      cls, {"key", "ascending", "selector", "reversedSortDescriptor", "compareObject:toObject:"});
});

// The key is copied, so a later change to a mutable key string does not change the descriptor; the
// destructor releases the copy.
NSSortDescriptor::NSSortDescriptor(NSString* key, bool ascending, SEL selector)
    : key_(key ? static_cast<NSString*>(key->copy()) : nullptr), ascending_(ascending), selector_(selector) {}

NSSortDescriptor::~NSSortDescriptor() {
  if (key_) key_->release();
}

NSSortDescriptor* NSSortDescriptor::sortDescriptorWithKey(NSString* key, bool ascending) {
  return autoreleased(new NSSortDescriptor(key, ascending));
}
NSSortDescriptor* NSSortDescriptor::sortDescriptorWithKey(NSString* key, bool ascending, SEL selector) {
  return autoreleased(new NSSortDescriptor(key, ascending, selector));
}

NSSortDescriptor* NSSortDescriptor::reversedSortDescriptor() const {
  return autoreleased(new NSSortDescriptor(key_, !ascending_, selector_));
}

NSComparisonResult NSSortDescriptor::compareValues(NSObject* value1, NSObject* value2) const {
  NSComparisonResult order;
  if (!value1 || !value2) {
    // A nil value sorts before any non-nil one and two nils are the same: compare(nil, x) gives
    // NSOrderedAscending, which a descending descriptor turns into NSOrderedDescending.
    order = value1 == value2 ? NSOrderedSame : value1 ? NSOrderedDescending : NSOrderedAscending;
  } else {
    order = objc_msgSend<NSComparisonResult(NSObject*)>(value1, selector_, value2);
    // Any negative or positive answer is cut to -1 or +1, so the negation below stays a valid
    // result: a method answering 5 gives NSOrderedDescending, or NSOrderedAscending in a
    // descending descriptor.
    order = order < 0 ? NSOrderedAscending : order > 0 ? NSOrderedDescending : NSOrderedSame;
  }
  return ascending_ ? order : static_cast<NSComparisonResult>(-order);
}

NSComparisonResult NSSortDescriptor::compareObject(NSObject* object1, NSObject* object2) const {
  // With no key the objects themselves are compared; a nil object stays nil rather than being
  // asked for a value.
  auto valueOf = [&](NSObject* object) { return key_ && object ? object->valueForKeyPath(key_) : object; };
  return compareValues(valueOf(object1), valueOf(object2));
}

NSString* NSSortDescriptor::description() const {
  return NSString::stringWithFormat("(%@, %s, %s)", key_, ascending_ ? "ascending" : "descending", selector_.c_str());
}

bool NSSortDescriptor::isEqual(const NSObject* other) const {
  auto* descriptor = dynamic_cast<const NSSortDescriptor*>(other);
  if (!descriptor) return false;
  bool sameKey = key_ ? key_->isEqual(descriptor->key_) : !descriptor->key_;
  return sameKey && ascending_ == descriptor->ascending_ && selector_ == descriptor->selector_;
}

// Equal descriptors have equal keys and directions, so equal hashes; the selector is left out of
// the mix.
NSUInteger NSSortDescriptor::hash() const { return (key_ ? key_->hash() : 0) ^ static_cast<NSUInteger>(ascending_); }

namespace {

std::vector<const NSSortDescriptor*> descriptorsOf(const NSArray* sortDescriptors) {
  std::vector<const NSSortDescriptor*> descriptors;
  // A nil list yields no descriptors, so the array keeps its own order.
  if (!sortDescriptors) return descriptors;
  descriptors.reserve(sortDescriptors->count());
  for (NSObject* object : sortDescriptors->objects()) {
    auto* descriptor = dynamic_cast<const NSSortDescriptor*>(object);
    if (!descriptor) zvk::runtime::raiseUnrecognizedSelector(object, "compareObject:toObject:");
    descriptors.push_back(descriptor);
  }
  return descriptors;
}

// The elements in descriptor order. Each element's values are read once, before sorting:
// reading a key path is far dearer than comparing.
std::vector<NSObject*> sortedObjects(const NSArray* array, const NSArray* sortDescriptors) {
  std::vector<const NSSortDescriptor*> descriptors = descriptorsOf(sortDescriptors);
  const std::vector<NSObject*>& objects = array->objects();
  size_t width = descriptors.size();
  // With no descriptors or fewer than two elements the elements come back in their own order, with
  // no key path read.
  if (width == 0 || objects.size() < 2) return objects;
  // One row per element, one column per descriptor: with 3 elements and 2 descriptors there are 6
  // values, and element 2's second value is values[2 * 2 + 1].
  std::vector<NSObject*> values(objects.size() * width);
  for (size_t i = 0; i < objects.size(); ++i)
    for (size_t k = 0; k < width; ++k) {
      NSString* key = descriptors[k]->key();
      values[i * width + k] = key ? objects[i]->valueForKeyPath(key) : objects[i];
    }
  // Indices are sorted rather than objects, so each element stays tied to its row of values.
  std::vector<size_t> order(objects.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < width; ++k) {
      NSComparisonResult result = descriptors[k]->compareValues(values[a * width + k], values[b * width + k]);
      // The first descriptor that tells two rows apart decides: by name ascending then age
      // descending, two "Lee" rows aged 30 and 40 put 40 first. Full ties return false, and
      // stable_sort keeps them in array order.
      if (result != NSOrderedSame) return result == NSOrderedAscending;
    }
    return false;
  });
  std::vector<NSObject*> sorted;
  sorted.reserve(order.size());
  for (size_t index : order) sorted.push_back(objects[index]);
  return sorted;
}

}  // namespace

NSArray* sortedArrayUsingDescriptors(const NSArray* array, const NSArray* sortDescriptors) {
  if (!array) return nullptr;
  return NSArray::arrayWithVector(sortedObjects(array, sortDescriptors));
}

void sortUsingDescriptors(NSMutableArray* array, const NSArray* sortDescriptors) {
  if (!array) return;
  // The whole order is worked out before the array is touched, so a comparison that raises leaves
  // it unchanged.
  Ref<NSArray> sorted = adopt(new NSArray(sortedObjects(array, sortDescriptors)));
  array->removeAllObjects();
  array->addObjectsFromArray(sorted.get());
}

// Unlike the sort, each call reads the key paths afresh through compareObject.
NSComparisonResult compareUsingDescriptors(const NSArray* sortDescriptors, NSObject* object1, NSObject* object2) {
  for (const NSSortDescriptor* descriptor : descriptorsOf(sortDescriptors)) {
    NSComparisonResult result = descriptor->compareObject(object1, object2);
    if (result != NSOrderedSame) return result;
  }
  return NSOrderedSame;
}

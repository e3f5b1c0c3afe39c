// Enumerators: the rest of an enumeration as an array, and the snapshot enumerator.
#include "platform/collections/NSEnumerator.h"

#include "platform/collections/NSArray.h"
#include "platform/runtime/Ref.h"

ZVK_DEFINE_CLASS_WITH(NSEnumerator, NSObject, [](Class cls) {
  zvk::runtime::registerNativeSelectors(cls, {"nextObject", "allObjects"});
});

NSArray* NSEnumerator::allObjects() {
  // Each object is taken as it comes: nextObject may hand out an object only it keeps alive.
  Ref<NSMutableArray> rest = adopt(new NSMutableArray());
  while (NSObject* object = nextObject()) rest->addObject(object);
  return rest.autorelease();
}

NSSnapshotEnumerator::NSSnapshotEnumerator(std::vector<NSObject*> objects) : objects_(std::move(objects)) {
  for (NSObject* object : objects_) object->retain();
}

NSSnapshotEnumerator::~NSSnapshotEnumerator() {
  for (NSObject* object : objects_) object->release();
}

NSObject* NSSnapshotEnumerator::nextObject() { return next_ < objects_.size() ? objects_[next_++] : nullptr; }

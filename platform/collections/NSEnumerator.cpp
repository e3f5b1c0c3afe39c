// Enumerators and the snapshot enumerator. The rest of an enumeration as an array
// (allObjects) is made in NSArray.cpp, where arrays are: enumerators stand beneath them.
#include "platform/collections/NSEnumerator.h"

#include <utility>

ZVK_DEFINE_CLASS_WITH(NSEnumerator, NSObject, [](Class cls) {
  zvk::runtime::registerNativeSelectors(cls, {"nextObject", "allObjects"});
});

NSSnapshotEnumerator::NSSnapshotEnumerator(std::vector<NSObject*> objects) : objects_(std::move(objects)) {
  for (NSObject* object : objects_) object->retain();
}

NSSnapshotEnumerator::~NSSnapshotEnumerator() {
  for (NSObject* object : objects_) object->release();
}

NSObject* NSSnapshotEnumerator::nextObject() { return next_ < objects_.size() ? objects_[next_++] : nullptr; }

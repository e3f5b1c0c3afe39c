// Enumerators: nextObject gives each object once, then nil.
#pragma once

#include <vector>

#include "platform/runtime/NSObject.h"

class NSArray;

class ZVK_EXPORT NSEnumerator : public NSObject {
  ZVK_CLASS(NSEnumerator, NSObject)
 public:
  // Borrowed object, or nil at the end.
  virtual NSObject* nextObject() = 0;
  // The objects not yet enumerated (autoreleased).
  NSArray* allObjects();
};

// Enumerates a snapshot of objects, each retained for the enumerator's life.
class ZVK_EXPORT NSSnapshotEnumerator final : public NSEnumerator {
 public:
  explicit NSSnapshotEnumerator(std::vector<NSObject*> objects);
  NSObject* nextObject() override;

 protected:
  ~NSSnapshotEnumerator() override;

 private:
  std::vector<NSObject*> objects_;
  size_t next_ = 0;
};

// Sort descriptors: order objects by the value at a key path, compared with the value's run-time
// comparison method ("compare:" unless another selector is given). Nil values sort first when
// ascending. Sorting by a list of descriptors is stable: the first descriptor decides, ties go
// to the next.
#pragma once

#include <string>

#include "platform/collections/NSArray.h"

class ZVK_EXPORT NSSortDescriptor : public NSObject {
  ZVK_CLASS(NSSortDescriptor, NSObject)
 public:
  // initWithKey:ascending:selector:. A nil key compares the objects themselves. The selector names
  // a run-time method NSComparisonResult (*)(NSObject* self, NSObject* other) of the values.
  NSSortDescriptor(NSString* key, bool ascending, SEL selector = "compare:");
  // Autoreleased.
  static NSSortDescriptor* sortDescriptorWithKey(NSString* key, bool ascending);
  static NSSortDescriptor* sortDescriptorWithKey(NSString* key, bool ascending, SEL selector);

  NSString* key() const { return key_; }
  bool ascending() const { return ascending_; }
  SEL selector() const { return selector_; }
  // Autoreleased; the same key and selector, the other direction.
  NSSortDescriptor* reversedSortDescriptor() const;

  // Compares the objects' values at the key path; raises NSInvalidArgumentException when a value
  // does not answer the selector.
  NSComparisonResult compareObject(NSObject* object1, NSObject* object2) const;
  // The same on values already read from the key path.
  NSComparisonResult compareValues(NSObject* value1, NSObject* value2) const;

  // "(key, ascending, compare:)".
  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;

 protected:
  ~NSSortDescriptor() override;

 private:
  NSString* key_;
  bool ascending_;
  std::string selector_;
};

// sortedArrayUsingDescriptors: an autoreleased array of the elements in descriptor order. The
// descriptors must be NSSortDescriptor objects (others raise NSInvalidArgumentException); each
// element's key path values are read once.
ZVK_EXPORT NSArray* sortedArrayUsingDescriptors(const NSArray* array, const NSArray* sortDescriptors);
// sortUsingDescriptors: sorts the array in place; a comparison that raises leaves it unchanged.
ZVK_EXPORT void sortUsingDescriptors(NSMutableArray* array, const NSArray* sortDescriptors);
// The order of two objects under a list of descriptors.
ZVK_EXPORT NSComparisonResult compareUsingDescriptors(const NSArray* sortDescriptors, NSObject* object1,
                                                      NSObject* object2);

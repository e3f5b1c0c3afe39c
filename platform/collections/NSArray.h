// Ordered collections. Arrays retain their elements and hold no nil (NSNull stands in for it).
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/collections/NSEnumerator.h"
#include "platform/text/NSString.h"

class ZVK_EXPORT NSArray : public NSObject {
  ZVK_CLASS(NSArray, NSObject)
 public:
  NSArray() = default;
  // Retains each object; raises NSInvalidArgumentException for a nil element.
  explicit NSArray(const std::vector<NSObject*>& objects);

  // Autoreleased factories.
  static NSArray* array();
  // Raises NSInvalidArgumentException for nil.
  static NSArray* arrayWithObject(NSObject* object);
  // Every element must be non-nil (the list is not nil-terminated).
  static NSArray* arrayWithObjects(std::initializer_list<NSObject*> objects);
  static NSArray* arrayWithVector(const std::vector<NSObject*>& objects);

  NSUInteger count() const { return objects_.size(); }
  // Raises NSRangeException past the end.
  NSObject* objectAtIndex(NSUInteger index) const;
  NSObject* firstObject() const { return objects_.empty() ? nullptr : objects_.front(); }
  NSObject* lastObject() const { return objects_.empty() ? nullptr : objects_.back(); }
  bool containsObject(const NSObject* object) const;
  // NSNotFound when absent (compared with isEqual:).
  NSUInteger indexOfObject(const NSObject* object) const;
  NSEnumerator* objectEnumerator() const;
  const std::vector<NSObject*>& objects() const { return objects_; }

  // Key-value coding over the elements: an array of each element's value (NSNull for nil).
  NSObject* valueForKey(NSString* key) const override;

  NSString* description() const override;
  // "(", the elements one per line indented one level deeper than `level`, ")".
  NSString* descriptionWithLocale(const NSObject* locale, NSUInteger level) const;
  bool isEqual(const NSObject* other) const override;
  bool isEqualToArray(const NSArray* other) const;
  NSUInteger hash() const override;
  uintptr_t _cfTypeID() const override;
  NSObject* copy() const override;
  // +1 mutable copy.
  class NSMutableArray* mutableCopy() const;

 protected:
  ~NSArray() override;
  std::vector<NSObject*> objects_;
};

class ZVK_EXPORT NSMutableArray : public NSArray {
  ZVK_CLASS(NSMutableArray, NSArray)
 public:
  NSMutableArray() = default;
  explicit NSMutableArray(const std::vector<NSObject*>& objects) : NSArray(objects) {}
  static NSMutableArray* array();
  static NSMutableArray* arrayWithCapacity(NSUInteger capacity);

  // Raise NSInvalidArgumentException for nil, NSRangeException for a bad index.
  void addObject(NSObject* object);
  void insertObject(NSObject* object, NSUInteger index);
  void replaceObjectAtIndex(NSUInteger index, NSObject* object);
  void removeObjectAtIndex(NSUInteger index);
  void removeObject(const NSObject* object);
  void removeAllObjects();
  void addObjectsFromArray(const NSArray* other);
  // Stable sort with a comparator.
  void sortUsingComparator(const std::function<NSComparisonResult(NSObject*, NSObject*)>& comparator);

  NSObject* copy() const override;
};

// Unordered collections of distinct objects (distinct by isEqual:/hash). Members are retained.
// allObjects and enumeration follow insertion order (the platform leaves the order open).
// CFSetRef is NSSet* (the same objects).
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/collections/NSArray.h"

namespace zvk::collections {
struct StorageAccess;
}

class ZVK_EXPORT NSSet : public NSObject {
  ZVK_CLASS(NSSet, NSObject)
 public:
  NSSet();
  // Retains each distinct object; raises NSInvalidArgumentException for a nil one.
  explicit NSSet(const std::vector<NSObject*>& objects);

  // Autoreleased factories.
  static NSSet* set();
  static NSSet* setWithArray(const NSArray* array);
  static NSSet* setWithObjects(std::initializer_list<NSObject*> objects);

  NSUInteger count() const;
  bool containsObject(const NSObject* object) const;
  // The member equal to the object (borrowed), or nil.
  NSObject* member(const NSObject* object) const;
  NSObject* anyObject() const;
  NSArray* allObjects() const;
  NSEnumerator* objectEnumerator() const;

  // A set of each member's value for the key; nil values are left out.
  NSObject* valueForKey(NSString* key) const override;

  NSString* description() const override;
  // "{(", the members one per line indented one level deeper than `level`, ")}".
  NSString* descriptionWithLocale(const NSObject* locale, NSUInteger level) const;
  bool isEqual(const NSObject* other) const override;
  bool isEqualToSet(const NSSet* other) const;
  NSUInteger hash() const override;
  uintptr_t _cfTypeID() const override;
  NSObject* copy() const override;
  class NSMutableSet* mutableCopy() const;

 protected:
  ~NSSet() override;
  friend struct zvk::collections::StorageAccess;
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

class ZVK_EXPORT NSMutableSet : public NSSet {
  ZVK_CLASS(NSMutableSet, NSSet)
 public:
  NSMutableSet() = default;
  explicit NSMutableSet(const std::vector<NSObject*>& objects) : NSSet(objects) {}
  static NSMutableSet* set();
  static NSMutableSet* setWithCapacity(NSUInteger capacity);

  // Adding an object equal to a member keeps the member. Nil raises NSInvalidArgumentException.
  void addObject(NSObject* object);
  void addObjectsFromArray(const NSArray* array);
  void removeObject(const NSObject* object);
  void removeAllObjects();

  NSObject* copy() const override;
};

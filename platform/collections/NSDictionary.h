// Keyed collections. Keys are copied, values retained; keys compare with isEqual:/hash.
// allKeys and enumeration follow insertion order (the platform leaves the order open).
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/collections/NSArray.h"

struct CFDictionaryKeyCallBacks;
struct CFDictionaryValueCallBacks;
namespace zvk::collections {
struct StorageAccess;
}

class ZVK_EXPORT NSDictionary : public NSObject {
  ZVK_CLASS(NSDictionary, NSObject)
 public:
  NSDictionary();
  // CoreFoundation's form (CFDictionary.h): null callbacks compare keys by address and own nothing.
  NSDictionary(const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks);
  // Autoreleased factories.
  static NSDictionary* dictionary();
  static NSDictionary* dictionaryWithPairs(std::initializer_list<std::pair<NSObject*, NSObject*>> keysAndValues);

  virtual NSUInteger count() const;
  // Borrowed value, or nil.
  virtual NSObject* objectForKey(const NSObject* key) const;
  virtual NSArray* allKeys() const;
  NSArray* allValues() const;
  NSEnumerator* keyEnumerator() const;
  NSEnumerator* objectEnumerator() const;

  // Key-value coding reads the entry of the key.
  NSObject* valueForKey(NSString* key) const override;

  NSString* description() const override;
  // "{", "key = value;" lines indented one level deeper than `level`, "}"; string keys sorted.
  NSString* descriptionWithLocale(const NSObject* locale, NSUInteger level) const;
  bool isEqual(const NSObject* other) const override;
  bool isEqualToDictionary(const NSDictionary* other) const;
  NSUInteger hash() const override;
  uintptr_t _cfTypeID() const override;
  NSObject* copy() const override;
  class NSMutableDictionary* mutableCopy() const;

 protected:
  ~NSDictionary() override;
  friend struct zvk::collections::StorageAccess;
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

class ZVK_EXPORT NSMutableDictionary : public NSDictionary {
  ZVK_CLASS(NSMutableDictionary, NSDictionary)
 public:
  NSMutableDictionary() = default;
  NSMutableDictionary(const CFDictionaryKeyCallBacks* keyCallBacks, const CFDictionaryValueCallBacks* valueCallBacks)
      : NSDictionary(keyCallBacks, valueCallBacks) {}
  static NSMutableDictionary* dictionary();
  static NSMutableDictionary* dictionaryWithCapacity(NSUInteger capacity);

  // Raises NSInvalidArgumentException for a nil object or key.
  virtual void setObject(NSObject* object, NSObject* key);
  virtual void removeObjectForKey(const NSObject* key);
  void removeAllObjects();
  void addEntriesFromDictionary(const NSDictionary* other);

  NSObject* copy() const override;
};

// One group of a metadata query's grouped results, and the value tuples of its value lists.
#pragma once

#include "platform/collections/NSArray.h"
#include "platform/runtime/Ref.h"

class ZVK_EXPORT NSMetadataQueryResultGroup : public NSObject {
  ZVK_CLASS(NSMetadataQueryResultGroup, NSObject)
 public:
  // +1. `results` are the group's items in result order; `subgroups` is nil on the last level.
  NSMetadataQueryResultGroup(NSString* attribute, NSObject* value, NSArray* results, NSArray* subgroups);

  NSString* attribute() const { return attribute_.get(); }
  NSObject* value() const { return value_.get(); }  // nil for the items without the attribute
  NSUInteger resultCount() const;
  // Raises NSRangeException past the end.
  NSObject* resultAtIndex(NSUInteger index) const;
  NSArray* results() const { return results_.get(); }
  NSArray* subgroups() const { return subgroups_.get(); }
  NSString* description() const override;

 private:
  Ref<NSString> attribute_;
  Ref<NSObject> value_;
  Ref<NSArray> results_;
  Ref<NSArray> subgroups_;
};

class ZVK_EXPORT NSMetadataQueryAttributeValueTuple : public NSObject {
  ZVK_CLASS(NSMetadataQueryAttributeValueTuple, NSObject)
 public:
  NSMetadataQueryAttributeValueTuple(NSString* attribute, NSObject* value, NSUInteger count);  // +1
  NSString* attribute() const { return attribute_.get(); }
  NSObject* value() const { return value_.get(); }
  NSUInteger count() const { return count_; }
  NSString* description() const override;

 private:
  Ref<NSString> attribute_;
  Ref<NSObject> value_;
  NSUInteger count_;
};

// One result of a metadata search: a file and its attributes, read from the record the search made.
#pragma once

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/search/ItemRecord.h"

class NSURL;

class ZVK_EXPORT NSMetadataItem : public NSObject {
  ZVK_CLASS(NSMetadataItem, NSObject)
 public:
  explicit NSMetadataItem(zvk::search::ItemRecord record);  // +1
  // "initWithURL:": +1 item for a file URL naming an existing entry; nil otherwise.
  static NSMetadataItem* createWithURL(NSURL* url);

  // Autoreleased value, or nil when the item has no such attribute (unknown keys and a nil key
  // included; kMDItemTextContent is never returned).
  NSObject* valueForAttribute(NSString* key) const;
  // The requested keys that have values; nil keys and keys without a value are left out.
  NSDictionary* valuesForAttributes(NSArray* keys) const;
  // The names of the attributes that have values, in catalogue order.
  NSArray* attributes() const;

  // Predicates and sort descriptors read attributes by key: the attribute value, nil for keys
  // without one (never an exception); kMDItemTextContent gives the content text of text files.
  NSObject* valueForKey(NSString* key) const override;
  NSString* description() const override;

  // As the search made it: its metadata may be unread yet (see ItemRecord::metadataRead).
  const zvk::search::ItemRecord& record() const { return record_; }
  // The search refreshes an item when its file changes (on the query's thread only).
  void refresh(zvk::search::ItemRecord record) { record_ = std::move(record); }

 private:
  // The record with its metadata, read on the first look at an attribute that needs it.
  const zvk::search::ItemRecord& readRecord() const;

  // Mutable: reading what the walk left unread changes nothing anyone saw.
  mutable zvk::search::ItemRecord record_;
};

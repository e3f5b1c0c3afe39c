// The attribute catalogue of found items: each attribute's key string, and its value computed from
// an item record (file system metadata, the content type table, extended attributes).
#pragma once

#include <optional>
#include <span>

#include "platform/search/AttributeTable.h"
#include "platform/search/ItemRecord.h"
#include "platform/text/NSString.h"

namespace zvk::search {

// Attribute, its key, type and source: AttributeTable.h.

// The attribute a key names; nothing for keys outside the catalogue.
ZVK_EXPORT std::optional<Attribute> attributeNamed(const NSString* key);
// The key string (an immortal constant).
ZVK_EXPORT NSString* attributeKey(Attribute attribute);
// Every attribute in catalogue order.
ZVK_EXPORT std::span<const Attribute> allAttributes();

// The attribute's value for the record, autoreleased; nil when the item has none. Strings are
// NSString, numbers and booleans NSNumber, dates NSDate, trees and lists NSArray of NSString, the
// URL an NSURL. TextContent gives nil here (see textContentOf).
ZVK_EXPORT NSObject* attributeValue(const ItemRecord& record, Attribute attribute);
// Whether the value needs more of the record than its path, name and type (the metadata a walk
// may leave unread).
ZVK_EXPORT bool attributeNeedsMetadata(Attribute attribute);
// The text of a text-like file's content (kMDItemTextContent as predicates see it), autoreleased;
// nil for other content types and unreadable files.
ZVK_EXPORT NSString* textContentOf(const ItemRecord& record);

}  // namespace zvk::search

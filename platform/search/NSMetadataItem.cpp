// Metadata items: a found file's attributes, read on demand from its record by key.
#include "platform/search/NSMetadataItem.h"

#include "platform/files/NSURL.h"
#include "platform/files/paths.h"
#include "platform/predicate/Evaluate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/Attributes.h"
#include "platform/search/ContentTypes.h"

namespace {

// UTI-CONFORMS-TO in predicates answers from the same type table that types the items.
bool conformsByContentTypeTable(NSString* type, NSString* conformsTo) {
  return zvk::search::contentTypeConformsTo(type->UTF8String(), conformsTo->UTF8String());
}

}  // namespace

// The class is registered when the library loads, so predicates know the type table before any
// search or item exists.
ZVK_DEFINE_CLASS_WITH(NSMetadataItem, NSObject,
                      [](Class) { zvk::predicate::setUTIConformanceFunction(conformsByContentTypeTable); });

NSMetadataItem::NSMetadataItem(zvk::search::ItemRecord record) : record_(std::move(record)) {}

NSMetadataItem* NSMetadataItem::createWithURL(NSURL* url) {
  if (!url || !url->isFileURL()) return nullptr;
  std::string path;
  if (!url->pathBytes(path)) return nullptr;
  std::optional<zvk::search::ItemRecord> record = zvk::search::ItemRecord::fromPath(path);
  return record ? new NSMetadataItem(std::move(*record)) : nullptr;
}

const zvk::search::ItemRecord& NSMetadataItem::readRecord() const {
  // A file gone since the walk keeps the type its listing gave, and nothing else.
  record_.settleMetadata();
  return record_;
}

NSObject* NSMetadataItem::valueForAttribute(NSString* key) const {
  std::optional<zvk::search::Attribute> attribute = zvk::search::attributeNamed(key);
  if (!attribute) return nullptr;
  return zvk::search::attributeValue(zvk::search::attributeNeedsMetadata(*attribute) ? readRecord() : record_,
                                     *attribute);
}

NSDictionary* NSMetadataItem::valuesForAttributes(NSArray* keys) const {
  NSMutableDictionary* values = NSMutableDictionary::dictionary();
  if (!keys) return values;
  for (NSObject* key : keys->objects()) {
    if (!key || !key->isKindOfClass(NSString::classObject())) continue;
    if (NSObject* value = valueForAttribute(static_cast<NSString*>(key))) values->setObject(value, key);
  }
  return values;
}

NSArray* NSMetadataItem::attributes() const {
  NSMutableArray* names = NSMutableArray::array();
  // Values are made only to see whether they exist: drop them at once.
  AutoreleasePool pool;
  for (zvk::search::Attribute attribute : zvk::search::allAttributes())
    if (zvk::search::attributeValue(readRecord(), attribute)) names->addObject(zvk::search::attributeKey(attribute));
  return names;
}

NSObject* NSMetadataItem::valueForKey(NSString* key) const {
  std::optional<zvk::search::Attribute> attribute = zvk::search::attributeNamed(key);
  if (!attribute) return nullptr;  // the relevance attribute too: this search computes none
  if (*attribute == zvk::search::Attribute::TextContent) return zvk::search::textContentOf(readRecord());
  return zvk::search::attributeValue(zvk::search::attributeNeedsMetadata(*attribute) ? readRecord() : record_,
                                     *attribute);
}

NSString* NSMetadataItem::description() const {
  return NSString::stringWithFormat("<%s %p %@>", class_getName(getClass()), static_cast<const void*>(this),
                                    zvk::paths::NSStringFromPathBytes(record_.path()));
}

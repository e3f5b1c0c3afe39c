// The NSMetadataItemZVK host class: one search result and its attributes.
#include "convert/ArraysBothWays.h"
#include "convert/DatesBothWays.h"
#include "convert/DictionariesToHost.h"
#include "convert/FolderItemsBothWays.h"
#include "convert/VariantsToHost.h"
#include "members/MemberShapes.h"
#include "metadata/MetadataKeys.h"
#include "platform/files/NSURL.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/values/NSNumber.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

// Items come only from searches; one a host program makes itself stays empty.
void Constructor(REALobject) {}

// ---- typed accessors ----

// An attribute value as the kind the accessor converts; a value of another kind does not
// understand the message the conversion sends, and raises as such a message does.
template <class Kind>
Kind* valueOfKind(NSObject* value, SEL selector) {
  if (value == nullptr) return nullptr;
  auto* typed = dynamic_cast<Kind*>(value);
  if (typed == nullptr) zvk::runtime::raiseUnrecognizedSelector(value, selector);
  return typed;
}

// Names and paths keep bytes that are not UTF-8; the host reads them with U+FFFD in their place.
REALstring asString(NSObject* value) { return CFString2RBStringReadable(valueOfKind<NSString>(value, "length")); }
REALstring asURLString(NSObject* value) { return CFString2RBString(send<&NSURL::absoluteString>(value)); }
REALfolderItem asFile(NSObject* value) {
  NSString* path = valueOfKind<NSString>(value, "length");
  return path == nullptr ? nullptr : CFURL2RBFile(NSURL::fileURLWithPath(path));
}
// Sent to nil as well: a missing value is 0, false or 0.0.
uint64_t asUInt64(NSObject* value) { return send<&NSNumber::unsignedLongLongValue>(value); }
bool asBoolean(NSObject* value) { return send<&NSNumber::boolValue>(value); }
double asDouble(NSObject* value) { return send<&NSNumber::doubleValue>(value); }
REALobject asDate(NSObject* value) { return NSDateRB(valueOfKind<NSDate>(value, "timeIntervalSinceReferenceDate")); }

// The value of the attribute the constant `Key` names; nil without asking the item when the
// running platform lacks the constant (each conversion gives its empty value for nil).
template <NSString* const* Key>
NSObject* attributeValue(NSObject* item) {
  NSString* key = weakConstant(Key);
  return key == nullptr ? nullptr : send<&NSMetadataItem::valueForAttribute>(item, key);
}

// A typed accessor: the attribute's value converted.
template <NSString* const* Key, auto Convert>
constexpr auto typedAttribute = &member<&attributeValue<Key>, Convert>;

REALproperty properties[] = {handlePropertyRecord()};
REALmethodDefinition methods[] = {
    methodRecord<&Constructor>("Constructor", kDoNothingConstructorFlags),
    methodRecord<&member<&NSMetadataItem::attributes, StringArrayOfStrings{}>>("attributeKeys as string()"),
    // A nil key (from a null string) goes to the platform as it is.
    methodRecord<&member<&NSMetadataItem::valueForAttribute, &NewVariantFromNSObject, &NewNSString>>(
        "valueForAttribute(key as string) as variant"),
    methodRecord<&member<&NSMetadataItem::valuesForAttributes, &NSDictionaryRB, &CreateNSStringArray>>(
        "valuesForAttributes(keys() as string) as dictionary"),
    methodRecord<typedAttribute<&NSMetadataItemFSNameKey, &asString>>("FileName as string"),
    methodRecord<typedAttribute<&NSMetadataItemDisplayNameKey, &asString>>("DisplayName as string"),
    methodRecord<typedAttribute<&NSMetadataItemURLKey, &asURLString>>("URL as string"),
    methodRecord<typedAttribute<&NSMetadataItemPathKey, &asString>>("Path as string"),
    methodRecord<typedAttribute<&NSMetadataItemPathKey, &asFile>>("File as folderitem"),
    methodRecord<typedAttribute<&NSMetadataItemFSSizeKey, &asUInt64>>("FileSize as UInt64"),
    methodRecord<typedAttribute<&NSMetadataItemFSCreationDateKey, &asDate>>("FileCreationDate as date"),
    methodRecord<typedAttribute<&NSMetadataItemFSContentChangeDateKey, &asDate>>("FileContentChangeDate as date"),
    methodRecord<typedAttribute<&NSMetadataItemIsUbiquitousKey, &asBoolean>>("IsUbiquitous as boolean"),
    methodRecord<typedAttribute<&NSMetadataUbiquitousItemHasUnresolvedConflictsKey, &asBoolean>>(
        "UbiquitousItemHasUnresolvedConflicts as boolean"),
    methodRecord<typedAttribute<&NSMetadataUbiquitousItemIsDownloadedKey, &asBoolean>>(
        "UbiquitousItemIsDownloaded as boolean"),
    methodRecord<typedAttribute<&NSMetadataUbiquitousItemIsDownloadingKey, &asBoolean>>(
        "UbiquitousItemIsDownloading as boolean"),
    methodRecord<typedAttribute<&NSMetadataUbiquitousItemIsUploadedKey, &asBoolean>>(
        "UbiquitousItemIsUploaded as boolean"),
    methodRecord<typedAttribute<&NSMetadataUbiquitousItemIsUploadingKey, &asBoolean>>(
        "UbiquitousItemIsUploading as boolean"),
    methodRecord<typedAttribute<&NSMetadataUbiquitousItemPercentDownloadedKey, &asDouble>>(
        "UbiquitousItemPercentDownloaded as double"),
    methodRecord<typedAttribute<&NSMetadataUbiquitousItemPercentUploadedKey, &asDouble>>(
        "UbiquitousItemPercentUploaded as double"),
};
REALmethodDefinition sharedMethods[] = {
    methodRecord<&constantString<&NSMetadataItemFSNameKey>>("NSMetadataItemFSNameKey as string"),
    methodRecord<&constantString<&NSMetadataItemDisplayNameKey>>("NSMetadataItemDisplayNameKey as string"),
    methodRecord<&constantString<&NSMetadataItemURLKey>>("NSMetadataItemURLKey as string"),
    methodRecord<&constantString<&NSMetadataItemPathKey>>("NSMetadataItemPathKey as string"),
    methodRecord<&constantString<&NSMetadataItemFSSizeKey>>("NSMetadataItemFSSizeKey as string"),
    methodRecord<&constantString<&NSMetadataItemFSCreationDateKey>>("NSMetadataItemFSCreationDateKey as string"),
    methodRecord<&constantString<&NSMetadataItemFSContentChangeDateKey>>(
        "NSMetadataItemFSContentChangeDateKey as string"),
    methodRecord<&constantString<&NSMetadataItemIsUbiquitousKey>>("NSMetadataItemIsUbiquitousKey as string"),
    methodRecord<&constantString<&NSMetadataUbiquitousItemHasUnresolvedConflictsKey>>(
        "NSMetadataUbiquitousItemHasUnresolvedConflictsKey as string"),
    methodRecord<&constantString<&NSMetadataUbiquitousItemIsDownloadedKey>>(
        "NSMetadataUbiquitousItemIsDownloadedKey as string"),
    methodRecord<&constantString<&NSMetadataUbiquitousItemIsDownloadingKey>>(
        "NSMetadataUbiquitousItemIsDownloadingKey as string"),
    methodRecord<&constantString<&NSMetadataUbiquitousItemIsUploadedKey>>(
        "NSMetadataUbiquitousItemIsUploadedKey as string"),
    methodRecord<&constantString<&NSMetadataUbiquitousItemIsUploadingKey>>(
        "NSMetadataUbiquitousItemIsUploadingKey as string"),
    methodRecord<&constantString<&NSMetadataUbiquitousItemPercentDownloadedKey>>(
        "NSMetadataUbiquitousItemPercentDownloadedKey as string"),
    methodRecord<&constantString<&NSMetadataUbiquitousItemPercentUploadedKey>>(
        "NSMetadataUbiquitousItemPercentUploadedKey as string"),
};

}  // namespace

REALclassDefinition NSMetadataItemZVKClass = ClassRecord("NSMetadataItemZVK", nullptr, kHandleDataSize)
                                                 .lifecycle<&NSMetadataItemConstructor, &NSMetadataItemDestructor>()
                                                 .properties(properties)
                                                 .methods(methods)
                                                 .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

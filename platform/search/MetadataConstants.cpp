// The metadata search's constant strings. Item keys are the catalogue's own key objects, so a key
// passed back by a host program is found without hashing.
#include "platform/search/MetadataConstants.h"

#include "platform/search/Attributes.h"

using zvk::search::Attribute;
using zvk::search::attributeKey;

// Each notification name's text is its variable's own name; NSMetadataQuery's State posts these on
// the loop of the thread that started the query.
NSString* const NSMetadataQueryDidStartGatheringNotification =
    NSString::constant("NSMetadataQueryDidStartGatheringNotification");
NSString* const NSMetadataQueryGatheringProgressNotification =
    NSString::constant("NSMetadataQueryGatheringProgressNotification");
NSString* const NSMetadataQueryDidFinishGatheringNotification =
    NSString::constant("NSMetadataQueryDidFinishGatheringNotification");
NSString* const NSMetadataQueryDidUpdateNotification = NSString::constant("NSMetadataQueryDidUpdateNotification");

// The update keys use the kMDQuery text, not the variable names. updateInfo files the added,
// changed and removed item arrays under these objects, leaving out any list that is empty.
NSString* const NSMetadataQueryUpdateAddedItemsKey = NSString::constant("kMDQueryUpdateAddedItems");
NSString* const NSMetadataQueryUpdateChangedItemsKey = NSString::constant("kMDQueryUpdateChangedItems");
NSString* const NSMetadataQueryUpdateRemovedItemsKey = NSString::constant("kMDQueryUpdateRemovedItems");
// This is a plain string, not a catalogue attribute key, so item lookups by this key give nil
// because the search computes no relevance.
NSString* const NSMetadataQueryResultContentRelevanceAttribute = NSString::constant("kMDQueryResultContentRelevance");

// The scope strings are what setSearchScopes: checks with checkSearchScopes before it copies the
// array.
NSString* const NSMetadataQueryUserHomeScope = NSString::constant("kMDQueryScopeHome");
NSString* const NSMetadataQueryLocalComputerScope = NSString::constant("kMDQueryScopeComputer");
NSString* const NSMetadataQueryNetworkScope = NSString::constant("kMDQueryScopeNetwork");
NSString* const NSMetadataQueryIndexedLocalComputerScope = NSString::constant("kMDQueryScopeComputerIndexed");
NSString* const NSMetadataQueryIndexedNetworkScope = NSString::constant("kMDQueryScopeNetworkIndexed");

// Each item key is the object attributeKey gives for its attribute, the same kind of object
// NSMetadataItem::attributes() adds to the names it returns.
NSString* const NSMetadataItemFSNameKey = attributeKey(Attribute::FSName);
NSString* const NSMetadataItemDisplayNameKey = attributeKey(Attribute::DisplayName);
NSString* const NSMetadataItemURLKey = attributeKey(Attribute::URL);
NSString* const NSMetadataItemPathKey = attributeKey(Attribute::Path);
NSString* const NSMetadataItemFSSizeKey = attributeKey(Attribute::FSSize);
NSString* const NSMetadataItemFSCreationDateKey = attributeKey(Attribute::FSCreationDate);
NSString* const NSMetadataItemFSContentChangeDateKey = attributeKey(Attribute::FSContentChangeDate);
NSString* const NSMetadataItemContentTypeKey = attributeKey(Attribute::ContentType);
NSString* const NSMetadataItemContentTypeTreeKey = attributeKey(Attribute::ContentTypeTree);

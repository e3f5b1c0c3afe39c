// The metadata search's constant strings: notification names, update keys, scopes and item keys.
// The cloud scopes and cloud item keys do not exist on this platform (there is no cloud store), so
// they are deliberately not declared or defined here.
#pragma once

#include "platform/text/NSString.h"

ZVK_EXPORT extern NSString* const NSMetadataQueryDidStartGatheringNotification;
ZVK_EXPORT extern NSString* const NSMetadataQueryGatheringProgressNotification;
ZVK_EXPORT extern NSString* const NSMetadataQueryDidFinishGatheringNotification;
ZVK_EXPORT extern NSString* const NSMetadataQueryDidUpdateNotification;

ZVK_EXPORT extern NSString* const NSMetadataQueryUpdateAddedItemsKey;
ZVK_EXPORT extern NSString* const NSMetadataQueryUpdateChangedItemsKey;
ZVK_EXPORT extern NSString* const NSMetadataQueryUpdateRemovedItemsKey;
ZVK_EXPORT extern NSString* const NSMetadataQueryResultContentRelevanceAttribute;

ZVK_EXPORT extern NSString* const NSMetadataQueryUserHomeScope;
ZVK_EXPORT extern NSString* const NSMetadataQueryLocalComputerScope;
ZVK_EXPORT extern NSString* const NSMetadataQueryNetworkScope;
ZVK_EXPORT extern NSString* const NSMetadataQueryIndexedLocalComputerScope;
ZVK_EXPORT extern NSString* const NSMetadataQueryIndexedNetworkScope;

ZVK_EXPORT extern NSString* const NSMetadataItemFSNameKey;
ZVK_EXPORT extern NSString* const NSMetadataItemDisplayNameKey;
ZVK_EXPORT extern NSString* const NSMetadataItemURLKey;
ZVK_EXPORT extern NSString* const NSMetadataItemPathKey;
ZVK_EXPORT extern NSString* const NSMetadataItemFSSizeKey;
ZVK_EXPORT extern NSString* const NSMetadataItemFSCreationDateKey;
ZVK_EXPORT extern NSString* const NSMetadataItemFSContentChangeDateKey;
ZVK_EXPORT extern NSString* const NSMetadataItemContentTypeKey;
ZVK_EXPORT extern NSString* const NSMetadataItemContentTypeTreeKey;

// The metadata search's constant strings as the plug-in reaches them: weakly, so that a platform
// lacking one still loads the plug-in, and the member that needs it gives its empty value.
#pragma once

#include "convert/StringsBothWays.h"
#include "platform/text/NSString.h"

// Weak undefined references, resolved by the dynamic linker: the address of one the running
// platform does not define is null. The cloud scopes and cloud item keys are among them on every
// platform without a cloud store. Default visibility keeps the linker from binding them to null
// while it builds the module.
#define ZVK_WEAK_CONSTANT(Name) ZVK_EXPORT extern NSString* const Name __attribute__((weak))

ZVK_WEAK_CONSTANT(NSMetadataQueryDidStartGatheringNotification);
ZVK_WEAK_CONSTANT(NSMetadataQueryGatheringProgressNotification);
ZVK_WEAK_CONSTANT(NSMetadataQueryDidFinishGatheringNotification);
ZVK_WEAK_CONSTANT(NSMetadataQueryDidUpdateNotification);

ZVK_WEAK_CONSTANT(NSMetadataQueryResultContentRelevanceAttribute);
ZVK_WEAK_CONSTANT(NSMetadataQueryUserHomeScope);
ZVK_WEAK_CONSTANT(NSMetadataQueryLocalComputerScope);
ZVK_WEAK_CONSTANT(NSMetadataQueryNetworkScope);
ZVK_WEAK_CONSTANT(NSMetadataQueryUbiquitousDocumentsScope);
ZVK_WEAK_CONSTANT(NSMetadataQueryUbiquitousDataScope);

ZVK_WEAK_CONSTANT(NSMetadataItemFSNameKey);
ZVK_WEAK_CONSTANT(NSMetadataItemDisplayNameKey);
ZVK_WEAK_CONSTANT(NSMetadataItemURLKey);
ZVK_WEAK_CONSTANT(NSMetadataItemPathKey);
ZVK_WEAK_CONSTANT(NSMetadataItemFSSizeKey);
ZVK_WEAK_CONSTANT(NSMetadataItemFSCreationDateKey);
ZVK_WEAK_CONSTANT(NSMetadataItemFSContentChangeDateKey);
ZVK_WEAK_CONSTANT(NSMetadataItemIsUbiquitousKey);
ZVK_WEAK_CONSTANT(NSMetadataUbiquitousItemHasUnresolvedConflictsKey);
ZVK_WEAK_CONSTANT(NSMetadataUbiquitousItemIsDownloadedKey);
ZVK_WEAK_CONSTANT(NSMetadataUbiquitousItemIsDownloadingKey);
ZVK_WEAK_CONSTANT(NSMetadataUbiquitousItemIsUploadedKey);
ZVK_WEAK_CONSTANT(NSMetadataUbiquitousItemIsUploadingKey);
ZVK_WEAK_CONSTANT(NSMetadataUbiquitousItemPercentDownloadedKey);
ZVK_WEAK_CONSTANT(NSMetadataUbiquitousItemPercentUploadedKey);

#undef ZVK_WEAK_CONSTANT

namespace zvk::plugin {

// The constant's value; nil when the running platform does not define it or defines it as nil.
inline NSString* weakConstant(NSString* const* address) { return address == nullptr ? nullptr : *address; }

// The shared methods that give a constant to host programs: its value as a host string, a null
// string for an absent or nil constant. No CocoaInit and no guard: nothing here can raise.
template <NSString* const* Constant>
REALstring constantString() {
  return CFString2RBString(weakConstant(Constant));
}

}  // namespace zvk::plugin

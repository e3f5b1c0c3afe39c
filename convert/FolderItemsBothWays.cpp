// Folder items to file URLs and back: existing items by their own file reference, missing ones by
// their folder's reference and their name, volume roots by their FSSpec.
#include "convert/FolderItemsBothWays.h"

#include <algorithm>

#include "platform/runtime/Ref.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin {

namespace {

// Owners for the +1 results of the Create and Copy functions, which hand out const pointers.
template <class T>
Ref<T> adoptCreated(const T* object) {
  return adopt(const_cast<T*>(object));
}

// Names of items that do not exist cross in canonical decomposition, as the file system keeps
// them; the name itself (one more reference) when no copy can be made.
Ref<NSString> decomposed(CFStringRef name) {
  CFMutableStringRef copy = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, name);
  if (!copy) return retained(const_cast<NSString*>(name));
  CFStringNormalize(copy, kCFStringNormalizationFormD);
  return adopt<NSString>(copy);
}

// The folder item that is the parent folder's entry of that name; falls back on the item's FSSpec
// where that cannot be done (a volume's root folder has no parent).
REALfolderItem folderItemFromExistingRef(const FSRef& ref) {
  FSCatalogInfo info{};
  FSRef parent{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent) == noErr) {
    if (info.nodeID == fsRtDirID) parent = FSRef{};  // fails the parent's check below on purpose
    HFSUniStr255 name{};
    if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr) == noErr &&
        FSGetCatalogInfo(&parent, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr) == noErr) {
      return REALFolderItemFromParentFSRef(parent, name);
    }
  }
  FSSpec fileSpec{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fileSpec, nullptr) != noErr) return nullptr;
  return REALFolderItemFromFSSpec(&fileSpec);
}

// An item that does not exist: its folder's reference and its last component, decomposed and cut
// to the 255 units a name record holds.
REALfolderItem folderItemFromMissingURL(CFURLRef url) {
  Ref<NSURL> parentURL = adoptCreated(CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url));
  FSRef parent{};
  if (!parentURL || !CFURLGetFSRef(parentURL.get(), &parent)) return nullptr;
  Ref<NSString> component = adoptCreated(CFURLCopyLastPathComponent(url));
  if (!component) return nullptr;
  Ref<NSString> name = decomposed(component.get());
  HFSUniStr255 record{};
  CFIndex length = std::min<CFIndex>(CFStringGetLength(name.get()), 255);
  CFStringGetCharacters(name.get(), CFRangeMake(0, length), record.unicode);
  record.length = static_cast<uint16_t>(length);
  return REALFolderItemFromParentFSRef(parent, record);
}

}  // namespace

CFURLRef CreateCFURLfromFolderItem(REALfolderItem item) {
  if (!item) return nullptr;
  FSRef ref{};
  if (REALFSRefFromFolderItem(item, &ref, nullptr)) {
    if (CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref)) return url;
  }
  // Not there (yet): the parent folder's reference and the item's name.
  HFSUniStr255 record{};
  if (!REALFSRefFromFolderItem(item, &ref, &record)) return nullptr;
  Ref<NSURL> parentURL = adoptCreated(CFURLCreateFromFSRef(kCFAllocatorDefault, &ref));
  if (!parentURL || record.length == 0) return nullptr;
  Ref<NSString> characters = adoptCreated(
      CFStringCreateWithCharacters(kCFAllocatorDefault, record.unicode, std::min<CFIndex>(record.length, 255)));
  if (!characters) return nullptr;
  Ref<NSString> name = decomposed(characters.get());
  return CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, parentURL.get(), name.get(), false);
}

REALfolderItem CFURL2RBFile(CFURLRef url) {
  if (!url) return nullptr;
  FSRef ref{};
  return CFURLGetFSRef(url, &ref) ? folderItemFromExistingRef(ref) : folderItemFromMissingURL(url);
}

}  // namespace zvk::plugin

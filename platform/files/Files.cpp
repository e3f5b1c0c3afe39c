// The file manager's catalog functions over the Linux file system (see Files.h).
#include "platform/files/Files.h"

#include <dirent.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/files/FileRegistry.h"
#include "platform/files/paths.h"

using namespace zvk::files;

namespace {

constexpr uint32_t kFirstNodeID = 16;  // node IDs below this are the platform's reserved ones
// Seconds from the 1904 epoch of UTCDateTime to the Unix epoch.
constexpr int64_t kSeconds1904To1970 = 2082844800;
constexpr size_t kMaxSpecName = 63;

bool isVolumeRootItem(const ResolvedItem& item) { return isVolumeRoot(item.path, item.status); }

// A volume root reports fsRtDirID; any other item reports its token plus 16, so token 5 is node ID
// 21.
uint32_t nodeIDOf(uint32_t token, bool volumeRoot) { return volumeRoot ? fsRtDirID : token + kFirstNodeID; }

std::string nameOf(const std::string& path) { return path == "/" ? path : path.substr(path.rfind('/') + 1); }

// The parent folder's node ID; fsRtParID for a volume root.
OSErr parentNodeID(const ResolvedItem& item, bool volumeRoot, uint32_t& out) {
  if (volumeRoot) {
    out = fsRtParID;
    return noErr;
  }
  // The parent's node ID depends on whether the parent is itself a volume root, so it is stat'ed
  // here: an item directly in a mount point gets fsRtDirID as its parent.
  uint32_t parentToken = parentOfToken(item.token);
  std::string parentPath;
  ItemStatus parentStatus;
  if (!pathOfToken(parentToken, parentPath)) return dirNFErr;
  if (int error = statItem(parentPath, false, parentStatus)) return errorFromErrno(error);
  out = nodeIDOf(parentToken, isVolumeRoot(parentPath, parentStatus));
  return noErr;
}

UTCDateTime utcDateTime(const timespec& time) {
  UTCDateTime date{};
  int64_t seconds = int64_t(time.tv_sec) + kSeconds1904To1970;
  // UTCDateTime holds 48 bits of seconds; times before 1904 or past that range leave it all zero.
  // The Unix epoch maps to highSeconds 0, lowSeconds 2082844800.
  if (seconds < 0 || seconds >= (int64_t(1) << 48)) return date;
  date.highSeconds = static_cast<uint16_t>(seconds >> 32);
  date.lowSeconds = static_cast<uint32_t>(seconds);
  // The fraction is in 1/65536 seconds: 500000000 ns gives (500000000 << 16) / 1000000000 = 32768.
  date.fraction = static_cast<uint16_t>((int64_t(time.tv_nsec) << 16) / 1000000000);
  return date;
}

// Counts entries other than "." and ".."; a folder that cannot be opened counts as 0.
uint32_t countEntries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  uint32_t count = 0;
  while (dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  closedir(dir);
  return count;
}

void fillCatalogInfo(const ResolvedItem& item, FSCatalogInfoBitmap which, bool volumeRoot, uint32_t parentID,
                     FSVolumeRefNum volume, FSCatalogInfo& info) {
  // Only fields whose bit is set in which are written; the rest of info stays as the caller had
  // it.
  const ItemStatus& status = item.status;
  if (which & kFSCatInfoNodeFlags) info.nodeFlags = status.isDirectory() ? kFSNodeIsDirectoryMask : 0;
  if (which & kFSCatInfoVolume) info.volume = volume;
  if (which & kFSCatInfoParentDirID) info.parentDirID = parentID;
  if (which & kFSCatInfoNodeID) info.nodeID = nodeIDOf(item.token, volumeRoot);
  if (which & kFSCatInfoCreateDate)
    info.createDate = status.hasBirthTime ? utcDateTime(status.birthTime) : UTCDateTime{};
  if (which & kFSCatInfoContentMod) info.contentModDate = utcDateTime(status.modificationTime);
  if (which & kFSCatInfoAttrMod) info.attributeModDate = utcDateTime(status.changeTime);
  if (which & kFSCatInfoAccessDate) info.accessDate = utcDateTime(status.accessTime);
  if (which & kFSCatInfoBackupDate) info.backupDate = UTCDateTime{};
  if (which & kFSCatInfoPermissions) {
    // Owner, group and the low 16 bits of the mode are stored, copied as bytes into the
    // permissions field at its offset.
    FSPermissionInfo permissions{status.userID, status.groupID, 0, 0, static_cast<uint16_t>(status.mode), 0};
    std::memcpy(reinterpret_cast<unsigned char*>(&info) + offsetof(FSCatalogInfo, permissions), &permissions,
                sizeof permissions);
  }
  if (which & kFSCatInfoValence) info.valence = status.isDirectory() ? countEntries(item.path) : 0;
  if (which & kFSCatInfoDataSizes) {
    info.dataLogicalSize = status.isDirectory() ? 0 : status.size;
    // Block counts are in 512-byte units; folders report 0 for both data sizes.
    info.dataPhysicalSize = status.isDirectory() ? 0 : status.blocks * 512;
  }
  // Resource fork sizes are always reported as 0.
  if (which & kFSCatInfoRsrcSizes) info.rsrcLogicalSize = info.rsrcPhysicalSize = 0;
}

// The name's bytes; past 63 bytes, a prefix cut on a character boundary, "#" and the node ID.
void fillSpecName(const std::string& name, uint32_t nodeID, unsigned char (&out)[64]) {
  std::string text = name;
  // A 100-byte name with node ID 0x1234 gets suffix "#1234" (5 bytes) and keeps 58 bytes; the cut
  // moves back while text[keep] is a UTF-8 continuation byte so no character is split, and the
  // result fits in 63 bytes.
  if (text.size() > kMaxSpecName) {
    char suffix[16];
    int suffixLength = std::snprintf(suffix, sizeof suffix, "#%X", nodeID);
    size_t keep = kMaxSpecName - size_t(suffixLength);
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    text = text.substr(0, keep) + suffix;
  }
  // out is a Pascal string: length byte, the bytes, then zero padding to 64.
  out[0] = static_cast<unsigned char>(text.size());
  std::memcpy(out + 1, text.data(), text.size());
  std::memset(out + 1 + text.size(), 0, sizeof out - 1 - text.size());
}

// The token named by a shortened FSSpec name ("prefix#HEX"), if it is a child of parentToken.
uint32_t tokenFromSpecName(std::string_view name, uint32_t parentToken) {
  size_t hash = name.rfind('#');
  // Needs a '#' with at least one digit after it; only uppercase hex is accepted, as fillSpecName
  // writes it, and the overflow check stops before nodeID * 16 would exceed 32 bits.
  if (hash == std::string_view::npos || hash + 1 == name.size()) return 0;
  uint32_t nodeID = 0;
  for (char c : name.substr(hash + 1)) {
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (digit < 0 || nodeID > (UINT32_MAX >> 4)) return 0;
    nodeID = nodeID * 16 + uint32_t(digit);
  }
  // Node IDs of 16 or less map to no token.
  if (nodeID <= kFirstNodeID) return 0;
  uint32_t token = nodeID - kFirstNodeID;
  // The token must be known and sit directly in parentToken, and the text before '#' must match
  // the start of its real name, so a suffix naming an item elsewhere or under another name is
  // rejected.
  if (!isToken(token) || parentOfToken(token) != parentToken) return 0;
  std::string path;
  pathOfToken(token, path);
  std::string full = nameOf(path);
  return full.compare(0, hash, name.substr(0, hash)) == 0 ? token : 0;
}

}  // namespace

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
  // catalogInfo may be null only when no fields are requested.
  if (whichInfo != kFSCatInfoNone && !catalogInfo) return paramErr;
  ResolvedItem item;
  if (OSErr error = resolveRef(ref, item)) return error;

  bool volumeRoot = isVolumeRootItem(item);
  // Parent ID and vRefNum are worked out only when asked for or when fsSpec needs them.
  uint32_t parentID = 0;
  if ((whichInfo & kFSCatInfoParentDirID) || fsSpec)
    if (OSErr error = parentNodeID(item, volumeRoot, parentID)) return error;
  FSVolumeRefNum volume = 0;
  if ((whichInfo & kFSCatInfoVolume) || fsSpec) {
    volume = volumeRefNumFor(item.status.device, item.path);
    // 0 from volumeRefNumFor means no vRefNum could be handed out.
    if (volume == 0) return nsvErr;
  }
  std::string name = nameOf(item.path);
  std::u16string unicodeName;
  if (outName) {
    unicodeName = zvk::paths::stringFromPathBytes(name);
    // HFSUniStr255 holds at most 255 UTF-16 units; a longer name fails before anything is written.
    if (unicodeName.size() > 255) return bdNamErr;
  }
  FSRef parent{};
  // The parent ref is encoded from a fresh stat of the parent folder, so it resolves like any
  // other ref.
  if (parentRef && !volumeRoot) {
    ResolvedItem parentItem;
    std::string parentPath;
    uint32_t parentToken = parentOfToken(item.token);
    if (!pathOfToken(parentToken, parentPath)) return dirNFErr;
    if (int error = statItem(parentPath, false, parentItem.status)) return errorFromErrno(error);
    encodeRef(parentToken, parentItem.status, &parent);
  }

  // Every check has passed: only now are the out parameters written.
  if (catalogInfo) fillCatalogInfo(item, whichInfo, volumeRoot, parentID, volume, *catalogInfo);
  if (outName) {
    outName->length = static_cast<uint16_t>(unicodeName.size());
    std::memcpy(outName->unicode, unicodeName.data(), unicodeName.size() * sizeof(UniChar));
  }
  if (fsSpec) {
    fsSpec->vRefNum = volume;
    fsSpec->parID = static_cast<int32_t>(parentID);
    fillSpecName(name, nodeIDOf(item.token, volumeRoot), fsSpec->name);
  }
  if (parentRef) *parentRef = parent;  // all zero bytes for a volume root
  return noErr;
}

OSErr FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory) {
  if (!path || !ref) return paramErr;
  ResolvedItem item;
  // The path is taken as a NUL-terminated string and a symbolic link at its end is followed.
  if (OSErr error = makeRefForPath(reinterpret_cast<const char*>(path), true, ref, &item)) return error;
  if (isDirectory) *isDirectory = item.status.isDirectory();
  return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t maxPathSize) {
  if (!path) return paramErr;
  ResolvedItem item;
  if (OSErr error = resolveRef(ref, item)) return error;
  // Room is needed for the terminator too; a buffer too small is paramErr, not a truncated path.
  if (item.path.size() + 1 > maxPathSize) return paramErr;
  std::memcpy(path, item.path.c_str(), item.path.size() + 1);
  return noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding /*textEncodingHint*/, FSRef* newRef) {
  // A null name is allowed only with length 0; it then becomes an empty name, which
  // makeRefForChild rejects with bdNamErr.
  if (!newRef || (!name && nameLength)) return paramErr;
  ResolvedItem parent;
  if (OSErr error = resolveRef(parentRef, parent)) return error;
  if (!parent.status.isDirectory()) return dirNFErr;
  std::string bytes;
  if (!zvk::paths::pathBytesFromString(std::u16string_view(name ? name : u"", nameLength), bytes)) return bdNamErr;
  return makeRefForChild(parent.token, bytes, newRef, nullptr);
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  if (!source || !newRef) return paramErr;
  std::string rootPath;
  if (!volumeRootPath(source->vRefNum, rootPath)) return nsvErr;
  // parID fsRtParID means the spec names the volume root itself.
  if (source->parID == int32_t(fsRtParID)) return makeRefForPath(rootPath, false, newRef, nullptr);

  uint32_t parentToken = 0;
  // fsRtDirID means the item sits in the volume root; otherwise parID is a node ID, token plus 16.
  if (source->parID == int32_t(fsRtDirID)) {
    parentToken = internPath(rootPath);
  } else {
    if (source->parID <= int32_t(kFirstNodeID)) return dirNFErr;
    parentToken = uint32_t(source->parID) - kFirstNodeID;
    if (!isToken(parentToken)) return dirNFErr;
  }
  // The length byte is capped at 63, the most fillSpecName writes.
  size_t length = std::min<size_t>(source->name[0], kMaxSpecName);
  std::string_view name(reinterpret_cast<const char*>(source->name + 1), length);
  // An empty name makes the spec denote its parent folder.
  if (name.empty()) {
    std::string parentPath;
    pathOfToken(parentToken, parentPath);
    return makeRefForPath(parentPath, false, newRef, nullptr);
  }
  OSErr error = makeRefForChild(parentToken, name, newRef, nullptr);
  // A name not found as given may be a shortened "prefix#HEX" name from fillSpecName, so the node
  // ID in it is tried before fnfErr is reported.
  if (error == fnfErr) {
    if (uint32_t token = tokenFromSpecName(name, parentToken)) {
      std::string path;
      pathOfToken(token, path);
      return makeRefForPath(path, false, newRef, nullptr);
    }
  }
  return error;
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  ResolvedItem first, second;
  if (OSErr error = resolveRef(ref1, first)) return error;
  if (OSErr error = resolveRef(ref2, second)) return error;
  if (first.status.device != second.status.device) return diffVolErr;
  // resolveRef already checked each ref against its recorded identity, so device and inode decide;
  // different devices report diffVolErr before inodes are compared.
  return first.status.inode == second.status.inode ? noErr : errFSRefsDifferent;
}

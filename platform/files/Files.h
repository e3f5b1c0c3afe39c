// The file manager's catalog interface: FSRef file references, FSSpec records and catalog
// information, over the Linux file system.
//
// An FSRef names an item that exists. It is an 80-byte value (copy it with memcpy, zero-fill it
// freely): a token into the process-wide registry of the folders and files referenced so far, plus
// the device, inode and (where the file system reports one) birth time of the item. A ref made in
// another process, or all zero bytes, is invalid (nsvErr). A ref whose item was deleted, renamed or
// replaced by another item at the same path no longer resolves (fnfErr): refs follow paths, and
// the identity check tells a recreated item from the original.
//
// Volumes: "/" and every mount point (an item whose device differs from its parent folder's) is the
// root folder of a volume, node ID 2, parent ID 1; such a root has no parent ref (the parentRef out
// parameter comes back all zero bytes, which no function accepts). Every other item's node ID is
// its registry token plus 16, stable for the life of the process. Hard links are one item to
// FSCompareFSRefs (same device and inode).
#pragma once

#include <cstdint>

#include "platform/corefoundation/CFBase.h"

using OSErr = int16_t;
using OSStatus = int32_t;
using UniCharCount = unsigned long;
using TextEncoding = uint32_t;
using FSVolumeRefNum = int16_t;
using FSCatalogInfoBitmap = uint32_t;

enum : OSErr {
  noErr = 0,
  paramErr = -50,
  ioErr = -36,
  bdNamErr = -37,
  fnfErr = -43,
  nsvErr = -35,
  dirNFErr = -120,
  diffVolErr = -1303,
  errFSRefsDifferent = -1420,
  afpAccessDenied = -5000,
};

// Node and parent IDs of the volume root folder and of its (fictitious) parent.
constexpr uint32_t fsRtDirID = 2;
constexpr uint32_t fsRtParID = 1;

struct FSRef {
  uint8_t hidden[80];
};

struct HFSUniStr255 {
  uint16_t length;
  UniChar unicode[255];
};

#pragma pack(push, 2)
struct FSSpec {
  int16_t vRefNum;
  int32_t parID;
  unsigned char name[64];  // Pascal string
};

// Seconds since 1904-01-01 00:00:00 UTC in 48 bits, plus 1/65536ths; all zero when unknown.
struct UTCDateTime {
  uint16_t highSeconds;
  uint32_t lowSeconds;
  uint16_t fraction;
};

struct FSPermissionInfo {
  uint32_t userID;
  uint32_t groupID;
  uint8_t reserved1;
  uint8_t userAccess;
  uint16_t mode;  // st_mode
  uint32_t reserved2;
};

struct FSCatalogInfo {
  uint16_t nodeFlags;
  FSVolumeRefNum volume;
  uint32_t parentDirID;
  uint32_t nodeID;
  uint8_t sharingFlags;
  uint8_t userPrivileges;
  uint8_t reserved1;
  uint8_t reserved2;
  UTCDateTime createDate;
  UTCDateTime contentModDate;
  UTCDateTime attributeModDate;
  UTCDateTime accessDate;
  UTCDateTime backupDate;
  uint32_t permissions[4];  // an FSPermissionInfo
  uint8_t finderInfo[16];
  uint8_t extFinderInfo[16];
  uint64_t dataLogicalSize;
  uint64_t dataPhysicalSize;
  uint64_t rsrcLogicalSize;
  uint64_t rsrcPhysicalSize;
  uint32_t valence;
  TextEncoding textEncodingHint;
};
#pragma pack(pop)

static_assert(sizeof(FSRef) == 80);
static_assert(sizeof(HFSUniStr255) == 512);
static_assert(sizeof(FSSpec) == 70);
static_assert(sizeof(UTCDateTime) == 8);
static_assert(sizeof(FSPermissionInfo) == 16);
static_assert(sizeof(FSCatalogInfo) == 144);

enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0x00000000,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoCreateDate = 0x00000020,
  kFSCatInfoContentMod = 0x00000040,
  kFSCatInfoAttrMod = 0x00000080,
  kFSCatInfoAccessDate = 0x00000100,
  kFSCatInfoBackupDate = 0x00000200,
  kFSCatInfoPermissions = 0x00000400,
  kFSCatInfoValence = 0x00002000,
  kFSCatInfoDataSizes = 0x00004000,
  kFSCatInfoRsrcSizes = 0x00008000,
};

enum : uint16_t { kFSNodeIsDirectoryMask = 0x0010 };

// Fills the requested fields of info (others are left alone) and each out pointer that is not
// null. Name: the item's name through the path mapping (paths.h); "/" for the root folder "/",
// the mount point's name for another volume root; Linux names are at most 255 bytes, so they
// always fit in 255 units (a longer one would give bdNamErr). FSSpec: the volume's vRefNum, the
// parent's node ID (1 for a volume root) and the name's bytes as a Pascal string; a name over 63
// bytes is cut on a character boundary and ends in "#" and the item's node ID in hex, which
// FSpMakeFSRef resolves.
ZVK_EXPORT OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                                  HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);
// A null-terminated path (relative paths start at the current folder); symbolic links are
// followed, the last component included. isDirectory may be null.
ZVK_EXPORT OSErr FSPathMakeRef(const uint8_t* path, FSRef* ref, Boolean* isDirectory);
// The item's absolute path, null-terminated; paramErr when it does not fit in maxPathSize bytes.
ZVK_EXPORT OSStatus FSRefMakePath(const FSRef* ref, uint8_t* path, uint32_t maxPathSize);
// The item with the given name in the parent folder (not following a symbolic link there); the
// name goes through the path mapping; fnfErr when there is no such item, bdNamErr for a name
// that no Linux file can have (empty, ".", "..", "/", unmappable surrogates).
ZVK_EXPORT OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                                    TextEncoding textEncodingHint, FSRef* newRef);
// Resolves an FSSpec that FSGetCatalogInfo made in this process. An empty name names the folder
// parID itself.
ZVK_EXPORT OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);
// noErr for refs to the same item; diffVolErr or errFSRefsDifferent otherwise.
ZVK_EXPORT OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

// The process-wide registries behind file references: every folder and file referenced so far,
// interned as (parent token, name) so that tokens are stable node IDs, and the volumes seen so
// far by device number. Thread-safe: search workers make refs too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/files/Files.h"

namespace zvk::files {

// statx gives 64-bit sizes and times; a 32-bit build must not narrow them (the build asks for
// the C library's 64-bit off_t and time_t).
static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8, "file sizes and times are 64-bit on every build");

// What the file system says about an item, read with statx.
struct ItemStatus {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool hasBirthTime = false;
  struct timespec birthTime {};
  struct timespec accessTime {};
  struct timespec modificationTime {};
  struct timespec changeTime {};
  uint32_t mode = 0;
  uint32_t userID = 0;
  uint32_t groupID = 0;
  uint64_t size = 0;
  uint64_t blocks = 0;
  bool isDirectory() const;
  // Same device and inode, and the same birth time when both know it.
  bool sameItemAs(const ItemStatus& other) const;
};

// 0 or an errno value. followLeaf: a symbolic link at the end of the path is followed.
int statItem(const std::string& path, bool followLeaf, ItemStatus& out);
OSErr errorFromErrno(int error);

// The canonical form of a path: absolute (relative paths start at the current folder), folders
// on the way resolved (symbolic links, ".", ".."), no trailing slash but for "/". The last
// component is resolved only with followLeaf (or when it is "." or ".." or the path ends in "/").
// 0 or an errno value.
int canonicalPath(std::string_view path, bool followLeaf, std::string& out);

// An item that a ref named and that is still there.
struct ResolvedItem {
  uint32_t token = 0;
  std::string path;
  ItemStatus status;
};

// Checks a ref and reads its item now: nsvErr for bytes that are not a ref of this process,
// fnfErr when the item is gone or replaced.
OSErr resolveRef(const FSRef* ref, ResolvedItem& out);
// A ref for the item at a path (see canonicalPath); item may be null.
OSErr makeRefForPath(std::string_view path, bool followLeaf, FSRef* ref, ResolvedItem* item);
// A ref for the item named `name` (one component) inside the folder `parentToken`.
OSErr makeRefForChild(uint32_t parentToken, std::string_view name, FSRef* ref, ResolvedItem* item);
void encodeRef(uint32_t token, const ItemStatus& status, FSRef* ref);

// The path registry. Tokens start at 1 ("/"); 0 is no token.
uint32_t internPath(std::string_view canonicalPath);
uint32_t internChild(uint32_t parentToken, std::string_view name);
bool pathOfToken(uint32_t token, std::string& out);
uint32_t parentOfToken(uint32_t token);
bool isToken(uint32_t token);

// "/" and mount points (device differs from the parent folder's).
bool isVolumeRoot(const std::string& path, const ItemStatus& status);
// The volume of a device, registered on first sight with the mount point above `pathOnVolume`.
FSVolumeRefNum volumeRefNumFor(uint64_t device, const std::string& pathOnVolume);
// False for a vRefNum this process has not handed out.
bool volumeRootPath(FSVolumeRefNum volume, std::string& out);

}  // namespace zvk::files

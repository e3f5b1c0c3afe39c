// Reading entries from the kernel, shared by the walker and the places that read one entry or one
// folder on their own: the getdents64 record, the statx fields a search needs and their mapping.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "platform/search/FolderWalker.h"

namespace zvk::search {

// What a search asks statx for.
constexpr unsigned kEntryStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_SIZE |
                                     STATX_INO | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;

// The kernel's record layout for getdents64 (glibc declares no type for the raw call).
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};
// The kernel's fields are fixed-width on every build; only the struct's tail padding differs.
static_assert(offsetof(LinuxDirent64, d_reclen) == 16 && offsetof(LinuxDirent64, d_name) == 19);

EntryType typeOfMode(std::uint32_t mode);
// An entry's metadata from statx (its parent and name left as they are). A birth time the file
// system does not provide stays 0.
void fillEntry(Entry& entry, const struct statx& info);
// An entry known by its listing alone: its type, the metadata left unread (zero).
void leaveUnread(Entry& entry, EntryType type);
// After leaveUnread: the metadata cannot be read at all (see Entry::metadataUnreadable).
void markUnreadable(Entry& entry);

}  // namespace zvk::search

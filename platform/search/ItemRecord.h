// What a search keeps of one found entry: its folder (shared with the other entries found there),
// its name and the metadata the walk read. Compact and free of platform objects, so a query holds
// a million of them cheaply; items and attribute values are made from it only when asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/search/FolderWalker.h"
#include "platform/search/NameBytes.h"
#include "platform/search/SharedPath.h"

namespace zvk::search {

struct ItemRecord {
  SharedPath folder;  // path bytes of the folder holding the entry; empty for "/" itself
  NameBytes leaf;     // the name bytes as on disk (not necessarily UTF-8); "/" for the root folder
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  Timestamp birth;  // 0 seconds and 0 nanoseconds: not recorded by the file system
  Timestamp modification;
  Timestamp change;
  std::uint32_t mode = 0;  // st_mode: type and permission bits
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t nlink = 0;  // names the file has: with more, a change through one name is a change of all
  EntryType type = EntryType::Other;
  // False when the walk took the type from the folder listing and read nothing else (the search
  // needed no more): the fields above `mode` and the rest are then read on first use.
  bool metadataRead = true;
  // True when the entry's metadata cannot be read (its folder can be listed but not searched, or
  // it was gone when it was looked at): only the name and type are known, and every attribute
  // made from the rest is absent, never 0 or 1970.
  bool metadataUnreadable = false;

  std::string_view name() const { return leaf.view(); }
  // The absolute path bytes.
  ZVK_EXPORT std::string path() const;
  // Sets the folder and the name from an absolute path ("/" is the root folder itself).
  ZVK_EXPORT void setPath(std::string_view absolutePath);
  // Byte order of the whole paths, without making them.
  ZVK_EXPORT static int comparePaths(const ItemRecord& a, const ItemRecord& b);
  ZVK_EXPORT int comparePathTo(std::string_view path) const;
  // Whether the path starts with `prefix` (bytes).
  ZVK_EXPORT bool pathStartsWith(std::string_view prefix) const;

  ZVK_EXPORT static ItemRecord fromEntry(const Entry& entry);
  // Reads the entry at an absolute path itself (a symbolic link is not followed); nothing when
  // it does not exist or cannot be read.
  ZVK_EXPORT static std::optional<ItemRecord> fromPath(const std::string& absolutePath);
  // Reads the metadata the walk left unread; false (the record left as it was) when the entry is
  // gone or cannot be read.
  ZVK_EXPORT bool readMetadata();
  // Reads the metadata the walk left unread, or marks it unreadable: afterwards the record is
  // complete either way.
  ZVK_EXPORT void settleMetadata();
};

}  // namespace zvk::search

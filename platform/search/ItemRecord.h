// What a search keeps of one found entry: its path and the metadata the walk read. Compact and
// free of platform objects, so a query holds many thousands of them cheaply; items and attribute
// values are made from it only when asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/search/FolderWalker.h"

namespace zvk::search {

struct ItemRecord {
  std::string path;              // absolute path bytes as on disk (not necessarily UTF-8)
  std::uint32_t nameOffset = 0;  // where the last component starts in `path`
  EntryType type = EntryType::Other;
  std::uint32_t mode = 0;  // st_mode: type and permission bits
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t nlink = 0;  // names the file has: with more, a change through one name is a change of all
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  Timestamp birth;  // 0 seconds and 0 nanoseconds: not recorded by the file system
  Timestamp modification;
  Timestamp change;

  std::string_view name() const { return std::string_view(path).substr(nameOffset); }

  ZVK_EXPORT static ItemRecord fromEntry(const Entry& entry);
  // Reads the entry at an absolute path itself (a symbolic link is not followed); nothing when
  // it does not exist or cannot be read.
  ZVK_EXPORT static std::optional<ItemRecord> fromPath(const std::string& absolutePath);
};

}  // namespace zvk::search

// One change a folder watcher reports.
#pragma once

#include <cstdint>
#include <string>

namespace zvk::search {

struct FolderChange {
  enum class Kind : std::uint8_t {
    Created,   // a new entry, or one moved in from outside the watched folders
    Changed,   // content or metadata written
    Removed,   // deleted, or moved away
    Overflow,  // the kernel dropped events: everything watched must be looked at again
  };
  Kind kind;
  std::string path;       // the entry's path (empty for Overflow)
  bool isFolder = false;  // the entry is (was) a folder
};

}  // namespace zvk::search

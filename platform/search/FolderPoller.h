// Watches folders by looking at them again and again, for a watcher that the system refused an
// inotify instance or watches: the same changes, found by comparing each folder's status and
// listing with what they were at the previous look.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/search/FolderChange.h"

namespace zvk::search {

class FolderPoller {
 public:
  // Which part of the work a look does: `Folders` reads each folder's status and lists again the
  // folders whose times moved (creations, removals, renames); `Entries` also reads every entry's
  // status (writes to a file leave its folder's times alone).
  enum class Depth : std::uint8_t { Folders, Entries };

  // Thread-safe. Takes the folder's first listing: false when it is not a folder or cannot be
  // read. `folderFd`, when not -1, is the folder open (O_PATH will do), used instead of the path.
  bool add(const std::string& folder, int folderFd = -1);
  bool contains(const std::string& folder) const;
  void removeTree(const std::string& folder);  // the folder and every polled folder under it
  void remove(const std::string& folder);
  size_t count() const;
  std::vector<std::string> folders() const;

  // One look at every polled folder; the changes since the look before, per folder in name
  // order. A folder gone or replaced by another is dropped: its parent's listing tells of it.
  // `stopping` ends the look early.
  std::vector<FolderChange> look(Depth depth, const std::atomic<bool>& stopping);

  struct Time {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const Time&) const = default;
  };
  struct EntryStatus {
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;  // type and permissions
    std::uint32_t owner = 0, group = 0;
    std::uint64_t size = 0;
    Time modification, change;
    bool statusRead = false;
    // Read within a timestamp granule of its change: a write later in the same granule keeps the
    // times, so the entry is reported changed once that granule has passed.
    bool unsettled = false;
  };
  struct Snapshot {
    dev_t device = 0;
    std::uint64_t inode = 0;
    Time modification, change;
    bool unsettled = false;                      // listed within a granule of its last change
    std::map<std::string, EntryStatus> entries;  // by name
  };

 private:
  mutable std::mutex mutex_;  // guards the map; a snapshot's content is the looking thread's alone
  std::map<std::string, std::shared_ptr<Snapshot>> folders_;
};

}  // namespace zvk::search

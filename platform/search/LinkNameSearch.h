// Finding the names a file already had when it gained another one. Making a name tells only the
// new name's folder; the names the file had before hear nothing. This search lists the folders
// of the scopes and compares the inode numbers the listings give, reading only the entries that
// carry a wanted number.
//
// A live query searches again for every batch that brings a new file of several names, so the
// search keeps what it read: per folder, the names of its subfolders and the inode numbers of its
// other entries (eight bytes an entry). A later search reads again only the folders whose status
// (device, inode, change and modification times) differs; any entry made, removed or renamed in a
// folder changes its times. A folder changed moments ago is never trusted from memory, since a
// second change within the file system clock's tick would leave its times as they were.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/search/HardLinkIndex.h"

struct statx;

namespace zvk::search {

class LinkNameSearch {
 public:
  // Every name (not a folder) inside the `roots` of one of the `files`, symbolic links never
  // followed and `excluded` folders never entered. Stops early when `cancel` turns true.
  std::vector<std::string> find(const std::vector<std::string>& roots, const std::vector<std::string>& excluded,
                                const std::set<HardLinkIndex::File>& files, const std::atomic<bool>& cancel);

  // Folders whose listing is held (for tests).
  std::size_t heldFolders() const { return listings_.size(); }

 private:
  struct Status {
    std::uint64_t device = 0, inode = 0;
    std::int64_t changeSeconds = 0, modificationSeconds = 0;
    std::uint32_t changeNanoseconds = 0, modificationNanoseconds = 0;
    bool operator==(const Status&) const = default;
  };
  struct Listing {
    Status status;
    bool settled = false;  // unchanged for long enough to be trusted from memory
    std::vector<std::string> subfolders;
    std::vector<std::uint64_t> inodes;  // of the other entries, sorted
    std::uint64_t search = 0;           // the last search that reached the folder
  };

  static Status statusFrom(const struct ::statx& info);
  // The folder's listing, read again unless the one held is current; null when it cannot be read.
  Listing* listingOf(const std::string& folder);
  static bool read(const std::string& folder, Listing& listing);
  // The folder's names that carry a wanted inode number and name one of `files`.
  static void collect(const std::string& folder, const std::set<std::uint64_t>& inodes,
                      const std::set<HardLinkIndex::File>& files, std::vector<std::string>& found);

  std::unordered_map<std::string, Listing> listings_;
  std::uint64_t searches_ = 0;
};

}  // namespace zvk::search

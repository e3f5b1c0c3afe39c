// The folder walker under the metadata search: lists every entry inside a set of scope folders
// with several threads, reading each folder once through its descriptor (getdents64 + statx).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/runtime/objc.h"
#include "platform/search/SearchReport.h"
#include "platform/search/SharedPath.h"

namespace zvk::search {

enum class EntryType : std::uint8_t { File, Directory, Symlink, Other };

// Packed: a search keeps three of these for every result.
struct [[gnu::packed]] Timestamp {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const Timestamp& other) const { return seconds == other.seconds && nanoseconds == other.nanoseconds; }
};

// One entry found by a walk. Paths and names are the file system's bytes, not necessarily UTF-8
// (paths.h maps them to strings). `parent` is the canonical path of the folder holding the entry
// ("/" for entries of the root folder), never ending in "/" otherwise.
struct Entry {
  std::string parent;
  SharedPath folder;  // `parent` again, shared by the folder's entries (empty: not made)
  std::string name;
  EntryType type = EntryType::Other;
  std::uint32_t mode = 0;   // st_mode: type and permission bits
  std::uint32_t nlink = 0;  // names the file has (hard links)
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint64_t size = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;  // makedev(major, minor)
  Timestamp birth;           // 0 seconds and 0 nanoseconds: the file system does not record it
  Timestamp modification;
  Timestamp change;
  Timestamp access;
  // False when the walk was told to read no metadata it can do without and the listing gave the
  // type: only the type is set then.
  bool metadataRead = true;
  // True when the metadata cannot be read (a folder listed but not searchable): only the name
  // and the type the listing gave (Other when it gave none) are set.
  bool metadataUnreadable = false;
  // Which of the walk's threads reports it: 0 .. workers() - 1, each used by one thread at a time.
  unsigned worker = 0;

  ZVK_EXPORT std::string path() const;
};

struct WalkStats {
  std::uint64_t directories = 0;     // folders opened and listed
  std::uint64_t entries = 0;         // entries handed to the callback
  std::uint64_t unreadable = 0;      // folders or entries the walk was refused (permissions, I/O errors)
  std::uint64_t vanished = 0;        // listed entries or queued folders gone (or replaced) before reading
  std::uint64_t filtered = 0;        // listed entries the name filter declined (neither read nor reported)
  std::uint64_t partlyReadable = 0;  // entries reported with their name and type alone (see Entry)
  // The walk stopped before its end because no file descriptor could be had for a long while
  // (it waits and retries while the process is short of them: other folders close theirs).
  bool outOfDescriptors = false;
};

// Called once per entry. CONCURRENT: with more than one worker it runs on several threads at once
// (and, for a scope naming a file, on the thread that called walk()), so it must be thread-safe.
// The Entry is valid only during the call. If it throws, the walk stops and walk() rethrows the
// first exception after every worker has finished.
using EntryCallback = std::function<void(const Entry&)>;

// Decides from a listed name and the type the listing gives (nothing when the file system does
// not say) whether the entry is worth reading. CONCURRENT like the callback; must not throw.
using NameFilter = std::function<bool(std::string_view nameBytes, std::optional<EntryType> typeHint)>;

// Called once for each folder entered, before its listing is read, with the folder's open
// descriptor (valid only during the call). CONCURRENT like the callback; must not throw.
using FolderCallback = std::function<void(const std::string& folder, int folderFd)>;

class ZVK_EXPORT FolderWalker {
 public:
  // `scopes` are path bytes. Each is canonicalised (paths::canonicalPath); missing scopes are ignored; a scope
  // equal to or inside another one is dropped. workers == 0 means hardware_concurrency().
  explicit FolderWalker(const std::vector<std::string>& scopes, unsigned workers = 0);

  // The canonical scopes left after dropping missing and overlapping ones, sorted.
  const std::vector<std::string>& roots() const { return roots_; }
  // Folders (canonical paths) the walk never enters or reports: mount points of file systems a
  // scope leaves out. They are matched by path, never touched (a dead network mount cannot stall
  // the walk); a root equal to or inside one is not walked. Call before walk().
  void excludeFolders(std::vector<std::string> folders);
  unsigned workers() const { return workers_; }
  // Whether each entry's metadata is read (the default). Without, an entry whose type the folder
  // listing gives is reported with that type alone, unread (no statx): for searches that need
  // only names and types, and read the rest later for the few entries that are looked at.
  void setReadsMetadata(bool reads) { readsMetadata_ = reads; }
  // Where the walk tells of each folder or entry it could not read (by path, with the reason) and
  // of running out of descriptors; not owned, must outlive walk(). Without one, only the stats say.
  void setReporter(SearchReporter* reporter) { reporter_ = reporter; }
  // How long the walk goes on trying while no folder at all can be opened for want of file
  // descriptors (any folder opened starts the wait again), before it stops and says so.
  void setDescriptorPatience(std::chrono::milliseconds patience) { descriptorPatience_ = patience; }

  // Reports everything inside each folder scope, recursively (not the scope folder itself), and a
  // file scope as itself alone. Symbolic links are reported and never followed; no folder
  // (device, inode) is entered twice. `cancel`, when set to true, stops the walk between folders
  // and between entries; the stats then cover what was done.
  // With a filter, only entries it accepts are read and reported; folders are entered whether it
  // accepts them or not. An entry whose listing gives no type is read first and offered to the
  // filter with its real type.
  // `folders`, when given, hears of every folder entered (the roots included).
  WalkStats walk(const EntryCallback& callback, const std::atomic<bool>* cancel = nullptr,
                 const NameFilter* filter = nullptr, const FolderCallback* folders = nullptr) const;

 private:
  std::vector<std::string> roots_;
  unsigned workers_;
  bool readsMetadata_ = true;
  SearchReporter* reporter_ = nullptr;
  std::chrono::milliseconds descriptorPatience_{10000};
  std::vector<std::string> excluded_;
  // Excluded folders by the folder holding them: only entries of these folders are checked.
  std::unordered_map<std::string, std::vector<std::string>> excludedByParent_;
};

}  // namespace zvk::search

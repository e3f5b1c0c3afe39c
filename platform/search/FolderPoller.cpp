// Polled folders: each look reads every folder's status, lists again those whose times moved, and
// compares names, inodes and kinds (and, on a deep look, every entry's status) with the last look.
#include "platform/search/FolderPoller.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/files/LongPaths.h"

namespace zvk::search {
namespace {

using Time = FolderPoller::Time;
using EntryStatus = FolderPoller::EntryStatus;
using Snapshot = FolderPoller::Snapshot;

// The coarsest timestamp granule of the file systems met (FAT's two seconds): a time that close
// to the moment it was read may be stamped again on a later change.
constexpr std::int64_t kGranuleNanoseconds = 2'000'000'000;

constexpr unsigned kEntryMask =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_GID | STATX_SIZE | STATX_MTIME | STATX_CTIME;
constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

Time timeOf(const struct statx_timestamp& stamp) { return {stamp.tv_sec, stamp.tv_nsec}; }

std::int64_t nanosecondsOf(const Time& time) { return time.seconds * 1'000'000'000 + time.nanoseconds; }

std::int64_t nowNanoseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool withinGranule(const Time& stamp, std::int64_t readAt) {
  return readAt - nanosecondsOf(stamp) < kGranuleNanoseconds;
}

bool isFolderMode(std::uint32_t mode) { return S_ISDIR(mode); }

std::string childPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

bool underOrAt(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// Owns a descriptor opened for reading the folder's entries.
class OpenFolder {
 public:
  OpenFolder(const std::string& folder, int folderFd) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (folderFd >= 0) {
      fd_ = ::openat(folderFd, ".", kFlags);
      error_ = errno;
      return;
    }
    paths::ReachablePath reach(folder);
    if (reach.reachable()) fd_ = ::openat(reach.folder(), reach.name(), kFlags);
    error_ = errno;
  }
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd() const { return fd_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

bool readStatus(int folderFd, const char* name, int flags, struct statx& status) {
  return ::statx(folderFd, name, flags, kEntryMask, &status) == 0;
}

EntryStatus entryStatus(const struct statx& status, std::int64_t readAt) {
  EntryStatus entry;
  entry.inode = status.stx_ino;
  entry.mode = status.stx_mode;
  entry.owner = status.stx_uid;
  entry.group = status.stx_gid;
  entry.size = status.stx_size;
  entry.modification = timeOf(status.stx_mtime);
  entry.change = timeOf(status.stx_ctime);
  entry.statusRead = true;
  entry.unsettled = withinGranule(entry.change, readAt) || withinGranule(entry.modification, readAt);
  return entry;
}

// Names and inodes from the listing itself; the status of entries not known before is read,
// the known ones keep theirs for the comparison of statuses. False when the listing failed.
bool listEntries(int fd, const Snapshot& before, std::int64_t readAt, std::map<std::string, EntryStatus>& entries) {
  int listFd = ::dup(fd);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return false;
  }
  while (const dirent* found = ::readdir(dir)) {
    std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    auto known = before.entries.find(name);
    if (known != before.entries.end() && known->second.inode == found->d_ino) {
      entries.emplace(std::move(name), known->second);
      continue;
    }
    struct statx status;
    if (!readStatus(fd, name.c_str(), kStatFlags, status)) continue;  // gone already
    entries.emplace(std::move(name), entryStatus(status, readAt));
  }
  ::closedir(dir);
  return true;
}

bool sameStatus(const EntryStatus& a, const EntryStatus& b) {
  if (isFolderMode(a.mode)) return a.mode == b.mode && a.owner == b.owner && a.group == b.group;
  return a.mode == b.mode && a.owner == b.owner && a.group == b.group && a.size == b.size &&
         a.modification == b.modification && a.change == b.change;
}

void compareListings(const std::string& folder, const std::map<std::string, EntryStatus>& before,
                     std::map<std::string, EntryStatus>& after, std::vector<FolderChange>& changes) {
  auto old = before.begin();
  auto now = after.begin();
  auto removed = [&](const std::pair<const std::string, EntryStatus>& entry) {
    changes.push_back({FolderChange::Kind::Removed, childPath(folder, entry.first), isFolderMode(entry.second.mode)});
  };
  auto created = [&](const std::pair<const std::string, EntryStatus>& entry) {
    changes.push_back({FolderChange::Kind::Created, childPath(folder, entry.first), isFolderMode(entry.second.mode)});
  };
  while (old != before.end() || now != after.end()) {
    if (now == after.end() || (old != before.end() && old->first < now->first)) {
      removed(*old++);
    } else if (old == before.end() || now->first < old->first) {
      created(*now++);
    } else {
      const EntryStatus& was = old->second;
      EntryStatus& is = now->second;
      if (was.inode != is.inode || (was.mode & S_IFMT) != (is.mode & S_IFMT)) {
        removed(*old);
        created(*now);
      } else if (!sameStatus(was, is) || (was.unsettled && !is.unsettled)) {
        changes.push_back({FolderChange::Kind::Changed, childPath(folder, now->first), isFolderMode(is.mode)});
      }
      ++old;
      ++now;
    }
  }
}

// The folder's status read by its path, without opening it: most folders of a shallow look
// are the same and cost one call.
bool unchanged(const std::string& folder, const Snapshot& snapshot) {
  paths::ReachablePath reach(folder);
  struct statx status;
  return reach.reachable() && readStatus(reach.folder(), reach.name(), kStatFlags, status) &&
         S_ISDIR(status.stx_mode) && status.stx_ino == snapshot.inode &&
         makedev(status.stx_dev_major, status.stx_dev_minor) == snapshot.device &&
         timeOf(status.stx_mtime) == snapshot.modification && timeOf(status.stx_ctime) == snapshot.change;
}

enum class LookResult : std::uint8_t { Kept, Gone };

// Looks at one folder and updates its snapshot. Gone: the folder is not there any more (or
// another one is), so its snapshot is dropped.
LookResult lookAt(const std::string& folder, Snapshot& snapshot, FolderPoller::Depth depth,
                  std::vector<FolderChange>& changes) {
  if (depth == FolderPoller::Depth::Folders && !snapshot.unsettled && unchanged(folder, snapshot))
    return LookResult::Kept;
  OpenFolder open(folder, -1);
  if (open.fd() < 0) {
    // Unreadable for now, or no descriptor to spare: looked at again next time.
    bool kept = open.error() == EACCES || open.error() == EMFILE || open.error() == ENFILE || open.error() == ENOMEM;
    return kept ? LookResult::Kept : LookResult::Gone;
  }
  std::int64_t readAt = nowNanoseconds();
  struct statx status;
  if (!readStatus(open.fd(), "", AT_EMPTY_PATH | kStatFlags, status)) return LookResult::Kept;
  if (status.stx_ino != snapshot.inode || makedev(status.stx_dev_major, status.stx_dev_minor) != snapshot.device)
    return LookResult::Gone;
  Time modification = timeOf(status.stx_mtime), change = timeOf(status.stx_ctime);
  bool relist = snapshot.unsettled || !(modification == snapshot.modification) || !(change == snapshot.change);
  if (!relist && depth == FolderPoller::Depth::Folders) return LookResult::Kept;
  std::map<std::string, EntryStatus> entries;
  if (relist) {
    if (!listEntries(open.fd(), snapshot, readAt, entries)) return LookResult::Kept;
    snapshot.modification = modification;
    snapshot.change = change;
    snapshot.unsettled = withinGranule(modification, readAt) || withinGranule(change, readAt);
  } else {
    entries = snapshot.entries;
  }
  if (depth == FolderPoller::Depth::Entries) {
    for (auto entry = entries.begin(); entry != entries.end();) {
      if (!readStatus(open.fd(), entry->first.c_str(), kStatFlags, status)) {
        entry = entries.erase(entry);  // gone since the listing: the next listing tells for sure
        continue;
      }
      entry->second = entryStatus(status, readAt);
      ++entry;
    }
  }
  compareListings(folder, snapshot.entries, entries, changes);
  snapshot.entries = std::move(entries);
  return LookResult::Kept;
}

}  // namespace

bool FolderPoller::add(const std::string& folder, int folderFd) {
  OpenFolder open(folder, folderFd);
  if (open.fd() < 0) return false;
  std::int64_t readAt = nowNanoseconds();
  struct statx status;
  if (!readStatus(open.fd(), "", AT_EMPTY_PATH | kStatFlags, status) || !S_ISDIR(status.stx_mode)) return false;
  dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
  {
    // The same folder polled already: its snapshot holds, and the next look tells what changed.
    std::lock_guard lock(mutex_);
    auto known = folders_.find(folder);
    if (known != folders_.end() && known->second->inode == status.stx_ino && known->second->device == device)
      return true;
  }
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->device = device;
  snapshot->inode = status.stx_ino;
  snapshot->modification = timeOf(status.stx_mtime);
  snapshot->change = timeOf(status.stx_ctime);
  snapshot->unsettled = withinGranule(snapshot->modification, readAt) || withinGranule(snapshot->change, readAt);
  if (!listEntries(open.fd(), Snapshot{}, readAt, snapshot->entries)) return false;
  std::lock_guard lock(mutex_);
  folders_[folder] = std::move(snapshot);
  return true;
}

bool FolderPoller::contains(const std::string& folder) const {
  std::lock_guard lock(mutex_);
  return folders_.count(folder) != 0;
}

void FolderPoller::removeTree(const std::string& folder) {
  std::lock_guard lock(mutex_);
  auto first = folder == "/" ? folders_.begin() : folders_.lower_bound(folder);
  auto last = first;
  while (last != folders_.end() && underOrAt(last->first, folder)) ++last;
  // Sorted by bytes, "a/b" may follow "a-b", which lies outside "a": the range stops at the first.
  folders_.erase(first, last);
  std::string prefix = folder == "/" ? folder : folder + "/";
  std::erase_if(folders_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

void FolderPoller::remove(const std::string& folder) {
  std::lock_guard lock(mutex_);
  folders_.erase(folder);
}

size_t FolderPoller::count() const {
  std::lock_guard lock(mutex_);
  return folders_.size();
}

std::vector<std::string> FolderPoller::folders() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  paths.reserve(folders_.size());
  for (const auto& entry : folders_) paths.push_back(entry.first);
  return paths;
}

std::vector<FolderChange> FolderPoller::look(Depth depth, const std::atomic<bool>& stopping) {
  std::vector<std::pair<std::string, std::shared_ptr<Snapshot>>> polled;
  {
    std::lock_guard lock(mutex_);
    polled.assign(folders_.begin(), folders_.end());
  }
  std::vector<FolderChange> changes;
  for (auto& [folder, snapshot] : polled) {
    if (stopping.load()) break;
    if (lookAt(folder, *snapshot, depth, changes) == LookResult::Kept) continue;
    std::lock_guard lock(mutex_);
    // Only the snapshot looked at: a folder polled anew meanwhile stays.
    if (auto found = folders_.find(folder); found != folders_.end() && found->second == snapshot) folders_.erase(found);
  }
  return changes;
}

}  // namespace zvk::search

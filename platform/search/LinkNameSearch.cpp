// The listing search for the names of files of several names, with the listings it keeps.
#include "platform/search/LinkNameSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/files/LongPaths.h"

namespace zvk::search {

namespace {

// How long a folder must have been left unchanged before its listing is trusted from memory. File
// system times come from a clock that moves in ticks (a few milliseconds), so a change made in the
// tick of the one before leaves the folder's times as they were; once a tick has passed since a
// folder's last change, any later one shows. A file system whose times lack nanoseconds counts in
// whole seconds (some in two).
constexpr std::int64_t kSettlingNanoseconds = 50'000'000;
constexpr std::int64_t kCoarseSettlingNanoseconds = 2'100'000'000;

bool settledAt(const struct statx_timestamp& change, const timespec& now) {
  std::int64_t since = (static_cast<std::int64_t>(now.tv_sec) - change.tv_sec) * 1'000'000'000 +
                       (static_cast<std::int64_t>(now.tv_nsec) - change.tv_nsec);
  return since > (change.tv_nsec == 0 ? kCoarseSettlingNanoseconds : kSettlingNanoseconds);
}

std::string join(const std::string& folder, const char* name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

constexpr unsigned kStatusMask = STATX_TYPE | STATX_INO | STATX_CTIME | STATX_MTIME;

bool statusOf(int fd, const char* name, int flags, struct statx& info) {
  return ::statx(fd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatusMask, &info) == 0;
}

}  // namespace

LinkNameSearch::Status LinkNameSearch::statusFrom(const struct statx& info) {
  Status status;
  status.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  status.inode = info.stx_ino;
  status.changeSeconds = info.stx_ctime.tv_sec;
  status.changeNanoseconds = info.stx_ctime.tv_nsec;
  status.modificationSeconds = info.stx_mtime.tv_sec;
  status.modificationNanoseconds = info.stx_mtime.tv_nsec;
  return status;
}

namespace {

// Takes over `folderFd`; calls `entry(name, d_ino, d_type, dirFd)` for every entry but . and ..
template <class Entry>
bool listEntries(int folderFd, Entry&& entry) {
  DIR* listing = ::fdopendir(folderFd);
  if (!listing) {
    ::close(folderFd);
    return false;
  }
  while (dirent* item = ::readdir(listing)) {
    if (!isDotOrDotDot(item->d_name))
      entry(item->d_name, static_cast<std::uint64_t>(item->d_ino), item->d_type, ::dirfd(listing));
  }
  ::closedir(listing);
  return true;
}

int openFolder(const std::string& folder) {
  return paths::openAnyLength(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

}  // namespace

bool LinkNameSearch::read(const std::string& folder, Listing& listing) {
  int fd = openFolder(folder);
  if (fd < 0) return false;
  // The status comes before the entries: a change made while they are read leaves newer times
  // than the ones kept, so the next search reads the folder again.
  struct statx info;
  if (!statusOf(fd, "", AT_EMPTY_PATH, info)) {
    ::close(fd);
    return false;
  }
  listing.status = statusFrom(info);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  listing.settled = settledAt(info.stx_ctime, now);
  listing.subfolders.clear();
  listing.inodes.clear();
  bool ok = listEntries(fd, [&](const char* name, std::uint64_t inode, unsigned char type, int folderFd) {
    bool isFolder = type == DT_DIR;
    if (type == DT_UNKNOWN) {
      struct statx entry;
      if (!statusOf(folderFd, name, 0, entry)) return;
      isFolder = S_ISDIR(entry.stx_mode);
      inode = entry.stx_ino;
    }
    if (isFolder)
      listing.subfolders.emplace_back(name);
    else
      listing.inodes.push_back(inode);
  });
  std::sort(listing.inodes.begin(), listing.inodes.end());
  return ok;
}

LinkNameSearch::Listing* LinkNameSearch::listingOf(const std::string& folder) {
  auto held = listings_.find(folder);
  if (held != listings_.end() && held->second.settled) {
    paths::ReachablePath reach(folder);
    struct statx info;
    if (reach.reachable() && statusOf(reach.folder(), reach.name(), 0, info) && S_ISDIR(info.stx_mode) &&
        statusFrom(info) == held->second.status)
      return &held->second;
  }
  Listing listing;
  if (!read(folder, listing)) {
    if (held != listings_.end()) listings_.erase(held);
    return nullptr;
  }
  if (held != listings_.end()) {
    held->second = std::move(listing);
    return &held->second;
  }
  return &listings_.emplace(folder, std::move(listing)).first->second;
}

void LinkNameSearch::collect(const std::string& folder, const std::set<std::uint64_t>& inodes,
                             const std::set<HardLinkIndex::File>& files, std::vector<std::string>& found) {
  int fd = openFolder(folder);
  if (fd < 0) return;
  listEntries(fd, [&](const char* name, std::uint64_t inode, unsigned char type, int folderFd) {
    if (type == DT_DIR || (type != DT_UNKNOWN && !inodes.count(inode))) return;
    struct statx info;
    if (!statusOf(folderFd, name, 0, info) || S_ISDIR(info.stx_mode)) return;
    if (files.count({makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino}))
      found.push_back(join(folder, name));
  });
}

std::vector<std::string> LinkNameSearch::find(const std::vector<std::string>& roots,
                                              const std::vector<std::string>& excluded,
                                              const std::set<HardLinkIndex::File>& files,
                                              const std::atomic<bool>& cancel) {
  if (files.empty()) return {};
  std::set<std::uint64_t> inodes;
  for (const HardLinkIndex::File& file : files) inodes.insert(file.inode);
  const std::uint64_t search = ++searches_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
  std::vector<std::string> found;
  // Folders one at a time, each opened by its path, so a deep tree holds one descriptor.
  std::vector<std::string> pending(roots.rbegin(), roots.rend());
  while (!pending.empty() && !cancel) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    Listing* listing = listingOf(folder);
    // A folder reached twice (a bind mount inside the scope) is listed once.
    if (!listing || !visited.insert({listing->status.device, listing->status.inode}).second) continue;
    listing->search = search;
    bool holdsWanted = std::any_of(inodes.begin(), inodes.end(), [&](std::uint64_t inode) {
      return std::binary_search(listing->inodes.begin(), listing->inodes.end(), inode);
    });
    for (const std::string& name : listing->subfolders) {
      std::string path = join(folder, name.c_str());
      if (std::find(excluded.begin(), excluded.end(), path) == excluded.end()) pending.push_back(std::move(path));
    }
    // The names themselves are read from the folder as it is now.
    if (holdsWanted) collect(folder, inodes, files, found);
  }
  // Folders no search reaches any more (removed, moved away) are let go.
  if (!cancel) std::erase_if(listings_, [search](const auto& held) { return held.second.search != search; });
  return found;
}

}  // namespace zvk::search

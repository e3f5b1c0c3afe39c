// The listing search for the names of files of several names.
#include "platform/search/LinkNameSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include "platform/files/LongPaths.h"

namespace zvk::search {

namespace {

class LinkNameSearch {
 public:
  LinkNameSearch(const std::vector<std::string>& excluded, const std::set<HardLinkIndex::File>& files,
                 const std::atomic<bool>& cancel)
      : excluded_(excluded), files_(files), cancel_(cancel) {
    for (const HardLinkIndex::File& file : files) inodes_.insert(file.inode);
  }

  // Lists the folder and everything under it. Folders are opened by path one at a time, so a deep
  // tree holds one descriptor, not one per level.
  void search(const std::string& root) {
    std::vector<std::string> pending{root};
    while (!pending.empty() && !cancel_) {
      std::string folder = std::move(pending.back());
      pending.pop_back();
      int fd = paths::openAnyLength(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (fd >= 0) list(folder, fd, pending);
    }
  }

  std::vector<std::string> found_;

 private:
  // Takes over `folderFd`.
  void list(const std::string& folder, int folderFd, std::vector<std::string>& pending) {
    struct stat self;
    // A folder reached twice (a bind mount inside the scope) is listed once.
    if (::fstat(folderFd, &self) != 0 || !visited_.insert({self.st_dev, self.st_ino}).second) {
      ::close(folderFd);
      return;
    }
    DIR* listing = ::fdopendir(folderFd);
    if (!listing) {
      ::close(folderFd);
      return;
    }
    while (dirent* entry = ::readdir(listing)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      bool wanted = inodes_.count(entry->d_ino) > 0;
      if (!wanted && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
      struct statx info;
      if (::statx(::dirfd(listing), name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &info) != 0)
        continue;
      std::string path = folder == "/" ? "/" + std::string(name) : folder + "/" + name;
      if (S_ISDIR(info.stx_mode)) {
        if (std::find(excluded_.begin(), excluded_.end(), path) == excluded_.end()) pending.push_back(std::move(path));
      } else if (files_.count({makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino})) {
        found_.push_back(std::move(path));
      }
    }
    ::closedir(listing);
  }

  const std::vector<std::string>& excluded_;
  const std::set<HardLinkIndex::File>& files_;
  const std::atomic<bool>& cancel_;
  std::set<std::uint64_t> inodes_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

std::vector<std::string> findLinkNames(const std::vector<std::string>& roots, const std::vector<std::string>& excluded,
                                       const std::set<HardLinkIndex::File>& files, const std::atomic<bool>& cancel) {
  LinkNameSearch search(excluded, files, cancel);
  if (files.empty()) return {};
  for (const std::string& root : roots) search.search(root);
  return std::move(search.found_);
}

}  // namespace zvk::search

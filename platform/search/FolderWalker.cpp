// The folder walker: a shared queue of folders, worker threads listing each folder with getdents64
// and reading each entry's metadata with statx relative to the folder's descriptor.
#include "platform/search/FolderWalker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace zvk::search {

namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_INO | STATX_ATIME |
                                STATX_MTIME | STATX_CTIME | STATX_BTIME;
constexpr size_t kListingBufferSize = 64 * 1024;

// The kernel's record layout for getdents64 (glibc declares no type for the raw call).
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

std::string joinPath(const std::string& parent, const std::string& name) {
  std::string path;
  path.reserve(parent.size() + 1 + name.size());
  path = parent;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

EntryType typeOfMode(std::uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return EntryType::File;
    case S_IFDIR: return EntryType::Directory;
    case S_IFLNK: return EntryType::Symlink;
    default: return EntryType::Other;
  }
}

Timestamp timestampOf(const struct statx_timestamp& t) { return {t.tv_sec, t.tv_nsec}; }

void fillEntry(Entry& entry, const struct statx& info) {
  entry.mode = info.stx_mode;
  entry.uid = info.stx_uid;
  entry.gid = info.stx_gid;
  entry.type = typeOfMode(info.stx_mode);
  entry.size = info.stx_size;
  entry.inode = info.stx_ino;
  entry.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  entry.birth = (info.stx_mask & STATX_BTIME) ? timestampOf(info.stx_btime) : Timestamp{};
  entry.modification = timestampOf(info.stx_mtime);
  entry.change = timestampOf(info.stx_ctime);
  entry.access = timestampOf(info.stx_atime);
}

bool isVanishedError(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// True when `path` is `folder` or lies inside it (both canonical).
bool isWithin(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

struct FileDescriptor {
  int fd;
  ~FileDescriptor() { ::close(fd); }
};

struct FolderIdentity {
  std::uint64_t device;
  std::uint64_t inode;
  bool operator==(const FolderIdentity&) const = default;
};
struct FolderIdentityHash {
  size_t operator()(const FolderIdentity& id) const {
    return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

// The state every worker shares for one walk.
class Walk {
 public:
  Walk(const EntryCallback& callback, const std::atomic<bool>* cancel)
      : callback_(callback), cancel_(cancel) {}

  // Queues a folder unless its (device, inode) was queued before. Called before workers start and
  // by workers; `pending_` counts queued plus in-progress folders so workers know when all is done.
  void enqueue(std::string path, FolderIdentity id) {
    std::lock_guard lock(mutex_);
    if (!visited_.insert(id).second) return;
    queue_.push_back(std::move(path));
    ++pending_;
    ready_.notify_one();
  }

  void run(WalkStats& stats) {
    std::unique_ptr<char[]> buffer(new char[kListingBufferSize]);
    Entry entry;
    std::vector<std::pair<std::string, FolderIdentity>> subfolders;
    std::string folder;
    while (take(folder)) {
      if (!stopped()) {
        try {
          listFolder(folder, buffer.get(), entry, subfolders, stats);
          for (auto& [path, id] : subfolders) enqueue(std::move(path), id);
        } catch (...) {  // std::bad_alloc here, or the callback's own exception
          fail(std::current_exception());
        }
        subfolders.clear();
      }
      finishOne();
    }
  }

  void rethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
  }

  bool stopped() const {
    return failed_.load(std::memory_order_relaxed) ||
           (cancel_ && cancel_->load(std::memory_order_relaxed));
  }

  void report(const Entry& entry) {
    try {
      callback_(entry);
    } catch (...) {
      fail(std::current_exception());
    }
  }

 private:
  bool take(std::string& folder) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !queue_.empty() || pending_ == 0; });
    if (queue_.empty()) return false;
    folder = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

  void finishOne() {
    std::lock_guard lock(mutex_);
    if (--pending_ == 0) ready_.notify_all();
  }

  void fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = error;
    failed_.store(true, std::memory_order_relaxed);
  }

  void listFolder(const std::string& folder, char* buffer, Entry& entry,
                  std::vector<std::pair<std::string, FolderIdentity>>& subfolders, WalkStats& stats) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ++(isVanishedError(errno) ? stats.vanished : stats.unreadable);
      return;
    }
    FileDescriptor closer{fd};
    ++stats.directories;
    entry.parent = folder;
    for (;;) {
      long got = ::syscall(SYS_getdents64, fd, buffer, kListingBufferSize);
      if (got < 0) {
        ++(errno == ENOENT ? stats.vanished : stats.unreadable);
        break;
      }
      if (got == 0) break;
      for (long offset = 0; offset < got;) {
        const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
        offset += record->d_reclen;
        const char* name = record->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct statx info;
        if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &info) != 0) {
          ++(isVanishedError(errno) ? stats.vanished : stats.unreadable);
          continue;
        }
        entry.name.assign(name);
        fillEntry(entry, info);
        if (entry.type == EntryType::Directory)
          subfolders.emplace_back(joinPath(folder, entry.name), FolderIdentity{entry.device, entry.inode});
        ++stats.entries;
        report(entry);
        if (stopped()) return;
      }
    }
  }

  const EntryCallback& callback_;
  const std::atomic<bool>* cancel_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> queue_;
  std::unordered_set<FolderIdentity, FolderIdentityHash> visited_;
  size_t pending_ = 0;
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;
};

std::string canonicalPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string result(real);
  std::free(real);
  return result;
}

}  // namespace

std::string Entry::path() const { return joinPath(parent, name); }

FolderWalker::FolderWalker(const std::vector<std::string>& scopes, unsigned workers)
    : workers_(workers ? workers : std::max(1u, std::thread::hardware_concurrency())) {
  std::vector<std::string> canonical;
  for (const std::string& scope : scopes) {
    if (scope.empty() || scope.find('\0') != std::string::npos) continue;
    std::string path = canonicalPath(scope);
    if (!path.empty()) canonical.push_back(std::move(path));
  }
  // Sorted, a folder comes right before everything inside it ("/a" < "/a/b"; "/a-b" sorts
  // between them but is only kept if it is not inside a kept folder), so each path need only be
  // checked against the kept ones.
  std::sort(canonical.begin(), canonical.end());
  for (std::string& path : canonical) {
    bool covered = std::any_of(roots_.begin(), roots_.end(),
                               [&](const std::string& kept) { return isWithin(path, kept); });
    if (!covered) roots_.push_back(std::move(path));
  }
}

WalkStats FolderWalker::walk(const EntryCallback& callback, const std::atomic<bool>* cancel) const {
  Walk walk(callback, cancel);
  WalkStats callerStats;
  for (const std::string& root : roots_) {
    struct statx info;
    if (::statx(AT_FDCWD, root.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &info) != 0) {
      ++(isVanishedError(errno) ? callerStats.vanished : callerStats.unreadable);
      continue;
    }
    if ((info.stx_mode & S_IFMT) == S_IFDIR) {
      walk.enqueue(root, {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino});
      continue;
    }
    if (walk.stopped()) continue;
    // A scope naming a file searches that file alone.
    Entry entry;
    size_t slash = root.rfind('/');
    entry.parent = slash == 0 ? "/" : root.substr(0, slash);
    entry.name = root.substr(slash + 1);
    fillEntry(entry, info);
    ++callerStats.entries;
    walk.report(entry);
  }

  std::vector<WalkStats> stats(workers_);
  std::vector<std::thread> threads;
  threads.reserve(workers_ - 1);
  for (unsigned i = 1; i < workers_; ++i) threads.emplace_back([&walk, &stats, i] { walk.run(stats[i]); });
  walk.run(stats[0]);
  for (std::thread& thread : threads) thread.join();
  walk.rethrowFailure();

  WalkStats total = callerStats;
  for (const WalkStats& s : stats) {
    total.directories += s.directories;
    total.entries += s.entries;
    total.unreadable += s.unreadable;
    total.vanished += s.vanished;
  }
  return total;
}

}  // namespace zvk::search

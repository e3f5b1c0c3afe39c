// The folder walker: a shared queue of folders, worker threads listing each folder with getdents64
// and reading each entry's metadata with statx relative to the folder's descriptor.
#include "platform/search/FolderWalker.h"
#include "platform/files/LongPaths.h"
#include "platform/search/EntryReading.h"

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/CarriedException.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace zvk::search {

namespace {

constexpr size_t kListingBufferSize = 64 * 1024;
// Levels a worker descends with a descriptor open for each before it queues the rest, to be
// reached again from their scope folder's descriptor.
constexpr unsigned kMaxLocalDepth = 32;

std::string joinPath(const std::string& parent, const std::string& name) {
  std::string path;
  path.reserve(parent.size() + 1 + name.size());
  path = parent;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool isVanishedError(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// The process is short of file descriptors (a host near its limit, or this walk's own workers,
// each holding one for every level it descends): the folder is not unreadable, only not yet open.
bool isShortOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }
constexpr std::chrono::milliseconds kLongestDescriptorPause{50};

// A folder (or scope) that could not be opened or read: gone since it was listed, or unreadable,
// which the reporter, when there is one, hears of with the reason.
void countRefused(WalkStats& stats, SearchReporter* reporter, const std::string& folder, int error) {
  if (isVanishedError(error)) {
    ++stats.vanished;
    return;
  }
  ++stats.unreadable;
  if (reporter) reporter->unreadable(ReportKind::UnreadableFolder, folder, error);
}

std::int64_t steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// True when `path` is `folder` or lies inside it (both canonical).
bool isWithin(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// A scope folder held open for the whole walk (and listed through a duplicate of its descriptor,
// which shares the reading position: it is listed once): every queued folder is opened relative to it, never
// by its whole path, so depth beyond the path limit and a rename above the scope change nothing.
struct RootAnchor {
  RootAnchor(int fd, std::string rootPath) : descriptor{fd}, path(std::move(rootPath)) {}

  FileDescriptor descriptor;
  std::string path;

  // `folder` (inside this root, or the root itself) relative to the root: "" for the root.
  std::string_view relative(const std::string& folder) const {
    size_t skip = path == "/" ? 1 : path.size() + 1;
    return skip >= folder.size() ? std::string_view() : std::string_view(folder).substr(skip);
  }
};

struct QueuedFolder {
  std::shared_ptr<const RootAnchor> root;
  std::string path;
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

// The type a folder listing gives, when it gives one.
std::optional<EntryType> typeOfListing(unsigned char type) {
  switch (type) {
    case DT_UNKNOWN: return std::nullopt;
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Directory;
    case DT_LNK: return EntryType::Symlink;
    default: return EntryType::Other;
  }
}

// The state every worker shares for one walk.
class Walk {
 public:
  using ExcludedByParent = std::unordered_map<std::string, std::vector<std::string>>;

  Walk(const EntryCallback& callback, const std::atomic<bool>* cancel, const NameFilter* filter,
       const FolderCallback* folders, const ExcludedByParent& excluded, bool readsMetadata, SearchReporter* reporter,
       std::chrono::milliseconds descriptorPatience)
      : callback_(callback),
        cancel_(cancel),
        filter_(filter),
        folders_(folders),
        excluded_(excluded),
        readsMetadata_(readsMetadata),
        reporter_(reporter),
        descriptorPatience_(descriptorPatience) {}

  // Queues a folder; `pending_` counts queued plus in-progress folders so workers know when all is
  // done. Whether it was entered before is known only once it is open.
  void enqueue(std::shared_ptr<const RootAnchor> root, std::string path) {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(root), std::move(path)});
    ++pending_;
    ready_.notify_one();
  }

  void run(WalkStats& stats, unsigned worker) {
    AutoreleasePool pool;  // what the callbacks leave behind goes when this worker is done
    std::unique_ptr<char[]> buffer(new char[kListingBufferSize]);
    Entry entry;
    entry.worker = worker;
    QueuedFolder folder;
    unsigned pauses = 0;  // in a row, for want of descriptors
    while (take(folder)) {
      if (!stopped()) {
        try {
          std::string_view relative = folder.root->relative(folder.path);
          // The root itself: its own descriptor again (looking up "." would need search permission).
          int fd = relative.empty() ? ::fcntl(folder.root->descriptor.fd, F_DUPFD_CLOEXEC, 0)
                                    : paths::openAnyLength(folder.root->descriptor.fd, relative, kFolderFlags);
          if (fd < 0 && isShortOfDescriptors(errno)) {
            // Back in the queue, after a pause in which other workers finish and close theirs.
            if (pauseForDescriptors(pauses)) enqueue(folder.root, folder.path);
          } else {
            if (fd >= 0) {
              pauses = 0;
              openedOne();
            }
            walkTree(fd, folder.root, folder.path, 0, buffer.get(), entry, stats);
          }
        } catch (...) {  // std::bad_alloc here, or the callback's own exception
          fail();
        }
      }
      finishOne();
    }
  }

  // On the thread that called walk(), after the workers are done.
  void rethrowFailure() { failure_.rethrow(); }

  bool stopped() const {
    return failed_.load(std::memory_order_relaxed) || outOfDescriptors_.load(std::memory_order_relaxed) ||
           (cancel_ && cancel_->load(std::memory_order_relaxed));
  }

  bool outOfDescriptors() const { return outOfDescriptors_.load(); }

  // A folder could not be opened for want of descriptors: waits a little (longer each time in a
  // row) and says to try again, or, once nothing at all could be opened for kDescriptorPatience,
  // stops the walk and tells why.
  bool pauseForDescriptors(unsigned& pauses) {
    std::int64_t now = steadyMilliseconds();
    std::int64_t since = 0;
    if (!shortSince_.compare_exchange_strong(since, now)) {
      if (now - since >= descriptorPatience_.count()) {
        if (!outOfDescriptors_.exchange(true) && reporter_)
          reporter_->incomplete(EndReason::OutOfDescriptors, "no folder could be opened for " +
                                                                 std::to_string(descriptorPatience_.count()) +
                                                                 " ms: the process is at its limit of open files");
        return false;
      }
    }
    auto pause = std::min(kLongestDescriptorPause, std::chrono::milliseconds(1L << std::min(pauses, 6u)));
    ++pauses;
    std::this_thread::sleep_for(pause);
    return true;
  }

  void openedOne() {
    if (shortSince_.load(std::memory_order_relaxed) != 0) shortSince_.store(0, std::memory_order_relaxed);
  }

  // Tells the reporter (once per path) of a folder or entry the walk could not read.
  void tellUnreadable(ReportKind kind, const std::string& path, int error) {
    if (reporter_) reporter_->unreadable(kind, path, error);
  }

  bool accepts(std::string_view name, std::optional<EntryType> type) const {
    return !filter_ || (*filter_)(name, type);
  }

  void report(const Entry& entry) {
    try {
      callback_(entry);
    } catch (...) {
      fail();
    }
  }

 private:
  bool take(QueuedFolder& folder) {
    std::unique_lock lock(mutex_);
    idle_.fetch_add(1, std::memory_order_relaxed);
    ready_.wait(lock, [&] { return !queue_.empty() || pending_ == 0; });
    idle_.fetch_sub(1, std::memory_order_relaxed);
    if (queue_.empty()) return false;
    folder = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

  void finishOne() {
    std::lock_guard lock(mutex_);
    if (--pending_ == 0) ready_.notify_all();
  }

  // Called inside a catch block: keeps the first failure, owned, for the calling thread.
  void fail() {
    CarriedException error = CarriedException::current();
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(error);
    failed_.store(true, std::memory_order_relaxed);
  }

  // True the first time a folder (device, inode) is entered.
  bool firstEntry(FolderIdentity id) {
    std::lock_guard lock(visitedMutex_);
    return visited_.insert(id).second;
  }

  // Lists a folder (`fd`, just opened, or -1 with errno saying why it could not be), then its
  // subfolders: on this thread, depth first and each opened relative to its parent (no path is
  // looked up from the root again), while the other workers have work; through the shared queue as
  // soon as one is idle, or when the tree gets too deep to keep a descriptor open for each level.
  void walkTree(int fd, const std::shared_ptr<const RootAnchor>& root, const std::string& folder, unsigned depth,
                char* buffer, Entry& entry, WalkStats& stats) {
    if (fd < 0) {
      countRefused(stats, reporter_, folder, errno);
      return;
    }
    FileDescriptor closer{fd};
    std::vector<std::string> subfolders;  // names
    listFolder(fd, folder, buffer, entry, subfolders, stats);
    for (const std::string& subfolder : subfolders) {
      if (stopped()) return;
      std::string path = joinPath(folder, subfolder);
      if (depth >= kMaxLocalDepth || idle_.load(std::memory_order_relaxed) > 0) {
        enqueue(root, std::move(path));
        continue;
      }
      int child = ::openat(fd, subfolder.c_str(), kFolderFlags);
      if (child < 0 && isShortOfDescriptors(errno)) {
        // Reached again from its scope once this descent has closed the folders it holds.
        enqueue(root, std::move(path));
        continue;
      }
      if (child >= 0) openedOne();
      walkTree(child, root, path, depth + 1, buffer, entry, stats);
    }
  }

  void listFolder(int fd, const std::string& folder, char* buffer, Entry& entry, std::vector<std::string>& subfolders,
                  WalkStats& stats) {
    // The identity of what was actually opened: a folder reached twice (a bind mount, a folder
    // renamed into a part not yet walked) is listed once.
    struct statx identity;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO, &identity) != 0) {
      ++stats.unreadable;
      tellUnreadable(ReportKind::UnreadableFolder, folder, errno);
      return;
    }
    if (!firstEntry({makedev(identity.stx_dev_major, identity.stx_dev_minor), identity.stx_ino})) return;
    ++stats.directories;
    if (folders_) (*folders_)(folder, fd);
    entry.parent = folder;
    entry.folder = SharedPath(folder);
    // A folder that lists but cannot be searched (r--) lets no entry be looked at: when nothing
    // else will look, one lookup tells.
    bool searchable = true;
    if (!readsMetadata_) {
      struct statx probe;
      searchable = ::statx(fd, ".", AT_SYMLINK_NOFOLLOW, 0, &probe) == 0 || errno != EACCES;
      if (!searchable) tellUnreadable(ReportKind::PartlyReadableFolder, folder, EACCES);
    }
    const std::vector<std::string>* excludedHere = nullptr;
    if (!excluded_.empty()) {
      auto found = excluded_.find(folder);
      if (found != excluded_.end()) excludedHere = &found->second;
    }
    for (;;) {
      long got = ::syscall(SYS_getdents64, fd, buffer, kListingBufferSize);
      if (got < 0) {
        int error = errno;
        if (error == ENOENT) {
          ++stats.vanished;
        } else {
          ++stats.unreadable;
          tellUnreadable(ReportKind::UnreadableFolder, folder, error);
        }
        break;
      }
      if (got == 0) break;
      for (long offset = 0; offset < got;) {
        const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
        offset += record->d_reclen;
        const char* name = record->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (excludedHere && std::find(excludedHere->begin(), excludedHere->end(), name) != excludedHere->end())
          continue;
        std::optional<EntryType> listed = typeOfListing(record->d_type);
        // Known types are filtered before any read; a folder the filter declines is still entered.
        if (filter_ && listed && !(*filter_)(name, listed)) {
          ++stats.filtered;
          if (*listed == EntryType::Directory) subfolders.emplace_back(name);
          continue;
        }
        if (!readsMetadata_ && listed) {
          entry.name.assign(name);
          leaveUnread(entry, *listed);
          if (!searchable) {
            markUnreadable(entry);
            ++stats.partlyReadable;
          }
          if (entry.type == EntryType::Directory) subfolders.push_back(entry.name);
          ++stats.entries;
          report(entry);
          if (stopped()) return;
          continue;
        }
        struct statx info;
        entry.name.assign(name);
        if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryStatxMask, &info) == 0) {
          fillEntry(entry, info);
        } else if (int error = errno; isVanishedError(error)) {
          ++stats.vanished;
          continue;
        } else {
          // Still an entry, known by its name and listed type: refused for want of search
          // permission on the folder (the folder is told of), or this entry alone failed.
          if (error == EACCES)
            tellUnreadable(ReportKind::PartlyReadableFolder, folder, error);
          else
            tellUnreadable(ReportKind::UnreadableEntry, joinPath(folder, entry.name), error);
          leaveUnread(entry, listed.value_or(EntryType::Other));
          markUnreadable(entry);
          ++stats.partlyReadable;
        }
        if (entry.type == EntryType::Directory) subfolders.push_back(entry.name);
        if (filter_ && !listed &&
            !(*filter_)(entry.name, entry.metadataUnreadable ? std::nullopt : std::optional(entry.type))) {
          ++stats.filtered;
          continue;
        }
        ++stats.entries;
        report(entry);
        if (stopped()) return;
      }
    }
  }

  const EntryCallback& callback_;
  const std::atomic<bool>* cancel_;
  const NameFilter* filter_;
  const FolderCallback* folders_;
  const ExcludedByParent& excluded_;
  const bool readsMetadata_;
  SearchReporter* const reporter_;
  const std::chrono::milliseconds descriptorPatience_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<QueuedFolder> queue_;
  size_t pending_ = 0;
  std::atomic<unsigned> idle_{0};  // workers waiting for a folder
  std::mutex visitedMutex_;
  std::unordered_set<FolderIdentity, FolderIdentityHash> visited_;
  std::atomic<bool> failed_{false};
  CarriedException failure_;
  std::atomic<std::int64_t> shortSince_{0};  // steady milliseconds: when opens began to fail for want of descriptors
  std::atomic<bool> outOfDescriptors_{false};
};

}  // namespace

EntryType typeOfMode(std::uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return EntryType::File;
    case S_IFDIR: return EntryType::Directory;
    case S_IFLNK: return EntryType::Symlink;
    default: return EntryType::Other;
  }
}

void leaveUnread(Entry& entry, EntryType type) {
  entry.type = type;
  entry.mode = entry.nlink = entry.uid = entry.gid = 0;
  entry.size = entry.inode = entry.device = 0;
  entry.birth = entry.modification = entry.change = entry.access = Timestamp{};
  entry.metadataRead = false;
  entry.metadataUnreadable = false;
}

void markUnreadable(Entry& entry) {
  entry.metadataRead = true;  // nothing more to read: the attributes made from it are absent
  entry.metadataUnreadable = true;
}

static Timestamp timestampOf(const struct statx_timestamp& t) { return {t.tv_sec, t.tv_nsec}; }

void fillEntry(Entry& entry, const struct statx& info) {
  entry.mode = info.stx_mode;
  entry.nlink = info.stx_nlink;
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
  entry.metadataRead = true;
  entry.metadataUnreadable = false;
}

std::string Entry::path() const { return joinPath(parent, name); }

FolderWalker::FolderWalker(const std::vector<std::string>& scopes, unsigned workers)
    : workers_(workers ? workers : std::max(1u, std::thread::hardware_concurrency())) {
  std::vector<std::string> canonical;
  for (const std::string& scope : scopes) {
    if (scope.empty() || scope.find('\0') != std::string::npos) continue;
    std::string path = paths::canonicalPath(scope);
    if (!path.empty()) canonical.push_back(std::move(path));
  }
  // Sorted, a folder comes right before everything inside it ("/a" < "/a/b"; "/a-b" sorts
  // between them but is only kept if it is not inside a kept folder), so each path need only be
  // checked against the kept ones.
  std::sort(canonical.begin(), canonical.end());
  for (std::string& path : canonical) {
    bool covered =
        std::any_of(roots_.begin(), roots_.end(), [&](const std::string& kept) { return isWithin(path, kept); });
    if (!covered) roots_.push_back(std::move(path));
  }
}

void FolderWalker::excludeFolders(std::vector<std::string> folders) {
  for (std::string& folder : folders) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder.front() != '/') continue;
    if (folder == "/") {
      excluded_.push_back(folder);
      continue;
    }
    size_t slash = folder.rfind('/');
    std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
    excludedByParent_[parent].push_back(folder.substr(slash + 1));
    excluded_.push_back(std::move(folder));
  }
}

WalkStats FolderWalker::walk(const EntryCallback& callback, const std::atomic<bool>* cancel, const NameFilter* filter,
                             const FolderCallback* folders) const {
  if (filter && !*filter) filter = nullptr;
  if (folders && !*folders) folders = nullptr;
  Walk walk(callback, cancel, filter, folders, excludedByParent_, readsMetadata_, reporter_, descriptorPatience_);
  WalkStats callerStats;
  for (const std::string& root : roots_) {
    if (std::any_of(excluded_.begin(), excluded_.end(),
                    [&](const std::string& folder) { return isWithin(root, folder); }))
      continue;
    struct statx info;
    paths::ReachablePath reach(root);
    auto refused = [&](int error) { countRefused(callerStats, reporter_, root, error); };
    if (!reach.reachable() ||
        ::statx(reach.folder(), reach.name(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryStatxMask, &info) != 0) {
      refused(errno);
      continue;
    }
    if ((info.stx_mode & S_IFMT) == S_IFDIR) {
      int fd = paths::openAnyLength(AT_FDCWD, root, kFolderFlags);
      int error = fd < 0 ? errno : 0;
      for (unsigned pauses = 0; fd < 0 && isShortOfDescriptors(error) && walk.pauseForDescriptors(pauses);) {
        fd = paths::openAnyLength(AT_FDCWD, root, kFolderFlags);
        error = fd < 0 ? errno : 0;
      }
      if (fd < 0) {
        if (!isShortOfDescriptors(error)) refused(error);  // else the walk has said why it stopped
        continue;
      }
      walk.openedOne();
      auto anchor = std::make_shared<RootAnchor>(fd, root);
      walk.enqueue(std::move(anchor), root);
      continue;
    }
    if (walk.stopped()) continue;
    // A scope naming a file searches that file alone.
    Entry entry;
    size_t slash = root.rfind('/');
    entry.parent = slash == 0 ? "/" : root.substr(0, slash);
    entry.name = root.substr(slash + 1);
    fillEntry(entry, info);
    if (!walk.accepts(entry.name, entry.type)) {
      ++callerStats.filtered;
      continue;
    }
    ++callerStats.entries;
    walk.report(entry);
  }

  std::vector<WalkStats> stats(workers_);
  std::vector<std::thread> threads;
  threads.reserve(workers_ - 1);
  for (unsigned i = 1; i < workers_; ++i) {
    try {
      threads.emplace_back([&walk, &stats, i] { walk.run(stats[i], i); });
    } catch (const std::system_error&) {
      break;  // no thread to spare: the workers already started, and this thread, do the walk
    }
  }
  walk.run(stats[0], 0);
  for (std::thread& thread : threads) thread.join();
  walk.rethrowFailure();

  WalkStats total = callerStats;
  total.outOfDescriptors = walk.outOfDescriptors();
  for (const WalkStats& s : stats) {
    total.directories += s.directories;
    total.entries += s.entries;
    total.unreadable += s.unreadable;
    total.vanished += s.vanished;
    total.filtered += s.filtered;
    total.partlyReadable += s.partlyReadable;
  }
  return total;
}

}  // namespace zvk::search

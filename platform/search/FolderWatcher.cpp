// The folder watcher: one inotify instance per watcher, read on a thread of its own that turns
// each read's events into one batch of changes.
#include "platform/search/FolderWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/files/LongPaths.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"

namespace zvk::search {
namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                     IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                     IN_EXCL_UNLINK;

// Room for many events per read, so that a burst arrives as few batches.
constexpr size_t kReadBufferSize = 64 * 1024;

// Folder paths are kept without a trailing "/" so that one folder has one key.
std::string normalisedFolder(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string childPath(const std::string& folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (path != "/") path += '/';
  path += name;
  return path;
}

bool kindOf(std::uint32_t mask, FolderChange::Kind& kind) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) {
    kind = FolderChange::Kind::Created;
  } else if (mask & (IN_DELETE | IN_MOVED_FROM)) {
    kind = FolderChange::Kind::Removed;
  } else if (mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) {
    kind = FolderChange::Kind::Changed;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// What the reading thread shares with the watcher. The thread holds it too, so that a watcher
// destroyed from inside its own callback leaves the thread something valid to finish with.
struct FolderWatcher::State {
  struct Core {
    ChangeCallback callback;
    size_t maxWatches = std::numeric_limits<size_t>::max();
    int inotifyFd = -1;
    int stopFd = -1;
    int overflowFd = -1;  // signalled by reportOverflow
    std::atomic<bool> stopping{false};
    std::atomic<bool> limitReached{false};

    mutable std::mutex mutex;  // guards the two maps
    std::unordered_map<int, std::string> pathByWatch;
    std::map<std::string, int> watchByPath;  // sorted, so a folder's tree is one range

    ~Core() {
      if (inotifyFd >= 0) ::close(inotifyFd);
      if (stopFd >= 0) ::close(stopFd);
      if (overflowFd >= 0) ::close(overflowFd);
    }

    void deliver(std::vector<FolderChange> batch);

    void forget(int watch) {
      auto found = pathByWatch.find(watch);
      if (found == pathByWatch.end()) return;
      auto byPath = watchByPath.find(found->second);
      if (byPath != watchByPath.end() && byPath->second == watch) watchByPath.erase(byPath);
      pathByWatch.erase(found);
    }

    std::vector<FolderChange> translate(const char* buffer, size_t length);
    void run();
  };

  std::shared_ptr<Core> core;
  std::thread thread;
};

std::vector<FolderChange> FolderWatcher::State::Core::translate(const char* buffer, size_t length) {
  std::vector<FolderChange> batch;
  // The last change reported per path in this batch: a write after a write or a creation adds
  // nothing, since the reader looks at the entry as it is after the batch.
  std::unordered_map<std::string, FolderChange::Kind> lastKind;
  std::lock_guard lock(mutex);
  for (size_t offset = 0; offset + sizeof(inotify_event) <= length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
    offset += sizeof(inotify_event) + event->len;
    if (event->mask & IN_Q_OVERFLOW) {
      batch.push_back({FolderChange::Kind::Overflow, {}, false});
      continue;
    }
    // The watch is gone (removed, folder deleted, file system unmounted) or about to go.
    if (event->mask & (IN_IGNORED | IN_DELETE_SELF)) {
      forget(event->wd);
      continue;
    }
    // A watched folder moved (IN_MOVE_SELF) is reported by its parent's watch; the events on
    // the folder itself carry no name and add nothing to what its parent reports.
    if (event->len == 0) continue;
    auto folder = pathByWatch.find(event->wd);
    if (folder == pathByWatch.end()) continue;  // unwatched while the event was queued
    FolderChange::Kind kind;
    if (!kindOf(event->mask, kind)) continue;
    std::string path = childPath(folder->second, std::string_view(event->name, ::strnlen(event->name, event->len)));
    auto [last, first] = lastKind.try_emplace(path, kind);
    if (!first) {
      if (kind == FolderChange::Kind::Changed &&
          (last->second == FolderChange::Kind::Changed || last->second == FolderChange::Kind::Created)) {
        continue;
      }
      last->second = kind;
    }
    batch.push_back({kind, std::move(path), (event->mask & IN_ISDIR) != 0});
  }
  return batch;
}

void FolderWatcher::State::Core::run() {
  alignas(inotify_event) char buffer[kReadBufferSize];
  pollfd descriptors[3] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}, {overflowFd, POLLIN, 0}};
  while (!stopping.load()) {
    if (::poll(descriptors, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (descriptors[1].revents != 0) return;
    if (descriptors[2].revents & POLLIN) {
      std::uint64_t count;
      if (::read(overflowFd, &count, sizeof count) == sizeof count)
        deliver({FolderChange{FolderChange::Kind::Overflow, {}, false}});
      continue;
    }
    if (descriptors[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    if (!(descriptors[0].revents & POLLIN)) continue;
    ssize_t got = ::read(inotifyFd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    deliver(translate(buffer, static_cast<size_t>(got)));
  }
}

void FolderWatcher::State::Core::deliver(std::vector<FolderChange> batch) {
  if (batch.empty() || stopping.load() || !callback) return;
  AutoreleasePool pool;
  // The thread must outlive a faulty callback: the next batch is still owed to the reader.
  try {
    callback(std::move(batch));
  } catch (NSException* exception) {
    NSLog("folder watcher: a change callback raised %@", exception);
  } catch (const std::bad_alloc&) {
    NSLog("folder watcher: out of memory in a change callback");
  }
}

FolderWatcher::FolderWatcher(ChangeCallback callback)
    : FolderWatcher(std::move(callback), std::numeric_limits<size_t>::max()) {}

FolderWatcher::FolderWatcher(ChangeCallback callback, size_t maxWatches) : state_(std::make_unique<State>()) {
  auto core = std::make_shared<State::Core>();
  core->callback = std::move(callback);
  core->maxWatches = maxWatches;
  state_->core = core;
  core->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  core->stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  core->overflowFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (core->inotifyFd >= 0 && core->stopFd >= 0 && core->overflowFd >= 0) {
    try {
      state_->thread = std::thread([core] { core->run(); });
      return;
    } catch (const std::system_error&) {
      // No thread to spare: the same as having no watches to spare.
    }
  }
  // Out of inotify instances (max_user_instances), descriptors or threads: nothing can be
  // watched, which callers handle as they handle the watch limit.
  core->limitReached = true;
}

void FolderWatcher::reportOverflow() {
  State::Core& core = *state_->core;
  if (core.overflowFd < 0) return;
  std::uint64_t one = 1;
  // Signals pending at once are reported once: one look at everything covers them all.
  [[maybe_unused]] ssize_t written = ::write(core.overflowFd, &one, sizeof one);
}

FolderWatcher::~FolderWatcher() {
  State::Core& core = *state_->core;
  if (!state_->thread.joinable()) return;
  core.stopping = true;
  std::uint64_t one = 1;
  // eventfd writes of 8 bytes only fail when the counter would overflow, i.e. it is signalled.
  [[maybe_unused]] ssize_t written = ::write(core.stopFd, &one, sizeof one);
  if (state_->thread.get_id() == std::this_thread::get_id()) {
    // Destroyed by its own callback: the thread ends once that callback returns.
    state_->thread.detach();
  } else {
    state_->thread.join();
  }
}

bool FolderWatcher::watch(const std::string& folder) {
  if (folder.empty()) return false;
  // Watched through a descriptor of the folder itself, opened relative to its parent, when the
  // path is too long for inotify_add_watch to take.
  paths::ReachablePath reach(folder);
  if (reach.folder() == AT_FDCWD) return addWatch(folder, folder.c_str(), kWatchMask);
  if (!reach.reachable()) return false;
  int fd = ::openat(reach.folder(), reach.name(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool watched = watch(folder, fd);
  ::close(fd);
  return watched;
}

bool FolderWatcher::watch(const std::string& folder, int folderFd) {
  if (folder.empty() || folderFd < 0) return false;
  // The descriptor's entry in /proc is a link to the folder: it must be followed, and the folder
  // behind it was opened without following links.
  std::string procPath = "/proc/self/fd/" + std::to_string(folderFd);
  return addWatch(folder, procPath.c_str(), kWatchMask & ~IN_DONT_FOLLOW);
}

bool FolderWatcher::isWatched(const std::string& folder) const {
  std::lock_guard lock(state_->core->mutex);
  return state_->core->watchByPath.count(normalisedFolder(folder)) != 0;
}

bool FolderWatcher::addWatch(const std::string& folder, const char* target, std::uint32_t mask) {
  State::Core& core = *state_->core;
  if (core.limitReached.load()) return false;
  std::string path = normalisedFolder(folder);
  std::lock_guard lock(core.mutex);
  if (core.limitReached.load()) return false;
  int watch = ::inotify_add_watch(core.inotifyFd, target, mask);
  if (watch < 0) {
    if (errno == ENOSPC) core.limitReached = true;  // max_user_watches: the caller reports it once
    return false;
  }
  // Another folder now at this path (the old one was replaced): its watch would report under a
  // name that is no longer its own.
  if (auto byPath = core.watchByPath.find(path); byPath != core.watchByPath.end() && byPath->second != watch) {
    ::inotify_rm_watch(core.inotifyFd, byPath->second);
    core.forget(byPath->second);
  }
  auto known = core.pathByWatch.find(watch);
  if (known == core.pathByWatch.end()) {
    if (core.pathByWatch.size() >= core.maxWatches) {
      ::inotify_rm_watch(core.inotifyFd, watch);
      core.limitReached = true;
      return false;
    }
  } else if (known->second != path) {
    // The same folder under a new name (moved, or reached another way): report under the new one.
    core.forget(watch);
  }
  core.pathByWatch[watch] = path;
  core.watchByPath[path] = watch;
  return true;
}

void FolderWatcher::unwatchTree(const std::string& folder) {
  State::Core& core = *state_->core;
  if (folder.empty()) return;
  std::string path = normalisedFolder(folder);
  std::string prefix = path == "/" ? path : path + "/";
  std::lock_guard lock(core.mutex);
  std::vector<int> watches;
  if (auto exact = core.watchByPath.find(path); path != "/" && exact != core.watchByPath.end()) {
    watches.push_back(exact->second);
  }
  for (auto it = core.watchByPath.lower_bound(prefix); it != core.watchByPath.end() && it->first.starts_with(prefix);
       ++it) {
    watches.push_back(it->second);
  }
  for (int watch : watches) {
    // The kernel answers with IN_IGNORED, which finds nothing left to forget.
    ::inotify_rm_watch(core.inotifyFd, watch);
    core.forget(watch);
  }
}

bool FolderWatcher::limitReached() const { return state_->core->limitReached.load(); }

size_t FolderWatcher::watchCount() const {
  std::lock_guard lock(state_->core->mutex);
  return state_->core->pathByWatch.size();
}

}  // namespace zvk::search

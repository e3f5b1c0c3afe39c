// The folder watcher: one inotify instance per watcher, read on a thread of its own that turns
// each read's events into one batch of changes; the same thread polls the folders that inotify
// could not take, and asks again now and then for an instance the system refused.
#include "platform/search/FolderWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/files/LongPaths.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"
#include "platform/search/FolderPoller.h"

namespace zvk::search {
namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                     IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                     IN_EXCL_UNLINK;

// Room for many events per read, so that a burst arrives as few batches.
constexpr size_t kReadBufferSize = 64 * 1024;

// A look at the polled folders waits this many times as long as the previous look of its depth
// took on the processor, so that each depth costs about half a per cent of a core.
constexpr long kPollCostFactor = 200;

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds threadProcessorTime() {
  struct timespec now;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool isAtOrUnder(const std::string& path, const std::string& folder) {
  return folder == "/" || path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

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

bool pollingForced() {
  const char* forced = std::getenv("ZVK_WATCH_BY_POLLING");
  return forced && std::strcmp(forced, "1") == 0;
}

}  // namespace

// What the reading thread shares with the watcher. The thread holds it too, so that a watcher
// destroyed from inside its own callback leaves the thread something valid to finish with.
struct FolderWatcher::State {
  struct Core {
    ChangeCallback callback;
    Options options;
    int inotifyFd = -1;  // set under the mutex; the thread alone may set it after the start
    int stopFd = -1;
    int overflowFd = -1;  // signalled by reportOverflow
    int wakeFd = -1;      // signalled when the first folder is polled
    std::atomic<bool> stopping{false};
    std::atomic<bool> limitReached{false};
    std::atomic<bool> noInstance{false};

    mutable std::mutex mutex;  // guards the two maps and inotifyFd's changes
    std::unordered_map<int, std::string> pathByWatch;
    std::map<std::string, int> watchByPath;  // sorted, so a folder's tree is one range
    FolderPoller poller;

    // Folder moves seen in one read: watches follow their folders' inodes, so the paths they
    // report under move with them.
    struct Moves {
      std::unordered_map<std::uint32_t, std::pair<std::string, std::vector<int>>> pending;  // by cookie
      // Watches of a folder a move landed on (an exchange's other half, or a folder replaced).
      std::map<std::string, std::vector<int>> displaced;
    };

    ~Core() {
      for (int fd : {inotifyFd, stopFd, overflowFd, wakeFd})
        if (fd >= 0) ::close(fd);
    }

    void deliver(std::vector<FolderChange> batch);

    void forget(int watch) {
      auto found = pathByWatch.find(watch);
      if (found == pathByWatch.end()) return;
      auto byPath = watchByPath.find(found->second);
      if (byPath != watchByPath.end() && byPath->second == watch) watchByPath.erase(byPath);
      pathByWatch.erase(found);
    }

    std::vector<int> watchesAtOrUnder(const std::string& folder) const {
      std::vector<int> watches;
      for (auto it = watchByPath.lower_bound(folder); it != watchByPath.end() && it->first.starts_with(folder); ++it)
        if (isAtOrUnder(it->first, folder)) watches.push_back(it->second);
      return watches;
    }
    void movedFrom(Moves& moves, std::uint32_t cookie, const std::string& path);
    void movedTo(Moves& moves, std::uint32_t cookie, const std::string& path);

    enum class Added : std::uint8_t { Watched, Refused, Failed };
    Added addWatch(const std::string& path, const char* target, std::uint32_t mask);
    bool watchByPathOrDescriptor(const std::string& path);
    std::vector<FolderChange> translate(const char* buffer, size_t length);
    void tryInstance();
    void run();
  };

  std::shared_ptr<Core> core;
  std::thread thread;
};

void FolderWatcher::State::Core::movedFrom(Moves& moves, std::uint32_t cookie, const std::string& path) {
  std::vector<int> watches;
  if (auto displaced = moves.displaced.find(path); displaced != moves.displaced.end()) {
    watches = std::move(displaced->second);
    moves.displaced.erase(displaced);
  } else {
    watches = watchesAtOrUnder(path);
  }
  if (!watches.empty()) moves.pending[cookie] = {path, std::move(watches)};
}

void FolderWatcher::State::Core::movedTo(Moves& moves, std::uint32_t cookie, const std::string& path) {
  auto move = moves.pending.find(cookie);
  if (move == moves.pending.end()) return;
  const std::string& from = move->second.first;
  const std::vector<int>& watches = move->second.second;
  std::vector<int> occupants = watchesAtOrUnder(path);
  std::erase_if(occupants,
                [&](int watch) { return std::find(watches.begin(), watches.end(), watch) != watches.end(); });
  for (int watch : occupants) watchByPath.erase(pathByWatch[watch]);
  if (!occupants.empty()) moves.displaced[path] = std::move(occupants);
  for (int watch : watches) {
    auto known = pathByWatch.find(watch);
    if (known == pathByWatch.end() || !isAtOrUnder(known->second, from)) continue;
    if (auto byPath = watchByPath.find(known->second); byPath != watchByPath.end() && byPath->second == watch)
      watchByPath.erase(byPath);
    known->second = path + known->second.substr(from.size());
    watchByPath[known->second] = watch;
  }
  moves.pending.erase(move);
}

std::vector<FolderChange> FolderWatcher::State::Core::translate(const char* buffer, size_t length) {
  std::vector<FolderChange> batch;
  // The last change reported per path in this batch: a write after a write or a creation adds
  // nothing, since the reader looks at the entry as it is after the batch.
  std::unordered_map<std::string, FolderChange::Kind> lastKind;
  Moves moves;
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
    if (event->mask & IN_ISDIR) {
      if (event->mask & IN_MOVED_FROM) movedFrom(moves, event->cookie, path);
      if (event->mask & IN_MOVED_TO) movedTo(moves, event->cookie, path);
    }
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

// A folder's watch placed by its path, or through a descriptor opened next to it when the path
// is too long for inotify_add_watch.
bool FolderWatcher::State::Core::watchByPathOrDescriptor(const std::string& path) {
  paths::ReachablePath reach(path);
  if (reach.folder() == AT_FDCWD) return addWatch(path, path.c_str(), kWatchMask) == Added::Watched;
  if (!reach.reachable()) return false;
  int fd = ::openat(reach.folder(), reach.name(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  bool watched = addWatch(path, procPath.c_str(), kWatchMask & ~IN_DONT_FOLLOW) == Added::Watched;
  ::close(fd);
  return watched;
}

void FolderWatcher::State::Core::tryInstance() {
  int fd = options.refuseInotify ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  {
    std::lock_guard lock(mutex);
    inotifyFd = fd;
    noInstance = false;
    limitReached = false;
  }
  // A folder that gets no watch (the watch limit) stays polled.
  for (const std::string& folder : poller.folders()) {
    if (stopping.load()) return;
    watchByPathOrDescriptor(folder);
  }
  // Changes between a folder's last look and its watch are unknown: the owner looks again.
  deliver({FolderChange{FolderChange::Kind::Overflow, {}, false}});
}

void FolderWatcher::State::Core::run() {
  alignas(inotify_event) char buffer[kReadBufferSize];
  const auto minimum = std::chrono::duration_cast<Clock::duration>(options.minimumPollInterval);
  Clock::time_point nextRetry = Clock::now() + options.instanceRetry;
  Clock::time_point nextShallow{}, nextDeep{};
  Clock::duration shallowInterval = minimum, deepInterval = minimum;
  bool wasPolling = false;
  const bool debug = std::getenv("ZVK_SEARCH_DEBUG") != nullptr;
  while (!stopping.load()) {
    Clock::time_point now = Clock::now();
    bool polls = poller.count() != 0;
    if (polls && !wasPolling) nextShallow = nextDeep = now + minimum;
    wasPolling = polls;
    std::optional<Clock::time_point> wakeAt;
    if (polls) wakeAt = std::min(nextShallow, nextDeep);
    if (noInstance.load()) wakeAt = wakeAt ? std::min(*wakeAt, nextRetry) : nextRetry;
    int timeout = -1;
    if (wakeAt) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - now).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
    }
    pollfd descriptors[4] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}, {overflowFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(descriptors, 4, timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (descriptors[1].revents != 0) return;
    std::uint64_t count;
    if (descriptors[3].revents & POLLIN) {
      [[maybe_unused]] ssize_t got = ::read(wakeFd, &count, sizeof count);
    }
    if ((descriptors[2].revents & POLLIN) && ::read(overflowFd, &count, sizeof count) == sizeof count) {
      deliver({FolderChange{FolderChange::Kind::Overflow, {}, false}});
      continue;  // the events read from here on come after it
    }
    if (descriptors[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    if (descriptors[0].revents & POLLIN) {
      ssize_t got = ::read(inotifyFd, buffer, sizeof buffer);
      if (got < 0 && errno != EINTR && errno != EAGAIN) return;
      if (got > 0) deliver(translate(buffer, static_cast<size_t>(got)));
    }
    // Timed work comes due even while events keep arriving.
    now = Clock::now();
    if (noInstance.load() && now >= nextRetry) {
      tryInstance();
      nextRetry = Clock::now() + options.instanceRetry;
      continue;
    }
    if (!polls || now < std::min(nextShallow, nextDeep)) continue;
    // The deep look does the shallow one's work too.
    bool deep = now >= nextDeep;
    auto started = threadProcessorTime();
    std::vector<FolderChange> changes =
        poller.look(deep ? FolderPoller::Depth::Entries : FolderPoller::Depth::Folders, stopping);
    auto cost = std::chrono::duration_cast<Clock::duration>(threadProcessorTime() - started) * kPollCostFactor;
    now = Clock::now();
    (deep ? deepInterval : shallowInterval) = std::max(minimum, cost);
    if (debug)
      NSLog("folder watcher: a %s look at %zu polled folders took %.3f s of processor time; the next in %.1f s",
            deep ? "deep" : "shallow", poller.count(), std::chrono::duration<double>(cost).count() / kPollCostFactor,
            std::chrono::duration<double>(deep ? deepInterval : shallowInterval).count());
    nextShallow = now + shallowInterval;
    if (deep) nextDeep = now + deepInterval;
    deliver(std::move(changes));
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

// ZVK_WATCH_BY_POLLING=1 refuses inotify to every watcher made with the defaults, so that a whole
// program (a soak, a test of live queries) can run as on a system out of instances.
FolderWatcher::FolderWatcher(ChangeCallback callback)
    : FolderWatcher(std::move(callback), Options{.refuseInotify = pollingForced()}) {}

FolderWatcher::FolderWatcher(ChangeCallback callback, size_t maxWatches)
    : FolderWatcher(std::move(callback), Options{.maxWatches = maxWatches}) {}

FolderWatcher::FolderWatcher(ChangeCallback callback, const Options& options) : state_(std::make_unique<State>()) {
  auto core = std::make_shared<State::Core>();
  core->callback = std::move(callback);
  core->options = options;
  state_->core = core;
  core->inotifyFd = options.refuseInotify ? -1 : ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Out of inotify instances (max_user_instances): every folder is polled until one can be had.
  if (core->inotifyFd < 0) core->noInstance = core->limitReached = true;
  core->stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  core->overflowFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  core->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (core->stopFd >= 0 && core->overflowFd >= 0 && core->wakeFd >= 0) {
    try {
      state_->thread = std::thread([core] { core->run(); });
      return;
    } catch (const std::system_error&) {
      // No thread to spare: nothing can be watched.
    }
  }
  // Out of descriptors or threads: nothing can be watched or polled, which callers handle as
  // they handle folders they cannot read.
  core->stopping = true;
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
  if (reach.folder() == AT_FDCWD) {
    switch (state_->core->addWatch(normalisedFolder(folder), folder.c_str(), kWatchMask)) {
      case State::Core::Added::Watched: return true;
      case State::Core::Added::Failed: return false;
      case State::Core::Added::Refused: return poll(folder, -1);
    }
  }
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
  switch (state_->core->addWatch(normalisedFolder(folder), procPath.c_str(), kWatchMask & ~IN_DONT_FOLLOW)) {
    case State::Core::Added::Watched: return true;
    case State::Core::Added::Failed: return false;
    case State::Core::Added::Refused: break;
  }
  return poll(folder, folderFd);
}

bool FolderWatcher::poll(const std::string& folder, int folderFd) {
  State::Core& core = *state_->core;
  if (core.stopping.load()) return false;  // no thread to poll with
  bool first = core.poller.count() == 0;
  if (!core.poller.add(normalisedFolder(folder), folderFd)) return false;
  std::uint64_t one = 1;
  if (first) [[maybe_unused]]
    ssize_t written = ::write(core.wakeFd, &one, sizeof one);
  return true;
}

bool FolderWatcher::isWatched(const std::string& folder) const {
  std::string path = normalisedFolder(folder);
  {
    std::lock_guard lock(state_->core->mutex);
    if (state_->core->watchByPath.count(path) != 0) return true;
  }
  return state_->core->poller.contains(path);
}

FolderWatcher::State::Core::Added FolderWatcher::State::Core::addWatch(const std::string& path, const char* target,
                                                                       std::uint32_t mask) {
  if (limitReached.load()) return Added::Refused;
  std::lock_guard lock(mutex);
  if (limitReached.load()) return Added::Refused;
  int watch = ::inotify_add_watch(inotifyFd, target, mask);
  if (watch < 0) {
    if (errno != ENOSPC) return Added::Failed;
    limitReached = true;  // max_user_watches: the caller reports it once
    return Added::Refused;
  }
  // Another folder now at this path (the old one was replaced): its watch would report under a
  // name that is no longer its own.
  if (auto byPath = watchByPath.find(path); byPath != watchByPath.end() && byPath->second != watch) {
    ::inotify_rm_watch(inotifyFd, byPath->second);
    forget(byPath->second);
  }
  auto known = pathByWatch.find(watch);
  if (known == pathByWatch.end()) {
    if (pathByWatch.size() >= options.maxWatches) {
      ::inotify_rm_watch(inotifyFd, watch);
      limitReached = true;
      return Added::Refused;
    }
  } else if (known->second != path) {
    // The same folder under a new name (moved, or reached another way): report under the new one.
    forget(watch);
  }
  pathByWatch[watch] = path;
  watchByPath[path] = watch;
  poller.remove(path);  // polled until now (no instance, then one regained)
  return Added::Watched;
}

void FolderWatcher::unwatchTree(const std::string& folder) {
  State::Core& core = *state_->core;
  if (folder.empty()) return;
  std::string path = normalisedFolder(folder);
  std::string prefix = path == "/" ? path : path + "/";
  core.poller.removeTree(path);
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

bool FolderWatcher::polling() const { return state_->core->noInstance.load() || state_->core->poller.count() != 0; }

size_t FolderWatcher::watchCount() const {
  std::lock_guard lock(state_->core->mutex);
  return state_->core->pathByWatch.size();
}

size_t FolderWatcher::polledCount() const { return state_->core->poller.count(); }

}  // namespace zvk::search

// Watches folders for changes (inotify) on a thread of its own and reports them in batches. Folders
// the system gives no inotify watch for (no instance to be had, or the watch limit reached) are
// polled instead, with the same changes reported.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/objc.h"
#include "platform/search/FolderChange.h"

namespace zvk::search {

class ZVK_EXPORT FolderWatcher {
 public:
  // Called on the watcher's own thread with the changes read in one go, in the order they happened
  // (a look at polled folders: per folder, in name order, so a batch may hold a swap's halves in
  // either order), inside an autorelease pool; never two at once. An NSException it raises is logged and the
  // watcher goes on. It may call watch() and unwatchTree(), and may even destroy the watcher.
  using ChangeCallback = std::function<void(std::vector<FolderChange>)>;

  struct Options {
    // At most this many inotify watches at once, for tests and callers on a small budget: going
    // past it counts as reaching the system's limit.
    size_t maxWatches = SIZE_MAX;
    // Every inotify instance refused as if the system had none to spare (EMFILE), for tests.
    bool refuseInotify = false;
    // While it has no instance, the watcher asks for one this often.
    std::chrono::milliseconds instanceRetry{std::chrono::seconds(60)};
    // Polled folders are looked at no more often than this; larger trees less often (see
    // FolderWatcher.cpp), so that polling costs about 1 % of a core.
    std::chrono::milliseconds minimumPollInterval{500};
  };

  explicit FolderWatcher(ChangeCallback callback);
  FolderWatcher(ChangeCallback callback, size_t maxWatches);
  FolderWatcher(ChangeCallback callback, const Options& options);
  ~FolderWatcher();  // stops the thread; no callback runs after it returns
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Thread-safe. Watches the entries of one folder (not its subfolders; watch those too), through
  // inotify or, when the system refuses a watch, by polling. False when it cannot: the folder is
  // gone or unreadable.
  bool watch(const std::string& folder);
  // The same for a folder already open (`folderFd`, any kind of descriptor, O_PATH included), which
  // is watched through the descriptor: how deep the folder lies does not matter.
  bool watch(const std::string& folder, int folderFd);
  // Thread-safe. Whether a watch (or polling) is in place for this folder path.
  bool isWatched(const std::string& folder) const;
  // Thread-safe. Stops watching a folder and everything under it.
  void unwatchTree(const std::string& folder);
  // Thread-safe. Has the watcher's thread report an Overflow after the changes it has already
  // read, as if the kernel had dropped events: for a caller that must look at everything again in
  // order with the changes (say, once its watches are in place).
  void reportOverflow();
  // The system refused a watch (max_user_watches), or an inotify instance: folders watched from
  // then on are polled.
  bool limitReached() const;
  // Some folders are polled, or all will be (no inotify instance for now).
  bool polling() const;
  size_t watchCount() const;   // inotify watches
  size_t polledCount() const;  // polled folders

 private:
  bool poll(const std::string& folder, int folderFd);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zvk::search

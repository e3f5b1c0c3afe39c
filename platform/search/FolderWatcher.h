// Watches folders for changes (inotify) on a thread of its own and reports them in batches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/objc.h"

namespace zvk::search {

struct FolderChange {
  enum class Kind : std::uint8_t {
    Created,   // a new entry, or one moved in from outside the watched folders
    Changed,   // content or metadata written
    Removed,   // deleted, or moved away
    Overflow,  // the kernel dropped events: everything watched must be looked at again
  };
  Kind kind;
  std::string path;       // the entry's path (empty for Overflow)
  bool isFolder = false;  // the entry is (was) a folder
};

class ZVK_EXPORT FolderWatcher {
 public:
  // Called on the watcher's own thread with the changes read in one go, in the order they happened,
  // inside an autorelease pool; never two at once. An NSException it raises is logged and the
  // watcher goes on. It may call watch() and unwatchTree(), and may even destroy the watcher.
  using ChangeCallback = std::function<void(std::vector<FolderChange>)>;

  explicit FolderWatcher(ChangeCallback callback);
  // At most `maxWatches` folders at once, for tests and callers on a small budget: going past it
  // counts as reaching the system's limit.
  FolderWatcher(ChangeCallback callback, size_t maxWatches);
  ~FolderWatcher();  // stops the thread; no callback runs after it returns
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Thread-safe. Watches the entries of one folder (not its subfolders; watch those too). False
  // when it cannot: the folder is gone or unreadable, or the system's watch limit is reached
  // (then limitReached() holds from here on).
  bool watch(const std::string& folder);
  // The same for a folder already open (`folderFd`, any kind of descriptor, O_PATH included), which
  // is watched through the descriptor: how deep the folder lies does not matter.
  bool watch(const std::string& folder, int folderFd);
  // Thread-safe. Whether a watch is in place for this folder path.
  bool isWatched(const std::string& folder) const;
  // Thread-safe. Stops watching a folder and everything under it.
  void unwatchTree(const std::string& folder);
  // Thread-safe. Has the watcher's thread report an Overflow after the changes it has already
  // read, as if the kernel had dropped events: for a caller that must look at everything again in
  // order with the changes (say, once its watches are in place).
  void reportOverflow();
  bool limitReached() const;  // also when the system refused an inotify instance
  size_t watchCount() const;

 private:
  bool addWatch(const std::string& folder, const char* target, std::uint32_t mask);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zvk::search

// What polling costs: every folder of a tree (made by bench/tree) watched by a watcher that has
// no inotify instance, then the processor time it takes while nothing changes, and how long a
// creation and a write take to be reported.
//
//   watch_polling FOLDER [SECONDS]     (default 60 s of idle measurement)
//
// Prints the folders and entries polled, the time taken to start polling them, the processor
// share of the idle period (one core = 100 %), and the two delays.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/FolderWatcher.h"

namespace {

using Clock = std::chrono::steady_clock;
using zvk::search::FolderChange;
using zvk::search::FolderWatcher;

double processorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Waits for a change of `kind` at `path` and says how long it took.
class Waiter {
 public:
  void note(const std::vector<FolderChange>& batch) {
    std::lock_guard lock(mutex_);
    for (const FolderChange& change : batch) {
      ++changes_;
      if (change.kind == kind_ && change.path == path_) seen_ = true;
    }
    changed_.notify_all();
  }
  double secondsUntil(FolderChange::Kind kind, const std::string& path, const std::function<void()>& act) {
    {
      std::lock_guard lock(mutex_);
      kind_ = kind;
      path_ = path;
      seen_ = false;
    }
    auto started = Clock::now();
    act();
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(10), [&] { return seen_; })) return -1;
    return std::chrono::duration<double>(Clock::now() - started).count();
  }
  long changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  FolderChange::Kind kind_ = FolderChange::Kind::Overflow;
  std::string path_;
  bool seen_ = false;
  long changes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: watch_polling FOLDER [SECONDS]\n");
    return 2;
  }
  AutoreleasePool pool;
  std::string root = argv[1];
  double idleSeconds = argc == 3 ? std::atof(argv[2]) : 60;
  std::vector<std::string> folders{root};
  std::string someFile;
  long entries = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it) {
    ++entries;
    if (it->is_directory() && !it->is_symlink())
      folders.push_back(it->path().string());
    else if (someFile.empty() && it->is_regular_file())
      someFile = it->path().string();
  }
  Waiter waiter;
  FolderWatcher watcher([&](const std::vector<FolderChange>& batch) { waiter.note(batch); },
                        FolderWatcher::Options{.refuseInotify = true});
  auto started = Clock::now();
  for (const std::string& folder : folders) watcher.watch(folder);
  double adding = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("polling %zu folders, %ld entries; taken on in %.2f s\n", watcher.polledCount(), entries, adding);
  std::fflush(stdout);

  double before = processorSeconds();
  auto idleStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
  double used = processorSeconds() - before;
  double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
  std::printf("idle: %.2f s of processor time in %.1f s: %.2f %% of a core; %ld changes reported\n", used, wall,
              100 * used / wall, waiter.changes());
  std::fflush(stdout);

  std::string made = folders[folders.size() / 2] + "/made-by-watch-polling";
  double creation = waiter.secondsUntil(FolderChange::Kind::Created, made, [&] {
    int fd = ::open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  });
  double write = waiter.secondsUntil(FolderChange::Kind::Changed, made, [&] {
    int fd = ::open(made.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
      [[maybe_unused]] ssize_t written = ::write(fd, "x", 1);
      ::close(fd);
    }
  });
  ::unlink(made.c_str());
  std::printf("a creation reported after %.2f s, a write after %.2f s\n", creation, write);
  return creation < 0 || write < 0 ? 1 : 0;
}

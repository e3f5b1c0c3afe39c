// The folder watcher: which change each file operation reports, batching, unwatching, the watch
// limit, and destruction while events arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"
#include "platform/search/FolderWatcher.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/TempFolder.h"

using zvk::search::FolderChange;
using zvk::search::FolderWatcher;
using Kind = FolderChange::Kind;

namespace {

// Every wait in this file is bounded by this. Recorder::waitFor returns -1 and Signal::wait
// returns false once it runs out, and ForgetsADeletedFolder polls until it passes, so a missing
// change fails the test after 20 seconds rather than hanging it.
constexpr auto kPatience = std::chrono::seconds(20);  // generous: the machine is shared

// The default flags create or truncate the file. Callers pass O_WRONLY | O_APPEND to add to a file
// that already exists, which is reported as a Changed rather than a Created. The mode 0644 only
// counts when O_CREAT is among the flags. A failed ASSERT here returns from this helper alone: the
// test is marked failed, but its caller carries on.
void writeFile(const std::string& path, const std::string& text, int flags = O_CREAT | O_WRONLY | O_TRUNC) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// Each name is picked by the kind's integer value, so their order has to follow the enumerators of
// FolderChange::Kind. For example, a created folder prints as "Created <root>/sub (folder)".
std::string describe(const FolderChange& change) {
  static const char* const kNames[] = {"Created", "Changed", "Removed", "Overflow"};
  return std::string(kNames[static_cast<int>(change.kind)]) + " " + change.path + (change.isFolder ? " (folder)" : "");
}

// Compares only the three fields the tests set when they write an expected change; nothing else in
// FolderChange takes part.
bool same(const FolderChange& a, const FolderChange& b) {
  return a.kind == b.kind && a.path == b.path && a.isFolder == b.isFolder;
}

// Collects the batches a watcher reports and lets a test wait for a change.
class Recorder {
 public:
  // The closure keeps `this`, so the Recorder must outlive the watcher. Each test declares its
  // Recorder before its watcher, so the Recorder is destroyed after it.
  FolderWatcher::ChangeCallback callback() {
    return [this](std::vector<FolderChange> batch) {
      // The hold runs before the lock is taken, so a hold that blocks, such as a Gate, does not
      // also block waitFor. When a hold throws, the batch it was given is never recorded. hold_ is
      // read without the mutex, and each test calls setHold before it builds the watcher.
      if (hold_) hold_(batch);
      std::lock_guard lock(mutex_);
      batches_.push_back(std::move(batch));
      // Wakes every waiting waitFor so that it scans all batches again.
      changed_.notify_all();
    };
  }
  // Runs before a batch is recorded, on the watcher's thread.
  void setHold(std::function<void(const std::vector<FolderChange>&)> hold) { hold_ = std::move(hold); }

  // Waits for `expected` among the changes from position `from` on; its position, or -1.
  long waitFor(const FolderChange& expected, size_t from = 0) {
    // The result is an index into the flattened sequence of all batches, not into one batch.
    // Callers pass that index plus one as `from` to require that the next expected change come
    // later. If nothing matches within kPatience, the predicate stays false and found remains -1.
    std::unique_lock lock(mutex_);
    long found = -1;
    changed_.wait_for(lock, kPatience, [&] {
      std::vector<FolderChange> flat = flattenLocked();
      for (size_t i = from; i < flat.size(); ++i) {
        // The comma expression stores the index and then yields true, which ends the wait.
        if (same(flat[i], expected)) return found = static_cast<long>(i), true;
      }
      return false;
    });
    return found;
  }
  // Both accessors return copies made under the lock, so callers may read them while the watcher
  // goes on appending.
  std::vector<FolderChange> changes() {
    std::lock_guard lock(mutex_);
    return flattenLocked();
  }
  // Batch boundaries are kept so that a test can tell which changes arrived in one read.
  std::vector<std::vector<FolderChange>> batches() {
    std::lock_guard lock(mutex_);
    return batches_;
  }
  std::string dump() {
    std::string text;
    for (const FolderChange& change : changes()) text += describe(change) + "\n";
    return text;
  }

 private:
  // Callers must already hold mutex_.
  std::vector<FolderChange> flattenLocked() const {
    std::vector<FolderChange> flat;
    for (const auto& batch : batches_) flat.insert(flat.end(), batch.begin(), batch.end());
    return flat;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<FolderChange>> batches_;
  std::function<void(const std::vector<FolderChange>&)> hold_;
};

// A one-shot signal between threads.
class Signal {
 public:
  // set_ is never cleared, so a Signal fires once: any wait after notify returns true at once.
  void notify() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    // Returns false only if kPatience runs out before notify.
    return changed_.wait_for(lock, kPatience, [&] { return set_; });
  }
  bool isSet() {
    std::lock_guard lock(mutex_);
    return set_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// A gate the watcher's thread waits at, so that events pile up into its next read.
struct Gate {
  // Called from a Recorder hold, this blocks the watcher's thread inside its callback. arrived
  // tells the test the thread is there, and every change the test makes until opened is notified
  // queues up for the thread's next read. Both Signals are one-shot, so a Gate serves a single
  // batch, which is why the tests that use one hold only their first batch.
  Signal arrived, opened;
  void arriveAndWait() {
    arrived.notify();
    opened.wait();
  }
};

// A fresh folder per test under $ZVK_TEST_TMP (or /tmp): root/ (watched by tests) and outside/.
class Watcher : public ::testing::Test {
 protected:
  // An empty result from makeTempFolder ends the test here, before any folder is made. outside/ is
  // never watched, so moving a file between it and root/ exercises move-in and move-out.
  void SetUp() override {
    top = zvk::test::makeTempFolder("watcher");
    ASSERT_FALSE(top.empty());
    root = top + "/root";
    outside = top + "/outside";
    std::filesystem::create_directory(root);
    std::filesystem::create_directory(outside);
  }
  // Removes root/, outside/ and whatever a test left in them.
  void TearDown() override { std::filesystem::remove_all(top); }

  std::string top, root, outside;
};

// The same operations, whichever way the folders are watched.
struct WatchingCase {
  const char* label;
  FolderWatcher::Options options;
  // The value watcher.polling() must report right after root is watched, before any subfolder is
  // added.
  bool polled;
};

// gtest calls this overload to print a parameter in its messages, so a failure names its case by
// label.
void PrintTo(const WatchingCase& c, std::ostream* out) { *out << c.label; }

class WatcherOperations : public Watcher, public ::testing::WithParamInterface<WatchingCase> {};

// The steps share one watcher and build on each other: a.txt is made, appended to, renamed to
// b.txt and moved out, then sub is made, watched, written in, renamed and removed.
TEST_P(WatcherOperations, ReportsEachOperationAsItsChange) {
  Recorder recorder;
  FolderWatcher watcher(recorder.callback(), GetParam().options);
  ASSERT_TRUE(watcher.watch(root));
  EXPECT_EQ(watcher.polling(), GetParam().polled);
  writeFile(outside + "/in.txt", "x");
  // The name carries bytes that do not form valid UTF-8, so the reported path must keep the name's
  // raw bytes.
  const std::string odd = root + "/odd\xFF\xFE name";

  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<FolderChange> expected;  // in this order
  };
  const std::vector<Step> steps = {
      {"create", [&] { writeFile(root + "/a.txt", "one"); }, {{Kind::Created, root + "/a.txt"}}},
      {"append", [&] { writeFile(root + "/a.txt", "two", O_WRONLY | O_APPEND); }, {{Kind::Changed, root + "/a.txt"}}},
      {"chmod", [&] { ::chmod((root + "/a.txt").c_str(), 0600); }, {{Kind::Changed, root + "/a.txt"}}},
      {"rename within",
       [&] { std::filesystem::rename(root + "/a.txt", root + "/b.txt"); },
       {{Kind::Removed, root + "/a.txt"}, {Kind::Created, root + "/b.txt"}}},
      {"move out",
       [&] { std::filesystem::rename(root + "/b.txt", outside + "/b.txt"); },
       {{Kind::Removed, root + "/b.txt"}}},
      {"move in",
       [&] { std::filesystem::rename(outside + "/in.txt", root + "/in.txt"); },
       {{Kind::Created, root + "/in.txt"}}},
      {"delete", [&] { ::unlink((root + "/in.txt").c_str()); }, {{Kind::Removed, root + "/in.txt"}}},
      {"make folder", [&] { ::mkdir((root + "/sub").c_str(), 0755); }, {{Kind::Created, root + "/sub", true}}},
      {"create in a subfolder",
       [&] {
         // Watching root does not cover sub, so sub is watched before the file is made. In
         // subfolders_past_the_limit this is a second watch against a maximum of one, yet watch
         // must still succeed. That case's polled flag is false only because polling() is read
         // before this step.
         ASSERT_TRUE(watcher.watch(root + "/sub"));
         writeFile(root + "/sub/x", "");
       },
       {{Kind::Created, root + "/sub/x"}}},
      {"write in a subfolder",
       [&] { writeFile(root + "/sub/x", "more", O_WRONLY | O_APPEND); },
       {{Kind::Changed, root + "/sub/x"}}},
      {"rename folder",
       [&] { std::filesystem::rename(root + "/sub", root + "/sub2"); },
       {{Kind::Removed, root + "/sub", true}, {Kind::Created, root + "/sub2", true}}},
      {"remove folder", [&] { std::filesystem::remove_all(root + "/sub2"); }, {{Kind::Removed, root + "/sub2", true}}},
      {"name not UTF-8", [&] { writeFile(odd, ""); }, {{Kind::Created, odd}}},
  };
  size_t cursor = 0;
  for (const Step& step : steps) {
    // An ASSERT that fails inside act returns from that lambda only.
    step.act();
    for (const FolderChange& expected : step.expected) {
      // If "rename within" finds Removed a.txt at index 5, the cursor becomes 6, and Created b.txt
      // must then be found at index 6 or later. Order is checked this way, while extra changes in
      // between are allowed.
      long at = recorder.waitFor(expected, cursor);
      ASSERT_GE(at, 0) << step.what << ": no " << describe(expected) << " after change " << cursor << " in\n"
                       << recorder.dump();
      cursor = static_cast<size_t>(at) + 1;
    }
  }
  // No way of watching may report an Overflow for these ordinary operations, including the polled
  // ones.
  for (const FolderChange& change : recorder.changes()) EXPECT_NE(change.kind, Kind::Overflow);
}

// Lowers the poll interval so the polled cases notice each step well within kPatience.
constexpr auto kQuickPolls = std::chrono::milliseconds(20);

// Four ways of watching run the same table. The default uses inotify. refuseInotify polls
// throughout. A limit of zero watches means root itself is polled. A limit of one gives root a
// watch and leaves sub polled. The last lambda names each instance by its label, for example
// Table/WatcherOperations.ReportsEachOperationAsItsChange/inotify.
INSTANTIATE_TEST_SUITE_P(
    Table, WatcherOperations,
    ::testing::Values(
        WatchingCase{"inotify", {}, false},
        WatchingCase{"no_inotify_instance", {.refuseInotify = true, .minimumPollInterval = kQuickPolls}, true},
        WatchingCase{"no_watch_to_spare", {.maxWatches = 0, .minimumPollInterval = kQuickPolls}, true},
        WatchingCase{"subfolders_past_the_limit", {.maxWatches = 1, .minimumPollInterval = kQuickPolls}, false}),
    [](const ::testing::TestParamInfo<WatchingCase>& info) { return std::string(info.param.label); });

// Watches follow their folders' inodes: after a move or an exchange of names, what happens in a
// watched folder is reported under the name it has now.
TEST_F(Watcher, ReportsUnderTheNamesFoldersHaveAfterMovesAndExchanges) {
  // c/inner lets the test check that a watch below a moved folder follows the move too.
  for (const char* folder : {"/a", "/b", "/c", "/c/inner"}) ::mkdir((root + folder).c_str(), 0755);
  Recorder recorder;
  FolderWatcher watcher(recorder.callback());
  for (const char* folder : {"", "/a", "/b", "/c", "/c/inner"}) ASSERT_TRUE(watcher.watch(root + folder));
  // renameat2 is called through syscall and returns 0 on success. RENAME_EXCHANGE swaps the two
  // names in one step, so the folder first made as a is now at b, and the other way round.
  ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, (root + "/a").c_str(), AT_FDCWD, (root + "/b").c_str(), RENAME_EXCHANGE),
            0);
  std::filesystem::rename(root + "/c", root + "/d");
  // The watcher reads its events in order, so once d's creation has arrived, the exchange and the
  // move have been handled too. The writes below then land in folders whose new names are already
  // known.
  ASSERT_GE(recorder.waitFor({Kind::Created, root + "/d", true}), 0) << recorder.dump();
  // root/b is the folder that was watched as root/a, so this change must be reported under b.
  writeFile(root + "/b/from-a", "");
  writeFile(root + "/a/from-b", "");
  writeFile(root + "/d/inner/moved", "");
  for (const std::string& path : {root + "/b/from-a", root + "/a/from-b", root + "/d/inner/moved"})
    EXPECT_GE(recorder.waitFor({Kind::Created, path}), 0) << path << " in\n" << recorder.dump();
  // No change may be reported under the old name of the moved folder.
  for (const FolderChange& change : recorder.changes())
    EXPECT_FALSE(change.path.starts_with(root + "/c/")) << describe(change);
  for (const char* folder : {"/a", "/b", "/d", "/d/inner"}) EXPECT_TRUE(watcher.isWatched(root + folder)) << folder;
  EXPECT_FALSE(watcher.isWatched(root + "/c/inner"));
  // The count is still five: the exchange and the move neither add nor drop a watch.
  EXPECT_EQ(watcher.watchCount(), 5u);
}

// f exists before the watcher starts, so its first change seen here is a Changed, not a Created.
TEST_F(Watcher, CollapsesRepeatedWritesWithinABatch) {
  Recorder recorder;
  Gate gate;
  // Atomic because the hold runs on the watcher's thread.
  std::atomic<int> batchCount{0};
  recorder.setHold([&](const std::vector<FolderChange>&) {
    // Only the first batch, the one carrying the trigger folder, stops at the gate.
    if (batchCount++ == 0) gate.arriveAndWait();
  });
  writeFile(root + "/f", "start");
  FolderWatcher watcher(recorder.callback());
  ASSERT_TRUE(watcher.watch(root));
  ::mkdir((root + "/trigger").c_str(), 0755);
  // The changes below are made only once the thread is held, so none of them can reach the first
  // batch.
  ASSERT_TRUE(gate.arrived.wait());
  // The thread waits at the gate: these pile up for its next read.
  for (int i = 0; i < 10; ++i) writeFile(root + "/f", "more", O_WRONLY | O_APPEND);
  ::chmod((root + "/f").c_str(), 0600);
  // This gives Removed f followed by Created g. The append to g that follows its creation adds
  // nothing.
  std::filesystem::rename(root + "/f", root + "/g");
  writeFile(root + "/g", "after the move", O_WRONLY | O_APPEND);
  ::mkdir((root + "/end").c_str(), 0755);
  gate.opened.notify();
  // end is the last change made, so once it has arrived all the earlier ones have too.
  ASSERT_GE(recorder.waitFor({Kind::Created, root + "/end", true}), 0) << recorder.dump();

  // Everything after the first batch: a write after a write or a creation of the same path adds
  // nothing; the order is kept.
  std::vector<FolderChange> later;
  // Batch zero holds the trigger and is left out. The expected four assume that the ten appends
  // and the chmod of f fold into one Changed.
  auto batches = recorder.batches();
  for (size_t i = 1; i < batches.size(); ++i) later.insert(later.end(), batches[i].begin(), batches[i].end());
  const std::vector<FolderChange> expected = {{Kind::Changed, root + "/f"},
                                              {Kind::Removed, root + "/f"},
                                              {Kind::Created, root + "/g"},
                                              {Kind::Created, root + "/end", true}};
  std::string seen;
  for (const FolderChange& change : later) seen += describe(change) + "\n";
  ASSERT_EQ(later.size(), expected.size()) << seen;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(same(later[i], expected[i])) << seen;
}

TEST_F(Watcher, UnwatchTreeStopsAFolderAndEverythingUnderIt) {
  // subway begins with the same letters as sub but is not under it, so unwatchTree must compare
  // whole path components. Four watches become two: root and subway.
  for (const char* folder : {"/sub", "/sub/deeper", "/subway"}) ::mkdir((root + folder).c_str(), 0755);
  Recorder recorder;
  FolderWatcher watcher(recorder.callback());
  for (const char* folder : {"", "/sub", "/sub/deeper", "/subway"}) ASSERT_TRUE(watcher.watch(root + folder));
  EXPECT_EQ(watcher.watchCount(), 4u);

  watcher.unwatchTree(root + "/sub/");  // a trailing "/" names the same folder
  EXPECT_EQ(watcher.watchCount(), 2u);
  // Files written into sub/ and sub/deeper/ must now produce nothing, while subway/x and marker
  // are still reported.
  writeFile(root + "/sub/deeper/x", "");
  writeFile(root + "/sub/x", "");
  writeFile(root + "/subway/x", "");
  writeFile(root + "/marker", "");
  // One descriptor keeps its events in order: anything from sub/ would have come before the marker.
  ASSERT_GE(recorder.waitFor({Kind::Created, root + "/marker"}), 0) << recorder.dump();
  EXPECT_GE(recorder.waitFor({Kind::Created, root + "/subway/x"}), 0);
  for (const FolderChange& change : recorder.changes()) {
    EXPECT_FALSE(change.path.starts_with(root + "/sub/")) << describe(change);
  }

  // Every watched folder lies under "/", so this drops all of them.
  watcher.unwatchTree("/");
  EXPECT_EQ(watcher.watchCount(), 0u);
}

TEST_F(Watcher, RefusesWhatIsNotAFolder) {
  writeFile(root + "/file", "");
  std::filesystem::create_directory_symlink(outside, root + "/link");
  Recorder recorder;
  FolderWatcher watcher(recorder.callback());
  // A missing path, a regular file, a symlink and an empty path are each refused. The link is
  // refused even though it leads to a folder.
  for (std::string path : {root + "/missing", root + "/file", root + "/link", std::string()}) {
    EXPECT_FALSE(watcher.watch(path)) << path;
  }
  EXPECT_EQ(watcher.watchCount(), 0u);
  // Refused paths leave the limit flag as it was.
  EXPECT_FALSE(watcher.limitReached());
  // Watching a folder twice keeps one watch.
  EXPECT_TRUE(watcher.watch(root));
  EXPECT_TRUE(watcher.watch(root + "/"));
  EXPECT_EQ(watcher.watchCount(), 1u);
}

TEST_F(Watcher, ForgetsADeletedFolder) {
  ::mkdir((root + "/sub").c_str(), 0755);
  Recorder recorder;
  FolderWatcher watcher(recorder.callback());
  ASSERT_TRUE(watcher.watch(root));
  ASSERT_TRUE(watcher.watch(root + "/sub"));
  ::rmdir((root + "/sub").c_str());
  // When sub is removed, root's watch reports it as a folder removal.
  ASSERT_GE(recorder.waitFor({Kind::Removed, root + "/sub", true}), 0) << recorder.dump();
  // The kernel drops the watch on its own; the watcher follows when the notice arrives.
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Checks every 10 ms until sub's watch is forgotten or kPatience runs out. The one watch left is
  // root's own.
  while (watcher.watchCount() != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(watcher.watchCount(), 1u);
}

TEST_F(Watcher, WatchLimitHoldsForGoodAndFoldersPastItArePolled) {
  for (const char* folder : {"/a", "/b", "/c"}) ::mkdir((root + folder).c_str(), 0755);
  Recorder recorder;
  // The second argument caps this watcher at two watches of its own.
  FolderWatcher watcher(recorder.callback(), 2);
  EXPECT_TRUE(watcher.watch(root + "/a"));
  EXPECT_TRUE(watcher.watch(root + "/b"));
  // Watching a folder that already has a watch uses no new one, so the limit is not yet reached.
  EXPECT_TRUE(watcher.watch(root + "/a"));  // already watched: no new watch needed
  EXPECT_FALSE(watcher.limitReached());
  EXPECT_FALSE(watcher.polling());
  // c is past the limit. watch still succeeds, but c is polled and the limit is marked as reached.
  EXPECT_TRUE(watcher.watch(root + "/c"));
  EXPECT_TRUE(watcher.limitReached());
  EXPECT_TRUE(watcher.polling());
  // Freeing a's watch does not clear the flag. a, watched anew, is polled, leaving one watch (b)
  // and two polled folders (c and a).
  watcher.unwatchTree(root + "/a");
  EXPECT_TRUE(watcher.watch(root + "/a"));
  EXPECT_TRUE(watcher.limitReached());
  EXPECT_EQ(watcher.watchCount(), 1u);
  EXPECT_EQ(watcher.polledCount(), 2u);
  // isWatched also answers true for a polled folder.
  EXPECT_TRUE(watcher.isWatched(root + "/c"));
  // A missing folder is refused even when new folders would otherwise be polled.
  EXPECT_FALSE(watcher.watch(root + "/missing"));
}

TEST_F(Watcher, ReportsOverflowWhenTheKernelDropsEvents) {
  // Reads the kernel's cap on queued inotify events. A value that cannot be read, or one above
  // 65536, skips the test, since the loop below makes one change per queued event.
  long queueLimit = 0;
  if (FILE* file = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(file, "%ld", &queueLimit) != 1) queueLimit = 0;
    std::fclose(file);
  }
  if (queueLimit <= 0 || queueLimit > 65536) GTEST_SKIP() << "event queue limit " << queueLimit;
  const std::string files[2] = {root + "/a", root + "/b"};
  for (const std::string& file : files) writeFile(file, "");
  Recorder recorder;
  Gate gate;
  std::atomic<int> batchCount{0};
  recorder.setHold([&](const std::vector<FolderChange>&) {
    if (batchCount++ == 0) gate.arriveAndWait();
  });
  FolderWatcher watcher(recorder.callback());
  ASSERT_TRUE(watcher.watch(root));
  ::chmod(files[0].c_str(), 0600);
  ASSERT_TRUE(gate.arrived.wait());
  // While the reader is held: more events than the queue takes. Alternating files, because the
  // kernel merges an event identical to the one before it.
  for (long i = 0; i <= queueLimit; ++i) ::chmod(files[i % 2].c_str(), i % 4 < 2 ? 0644 : 0600);
  gate.opened.notify();
  EXPECT_GE(recorder.waitFor({Kind::Overflow, ""}), 0);
}

TEST_F(Watcher, ReportsARequestedOverflowAfterTheChangesBeforeIt) {
  Recorder recorder;
  FolderWatcher watcher(recorder.callback());
  ASSERT_TRUE(watcher.watch(root));
  writeFile(root + "/a", "");
  // Waiting for a first means the requested Overflow cannot be reported ahead of a's change.
  ASSERT_GE(recorder.waitFor({Kind::Created, root + "/a"}), 0);
  watcher.reportOverflow();
  long overflow = recorder.waitFor({Kind::Overflow, ""});
  ASSERT_GE(overflow, 0);
  writeFile(root + "/b", "");
  // b is made only after the Overflow has arrived, so its change must be found past the Overflow's
  // index.
  EXPECT_GT(recorder.waitFor({Kind::Created, root + "/b"}), overflow) << "the watcher goes on after it";
}

TEST_F(Watcher, NoCallbackAfterDestructionAndNoneAtOnce) {
  std::atomic<bool> stopWriting{false};
  // A writer thread creates and deletes f0 to f7 under root without pause, so events keep arriving
  // while each of the 20 watchers is built and destroyed.
  std::thread writer([&] {
    for (long i = 0; !stopWriting; ++i) {
      std::string path = root + "/f" + std::to_string(i % 8);
      writeFile(path, "x");
      ::unlink(path.c_str());
    }
  });
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> destroyed{false};
    std::atomic<int> running{0};
    std::atomic<int> faults{0};
    Signal firstBatch;
    {
      // A fault is counted when the callback runs after the watcher's scope has ended, or while
      // another call of it is still running. running is raised on entry and lowered on exit.
      FolderWatcher watcher([&](std::vector<FolderChange>) {
        if (destroyed) ++faults;
        if (running++ != 0) ++faults;
        firstBatch.notify();
        --running;
      });
      ASSERT_TRUE(watcher.watch(root));
      // Each watcher delivers at least one batch before it is destroyed in mid-stream.
      EXPECT_TRUE(firstBatch.wait());
    }
    // Set right after the destructor returns, so any later call counts as a fault.
    destroyed = true;
    EXPECT_EQ(faults, 0) << "round " << round;
  }
  stopWriting = true;
  writer.join();
}

TEST_F(Watcher, GoesOnAfterACallbackRaises) {
  zvk::test::CapturedLog captured;
  Recorder recorder;
  std::atomic<bool> raised{false};
  Signal raising;
  // The first hold raises and every later one returns at once. A hold runs before its batch is
  // recorded, so the batch that raised is lost, which is why the test looks for second rather than
  // first.
  recorder.setHold([&](const std::vector<FolderChange>&) {
    if (raised.exchange(true)) return;
    raising.notify();
    NSException::raise(NSInvalidArgumentException, "refused by the test");
  });
  {
    FolderWatcher watcher(recorder.callback());
    ASSERT_TRUE(watcher.watch(root));
    writeFile(root + "/first", "");
    // second is written only once the raise is under way, so its change cannot be in the batch
    // that raised.
    ASSERT_TRUE(raising.wait());
    writeFile(root + "/second", "");
    EXPECT_GE(recorder.waitFor({Kind::Created, root + "/second"}), 0) << recorder.dump();
  }
  EXPECT_TRUE(raised.load());
  // Read after the watcher is gone: exactly one line must have been captured, and it must carry
  // the exception's reason.
  std::vector<std::string> log = captured.lines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("refused by the test"), std::string::npos) << log[0];
}

TEST_F(Watcher, MayBeDestroyedByItsOwnCallback) {
  Signal destroyed;
  std::unique_ptr<FolderWatcher> watcher;
  // The callback destroys the watcher on the watcher's own thread. watcher is set before watch()
  // is called, so the first call finds it. unique_ptr::reset empties the pointer before deleting
  // the object, so any call after that returns at once.
  watcher = std::make_unique<FolderWatcher>([&](std::vector<FolderChange>) {
    if (!watcher) return;
    watcher.reset();
    destroyed.notify();
  });
  ASSERT_TRUE(watcher->watch(root));
  writeFile(root + "/x", "");
  // Passes only if destruction from inside the callback completes and the callback then goes on to
  // notify.
  EXPECT_TRUE(destroyed.wait());
}

// The system's own limits, lowered in a user namespace of the test's own so that the machine's
// stay as they are: the test binary runs the test again in a process of its own (one thread, as
// unshare needs), which enters the namespace.
constexpr const char* kInNamespace = "ZVK_WATCHER_TEST_IN_NAMESPACE";
// The parent turns this status into a skip.
constexpr int kNoNamespace = 77;  // the child's exit status when it cannot have a namespace

// Writes one value to a /proc setting. Returns false if the open fails or the write is short.
bool writeSetting(const std::string& path, const std::string& value) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool written = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  ::close(fd);
  return written;
}

// In the child: enters a user namespace where it is root, or ends the process with kNoNamespace.
void enterUserNamespaceOrLeave() {
  // The ids are read before unshare, because in the new namespace they have no mapping until
  // uid_map and gid_map are written.
  std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
  // The order matters: an unprivileged process must deny setgroups before it may write gid_map.
  // Each map "0 <id> 1" maps one id, 0 inside the namespace, to the caller's own id outside it. As
  // root in the namespace, the process may then set the namespace's own inotify limit, here zero
  // instances.
  if (::unshare(CLONE_NEWUSER) != 0 || !writeSetting("/proc/self/setgroups", "deny") ||
      !writeSetting("/proc/self/uid_map", "0 " + uid + " 1") ||
      !writeSetting("/proc/self/gid_map", "0 " + gid + " 1") ||
      !writeSetting("/proc/sys/user/max_inotify_instances", "0")) {
    // errno is the one left by whichever call failed.
    std::printf("no user namespace with settable inotify limits here: %s\n", std::strerror(errno));
    std::fflush(stdout);
    // stdout is flushed first, because _Exit skips exit handlers and ends the child at once.
    std::_Exit(kNoNamespace);
  }
}

// In the parent: the exit status of this test run again in a child process.
int runInChild(const std::string& test) {
  // Runs this same binary, restricted to one test by --gtest_filter, with the current environment
  // plus kInNamespace so that the child takes the namespace branch.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + test;
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  environment.push_back(std::string(kInNamespace) + "=1");
  // argv and envp point into self, filter and environment, which live until the child has been
  // waited for.
  std::vector<char*> envp, argv = {self.data(), filter.data(), nullptr};
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t child;
  // posix_spawn reports failure with a nonzero error number rather than -1; a failure here or in
  // waitpid returns -1.
  if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  // A child killed by a signal gives 128 plus the signal's number, for example 139 for signal 11.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Watcher, WithoutAnInstancePollsThenSwitchesBackAndPollsPastTheWatchLimit) {
  const std::string test = "Watcher.WithoutAnInstancePollsThenSwitchesBackAndPollsPastTheWatchLimit";
  // Without kInNamespace the test hands itself to a child and checks its exit status; with it set,
  // this process is that child.
  if (!std::getenv(kInNamespace)) {
    int status = runInChild(test);
    if (status == kNoNamespace) GTEST_SKIP() << "no user namespace with settable inotify limits";
    EXPECT_EQ(status, 0) << "the run in a user namespace failed (its output is above)";
    return;
  }
  enterUserNamespaceOrLeave();  // with no inotify instance to be had
  // Confirms that the namespace's limit of zero instances holds before the watcher is built.
  ASSERT_EQ(::inotify_init1(IN_CLOEXEC), -1) << "the namespace's limit holds";
  ::mkdir((root + "/sub").c_str(), 0755);
  Recorder recorder;
  // With no instance to be had, the watcher starts out polling with the limit reached, and it
  // retries for an instance every 100 ms.
  auto watcher = std::make_unique<FolderWatcher>(
      recorder.callback(),
      FolderWatcher::Options{.instanceRetry = std::chrono::milliseconds(100), .minimumPollInterval = kQuickPolls});
  EXPECT_TRUE(watcher->polling());
  EXPECT_TRUE(watcher->limitReached());
  ASSERT_TRUE(watcher->watch(root));
  ASSERT_TRUE(watcher->watch(root + "/sub"));
  EXPECT_EQ(watcher->polledCount(), 2u);
  writeFile(root + "/sub/polled", "");
  ASSERT_GE(recorder.waitFor({Kind::Created, root + "/sub/polled"}), 0) << recorder.dump();

  // Allowing eight instances lets the next retry succeed. The watcher then moves both folders onto
  // watches, stops polling, clears limitReached and reports an Overflow.
  ASSERT_TRUE(writeSetting("/proc/sys/user/max_inotify_instances", "8"));
  long overflow = recorder.waitFor({Kind::Overflow, ""});
  ASSERT_GE(overflow, 0) << "an instance had at last tells its owner to look again";
  EXPECT_FALSE(watcher->polling());
  EXPECT_FALSE(watcher->limitReached());
  EXPECT_EQ(watcher->watchCount(), 2u);
  writeFile(root + "/sub/watched", "");
  EXPECT_GT(recorder.waitFor({Kind::Created, root + "/sub/watched"}), overflow) << recorder.dump();
  // The first watcher is destroyed so that its two watches no longer count against the limit of
  // one set next.
  watcher.reset();

  // Allows this user one watch in the namespace. root takes it, so the limit met by sub comes from
  // the system rather than from Options.
  ASSERT_TRUE(writeSetting("/proc/sys/user/max_inotify_watches", "1"));
  Recorder limitedRecorder;
  FolderWatcher limited(limitedRecorder.callback(), FolderWatcher::Options{.minimumPollInterval = kQuickPolls});
  ASSERT_TRUE(limited.watch(root));
  EXPECT_FALSE(limited.limitReached());
  ASSERT_TRUE(limited.watch(root + "/sub"));
  EXPECT_TRUE(limited.limitReached()) << "the system refused a second watch (ENOSPC)";
  EXPECT_EQ(limited.polledCount(), 1u);
  // Both the polled sub and the watched root must still report their new files.
  writeFile(root + "/sub/past-the-limit", "");
  writeFile(root + "/watched", "");
  for (const std::string& path : {root + "/sub/past-the-limit", root + "/watched"})
    EXPECT_GE(limitedRecorder.waitFor({Kind::Created, path}), 0) << limitedRecorder.dump();
}

}  // namespace

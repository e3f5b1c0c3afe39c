// The folder walker: what a walk reports, how scopes combine, and how it copes with folders that
// cannot be read, entries that vanish, cancellation and several workers.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"
#include "platform/search/FolderWalker.h"
#include "platform/text/NSString.h"
#include "tests/support/Privileges.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadLimit.h"

using zvk::search::Entry;
using zvk::search::EntryType;
using zvk::search::FolderWalker;
using zvk::search::NameFilter;
using zvk::search::WalkStats;

namespace {

// Creates or truncates the file and fills it with `size` bytes of 'x', so its size is exactly what
// a test expects. With size 0 the write returns 0 and the file is empty. A failed ASSERT here ends
// only this helper, not the calling test.
void makeFile(const std::string& path, size_t size) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  std::string bytes(size, 'x');
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(size));
  ::close(fd);
}

// The folder gets mode 0755 and must not exist yet, since mkdir refuses an existing path and the
// assertion then fails.
void makeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// What a test compares of an entry: its path, type, size and identity.
using Seen = std::tuple<std::string, EntryType, std::uint64_t, std::uint64_t>;

// The set makes comparisons independent of report order and worker count. If the vector ends up
// longer than the set, some path was reported more than once.
struct Collected {
  std::set<Seen> entries;
  std::vector<std::string> paths;  // every report, to catch duplicates
  WalkStats stats;
};

// Runs one walk over `scopes` with `workers` threads and gathers what it reports. The callback can
// run on several threads at once, so both containers are filled under one mutex. `also` lets a
// test act on each entry, for example by deleting files mid-walk. `filter` and `excluded` go
// straight to the walker.
Collected collect(const std::vector<std::string>& scopes, unsigned workers,
                  const std::function<void(const Entry&)>& also = nullptr, const NameFilter* filter = nullptr,
                  const std::vector<std::string>& excluded = {}) {
  Collected result;
  std::mutex mutex;
  FolderWalker walker(scopes, workers);
  // Exclusions are set before walk starts. An empty list leaves every folder in.
  walker.excludeFolders(excluded);
  // The second argument is the cancellation flag, left null here so the walk runs to its end;
  // CancellationStopsBetweenFolders passes one in the same place.
  result.stats = walker.walk(
      [&](const Entry& entry) {
        {
          std::lock_guard lock(mutex);
          result.entries.emplace(entry.path(), entry.type, entry.size, entry.inode);
          result.paths.push_back(entry.path());
        }
        // The hook runs after the lock is released, so a hook that removes files or folders does
        // not hold up reports from other workers.
        if (also) also(entry);
      },
      nullptr, filter);
  return result;
}

// A fresh tree per test under $ZVK_TEST_TMP (or /tmp), named by its real path:
//   a/one.txt (10 B)  a/b/two.bin (3000 B)  a/b/c/ (empty)  link -> a  "bad\xFF name" (5 B)  empty (0 B)
class Walker : public ::testing::Test {
 protected:
  // Root holds eight entries: three folders, four files and one link. With root itself there are
  // four folders to enter, which is where the tests' counts of 8 entries and 4 directories come
  // from. The link target "a" is relative, so it resolves inside root wherever the temp folder is
  // made.
  void SetUp() override {
    root = zvk::test::makeTempFolder("walker");
    ASSERT_FALSE(root.empty());
    makeFolder(root + "/a");
    makeFile(root + "/a/one.txt", 10);
    makeFolder(root + "/a/b");
    makeFile(root + "/a/b/two.bin", 3000);
    makeFolder(root + "/a/b/c");
    ASSERT_EQ(::symlink("a", (root + "/link").c_str()), 0);
    makeFile(root + "/" + kBadName, 5);
    makeFile(root + "/empty", 0);
  }
  // Tests chmod folders to 0 or 0444, and remove_all cannot list or delete inside such folders, so
  // owner rights are given back first. The loop body changes a folder's rights before the iterator
  // steps into it, so folders below a locked one are reached too. Links are skipped so that a is
  // not changed through link. Errors are ignored, so teardown still runs after a failed set-up.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
    for (auto& item : std::filesystem::recursive_directory_iterator(root, ignored))
      if (item.is_directory() && !item.is_symlink())
        std::filesystem::permissions(item.path(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root);
  }
  // lstat describes the path itself, so for link this is the link's own inode, not that of a.
  std::uint64_t inodeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
  }
  // The expected set for a walk of root. The root folder itself is absent, and folder sizes are 0
  // to match withoutFolderSizes. Link's size 1 is the length of its target text "a", which is what
  // lstat gives for a symbolic link.
  std::set<Seen> fixtureEntries() {
    return {
        {root + "/a", EntryType::Directory, 0, inodeOf(root + "/a")},
        {root + "/a/one.txt", EntryType::File, 10, inodeOf(root + "/a/one.txt")},
        {root + "/a/b", EntryType::Directory, 0, inodeOf(root + "/a/b")},
        {root + "/a/b/two.bin", EntryType::File, 3000, inodeOf(root + "/a/b/two.bin")},
        {root + "/a/b/c", EntryType::Directory, 0, inodeOf(root + "/a/b/c")},
        {root + "/link", EntryType::Symlink, 1, inodeOf(root + "/link")},
        {root + "/" + kBadName, EntryType::File, 5, inodeOf(root + "/" + kBadName)},
        {root + "/empty", EntryType::File, 0, inodeOf(root + "/empty")},
    };
  }
  // Folder sizes depend on the file system; compare them as 0.
  static std::set<Seen> withoutFolderSizes(const std::set<Seen>& entries) {
    std::set<Seen> result;
    // Only folder sizes are zeroed. File and link sizes are kept, so a wrong file size still fails
    // a comparison.
    for (auto [path, type, size, inode] : entries)
      result.emplace(path, type, type == EntryType::Directory ? 0 : size, inode);
    return result;
  }
  // The name is used as raw bytes both to create the file and in the expectations, so any change
  // in how the walker copies names shows up here.
  static constexpr const char* kBadName = "bad\xFF name";
  std::string root;
};

TEST_F(Walker, ReportsEverythingInsideTheScopeOnceWithTheSameResultsForOneOrFourWorkers) {
  Collected one = collect({root}, 1);
  Collected four = collect({root}, 4);
  // The scope folder itself is not a result; the link is reported and not followed (no link/...).
  EXPECT_EQ(withoutFolderSizes(one.entries), fixtureEntries());
  EXPECT_EQ(one.paths.size(), one.entries.size()) << "an entry was reported twice";
  // Compared with folder sizes included, since both walks read the same folders on the same file
  // system.
  EXPECT_EQ(four.entries, one.entries);
  EXPECT_EQ(four.paths.size(), four.entries.size());
  for (const Collected* walk : {&one, &four}) {
    // `directories` counts folders opened, including the scope folder, while `entries` counts
    // reports. 8 matches the eight fixture entries.
    EXPECT_EQ(walk->stats.directories, 4u);  // root, a, a/b, a/b/c
    EXPECT_EQ(walk->stats.entries, 8u);
    EXPECT_EQ(walk->stats.unreadable, 0u);
    EXPECT_EQ(walk->stats.vanished, 0u);
  }
}

TEST_F(Walker, EntriesCarryTheirMetadataAndExactNameBytes) {
  std::mutex mutex;
  std::vector<Entry> entries;
  // A walk given only a callback runs with its defaults for cancellation, filter and folder
  // callback.
  FolderWalker({root}, 2).walk([&](const Entry& entry) {
    std::lock_guard lock(mutex);
    entries.push_back(entry);
  });
  ASSERT_EQ(entries.size(), 8u);
  for (const Entry& entry : entries) {
    struct statx info;
    // AT_SYMLINK_NOFOLLOW makes statx describe link itself, as the walker must. STATX_BTIME asks
    // for the birth time where the file system keeps one.
    ASSERT_EQ(::statx(AT_FDCWD, entry.path().c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info), 0)
        << entry.path();
    EXPECT_EQ(entry.mode, info.stx_mode);
    // The walker's device must equal the major and minor numbers from statx, joined with makedev.
    EXPECT_EQ(entry.device, makedev(info.stx_dev_major, info.stx_dev_minor));
    EXPECT_EQ(entry.modification.seconds, info.stx_mtime.tv_sec);
    EXPECT_EQ(entry.modification.nanoseconds, info.stx_mtime.tv_nsec);
    EXPECT_EQ(entry.change.seconds, info.stx_ctime.tv_sec);
    EXPECT_EQ(entry.change.nanoseconds, info.stx_ctime.tv_nsec);
    if (info.stx_mask & STATX_BTIME)
      EXPECT_EQ(entry.birth.seconds, info.stx_btime.tv_sec);
    else
      EXPECT_EQ(entry.birth, zvk::search::Timestamp{});
    // Among the fixture names only "b" and kBadName begin with 'b', so this picks out the
    // odd-named file alone.
    if (entry.name.front() == 'b' && entry.name != "b") {
      EXPECT_EQ(entry.name, std::string(kBadName));  // the 0xFF byte kept as it is
      EXPECT_EQ(entry.parent, root);
    }
  }
}

TEST_F(Walker, OverlappingScopesAreWalkedOnceAndAFileScopeYieldsItself) {
  const std::string a = root + "/a", file = root + "/a/one.txt";
  // Each case lists the scopes given, the roots FolderWalker::roots() must keep from them, and the
  // paths a walk of them reports. In every case the roots are in ascending path order.
  struct Case {
    std::vector<std::string> scopes;
    std::vector<std::string> roots;
    std::set<std::string> paths;
  } cases[] = {
      {{a, a + "/b"}, {a}, {a + "/one.txt", a + "/b", a + "/b/two.bin", a + "/b/c"}},
      {{a + "/b", a + "/./", root + "/link"}, {a}, {a + "/one.txt", a + "/b", a + "/b/two.bin", a + "/b/c"}},
      {{file}, {file}, {file}},
      {{file, file, a + "/b"}, {a + "/b", file}, {file, a + "/b/two.bin", a + "/b/c"}},
      {{file, a + "/b/c"}, {a + "/b/c", file}, {file}},
      {{file, a}, {a}, {a + "/one.txt", a + "/b", a + "/b/two.bin", a + "/b/c"}},
      {{root + "/missing", ""}, {}, {}},
  };
  // In the second case a+"/./" and the link both come down to a, which also holds a/b, so one root
  // remains. In the fourth, the doubled file scope is kept once. In the fifth, a/b/c is empty, so
  // only the file is reported. In the sixth, the file lies inside a and is dropped. A missing path
  // and an empty string give no root and no report.
  for (const Case& c : cases) {
    // Labels any failure with the case's first scope, since the loop gives no other hint of which
    // case failed.
    SCOPED_TRACE(c.scopes.front());
    // roots() is checked on a walker that never walks, so it must give its answer without a walk.
    EXPECT_EQ(FolderWalker(c.scopes, 2).roots(), c.roots);
    Collected walk = collect(c.scopes, 2);
    std::set<std::string> paths(walk.paths.begin(), walk.paths.end());
    EXPECT_EQ(paths, c.paths);
    // Equal sizes show no path came twice, for example a/b/two.bin through both scopes a and a/b.
    EXPECT_EQ(walk.paths.size(), c.paths.size()) << "an entry was reported twice";
  }
  // The file scope's entry names its real parent folder.
  std::vector<Entry> fileEntries;
  FolderWalker({file}, 1).walk([&](const Entry& entry) { fileEntries.push_back(entry); });
  ASSERT_EQ(fileEntries.size(), 1u);
  // The parent is a, the folder holding the file, even though the scope named the file itself.
  EXPECT_EQ(fileEntries[0].parent, a);
  EXPECT_EQ(fileEntries[0].name, "one.txt");
  EXPECT_EQ(fileEntries[0].size, 10u);
}

TEST_F(Walker, EntriesAndFoldersThatVanishMidWalkAreSkippedAndCounted) {
  // The first report from "crowd" deletes its 19 siblings, which were already listed in the same
  // buffer; the report of "doomed" removes that folder before a worker opens it.
  const std::string crowd = root + "/crowd";
  makeFolder(crowd);
  // Twenty one-byte files f0 to f19, so that after the first report nineteen are still listed but
  // deleted.
  for (int i = 0; i < 20; ++i) makeFile(crowd + "/f" + std::to_string(i), 1);
  makeFolder(root + "/doomed");
  std::string survivor;
  // One worker, and scopes crowd and a only, so doomed is not part of this walk. The hook acts on
  // the first report from crowd only, since survivor is empty just once.
  Collected walk = collect({crowd, root + "/a"}, 1, [&](const Entry& entry) {
    if (entry.parent == crowd && survivor.empty()) {
      survivor = entry.name;
      for (int i = 0; i < 20; ++i)
        if ("f" + std::to_string(i) != entry.name) ::unlink((crowd + "/f" + std::to_string(i)).c_str());
    }
  });
  // Each of the nineteen deleted files was listed but gone when the walker came to read it. Each
  // counts as vanished, not unreadable, and none is reported.
  EXPECT_EQ(walk.stats.vanished, 19u);
  std::set<std::string> crowdReports;
  for (const std::string& path : walk.paths)
    if (path.starts_with(crowd + "/")) crowdReports.insert(path);
  EXPECT_EQ(crowdReports, std::set<std::string>{crowd + "/" + survivor});

  // A folder removed between its listing and its opening.
  Collected removed = collect({root}, 1, [&](const Entry& entry) {
    // Doomed is reported from root's listing and removed at once, so the walker later finds it
    // gone when it tries to open it. Crowd, now holding only the survivor, is walked as well and
    // adds nothing vanished.
    if (entry.name == "doomed") ::rmdir(entry.path().c_str());
  });
  EXPECT_EQ(removed.stats.vanished, 1u);
  EXPECT_EQ(removed.stats.unreadable, 0u);
}

TEST_F(Walker, UnreadableFoldersAreReportedButNotEnteredAndCounted) {
  const std::string locked = root + "/a/locked";
  makeFolder(locked);
  makeFile(locked + "/hidden.txt", 1);
  // Mode 0 leaves the owner no right to list or search locked.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  Collected walk;
  bool enforced = false;
  // The walk runs on a thread of its own. When the process runs as root, dropPermissionOverrides
  // must succeed there, or the thread returns without walking and the test is skipped.
  std::thread unprivileged([&] {
    if (::geteuid() == 0 && !zvk::test::dropPermissionOverrides()) return;
    // If locked still opens, permissions are not in force for this thread and nothing would be
    // tested, so enforced stays false.
    int probe = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (probe >= 0) {
      ::close(probe);
      return;
    }
    enforced = true;
    // Three workers. The test thread reads walk and enforced only after join, which orders these
    // writes before its reads.
    walk = collect({root}, 3);
  });
  unprivileged.join();
  if (!enforced) GTEST_SKIP() << "folder permissions cannot be enforced for this process";
  EXPECT_EQ(walk.stats.unreadable, 1u);
  EXPECT_EQ(walk.stats.vanished, 0u);
  // Locked is reported but not entered, so directories stays at the fixture's four.
  EXPECT_EQ(walk.stats.directories, 4u);
  std::set<std::string> paths(walk.paths.begin(), walk.paths.end());
  EXPECT_TRUE(paths.contains(locked));
  EXPECT_FALSE(paths.contains(locked + "/hidden.txt"));
  // Nine reports: the eight fixture entries plus locked itself, with nothing from inside it.
  EXPECT_EQ(walk.paths.size(), 9u);
}

TEST_F(Walker, AFilterChoosesWhatIsReadAndReportedWhileEveryFolderIsStillEntered) {
  std::mutex mutex;
  std::map<std::string, std::optional<EntryType>> offered;
  // Records each offered name with its type, if one was given. Of the fixture names only one.txt
  // and two.bin pass.
  NameFilter endsInT = [&](std::string_view name, std::optional<EntryType> type) {
    std::lock_guard lock(mutex);
    offered.emplace(std::string(name), type);
    return name.ends_with("t") || name.ends_with(".bin");
  };
  // Runs with one and with three workers. The workers share offered, hence the lock inside the
  // filter.
  for (unsigned workers : {1u, 3u}) {
    offered.clear();
    Collected walk = collect({root}, workers, nullptr, &endsInT);
    std::set<std::string> paths(walk.paths.begin(), walk.paths.end());
    EXPECT_EQ(paths, (std::set<std::string>{root + "/a/one.txt", root + "/a/b/two.bin"}));
    EXPECT_EQ(walk.stats.directories, 4u) << "declined folders are entered all the same";
    EXPECT_EQ(walk.stats.entries, 2u);
    // Eight offered minus two accepted gives six declined, among them the folders a, b and c,
    // which are still entered.
    EXPECT_EQ(walk.stats.filtered, 6u);
    // Every entry was offered once, with its real type (read first when the listing has none).
    ASSERT_EQ(offered.size(), 8u);
    for (auto [path, type, size, inode] : fixtureEntries()) {
      // The name is the part after the last slash, which is the key the filter recorded. All
      // fixture names differ, so one map entry per name is enough.
      std::string name = path.substr(path.rfind('/') + 1);
      ASSERT_TRUE(offered.contains(name)) << name;
      // A type is compared only when one was offered; an empty optional is left unchecked.
      if (offered[name]) {
        EXPECT_EQ(*offered[name], type) << name;
      }
    }
  }

  // A declined folder that disappears before it is opened is counted as vanished.
  makeFolder(root + "/doomed");
  // Declines every name and removes doomed when it is offered, so the walker, still entering
  // declined folders, finds it gone.
  NameFilter removesDoomed = [&](std::string_view name, std::optional<EntryType>) {
    if (name == "doomed") ::rmdir((root + "/doomed").c_str());
    return false;
  };
  Collected removed = collect({root}, 1, nullptr, &removesDoomed);
  EXPECT_TRUE(removed.paths.empty());
  // Nothing is reported, doomed counts as vanished, and directories stays at four since doomed is
  // never opened.
  EXPECT_EQ(removed.stats.vanished, 1u);
  EXPECT_EQ(removed.stats.directories, 4u);

  // A file scope goes through the filter too.
  NameFilter none = [](std::string_view, std::optional<EntryType>) { return false; };
  // A file given as a scope is offered to the filter like a listed entry, so declining it leaves
  // no report and filtered at 1.
  Collected file = collect({root + "/a/one.txt"}, 1, nullptr, &none);
  EXPECT_TRUE(file.paths.empty());
  EXPECT_EQ(file.stats.filtered, 1u);
}

TEST_F(Walker, ADeepTreeIsWalkedWhole) {
  // Deeper than the levels a worker keeps a descriptor open for: the rest goes through the queue.
  std::string folder = root + "/deep";
  std::set<std::string> expected;
  // Eighty nested folders named d, each added to expected, then the file at the bottom: 81 paths
  // in all.
  for (int level = 0; level < 80; ++level) {
    folder += "/d";
    expected.insert(folder);
  }
  // create_directories makes the whole chain in one call, while makeFolder makes a single level.
  std::filesystem::create_directories(folder);
  makeFile(folder + "/bottom.txt", 1);
  expected.insert(folder + "/bottom.txt");
  for (unsigned workers : {1u, 2u}) {
    Collected walk = collect({root + "/deep"}, workers);
    std::set<std::string> paths(walk.paths.begin(), walk.paths.end());
    EXPECT_EQ(paths, expected) << workers << " workers";
    EXPECT_EQ(walk.paths.size(), expected.size());
  }
}

TEST_F(Walker, TheFolderCallbackHearsOfEveryFolderEnteredOnce) {
  std::mutex mutex;
  std::multiset<std::string> entered;
  // The int argument is unused here. The callback may run on several workers, so the multiset is
  // filled under a lock. A multiset keeps repeats, which the final comparison would then catch.
  zvk::search::FolderCallback hear = [&](const std::string& folder, int) {
    std::lock_guard lock(mutex);
    entered.insert(folder);
  };
  NameFilter none = [](std::string_view, std::optional<EntryType>) { return false; };
  // root/a is a scope and also lies inside root, yet it must be heard once. The filter declines
  // every entry, which must not keep folders from being entered.
  FolderWalker({root, root + "/a"}, 2).walk([](const Entry&) {}, nullptr, &none, &hear);
  std::multiset<std::string> expected{root};
  for (auto [path, type, size, inode] : fixtureEntries())
    if (type == EntryType::Directory) expected.insert(path);
  EXPECT_EQ(entered, expected) << "the root, and each folder under it once, filtered or not";
}

TEST_F(Walker, ExcludedFoldersAreNeitherReportedNorEntered) {
  makeFolder(root + "/x");
  makeFolder(root + "/x/b");  // same name as the excluded a/b, elsewhere: kept
  NameFilter all = [](std::string_view, std::optional<EntryType>) { return true; };
  // The same checks run with no filter and with one that accepts all, so exclusion does not depend
  // on a filter being present.
  for (const NameFilter* filter : std::vector<const NameFilter*>{nullptr, &all}) {
    // The excluded a/b/ ends in a slash and nowhere does not exist. Neither may disturb the walk.
    Collected walk = collect({root}, 2, nullptr, filter, {root + "/a/b/", root + "/nowhere"});
    std::set<std::string> paths(walk.paths.begin(), walk.paths.end());
    EXPECT_TRUE(paths.contains(root + "/a/one.txt"));
    EXPECT_TRUE(paths.contains(root + "/x/b"));
    EXPECT_FALSE(paths.contains(root + "/a/b"));
    EXPECT_FALSE(paths.contains(root + "/a/b/two.bin"));
    EXPECT_EQ(walk.stats.directories, 4u);  // root, a, x, x/b
    // The eight fixture entries less a/b, two.bin and c, plus x and x/b: 8 - 3 + 2 = 7.
    EXPECT_EQ(walk.stats.entries, 7u);
  }
  // Roots equal to or inside an excluded folder are not walked; the others are.
  Collected inside = collect({root + "/a/b/c", root + "/a/b", root + "/x"}, 1, nullptr, nullptr, {root + "/a"});
  EXPECT_EQ(std::set<std::string>(inside.paths.begin(), inside.paths.end()), std::set<std::string>{root + "/x/b"});
}

TEST_F(Walker, EntriesTheFilterDeclinesAreNeverRead) {
  // In a folder that can be listed but not searched, reading any entry is refused: declined
  // entries must cost nothing and count nothing but `filtered`.
  const std::string listable = root + "/listable";
  makeFolder(listable);
  for (int i = 0; i < 3; ++i) makeFile(listable + "/f" + std::to_string(i) + ".txt", 1);
  // Mode 0444 keeps the read right but drops search, so names can be listed while every stat of an
  // entry inside fails.
  ASSERT_EQ(::chmod(listable.c_str(), 0444), 0);
  NameFilter none = [](std::string_view, std::optional<EntryType>) { return false; };
  NameFilter all = [](std::string_view, std::optional<EntryType>) { return true; };
  Collected declined, accepted;
  bool enforced = false;
  std::thread unprivileged([&] {
    if (::geteuid() == 0 && !zvk::test::dropPermissionOverrides()) return;
    struct stat probe;
    // If f0.txt can still be stat'ed, search rights are not enforced and the thread returns with
    // enforced false.
    if (::stat((listable + "/f0.txt").c_str(), &probe) == 0) return;
    enforced = true;
    // Both walks run on this same thread, under the same reduced rights.
    declined = collect({listable}, 1, nullptr, &none);
    accepted = collect({listable}, 1, nullptr, &all);
  });
  unprivileged.join();
  if (!enforced) GTEST_SKIP() << "folder permissions cannot be enforced for this process";
  EXPECT_EQ(declined.stats.unreadable, 0u);
  // All three files were declined without being read, so none counts as unreadable.
  EXPECT_EQ(declined.stats.filtered, 3u);
  // Accepted, they are entries still, known by name and type alone.
  EXPECT_EQ(accepted.stats.unreadable, 0u);
  EXPECT_EQ(accepted.stats.entries, 3u);
  // partlyReadable counts each entry reported without metadata, here all three.
  EXPECT_EQ(accepted.stats.partlyReadable, 3u);
}

TEST_F(Walker, AFolderListedButNotSearchableGivesItsEntriesByNameAndTypeAndIsReported) {
  // listable/ (r--): f.txt, sub/ (then unreadable: it cannot be opened), no metadata for either.
  const std::string listable = root + "/listable";
  makeFolder(listable);
  makeFile(listable + "/f.txt", 7);
  makeFolder(listable + "/sub");
  makeFile(listable + "/sub/deeper.txt", 1);
  // 0555 with the execute bits 0111 cleared leaves 0444: read without search, as in the test
  // above.
  ASSERT_EQ(::chmod(listable.c_str(), 0555 & ~0111), 0);
  struct Outcome {
    std::map<std::string, std::pair<EntryType, bool>> entries;  // path: type, metadata unreadable
    WalkStats stats;
    std::vector<zvk::search::SearchReport> records;
  };
  // Walks listable once with metadata reading on or off. Log output is captured during the walk
  // and the previous sink is restored afterwards. Only the lines that parse as search reports are
  // kept.
  auto walkOnce = [&](bool readsMetadata) {
    Outcome outcome;
    std::mutex mutex;
    std::vector<std::string> lines;
    // Workers may log at the same time, so lines is guarded by the same mutex as the entries.
    zvk::LogSink previous = zvk::setLogSink([&](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
    zvk::search::SearchReporter reporter;
    FolderWalker walker({listable}, 2);
    walker.setReadsMetadata(readsMetadata);
    // The walker gets only reporter's address. It is declared after reporter, so it is destroyed
    // first.
    walker.setReporter(&reporter);
    outcome.stats = walker.walk([&](const Entry& entry) {
      std::lock_guard lock(mutex);
      outcome.entries[entry.path()] = {entry.type, entry.metadataUnreadable};
      if (entry.metadataUnreadable) {
        EXPECT_EQ(entry.size, 0u) << "nothing read stands in for a size";
      }
    });
    zvk::setLogSink(previous);
    for (const std::string& line : lines)
      if (auto record = zvk::search::readSearchReport(line)) outcome.records.push_back(*record);
    return outcome;
  };
  std::vector<Outcome> outcomes;
  bool enforced = false;
  std::thread unprivileged([&] {
    if (::geteuid() == 0 && !zvk::test::dropPermissionOverrides()) return;
    struct stat probe;
    if (::stat((listable + "/f.txt").c_str(), &probe) == 0) return;
    enforced = true;
    // Both runs happen on the thread that gave up its overrides. outcomes is read only after join.
    outcomes.push_back(walkOnce(true));
    outcomes.push_back(walkOnce(false));
  });
  unprivileged.join();
  if (!enforced) GTEST_SKIP() << "folder permissions cannot be enforced for this process";
  // The result must be the same whether metadata is read or not, since no entry in listable can be
  // read either way.
  for (const Outcome& outcome : outcomes) {
    std::map<std::string, std::pair<EntryType, bool>> expected = {
        {listable + "/f.txt", {EntryType::File, true}},
        {listable + "/sub", {EntryType::Directory, true}},
    };
    EXPECT_EQ(outcome.entries, expected);
    // Two entries are known by name and type alone. deeper.txt never appears because sub cannot be
    // opened.
    EXPECT_EQ(outcome.stats.partlyReadable, 2u);
    EXPECT_EQ(outcome.stats.unreadable, 1u);  // sub, which cannot be opened
    // Exactly two records are expected, one for each folder in trouble.
    ASSERT_EQ(outcome.records.size(), 2u);
    std::set<std::pair<zvk::search::ReportKind, std::string>> told;
    for (const auto& record : outcome.records) told.emplace(record.kind, record.path);
    EXPECT_EQ(told, (std::set<std::pair<zvk::search::ReportKind, std::string>>{
                        {zvk::search::ReportKind::PartlyReadableFolder, listable},
                        {zvk::search::ReportKind::UnreadableFolder, listable + "/sub"},
                    }));
  }
}

TEST_F(Walker, CancellationStopsBetweenFolders) {
  const std::string wide = root + "/wide";
  makeFolder(wide);
  // Forty folders of five files each, so many more entries remain when the flag is set.
  for (int i = 0; i < 40; ++i) {
    std::string folder = wide + "/d" + std::to_string(i);
    makeFolder(folder);
    for (int j = 0; j < 5; ++j) makeFile(folder + "/f" + std::to_string(j), 1);
  }
  for (unsigned workers : {1u, 4u}) {
    std::atomic<bool> cancel{false};
    std::atomic<int> seen{0};
    WalkStats stats = FolderWalker({wide}, workers)
                          .walk(
                              [&](const Entry&) {
                                // seen is atomic since reports may come from several workers. The
                                // third report sets the flag.
                                if (++seen == 3) cancel = true;
                              },
                              &cancel);
    EXPECT_TRUE(cancel);
    // Only "wide" was ever queued when the stop came: nothing under it is opened.
    EXPECT_EQ(stats.directories, 1u) << workers;
    // Exactly three reports, all from wide's own listing, so the flag also stops the rest of that
    // listing, not only the opening of folders.
    EXPECT_EQ(stats.entries, 3u) << workers;
  }
}

TEST_F(Walker, ACallbackExceptionStopsTheWalkAndIsRethrown) {
  std::atomic<int> calls{0};
  // Every call throws, and four workers run.
  FolderWalker walker({root}, 4);
  EXPECT_THROW(walker.walk([&](const Entry&) {
    ++calls;
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  // At most four calls reach the callback before the walk stops; walk then throws the
  // runtime_error out to the caller, as EXPECT_THROW checks.
  EXPECT_LE(calls.load(), 4);
}

// A platform exception is autoreleased into the pool of the worker that raised it, which goes
// with the worker; the caller still gets it whole.
TEST_F(Walker, APlatformExceptionRaisedOnAWorkerReachesTheCallerAlive) {
  const std::string wide = root + "/wide";
  makeFolder(wide);
  for (int i = 0; i < 40; ++i) {
    std::string folder = wide + "/d" + std::to_string(i);
    makeFolder(folder);
    // Forty folders with one file each give the workers folders to open while the caller sleeps.
    makeFile(folder + "/f", 1);
  }
  // The outer pool takes what reaches the caller; draining it must bring the live count back to
  // before.
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  const auto caller = std::this_thread::get_id();
  bool caught = false;
  try {
    FolderWalker({wide}, 4).walk([&](const Entry&) {
      AutoreleasePool entryPool;  // as the search does for every entry
      // The callback also runs on the calling thread. Those reports are slowed and dropped, so
      // only workers raise.
      if (std::this_thread::get_id() == caller) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // leaves the folders to the workers
        return;
      }
      // The reason is formatted from "%d" and 7, giving the text checked below.
      NSException::raise(NSInternalInconsistencyException, "raised on worker %d", 7);
    });
  } catch (NSException* exception) {
    caught = true;
    // Name and reason are read after the raising worker is gone, which shows the object arrived
    // whole.
    EXPECT_TRUE(exception->name()->isEqualToString(NSInternalInconsistencyException));
    EXPECT_EQ(std::string(exception->reason()->UTF8String()), "raised on worker 7");
  }
  ASSERT_TRUE(caught) << "the workers walked nothing";
  pool.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), before) << "the carried exception is not leaked";
}

// A system out of threads: the walk is done by the threads it has, down to the calling one.
TEST_F(Walker, AWalkThatCannotStartItsWorkersIsDoneByTheCaller) {
  Collected collected;
  // The lambda runs where no thread can be started. The first check confirms this, and collect
  // with four workers must still finish without throwing.
  bool refusedEverywhere = zvk::test::runWhereNoThreadStarts([&] {
    EXPECT_THROW(std::thread([] {}).join(), std::system_error) << "the set-up refuses threads";
    EXPECT_NO_THROW(collected = collect({root}, 4));
  });
  if (!refusedEverywhere) GTEST_SKIP() << "threads cannot be refused to this process";
  // Folder sizes are zeroed on both sides. The walk on the calling thread alone must give the same
  // eight entries, each once.
  EXPECT_EQ(withoutFolderSizes(collected.entries), withoutFolderSizes(fixtureEntries()));
  EXPECT_EQ(collected.paths.size(), collected.entries.size());
}

}  // namespace

TEST_F(Walker, WithoutMetadataAnEntryComesWithTheTypeItsListingGivesAndNothingRead) {
  // Whether this file system's listings give entry types: where they do, nothing is read; where
  // they do not, the walker reads every entry instead, in full.
  bool listingsHaveTypes = true;
  // readdir also lists "." and "..", so they take part in the check. One DT_UNKNOWN is enough to
  // treat listings as typeless.
  if (DIR* listing = ::opendir(root.c_str())) {
    while (dirent* item = ::readdir(listing))
      if (item->d_type == DT_UNKNOWN) listingsHaveTypes = false;
    ::closedir(listing);
  }
  std::mutex mutex;
  std::vector<Entry> entries;
  FolderWalker walker({root}, 3);
  walker.setReadsMetadata(false);
  WalkStats stats = walker.walk([&](const Entry& entry) {
    std::lock_guard lock(mutex);
    entries.push_back(entry);
  });
  EXPECT_EQ(stats.directories, 4u) << "every folder is still entered";
  std::set<Seen> seen;
  for (const Entry& entry : entries) {
    // Every entry is expected unread when listings have types, and read in full when they do not.
    EXPECT_EQ(entry.metadataRead, !listingsHaveTypes) << entry.path();
    EXPECT_EQ(entry.folder.view(), entry.parent) << "the shared folder path is the parent";
    // worker is an index from 0, below workers().
    EXPECT_LT(entry.worker, walker.workers());
    seen.emplace(entry.path(), entry.type, entry.size, entry.inode);
    // Entries read in full are checked by the fixture comparison further down instead.
    if (entry.metadataRead) continue;
    EXPECT_EQ(entry.mode, 0u) << entry.path();
    EXPECT_EQ(entry.modification, zvk::search::Timestamp{}) << entry.path();
  }
  if (!listingsHaveTypes) {
    EXPECT_EQ(withoutFolderSizes(seen), fixtureEntries());
    return;
  }
  std::set<Seen> expected;
  // From a typed listing only path and type are known, so size and inode are expected as 0. This
  // includes the link, whose fixture size is 1.
  for (auto [path, type, size, inode] : fixtureEntries()) expected.emplace(path, type, 0, 0);
  EXPECT_EQ(seen, expected);
}

namespace {

// The soft limit of open files lowered to what is open now plus `spare`, while it lives.
class DescriptorLimit {
 public:
  // Only the soft limit is lowered. The hard limit stays as saved, so the destructor can raise the
  // soft limit back.
  explicit DescriptorLimit(unsigned spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    unsigned open = 0;
    // /proc/self/fd has one entry per open descriptor.
    for ([[maybe_unused]] auto& item : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
    // The iterator's own descriptor was counted and is closed again; the highest number in use
    // matters too, since a limit is on numbers, not on counts.
    int highest = 0;
    for (auto& item : std::filesystem::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::atoi(item.path().filename().c_str()));
    rlimit lowered = saved_;
    // Descriptors are numbered below the soft limit, so the limit is taken from the larger of the
    // highest number and the count, plus spare. For example, with 0 to 2 open and the iterator's
    // at 3, open is 4 and highest is 3, giving 4 + spare.
    lowered.rlim_cur = std::max<rlim_t>(static_cast<rlim_t>(highest), open) + spare;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  // Restores both limits as saved when the object was made.
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

}  // namespace

TEST_F(Walker, AProcessShortOfDescriptorsStillWalksEverythingAndCountsNothingUnreadable) {
  if (zvk::test::kSanitized) GTEST_SKIP() << "the sanitizers' own checks need descriptors";
  // Deep chains in several branches: four workers would hold a descriptor for every level.
  const std::string deep = root + "/deep";
  makeFolder(deep);
  std::set<std::string> expected;
  // Six branches of forty levels, each level holding a file f: 240 folders and 240 files, 480
  // expected paths.
  for (int branch = 0; branch < 6; ++branch) {
    std::string folder = deep + "/b" + std::to_string(branch);
    for (int level = 0; level < 40; ++level) {
      makeFolder(folder);
      expected.insert(folder);
      makeFile(folder + "/f", 1);
      expected.insert(folder + "/f");
      folder += "/d";
    }
  }
  for (unsigned spare : {3u, 8u}) {
    Collected walk;
    {
      // The limit is lifted at the end of this block, before the checks run.
      DescriptorLimit limit(spare);
      walk = collect({deep}, 4);
    }
    EXPECT_EQ(std::set<std::string>(walk.paths.begin(), walk.paths.end()), expected) << spare;
    EXPECT_EQ(walk.paths.size(), expected.size()) << spare;
    EXPECT_EQ(walk.stats.unreadable, 0u) << spare;
    EXPECT_FALSE(walk.stats.outOfDescriptors) << spare;
  }
}

TEST_F(Walker, WithNoDescriptorToBeHadTheWalkStopsAndSaysWhy) {
  if (zvk::test::kSanitized) GTEST_SKIP() << "the sanitizers' own checks need descriptors";
  std::vector<std::string> lines;
  std::mutex mutex;
  // Captures log lines, under a lock since workers may log, so the reporter's records can be read
  // afterwards.
  zvk::LogSink previous = zvk::setLogSink([&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  zvk::search::SearchReporter reporter;
  WalkStats stats;
  std::vector<int> held;
  {
    // The limit leaves two spare descriptors, and the loop below then takes those too.
    DescriptorLimit limit(2);
    // Every descriptor the limit leaves is taken, as by other parts of a host program.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    FolderWalker walker({root}, 2);
    walker.setReporter(&reporter);
    walker.setDescriptorPatience(std::chrono::milliseconds(200));
    stats = walker.walk([](const Entry&) {});
  }
  // The descriptors are closed after the limit was restored at the block's end, and the previous
  // log sink is put back before the records are parsed.
  for (int fd : held) ::close(fd);
  zvk::setLogSink(previous);
  EXPECT_TRUE(stats.outOfDescriptors);
  EXPECT_EQ(stats.unreadable, 0u) << "a folder not opened for want of descriptors is not unreadable";
  std::vector<zvk::search::SearchReport> records;
  for (const std::string& line : lines)
    if (auto record = zvk::search::readSearchReport(line)) records.push_back(*record);
  // A single record: an Incomplete report with OutOfDescriptors as its reason, and no record for
  // any folder.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, zvk::search::ReportKind::Incomplete);
  EXPECT_EQ(records[0].reason, zvk::search::EndReason::OutOfDescriptors);
}

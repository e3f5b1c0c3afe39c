// Live queries against changes that undo or swap one another (names exchanged with
// RENAME_EXCHANGE, a file replaced by a folder of its name), with inotify and with every folder
// polled as on a system that has no inotify instance to spare: after each change the query's
// results are what a walk of the tree finds now.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/events/NSRunLoop.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/MetadataConstants.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/search/NSMetadataQuery.h"
#include "platform/search/SearchReport.h"
#include "platform/values/NSNumber.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/TempFolder.h"

namespace {

// Seconds that one agreement wait may last. When the time runs out, the check fails and prints
// both listings.
constexpr double kPatience = 20.0;

// Creates or truncates the file, then fills it with `size` bytes of 'x', so each file's size is
// known in advance. A fatal ASSERT here returns from this helper only, and the test body goes on.
void writeFile(const std::string& path, size_t size) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  std::string bytes(size, 'x');
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(size));
  ::close(fd);
}

void makeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// Swaps the two names in one step through renameat2 with RENAME_EXCHANGE. Both names must exist,
// and they may be a file and a folder. Neither name is ever missing in between, so the watcher
// sees two entries change places rather than a delete and a create.
void exchange(const std::string& a, const std::string& b) {
  ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
      << a << " <-> " << b << ": " << std::strerror(errno);
}

// Path -> size (-1 for what is not a regular file), relative to the root.
using Listing = std::map<std::string, long long>;

// Keys are paths with the root and its slash cut off. For example, root "/t/swap" and entry
// "/t/swap/A/a1.txt" give "A/a1.txt". The root itself is not listed. Folders and symlinks get -1,
// which matches how resultsOf marks anything that is not a regular file.
Listing walkOf(const std::string& root) {
  Listing listing;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string path = entry.path().string().substr(root.size() + 1);
    listing[path] = entry.is_regular_file() && !entry.is_symlink() ? static_cast<long long>(entry.file_size()) : -1;
  }
  return listing;
}

// Builds a Listing from the query's results in the same form as walkOf, so the two compare with
// ==. Updates are disabled while the array is read, so the results cannot change between items;
// they are enabled again before returning.
Listing resultsOf(NSMetadataQuery* query, const std::string& root) {
  Listing listing;
  query->disableUpdates();
  for (NSObject* object : query->results()->objects()) {
    auto* item = static_cast<NSMetadataItem*>(object);
    auto* path = dynamic_cast<NSString*>(item->valueForAttribute(NSMetadataItemPathKey));
    auto* size = dynamic_cast<NSNumber*>(item->valueForAttribute(NSMetadataItemFSSizeKey));
    std::string text = path ? path->UTF8String() : "?";
    std::string prefix = root + "/";
    // Whether an entry is a file is asked of the disk now, without following a link, not of the
    // item. A file result without a size still comes out as -1.
    bool isFile = std::filesystem::is_regular_file(std::filesystem::symlink_status(text));
    // A path outside the root gets an "outside: " prefix. Such a key can never equal a walked key,
    // so a stray result always shows as a difference.
    text = text.starts_with(prefix) ? text.substr(prefix.size()) : text.insert(0, "outside: ");
    listing[text] = isFile && size ? size->longLongValue() : -1;
  }
  query->enableUpdates();
  return listing;
}

std::string describe(const Listing& listing) {
  std::string text;
  for (const auto& [path, size] : listing) text += "  " + path + (size >= 0 ? " " + std::to_string(size) : "/") + "\n";
  return text;
}

// One table row: the tree to build, one change while the query is live, and a write that lands
// only under the names the change produced.
struct SwapCase {
  const char* label;
  std::function<void(const std::string& root)> make;    // the tree before the query starts
  std::function<void(const std::string& root)> change;  // while the query is live
  std::function<void(const std::string& root)> after;   // once the query agrees again
};

// gtest finds this through argument lookup when it prints a parameter; only the label is shown.
void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.label; }

// Two small trees, A/ and B/, with a file of each size at each level.
void twoTrees(const std::string& r) {
  // The sizes 1 to 5 are all different, so any result that carries a size from the wrong file
  // breaks equality with the walk.
  makeFolder(r + "/A");
  makeFolder(r + "/A/deep");
  writeFile(r + "/A/a1.txt", 1);
  writeFile(r + "/A/deep/a2.txt", 2);
  makeFolder(r + "/B");
  writeFile(r + "/B/b1.txt", 3);
  writeFile(r + "/f.txt", 4);
  writeFile(r + "/g.txt", 5);
}

// A function-local static builds the table once, on first use by INSTANTIATE_TEST_SUITE_P, and the
// references gtest keeps stay valid. Each `after` step writes through a name that exists only
// because of the change. For example, after "file with folder", f.txt is the former A, so
// f.txt/deep/later.txt lands in the old A/deep.
const std::vector<SwapCase>& swapCases() {
  static const std::vector<SwapCase> cases = {
      {"file with file", twoTrees, [](const std::string& r) { exchange(r + "/f.txt", r + "/g.txt"); },
       [](const std::string& r) { writeFile(r + "/f.txt", 7); }},
      {"folder with folder", twoTrees, [](const std::string& r) { exchange(r + "/A", r + "/B"); },
       [](const std::string& r) {
         // After the swap, A holds B's old content (which has no deep) and B holds A's, including
         // deep.
         writeFile(r + "/A/later.txt", 6);
         writeFile(r + "/B/deep/later.txt", 7);
       }},
      {"file with folder", twoTrees, [](const std::string& r) { exchange(r + "/f.txt", r + "/A"); },
       [](const std::string& r) { writeFile(r + "/f.txt/deep/later.txt", 8); }},
      {"folder with file", twoTrees, [](const std::string& r) { exchange(r + "/B", r + "/g.txt"); },
       [](const std::string& r) { writeFile(r + "/g.txt/later.txt", 9); }},
      {"folders at different depths", twoTrees, [](const std::string& r) { exchange(r + "/A/deep", r + "/B"); },
       [](const std::string& r) {
         // A/deep is now the old B and B is the old A/deep, so each write lands in a folder that
         // moved to a new depth.
         writeFile(r + "/B/later.txt", 10);
         writeFile(r + "/A/deep/later.txt", 11);
       }},
      {"files in different folders", twoTrees, [](const std::string& r) { exchange(r + "/A/a1.txt", r + "/B/b1.txt"); },
       [](const std::string& r) { writeFile(r + "/B/b1.txt", 12); }},
      {"swapped and swapped back", twoTrees,
       [](const std::string& r) {
         // The second exchange undoes the first, so the tree ends as it began. The query must
         // still agree after two quick moves that cancel out.
         exchange(r + "/A", r + "/B");
         exchange(r + "/A", r + "/B");
       },
       [](const std::string& r) { writeFile(r + "/A/deep/later.txt", 13); }},
      {"a file replaced by a folder of its name", twoTrees,
       [](const std::string& r) {
         ::unlink((r + "/f.txt").c_str());
         // The same name comes back as a folder. The file's result must go, and the folder and its
         // content must be added.
         makeFolder(r + "/f.txt");
         writeFile(r + "/f.txt/inner.txt", 14);
       },
       [](const std::string& r) { writeFile(r + "/f.txt/second.txt", 15); }},
      {"a folder replaced by a file of its name", twoTrees,
       [](const std::string& r) {
         // remove_all deletes the folder and its content first, so the name is free for a plain
         // file.
         std::filesystem::remove_all(r + "/A");
         writeFile(r + "/A", 16);
       },
       [](const std::string& r) { writeFile(r + "/A", 17); }},
      {"create, write, rename, delete", twoTrees,
       [](const std::string& r) {
         // Size 19 replaces a1.txt's 1 byte. Then a file moves two levels deeper, a file is
         // deleted, and the whole of B moves under A as B2.
         writeFile(r + "/B/new.txt", 18);
         writeFile(r + "/A/a1.txt", 19);
         ::rename((r + "/g.txt").c_str(), (r + "/A/deep/g2.txt").c_str());
         ::unlink((r + "/f.txt").c_str());
         ::rename((r + "/B").c_str(), (r + "/A/B2").c_str());
       },
       [](const std::string& r) { writeFile(r + "/A/B2/b1.txt", 20); }},
  };
  return cases;
}

// Which means of watching the query under test uses.
enum class Watching : std::uint8_t { Inotify, Polling };

void PrintTo(Watching watching, std::ostream* out) { *out << (watching == Watching::Polling ? "polled" : "inotify"); }

class LiveQueryAgainstSwaps : public ::testing::TestWithParam<std::tuple<SwapCase, Watching>> {
 protected:
  // In the polled variant the variable is set before the test body creates its query. TearDown
  // clears it, so later tests watch with inotify again.
  void SetUp() override {
    root = zvk::test::makeTempFolder("swap");
    ASSERT_FALSE(root.empty());
    if (std::get<1>(GetParam()) == Watching::Polling) ::setenv("ZVK_WATCH_BY_POLLING", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("ZVK_WATCH_BY_POLLING");
    std::filesystem::remove_all(root);
  }
  // Waits until the query holds what a walk finds; false (with both printed) when it never does.
  ::testing::AssertionResult agrees(NSMetadataQuery* query) {
    // On every turn of the loop the tree is walked and the results are read afresh. The last pair
    // read is what gets compared and printed, even after a timeout.
    Listing walked, held;
    NSRunLoop::currentRunLoop()->runUntil(
        [&] {
          walked = walkOf(root);
          held = resultsOf(query, root);
          return walked == held;
        },
        NSDate::dateWithTimeIntervalSinceNow(kPatience));
    // Checked again here because runUntil may have stopped on the deadline rather than on
    // agreement.
    if (walked == held) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tree holds\n"
                                         << describe(walked) << "the query holds\n"
                                         << describe(held);
  }
  std::string root;
};

TEST_P(LiveQueryAgainstSwaps, ResultsEqualAWalkAfterEachChange) {
  const SwapCase& c = std::get<0>(GetParam());
  bool polling = std::get<1>(GetParam()) == Watching::Polling;
  // The pool releases autoreleased objects made in this test when the test ends.
  AutoreleasePool pool;
  zvk::test::CapturedLog log;
  c.make(root);
  // adopt takes over the reference from new, so the query is released when `query` goes out of
  // scope.
  Ref<NSMetadataQuery> query = adopt(new NSMetadataQuery);
  // TRUEPREDICATE matches every entry, folders included. This is why walkOf lists folders too.
  query->setPredicate(NSPredicate::predicateWithFormat(NSSTR("TRUEPREDICATE")));
  query->setSearchScopes(NSArray::arrayWithObject(NSString::stringWithUTF8(root)));
  // A short batching interval lets each change reach the results within a few turns of the loop.
  query->setNotificationBatchingInterval(0.05);
  ASSERT_TRUE(query->startQuery());
  // First the gathering phase alone must match the walk.
  ASSERT_TRUE(agrees(query.get())) << "after gathering";
  // Once a file made now shows, the live phase's look at everything is over and watching is in
  // place: the changes below reach the query through its watcher alone.
  writeFile(root + "/probe", 0);
  ASSERT_TRUE(agrees(query.get())) << "after the probe";
  // The probe above has already been seen, so this change is observed only through the watcher.
  c.change(root);
  EXPECT_TRUE(agrees(query.get())) << "after the change";
  // Watches (or polling) follow the entries to their new names.
  c.after(root);
  // This passes only if the watcher follows the entries under their new names.
  EXPECT_TRUE(agrees(query.get())) << "after a write under the new names";
  query->stopQuery();
  // Counts the LiveUpdatesPolled reports in the captured log. There must be exactly one in the
  // polled variant, however many folders are polled, and none with inotify.
  size_t told = 0;
  for (const std::string& line : log.lines())
    if (auto record = zvk::search::readSearchReport(line))
      told += record->kind == zvk::search::ReportKind::LiveUpdatesPolled;
  EXPECT_EQ(told, polling ? 1u : 0u) << "polling is told of once";
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "file with file" polled gives "file_with_file_polled".
std::string swapCaseName(const ::testing::TestParamInfo<std::tuple<SwapCase, Watching>>& info) {
  std::string name;
  for (char c : std::string(std::get<0>(info.param).label))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + (std::get<1>(info.param) == Watching::Polling ? "_polled" : "_inotify");
}

// Combine pairs every case with both kinds of watching: 10 cases × 2 gives 20 tests.
INSTANTIATE_TEST_SUITE_P(Table, LiveQueryAgainstSwaps,
                         ::testing::Combine(::testing::ValuesIn(swapCases()),
                                            ::testing::Values(Watching::Inotify, Watching::Polling)),
                         swapCaseName);

}  // namespace

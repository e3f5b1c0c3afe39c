// The query's result store on its own: what a walk found goes in once per path, in path order,
// and later batches add, change and remove with the right items.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/QueryResults.h"
#include "platform/values/NSNumber.h"
#include "tests/support/TempFolder.h"

using zvk::search::ChangeSet;
using zvk::search::EntryType;
using zvk::search::ItemRecord;
using zvk::search::ResultStore;
using zvk::search::SharedPath;

namespace {

// A file record with only the path, type and size set, enough to place it by path and to tell two
// sightings apart by size.
ItemRecord record(const std::string& path, std::uint64_t size) {
  ItemRecord result;
  result.setPath(path);
  result.type = EntryType::File;
  result.size = size;
  return result;
}

// Reads the paths by index, so a comparison checks the order as well as the contents.
std::vector<std::string> pathsOf(ResultStore& store) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < store.count(); ++i) paths.push_back(store.recordAt(i).path());
  return paths;
}

// Keeps the order of an Applied list, so tests can check that announced items come in path order.
std::vector<std::string> pathsOf(const std::vector<Ref<NSMetadataItem>>& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item->record().path());
  return paths;
}

TEST(QueryResults, FoundEntriesGoInOncePerPathInPathOrder) {
  AutoreleasePool pool;
  ResultStore store(nullptr);
  // "/t/a" appears twice in one batch, with size 1 and then size 7; the store is expected to hold
  // one result, with the later size.
  std::vector<ItemRecord> first{record("/t/c", 1), record("/t/a", 1), record("/t/b", 1), record("/t/a", 7)};
  // Called without the flag, addFound announces: applied.added receives the new items.
  ResultStore::Applied applied = store.addFound(std::move(first));
  EXPECT_EQ(pathsOf(store), (std::vector<std::string>{"/t/a", "/t/b", "/t/c"}));
  EXPECT_EQ(store.recordAt(0).size, 7u) << "the entry met again replaces the first sight";
  EXPECT_EQ(pathsOf(applied.added), (std::vector<std::string>{"/t/a", "/t/b", "/t/c"}));
  EXPECT_TRUE(applied.changed.empty()) << "added in this batch: only added";

  // b is taken at index 1; after "/t/aa" sorts in before it, the same item is expected at index 2.
  NSMetadataItem* b = store.itemAt(1);
  std::vector<ItemRecord> second{record("/t/b", 2), record("/t/aa", 1)};
  // Unannounced, the store still takes in the batch, but it hands back no items.
  applied = store.addFound(std::move(second), /*announce=*/false);
  EXPECT_EQ(pathsOf(store), (std::vector<std::string>{"/t/a", "/t/aa", "/t/b", "/t/c"}));
  EXPECT_TRUE(applied.added.empty() && applied.changed.empty()) << "nothing announced, no item made";
  EXPECT_EQ(store.itemAt(2), b) << "a result keeps its item";
  EXPECT_EQ(b->record().size, 2u) << "and the item shows the new record";
}

TEST(QueryResults, ChangeSetsMergeWhatHappenedWithinABatch) {
  AutoreleasePool pool;
  ResultStore store(nullptr);
  // In path order "/t/d/x" has index 1, so x is the item of a result that removeTree will take
  // away.
  store.addFound({record("/t/a", 1), record("/t/d/x", 1), record("/t/d/y", 1), record("/t/e", 1)});
  NSMetadataItem* x = store.itemAt(1);

  ChangeSet changes;
  changes.upsert(record("/t/new", 1));
  changes.remove("/t/new");           // made and gone again: nothing
  changes.upsert(record("/t/a", 5));  // changed
  changes.upsert(record("/t/e", 1));  // the same record: nothing
  // removeTree is given the store so it can find the results below "/t/d", here "/t/d/x" and
  // "/t/d/y".
  changes.removeTree("/t/d", store);  // a folder gone with what it held
  changes.upsert(record("/t/b", 1));  // new
  ResultStore::Applied applied = store.apply(std::move(changes));
  EXPECT_EQ(pathsOf(applied.added), (std::vector<std::string>{"/t/b"}));
  EXPECT_EQ(pathsOf(applied.changed), (std::vector<std::string>{"/t/a"}));
  EXPECT_EQ(pathsOf(applied.removed), (std::vector<std::string>{"/t/d/x", "/t/d/y"}));
  // The comparison is by pointer: the removed list holds the items that were handed out, not new
  // ones made for the same path.
  EXPECT_EQ(applied.removed.front().get(), x) << "removed are the very items that were results";
  EXPECT_EQ(pathsOf(store), (std::vector<std::string>{"/t/a", "/t/b", "/t/e"}));
}

TEST(QueryResults, APathMetAgainInALaterBatchStaysOneResultWithItsItem) {
  AutoreleasePool pool;
  // Run once with the first batch announced and once without, since announcing makes items that
  // must then survive the next batch.
  for (bool announce : {false, true}) {
    ResultStore store(nullptr);
    ResultStore::Applied applied = store.addFound({record("/t/b", 1), record("/t/a", 1)}, announce);
    // The first batch is announced in path order, "/t/a" then "/t/b", so back() is the item for
    // "/t/b".
    NSMetadataItem* announced = announce ? applied.added.back().get() : nullptr;
    // Not yet put in order when the next batch comes.
    store.addFound({record("/t/b", 2), record("/t/c", 1)}, false);
    EXPECT_EQ(pathsOf(store), (std::vector<std::string>{"/t/a", "/t/b", "/t/c"})) << announce;
    EXPECT_EQ(store.recordAt(1).size, 2u) << "the record read last";
    if (announced) {
      EXPECT_EQ(store.itemAt(1), announced) << "the announced item stays the result's";
    }
  }
}

TEST(QueryResults, MetadataTheWalkLeftUnreadIsReadWhenAResultIsLookedAt) {
  AutoreleasePool pool;
  std::string root = zvk::test::makeTempFolder("unread");
  ASSERT_FALSE(root.empty());
  {
    // Seven bytes are written, so the size expected below can only come from reading the file,
    // because the record itself sets no size.
    int fd = ::open((root + "/seven").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "1234567", 7), 7);
    ::close(fd);
  }
  ItemRecord unread;
  unread.setPath(root + "/seven");
  unread.type = EntryType::File;
  // The record is marked as not yet read, leaving its metadata to be filled in when a value is
  // asked for.
  unread.metadataRead = false;
  ResultStore store(nullptr);
  // "seven" sorts before "zzz-gone", so index 0 is the file on disk; the second path does not
  // exist.
  store.addFound({unread, record(root + "/zzz-gone", 1)}, false);
  NSMetadataItem* item = store.itemAt(0);
  EXPECT_FALSE(item->record().metadataRead) << "made without reading anything";
  // The path is already in the record, so asking for it must not set metadataRead.
  auto* path = static_cast<NSString*>(item->valueForAttribute(NSSTR("kMDItemPath")));
  ASSERT_NE(path, nullptr);
  EXPECT_FALSE(item->record().metadataRead) << "a path needs nothing read";
  // Asking for the size reads the file and gives its 7 bytes.
  auto* size = static_cast<NSNumber*>(item->valueForAttribute(NSSTR("kMDItemFSSize")));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->longLongValue(), 7);
  // The store's own value at the same index also shows 7, so what the item read is seen through
  // the store as well.
  auto* stored = static_cast<NSNumber*>(store.valueAt(0, NSSTR("kMDItemFSSize")));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->longLongValue(), 7);
  // Not reached when an ASSERT above fails, which leaves the folder behind.
  std::filesystem::remove_all(root);
}

// Path order is byte order of whole paths: a folder's entries interleave with those of folders whose
// names begin like theirs ("a" < "a b" < "a-b" < "a.txt" < "a/..." < "ab"), entries of one folder
// may hold their folder's bytes once or each their own, and a path met twice is one result.
TEST(QueryResults, PathOrderIsByteOrderOfWholePaths) {
  AutoreleasePool pool;
  const std::vector<std::string> folders{"/",      "/t",       "/t/a",  "/t/a b", "/t/a-b",  "/t/a.txt",
                                         "/t/a/b", "/t/a/b/c", "/t/ab", "/t/A",   "/t/\xff", "/u"};
  // Names of eight and sixteen bytes and more that begin alike: "Makefile" < "Makefile\x01" < ...
  const std::vector<std::string> names{"a",
                                       "a b",
                                       "a-b",
                                       "a.txt",
                                       "ab",
                                       "b",
                                       "A",
                                       "\x01",
                                       "\xff",
                                       "c",
                                       "Makefile",
                                       "Makefile\x01",
                                       "Makefile.am",
                                       "Makefile\xff",
                                       "Makefiles",
                                       "Makefile.am.in.o",
                                       "Makefile.am.in.o\xff",
                                       "Makefile.am.in.orig"};
  for (bool sharedFolders : {true, false}) {
    // A fixed seed for each mode makes the 3000 paths the same on every run.
    std::mt19937 random(sharedFolders ? 1 : 2);
    std::vector<ItemRecord> found;
    std::set<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
      const std::string& folder = folders[random() % folders.size()];
      // Mostly new paths, some met again.
      std::string name = names[random() % names.size()] + (random() % 4 ? std::to_string(i) : "");
      // The root gets no extra separator, so names under it read "/a", not "//a".
      std::string path = folder == "/" ? "/" + name : folder + "/" + name;
      ItemRecord entry = record(path, 1);
      if (sharedFolders) {
        // One SharedPath per folder, built on first use and kept for the rest of the process; the
        // index of the chosen folder comes from the pointer difference below, which works because
        // folder refers into folders.
        static std::vector<SharedPath> blocks;
        if (blocks.empty())
          for (const std::string& each : folders) blocks.emplace_back(each);
        entry.folder = blocks[static_cast<size_t>(&folder - folders.data())];
      }
      found.push_back(std::move(entry));
      expected.insert(path);
    }
    // std::string compares bytes as unsigned char, so the set's order is whole-path byte order,
    // with "\xff" last, the order the store must produce.
    const std::vector<std::string> inOrder(expected.begin(), expected.end());
    const char* how = sharedFolders ? "folders shared" : "each entry its own folder bytes";
    // Announced, the batch's items come in result order.
    ResultStore announced(nullptr);
    EXPECT_EQ(pathsOf(announced.addFound(found).added), inOrder) << how;
    EXPECT_EQ(pathsOf(announced), inOrder) << how;
    // Unannounced, in several batches, as a walk hands them over.
    std::vector<std::vector<ItemRecord>> batches(3);
    // Dealt out round-robin, so each batch is out of order and a repeated path can fall into two
    // batches.
    for (size_t i = 0; i < found.size(); ++i) batches[i % 3].push_back(std::move(found[i]));
    ResultStore readBetween(nullptr);  // read after each batch, as a progress observer does
    for (const std::vector<ItemRecord>& batch : batches) {
      readBetween.addFound(batch, /*announce=*/false);
      // Reading the count between batches, as an observer would, must not fix an order that later
      // batches then break.
      readBetween.count();
    }
    EXPECT_EQ(pathsOf(readBetween), inOrder) << how;
    ResultStore store(nullptr);
    // All batches handed over at once, through the overload taking a list of batches.
    store.addFound(std::move(batches), /*announce=*/false);
    EXPECT_EQ(pathsOf(store), inOrder) << how;
  }
}

}  // namespace

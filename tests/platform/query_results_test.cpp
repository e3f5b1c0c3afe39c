// The query's result store on its own: what a walk found goes in once per path, in path order,
// and later batches add, change and remove with the right items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/QueryResults.h"

using zvk::search::ChangeSet;
using zvk::search::EntryType;
using zvk::search::ItemRecord;
using zvk::search::ResultStore;

namespace {

ItemRecord record(const std::string& path, std::uint64_t size) {
  ItemRecord result;
  result.setPath(path);
  result.type = EntryType::File;
  result.size = size;
  return result;
}

std::vector<std::string> pathsOf(ResultStore& store) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < store.count(); ++i) paths.push_back(store.recordAt(i).path());
  return paths;
}

std::vector<std::string> pathsOf(const std::vector<Ref<NSMetadataItem>>& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item->record().path());
  return paths;
}

TEST(QueryResults, FoundEntriesGoInOncePerPathInPathOrder) {
  AutoreleasePool pool;
  ResultStore store(nullptr);
  std::vector<ItemRecord> first{record("/t/c", 1), record("/t/a", 1), record("/t/b", 1), record("/t/a", 7)};
  ResultStore::Applied applied = store.addFound(std::move(first));
  EXPECT_EQ(pathsOf(store), (std::vector<std::string>{"/t/a", "/t/b", "/t/c"}));
  EXPECT_EQ(store.recordAt(0).size, 7u) << "the entry met again replaces the first sight";
  EXPECT_EQ(pathsOf(applied.added), (std::vector<std::string>{"/t/a", "/t/b", "/t/c"}));
  EXPECT_TRUE(applied.changed.empty()) << "added in this batch: only added";

  NSMetadataItem* b = store.itemAt(1);
  std::vector<ItemRecord> second{record("/t/b", 2), record("/t/aa", 1)};
  applied = store.addFound(std::move(second), /*announce=*/false);
  EXPECT_EQ(pathsOf(store), (std::vector<std::string>{"/t/a", "/t/aa", "/t/b", "/t/c"}));
  EXPECT_TRUE(applied.added.empty() && applied.changed.empty()) << "nothing announced, no item made";
  EXPECT_EQ(store.itemAt(2), b) << "a result keeps its item";
  EXPECT_EQ(b->record().size, 2u) << "and the item shows the new record";
}

TEST(QueryResults, ChangeSetsMergeWhatHappenedWithinABatch) {
  AutoreleasePool pool;
  ResultStore store(nullptr);
  store.addFound({record("/t/a", 1), record("/t/d/x", 1), record("/t/d/y", 1), record("/t/e", 1)});
  NSMetadataItem* x = store.itemAt(1);

  ChangeSet changes;
  changes.upsert(record("/t/new", 1));
  changes.remove("/t/new");          // made and gone again: nothing
  changes.upsert(record("/t/a", 5));  // changed
  changes.upsert(record("/t/e", 1));  // the same record: nothing
  changes.removeTree("/t/d", store);  // a folder gone with what it held
  changes.upsert(record("/t/b", 1));  // new
  ResultStore::Applied applied = store.apply(std::move(changes));
  EXPECT_EQ(pathsOf(applied.added), (std::vector<std::string>{"/t/b"}));
  EXPECT_EQ(pathsOf(applied.changed), (std::vector<std::string>{"/t/a"}));
  EXPECT_EQ(pathsOf(applied.removed), (std::vector<std::string>{"/t/d/x", "/t/d/y"}));
  EXPECT_EQ(applied.removed.front().get(), x) << "removed are the very items that were results";
  EXPECT_EQ(pathsOf(store), (std::vector<std::string>{"/t/a", "/t/b", "/t/e"}));
}

}  // namespace

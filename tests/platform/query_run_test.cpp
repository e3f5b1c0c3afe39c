// One run of a query on its own: what it hands its owner, and that watching waits for the owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/QueryRun.h"
#include "support/TempFolder.h"

using zvk::search::ItemRecord;
using zvk::search::LiveChange;
using zvk::search::QueryRun;

namespace {

void makeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// Polls `done` for up to ten seconds.
template <class Done>
bool within(const Done& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(QueryRun, WatchesNothingUntilItsOwnerStartsTheLivePhase) {
  AutoreleasePool pool;
  std::string root = zvk::test::makeTempFolder("run");
  ASSERT_FALSE(root.empty());
  makeFile(root + "/a.txt");
  makeFile(root + "/a.log");
  std::atomic<int> wakes{0};
  QueryRun run(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName LIKE '*.txt'")),
               NSArray::arrayWithObject(NSString::stringWithUTF8(root)), false, [&] { ++wakes; });
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(within([&] { return run.gatheringEnded(); }));
  QueryRun::Batch batch = run.take(true);
  EXPECT_TRUE(batch.gatheringDone);
  size_t found = 0;
  for (const auto& records : batch.found)
    for (const ItemRecord& record : records) {
      EXPECT_EQ(record.path(), root + "/a.txt");
      EXPECT_FALSE(record.metadataRead) << "a search on names reads no more";
      ++found;
    }
  EXPECT_EQ(found, 1u);

  makeFile(root + "/b.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(run.take(true).changes.empty()) << "a run whose owner has not started the live phase watches nothing";

  run.startWatching();
  // The live phase begins with a look at everything, which finds what changed since the walk.
  bool sawB = false;
  EXPECT_TRUE(within([&] {
    for (const LiveChange& change : run.take(true).changes)
      for (const ItemRecord& record : change.records) sawB = sawB || record.path() == root + "/b.txt";
    return sawB;
  }));
  run.stop();
  std::filesystem::remove_all(root);
}

}  // namespace

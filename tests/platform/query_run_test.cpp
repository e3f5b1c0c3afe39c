// One run of a query on its own: what it hands its owner, and that watching waits for the owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSLog.h"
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

// A regular expression that runs out of the search's budget ends the gathering early: the run says
// so in the log, and what it found before stands.
TEST(QueryRun, ARegexOutOfBudgetEndsGatheringAndKeepsWhatWasFound) {
  AutoreleasePool pool;
  std::string root = zvk::test::makeTempFolder("run");
  ASSERT_FALSE(root.empty());
  makeFile(root + "/keep.txt");
  ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
  for (const char* last : {"c", "e", "f"}) makeFile(root + "/sub/" + std::string(30, 'a') + last);
  std::mutex logLock;
  std::string log;
  zvk::LogSink previous = zvk::setLogSink([&](std::string_view line) {
    std::lock_guard guard(logLock);
    log += line;
  });
  QueryRun run(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName MATCHES '^(a+)+\\\\1b$|keep.*'")),
               NSArray::arrayWithObject(NSString::stringWithUTF8(root)), false, [] {});
  ASSERT_TRUE(run.start());
  EXPECT_TRUE(within([&] { return run.gatheringEnded(); }));
  QueryRun::Batch batch = run.take(false);
  run.stop();
  zvk::setLogSink(previous);
  EXPECT_TRUE(batch.gatheringDone);
  std::vector<std::string> found;
  for (const auto& records : batch.found)
    for (const ItemRecord& record : records) found.push_back(record.path());
  EXPECT_EQ(found, std::vector<std::string>{root + "/keep.txt"});
  EXPECT_NE(log.find("NSMetadataQuery: the search ended early"), std::string::npos) << log;
  EXPECT_NE(log.find("took too long to match"), std::string::npos) << log;
  std::filesystem::remove_all(root);
}

}  // namespace

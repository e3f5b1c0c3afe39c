// One run of a query on its own: what it hands its owner, and that watching waits for the owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSLog.h"
#include "platform/search/QueryRun.h"
#include "platform/search/SearchReport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempFolder.h"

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

// Takes every block of memory the address space limit allows, on the calling thread (whose
// allocator arena the walk on it uses), less a few kilobytes for the log's record.
std::vector<std::pair<void*, size_t>> takeAlmostAllMemory() {
  std::vector<std::pair<void*, size_t>> taken;
  taken.reserve(1 << 16);
  for (size_t size = 1 << 20; size >= 16;) {
    if (void* block = std::malloc(size))
      taken.emplace_back(block, size);
    else
      size /= 2;
  }
  for (size_t freed = 0; !taken.empty() && freed + taken.back().second <= 16384; taken.pop_back()) {
    freed += taken.back().second;
    std::free(taken.back().first);
  }
  return taken;
}

// The child's part of the test below; its exit status says what it saw (0: all as it should be).
int gatherOutOfMemory(const std::string& root) {
  AutoreleasePool pool;
  std::mutex mutex;
  std::vector<std::string> lines;
  zvk::setLogSink([&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  // The first wake comes from the walk with its first matches, on the walk's thread: there the
  // memory is used up, so that the rest of the walk meets an allocation that fails.
  std::vector<std::pair<void*, size_t>> taken;
  bool woken = false;
  QueryRun run(NSPredicate::predicateWithFormat(NSSTR("TRUEPREDICATE")),
               NSArray::arrayWithObject(NSString::stringWithUTF8(root)), true, [&] {
                 if (std::exchange(woken, true)) return;
                 taken = takeAlmostAllMemory();
               });
  if (!run.start()) return 10;
  if (!within([&] { return run.gatheringEnded(); })) return 12;
  for (auto [block, size] : taken) std::free(block);
  QueryRun::Batch batch = run.take(false);
  if (!batch.gatheringDone) return 13;
  size_t kept = 0;
  for (const auto& records : batch.found) kept += records.size();
  if (kept == 0 || kept >= 10020) return 14;  // what was handed over stays; the rest could not be
  run.stop();
  std::lock_guard lock(mutex);
  for (const std::string& line : lines)
    if (auto record = zvk::search::readSearchReport(line); record &&
                                                           record->kind == zvk::search::ReportKind::Incomplete &&
                                                           record->reason == zvk::search::EndReason::OutOfMemory)
      return 0;
  return 15;  // no record said why the results are incomplete
}

TEST(QueryRun, RunningOutOfMemoryEndsGatheringWithWhatWasFoundAndARecordOfWhy) {
  if (zvk::test::kSanitized) GTEST_SKIP() << "an address space limit cannot be set under a sanitizer";
  std::string root = zvk::test::makeTempFolder("memory");
  ASSERT_FALSE(root.empty());
  for (int folder = 0; folder < 20; ++folder) {
    std::string path = root + "/d" + std::to_string(folder);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    for (int file = 0; file < 500; ++file) makeFile(path + "/a-rather-long-file-name-" + std::to_string(file) + ".txt");
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("ZVK_WALK_WORKERS", "1", 1);
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    // Room for the run's thread and a little more; the rest the child takes itself.
    std::FILE* status = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!status || std::fscanf(status, "%lu", &pages) != 1) ::_exit(20);
    std::fclose(status);
    limit.rlim_cur = pages * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)) + (256ul << 20);
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(21);
    ::_exit(gatherOutOfMemory(root));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the process did not survive: signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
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
  std::optional<zvk::search::SearchReport> record = zvk::search::readSearchReport(log);
  ASSERT_TRUE(record) << log;
  EXPECT_EQ(record->kind, zvk::search::ReportKind::Incomplete);
  EXPECT_EQ(record->reason, zvk::search::EndReason::PatternBudget);
  EXPECT_NE(record->detail.find("took too long to match"), std::string::npos) << log;
  std::filesystem::remove_all(root);
}

}  // namespace

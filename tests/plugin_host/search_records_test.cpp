// How zvk query says the search's records: each kind in the command's words under the scope as
// typed, the failures that make its status 1, when they are said (held for after the results, or
// at once when live), and the other log lines passed on as they come, from any thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/runtime/NSLog.h"
#include "platform/search/SearchReport.h"
#include "tests/support/TempFolder.h"
#include "tools/SearchRecords.h"

namespace {

using zvk::search::EndReason;
using zvk::search::ReportKind;
using zvk::search::SearchReport;
using zvk::tool::SearchRecords;

// Standard error kept in a file while a StderrCapture lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // What was written so far.
  std::string text() const {
    std::fflush(stderr);
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

 private:
  std::string path_;
  int saved_ = -1;
};

std::string typed(const std::string& path) { return "typed" + path; }

SearchReport record(ReportKind kind, std::string path = "", EndReason reason = EndReason::Failure, uint64_t count = 0) {
  SearchReport report;
  report.kind = kind;
  report.error = path.empty() ? 0 : EACCES;  // the reason stays with the record, not the line
  report.path = std::move(path);
  report.reason = reason;
  report.count = count;
  return report;
}

void logFromAnotherThread(const std::string& message) {
  std::thread([&] { NSLog("%s", message.c_str()); }).join();
}

class SearchRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = zvk::test::makeTempFolder("records");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string folder;
};

TEST_F(SearchRecordsTest, EachKindInTheCommandsWords) {
  struct {
    SearchReport report;
    std::string said;
    bool failure;
  } cases[] = {
      {record(ReportKind::UnreadableFolder, "/r/a b"), "zvk query: cannot read folder: typed/r/a b\n", true},
      {record(ReportKind::PartlyReadableFolder, "/r/listed"),
       "zvk query: cannot look inside folder (names only, other attributes unknown): typed/r/listed\n", true},
      {record(ReportKind::UnreadableEntry, "/r/f\n.txt"), "zvk query: cannot read: typed/r/f\n.txt\n", true},
      {record(ReportKind::NotListed, "", EndReason::Failure, 7),
       "zvk query: 7 more folders or entries could not be read (not listed)\n", true},
      {record(ReportKind::Incomplete, "", EndReason::OutOfMemory),
       "zvk query: the search ended early, its results are incomplete: out of memory\n", true},
      {record(ReportKind::LiveUpdatesPolled, "", EndReason::Failure, 3),
       "zvk query: warning: some folders cannot be watched for changes, so they are looked at again now and then: "
       "changes show later\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    StderrCapture captured(folder + "/err");
    {
      SearchRecords records(true, typed);
      logFromAnotherThread(zvk::search::formatSearchReport(c.report));
      EXPECT_EQ(captured.text(), c.said) << "said as it comes";
      EXPECT_EQ(records.anyFailure(), c.failure);
    }
    EXPECT_EQ(captured.text(), c.said);
  }
}

// Without live updates, what could not be read is said after the results (sayHeld): the folders
// and entries in the order logged, then the early end; other lines and warnings go at once.
TEST_F(SearchRecordsTest, HeldUntilAfterTheResultsAndSilencedWhenInterrupted) {
  StderrCapture captured(folder + "/err");
  const std::string folderRecord = zvk::search::formatSearchReport(record(ReportKind::UnreadableFolder, "/r/x"));
  const std::string entryRecord = zvk::search::formatSearchReport(record(ReportKind::UnreadableEntry, "/r/y"));
  const std::string early =
      zvk::search::formatSearchReport(record(ReportKind::Incomplete, "", EndReason::PatternBudget));
  {
    SearchRecords records(false, typed);
    logFromAnotherThread(early);
    logFromAnotherThread(folderRecord);
    logFromAnotherThread("a line that is no record");
    logFromAnotherThread(entryRecord);
    EXPECT_EQ(captured.text(), "a line that is no record\n");
    EXPECT_TRUE(records.anyFailure());
    records.sayHeld();
    EXPECT_EQ(captured.text(),
              "a line that is no record\n"
              "zvk query: cannot read folder: typed/r/x\n"
              "zvk query: cannot read: typed/r/y\n"
              "zvk query: the search ended early, its results are incomplete: a regular expression took too long\n");
  }
  std::string before = captured.text();
  {
    SearchRecords records(false, typed);
    logFromAnotherThread(folderRecord);
    records.silence();
    logFromAnotherThread("after the interruption");
    records.sayHeld();
  }
  EXPECT_EQ(captured.text(), before) << "an interrupted run says nothing more";
  {
    SearchRecords records(false, typed);
    logFromAnotherThread("NSMetadataQuery report: unreadable-folder error=13");  // damaged: no path
    EXPECT_FALSE(records.anyFailure());
  }
  EXPECT_EQ(captured.text(), before + "NSMetadataQuery report: unreadable-folder error=13\n")
      << "a line that reads as no record is passed on as it is";
}

}  // namespace

// Search records: every kind read back exactly from its log line (paths of any bytes included),
// damaged lines refused, and the reporter telling each path once and at most its limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSLog.h"
#include "platform/search/SearchReport.h"

using zvk::search::EndReason;
using zvk::search::readSearchReport;
using zvk::search::ReportKind;
using zvk::search::SearchReport;
using zvk::search::SearchReporter;

namespace {

// Log lines sent while it lives, in order.
class LogLines {
 public:
  // The sink lambda captures this, so each line logged while this object's sink is installed is
  // appended to its own lines; the sink it replaced is kept in previous_ so the destructor can put
  // it back.
  LogLines() : previous_(zvk::setLogSink([this](std::string_view line) { lines.emplace_back(line); })) {}
  ~LogLines() { zvk::setLogSink(previous_); }
  // Each captured line is parsed with readSearchReport, and only those that read as whole records
  // are kept, in the order they were logged; any other log output is skipped.
  std::vector<SearchReport> records() const {
    std::vector<SearchReport> found;
    for (const std::string& line : lines)
      if (auto record = readSearchReport(line)) found.push_back(*record);
    return found;
  }
  std::vector<std::string> lines;

 private:
  zvk::LogSink previous_;
};

// Builds a report of a kind that carries a path and an error number, leaving every other field as
// default-constructed.
SearchReport folderRecord(ReportKind kind, std::string path, int error) {
  SearchReport report;
  report.kind = kind;
  report.path = std::move(path);
  report.error = error;
  return report;
}

// Each case is formatted, then read back both bare and behind a log prefix, and must equal the
// original; the paths hold spaces, percent signs, a newline, a tab, bytes that are not UTF-8 and
// text shaped like key=value fields.
TEST(SearchReport, EveryKindReadsBackAsWrittenWhateverBytesItsPathHolds) {
  SearchReport incomplete;
  incomplete.kind = ReportKind::Incomplete;
  incomplete.reason = EndReason::OutOfMemory;
  incomplete.detail = "while listing /a b";
  SearchReport notListed;
  notListed.kind = ReportKind::NotListed;
  // The largest 64-bit unsigned value, so the count has to round-trip without overflow.
  notListed.count = 18446744073709551615ull;
  SearchReport polled;
  polled.kind = ReportKind::LiveUpdatesPolled;
  polled.count = 0;
  const std::vector<SearchReport> cases = {
      folderRecord(ReportKind::UnreadableFolder, "/plain/path", 13),
      folderRecord(ReportKind::UnreadableFolder, "/with space/and%percent", 5),
      folderRecord(ReportKind::PartlyReadableFolder, "/new\nline/tab\there", 13),
      folderRecord(ReportKind::UnreadableEntry, "/bad\xFF\xFE bytes/caf\xC3\xA9", 0),
      folderRecord(ReportKind::UnreadableEntry, "/looks like/key=value error=1", 74),
      incomplete,
      notListed,
      polled,
  };
  for (const SearchReport& report : cases) {
    std::string message = zvk::search::formatSearchReport(report);
    // A record must fit on one log line, so a newline in a path has to come out escaped.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // As a sink hears it, and as standard error shows it (date and process first).
    EXPECT_EQ(readSearchReport(message), report) << message;
    // The reader must find the record after the timestamp and process tag that lines printed to
    // standard error carry.
    EXPECT_EQ(readSearchReport("2026-01-01 10:00:00.000 zvk[1:2] " + message), report) << message;
  }
}

// Each line fails in one way: a summary without the report prefix, an empty body, an unknown kind,
// no path, a cut or non-hex percent escape, a non-numeric error, an unknown reason, a negative
// count, a count past 64 bits, or a field without '='.
TEST(SearchReport, LinesThatAreNotWholeRecordsAreNotRead) {
  for (const char* line : {
           "NSMetadataQuery: walked 3 folders and 10 entries; 1 unreadable, 0 vanished",
           "NSMetadataQuery report: ",
           "NSMetadataQuery report: no-such-kind path=/a",
           "NSMetadataQuery report: unreadable-folder",             // no path
           "NSMetadataQuery report: unreadable-folder path=/a%2",   // cut escape
           "NSMetadataQuery report: unreadable-folder path=/a%ZZ",  // not hexadecimal
           "NSMetadataQuery report: unreadable-folder error=x path=/a",
           "NSMetadataQuery report: incomplete reason=tired",
           "NSMetadataQuery report: not-listed count=-1",
           "NSMetadataQuery report: not-listed count=99999999999999999999",
           "NSMetadataQuery report: unreadable-folder pathonly",
       }) {
    EXPECT_FALSE(readSearchReport(line)) << line;
  }
}

// 150 distinct folders are reported twice each: the first 100 are logged in order, and the
// remaining 50 are folded into one not-listed record.
TEST(SearchReport, TheReporterTellsEachPathOnceListsAHundredAndCountsTheRest) {
  AutoreleasePool pool;
  LogLines log;
  SearchReporter reporter;
  EXPECT_FALSE(reporter.anyUnreadable());
  for (int round = 0; round < 2; ++round)  // a walk again (the live phase) tells nothing new
    for (int i = 0; i < 150; ++i) reporter.unreadable(ReportKind::UnreadableFolder, "/f" + std::to_string(i), 13);
  reporter.incomplete(EndReason::OutOfDescriptors, "first");
  reporter.incomplete(EndReason::OutOfMemory, "second");  // the first end is the one that counts
  // Calling finish a second time must log nothing more, or the count below would exceed 102.
  reporter.finish();
  reporter.finish();
  std::vector<SearchReport> records = log.records();
  // 100 listed folders, plus one incomplete record, plus one not-listed record.
  ASSERT_EQ(records.size(), 102u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(records[i], folderRecord(ReportKind::UnreadableFolder, "/f" + std::to_string(i), 13));
  EXPECT_EQ(records[100].kind, ReportKind::Incomplete);
  EXPECT_EQ(records[100].reason, EndReason::OutOfDescriptors);
  EXPECT_EQ(records[101].kind, ReportKind::NotListed);
  // 150 distinct paths minus the 100 listed; the second round of the same paths does not raise
  // this to 200.
  EXPECT_EQ(records[101].count, 50u);
  EXPECT_TRUE(reporter.anyUnreadable());
  EXPECT_TRUE(reporter.endedEarly());
}

}  // namespace

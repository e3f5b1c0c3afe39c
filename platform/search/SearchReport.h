// What a search could not read, and why its gathering ended early, told through the platform's log
// as records: one log line each, which a program reads back with readSearchReport. The format and
// its reader live here together, so that the two never drift apart.
//
// A record's message is "NSMetadataQuery report: KIND key=value ...", each value percent-encoded
// (every byte outside printable ASCII, and '%' and ' ', as %XX), so that path bytes that are not
// UTF-8, spaces and newlines survive the log line exactly.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/runtime/objc.h"

namespace zvk::search {

enum class ReportKind : std::uint8_t {
  UnreadableFolder,      // a folder that could not be opened or listed: nothing inside it was searched
  PartlyReadableFolder,  // listed, but its entries cannot be looked at (no search permission): their
                         // names are known, their other attributes are not
  UnreadableEntry,       // one entry whose attributes could not be read
  Incomplete,            // gathering ended early (see EndReason); the results hold what was found
  NotListed,             // `count` more folders or entries could not be read than records listed them
  LiveUpdatesPolled,     // folders that no watch could be had for (`count` when told; 0: all of
                         // them) are looked at again now and then for changes; `detail` says why
};

// Why gathering ended early.
enum class EndReason : std::uint8_t {
  OutOfMemory,
  OutOfDescriptors,  // not even one file descriptor could be had, after waiting for some to be freed
  PatternBudget,     // a regular expression used up the time a search allows it
  Failure,           // anything else; `detail` says what
};

struct SearchReport {
  ReportKind kind = ReportKind::UnreadableFolder;
  std::string path;                       // path bytes (folder and entry records)
  int error = 0;                          // the errno that says why, when one does
  EndReason reason = EndReason::Failure;  // Incomplete
  std::uint64_t count = 0;                // NotListed, LiveUpdatesPolled
  std::string detail;                     // a sentence for people; may be empty

  bool operator==(const SearchReport&) const = default;
};

// The log message of a record (without the log line's date and process prefix).
ZVK_EXPORT std::string formatSearchReport(const SearchReport& report);
// The record in a log line (its message, or the whole line with the log's prefix); nothing when
// the line holds no record or a damaged one.
ZVK_EXPORT std::optional<SearchReport> readSearchReport(std::string_view logLine);
// A sentence saying what a record means, for a person (paths as given, undecoded).
ZVK_EXPORT std::string describeSearchReport(const SearchReport& report);

// Logs one search's records: each folder or entry once, the first kMaxListed of them, then how
// many more there were (at finish()); each early end once. Thread-safe: the walk's workers report
// at the same time. Never throws: a record that cannot be logged (no memory) is counted instead.
class ZVK_EXPORT SearchReporter {
 public:
  static constexpr std::uint64_t kMaxListed = 100;

  void unreadable(ReportKind kind, std::string_view path, int error) noexcept;
  void incomplete(EndReason reason, std::string_view detail) noexcept;
  void polled(std::uint64_t folders, std::string_view why) noexcept;
  // Logs the count of records not listed, if any, and starts counting anew.
  void finish() noexcept;

  bool anyUnreadable() const;
  bool endedEarly() const;

 private:
  void log(const SearchReport& report) noexcept;

  mutable std::mutex lock_;
  std::unordered_set<std::string> seen_;  // paths reported (listed or counted), so each is told once
  std::uint64_t listed_ = 0;
  std::uint64_t notListed_ = 0;
  bool anyUnreadable_ = false;
  bool endedEarly_ = false;
  bool polledTold_ = false;
};

}  // namespace zvk::search

// The platform log while zvk query runs: the search's records (what it could not read, why it
// ended early) said in the command's words, other lines passed on to stderr as they come.
//
// The log is written from the search's own threads at any time. Live, records are said as they
// come; otherwise the folders and entries not read, and an early end, are said after the results
// (as find reports what it could not read), by sayHeld.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/NSLog.h"
#include "platform/search/SearchReport.h"

namespace zvk::tool {

class SearchRecords {
 public:
  // SHOWN maps a path the search names to the one printed (the scope as typed, controls escaped
  // on a terminal); it is called from the logging threads.
  SearchRecords(bool sayAtOnce, std::function<std::string(const std::string&)> shown);
  ~SearchRecords();
  SearchRecords(const SearchRecords&) = delete;
  SearchRecords& operator=(const SearchRecords&) = delete;

  // Says the held records on stderr: the folders and entries not read, then an early end.
  void sayHeld();
  // From now on nothing logged is said, not even what is held (the run was interrupted).
  void silence();

  // A folder or entry could not be read, or the search ended early: exit status 1.
  bool anyFailure() const;

  // The line that says REPORT, without "zvk query: " and the newline.
  static std::string sentence(const zvk::search::SearchReport& report, const std::string& shownPath);

 private:
  void take(std::string_view line);

  mutable std::mutex lock_;  // before previous_: the sink uses it as soon as it is set
  const bool sayAtOnce_;
  const std::function<std::string(const std::string&)> shown_;
  std::vector<std::string> unread_;  // held sentences, in the order logged
  std::string endedEarly_;           // held sentence of the early end
  bool anyFailure_ = false;
  bool silent_ = false;
  zvk::LogSink previous_;
};

}  // namespace zvk::tool

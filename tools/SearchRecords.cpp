// The search's log records as zvk query says them.
#include "tools/SearchRecords.h"

#include <cstdio>
#include <utility>

namespace zvk::tool {

using zvk::search::ReportKind;
using zvk::search::SearchReport;

namespace {

bool isUnread(ReportKind kind) {
  return kind == ReportKind::UnreadableFolder || kind == ReportKind::PartlyReadableFolder ||
         kind == ReportKind::UnreadableEntry || kind == ReportKind::NotListed;
}

void say(const std::string& sentence) { std::fprintf(stderr, "zvk query: %s\n", sentence.c_str()); }

}  // namespace

SearchRecords::SearchRecords(bool sayAtOnce, std::function<std::string(const std::string&)> shown)
    : sayAtOnce_(sayAtOnce), shown_(std::move(shown)) {
  previous_ = zvk::setLogSink([this](std::string_view line) {
    // The sink runs inside the platform's logging call, which nothing may unwind through.
    try {
      take(line);
    } catch (...) {
      std::lock_guard guard(lock_);
      anyFailure_ = true;  // a record may have been lost: the run cannot say it read everything
    }
  });
}

SearchRecords::~SearchRecords() { zvk::setLogSink(std::move(previous_)); }

std::string SearchRecords::sentence(const SearchReport& report, const std::string& shownPath) {
  SearchReport said = report;
  said.path = shownPath;
  // The path ends the line, as find names what it could not read; the errno stays with the record.
  said.error = 0;
  std::string text = zvk::search::describeSearchReport(said);
  return report.kind == ReportKind::LiveUpdatesPolled ? "warning: " + text : text;
}

void SearchRecords::take(std::string_view line) {
  std::optional<SearchReport> report = zvk::search::readSearchReport(line);
  std::lock_guard guard(lock_);
  if (silent_) return;
  if (!report) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    return;
  }
  std::string text = sentence(*report, report->path.empty() ? report->path : shown_(report->path));
  bool unread = isUnread(report->kind), early = report->kind == ReportKind::Incomplete;
  anyFailure_ = anyFailure_ || unread || early;
  if (sayAtOnce_ || !(unread || early))
    say(text);
  else if (unread)
    unread_.push_back(std::move(text));
  else if (endedEarly_.empty())
    endedEarly_ = std::move(text);
}

void SearchRecords::sayHeld() {
  std::lock_guard guard(lock_);
  if (silent_) return;
  for (const std::string& text : unread_) say(text);
  if (!endedEarly_.empty()) say(endedEarly_);
  unread_.clear();
  endedEarly_.clear();
}

void SearchRecords::silence() {
  std::lock_guard guard(lock_);
  silent_ = true;
}

bool SearchRecords::anyFailure() const {
  std::lock_guard guard(lock_);
  return anyFailure_;
}

}  // namespace zvk::tool

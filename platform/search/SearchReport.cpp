// Search records in the platform's log: their text form, read back, and the bounded reporter.
#include "platform/search/SearchReport.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/runtime/NSLog.h"

namespace zvk::search {
namespace {

// Every message starts with this prefix. readSearchReport looks for it anywhere in a line, so the
// log's date and process prefix before it are skipped.
constexpr std::string_view kMarker = "NSMetadataQuery report: ";

// Pairs an enum value with its spelling in a record. formatSearchReport and readSearchReport both
// use the tables below, so a renamed entry changes the writer and the reader together.
template <typename Enum>
struct Named {
  Enum value;
  std::string_view name;
};

// Kind names come right after the marker. Each must hold no space, because readSearchReport takes
// the kind as the text up to the first space.
constexpr Named<ReportKind> kKindNames[] = {
    {ReportKind::UnreadableFolder, "unreadable-folder"},
    {ReportKind::PartlyReadableFolder, "partly-readable-folder"},
    {ReportKind::UnreadableEntry, "unreadable-entry"},
    {ReportKind::Incomplete, "incomplete"},
    {ReportKind::NotListed, "not-listed"},
    {ReportKind::LiveUpdatesPolled, "live-updates-polled"},
};

// Spellings for the reason= field of Incomplete records. They hold only plain bytes, so they pass
// through percent-encoding unchanged.
constexpr Named<EndReason> kReasonNames[] = {
    {EndReason::OutOfMemory, "out-of-memory"},
    {EndReason::OutOfDescriptors, "out-of-descriptors"},
    {EndReason::PatternBudget, "pattern-budget"},
    {EndReason::Failure, "failure"},
};

// Linear search over a small table. A value missing from the table gives "?", which valueOf does
// not match, so such a record would not read back.
template <typename Enum, size_t N>
std::string_view nameOf(const Named<Enum> (&table)[N], Enum value) {
  for (const auto& entry : table)
    if (entry.value == value) return entry.name;
  return "?";
}

// Exact, case-sensitive match. An unknown name gives nothing, and the caller rejects the whole
// record.
template <typename Enum, size_t N>
std::optional<Enum> valueOf(const Named<Enum> (&table)[N], std::string_view name) {
  for (const auto& entry : table)
    if (entry.name == name) return entry.value;
  return std::nullopt;
}

// Printable ASCII is kept as is, except space (0x20), which separates fields, and '%', which
// starts an escape.
bool keptPlain(unsigned char byte) { return byte > 0x20 && byte < 0x7F && byte != '%'; }

// Percent-encodes with uppercase hex digits. For example, a space becomes "%20", a newline becomes
// "%0A" and byte 0xE9 becomes "%E9".
void appendEncoded(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (keptPlain(byte)) {
      out += c;
    } else {
      out += '%';
      // The high nibble comes first, then the low one: 0xE9 gives 'E' then '9'.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
}

// Lowercase is accepted too, so "%e9" decodes even though appendEncoded never writes it.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes appendEncoded, more strictly. A raw byte that appendEncoded would have escaped rejects
// the value, and so does a '%' without two hex digits after it, such as a trailing "%4".
std::optional<std::string> decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (!keptPlain(static_cast<unsigned char>(text[i]))) return std::nullopt;
      out += text[i];
      continue;
    }
    int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    // "%E9" gives 14*16+9 = 233.
    out += static_cast<char>(high * 16 + low);
    // Together with the loop's ++i, this steps past the two hex digits.
    i += 2;
  }
  return out;
}

// Plain unsigned decimal only: at least one digit, no sign, no spaces. Leading zeros are allowed.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so the value never wraps. "18446744073709551615" is accepted.
    // "18446744073709551616" fails at its last digit, because 1844674407370955161 >
    // (UINT64_MAX-6)/10 = 1844674407370955160.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Copies text into a record that is being made while memory may be short: without memory the
// record goes out without it.
void assignQuietly(std::string& field, std::string_view text) noexcept {
  try {
    field.assign(text);
  } catch (...) {
  }
}

// Writes " key=value". The leading space is the separator that readSearchReport splits on, and the
// encoded value can hold no space of its own.
void appendField(std::string& out, std::string_view key, std::string_view value) {
  out += ' ';
  out += key;
  out += '=';
  appendEncoded(out, value);
}

}  // namespace

// Folder and entry records carry error and path, Incomplete carries reason, and NotListed and
// LiveUpdatesPolled carry count. Detail follows for any kind. Example: "NSMetadataQuery report:
// unreadable-folder error=13 path=/a%20b".
std::string formatSearchReport(const SearchReport& report) {
  std::string out(kMarker);
  out += nameOf(kKindNames, report.kind);
  switch (report.kind) {
    case ReportKind::UnreadableFolder:
    case ReportKind::PartlyReadableFolder:
    case ReportKind::UnreadableEntry:
      // An error of 0 is left out. The reader's default is also 0, so the record still compares
      // equal after a round trip.
      if (report.error != 0) appendField(out, "error", std::to_string(report.error));
      appendField(out, "path", report.path);
      break;
    case ReportKind::Incomplete: appendField(out, "reason", nameOf(kReasonNames, report.reason)); break;
    case ReportKind::NotListed:
    case ReportKind::LiveUpdatesPolled: appendField(out, "count", std::to_string(report.count)); break;
  }
  // An empty detail is omitted for the same reason: it reads back as the default empty string.
  if (!report.detail.empty()) appendField(out, "detail", report.detail);
  return out;
}

// The kind is the text after the first marker up to a space. Every following field must be
// key=value with a decodable value, or the whole record is rejected.
std::optional<SearchReport> readSearchReport(std::string_view line) {
  size_t at = line.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + kMarker.size());
  size_t space = rest.find(' ');
  // With no space, substr(0, npos) takes the rest of the line and the field loop never runs.
  std::optional<ReportKind> kind = valueOf(kKindNames, rest.substr(0, space));
  if (!kind) return std::nullopt;
  SearchReport report;
  report.kind = *kind;
  bool hasPath = false, hasReason = false, hasCount = false;
  // On the last field, space becomes npos and the loop ends. Two spaces in a row make an empty
  // field with no '=', which rejects the record.
  while (space != std::string_view::npos) {
    rest = rest.substr(space + 1);
    space = rest.find(' ');
    std::string_view field = rest.substr(0, space);
    size_t equals = field.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view key = field.substr(0, equals);
    std::optional<std::string> value = decoded(field.substr(equals + 1));
    if (!value) return std::nullopt;
    if (key == "path") {
      // A repeated key overwrites the earlier one, so the last occurrence wins.
      report.path = std::move(*value);
      hasPath = true;
    } else if (key == "error") {
      std::optional<std::uint64_t> error = number(*value);
      // Values above 4095 are rejected, so the cast to int cannot overflow.
      if (!error || *error > 4095) return std::nullopt;
      report.error = static_cast<int>(*error);
    } else if (key == "reason") {
      std::optional<EndReason> reason = valueOf(kReasonNames, *value);
      if (!reason) return std::nullopt;
      report.reason = *reason;
      hasReason = true;
    } else if (key == "count") {
      std::optional<std::uint64_t> count = number(*value);
      if (!count) return std::nullopt;
      report.count = *count;
      hasCount = true;
    } else if (key == "detail") {
      report.detail = std::move(*value);
    }
    // Keys this reader does not know are left for newer readers.
  }
  // Required fields are checked only after all fields are read, so field order does not matter.
  // Error and detail stay optional for every kind.
  switch (report.kind) {
    case ReportKind::UnreadableFolder:
    case ReportKind::PartlyReadableFolder:
    case ReportKind::UnreadableEntry:
      if (!hasPath) return std::nullopt;
      break;
    case ReportKind::Incomplete:
      if (!hasReason) return std::nullopt;
      break;
    case ReportKind::NotListed:
    case ReportKind::LiveUpdatesPolled:
      if (!hasCount) return std::nullopt;
      break;
  }
  return report;
}

std::string describeSearchReport(const SearchReport& report) {
  // The errno text is added only for a nonzero error.
  std::string because = report.error != 0 ? std::string(": ") + std::strerror(report.error) : std::string();
  switch (report.kind) {
    case ReportKind::UnreadableFolder: return "cannot read folder: " + report.path + because;
    case ReportKind::PartlyReadableFolder:
      return "cannot look inside folder (names only, other attributes unknown): " + report.path + because;
    case ReportKind::UnreadableEntry: return "cannot read: " + report.path + because;
    case ReportKind::NotListed:
      return std::to_string(report.count) + " more folders or entries could not be read (not listed)";
    case ReportKind::LiveUpdatesPolled:
      // A count of 0 means every folder, so the sentence says "folders". Any other count says
      // "some folders" and leaves out the number.
      return std::string(report.count == 0 ? "folders" : "some folders") +
             " cannot be watched for changes, so they are looked at again now and then: changes show later" +
             (report.detail.empty() ? "" : " (" + report.detail + ")");
    case ReportKind::Incomplete: {
      std::string why;
      switch (report.reason) {
        case EndReason::OutOfMemory: why = "out of memory"; break;
        case EndReason::OutOfDescriptors: why = "no file descriptor could be had"; break;
        case EndReason::PatternBudget: why = "a regular expression took too long"; break;
        case EndReason::Failure: why = "it failed"; break;
      }
      return "the search ended early, its results are incomplete: " + why +
             (report.detail.empty() ? "" : " (" + report.detail + ")");
    }
  }
  // Reached only when kind holds a value outside the enumerators.
  return report.detail;
}

// Formatting and NSLog may allocate. The exception is swallowed because every caller is noexcept.
void SearchReporter::log(const SearchReport& report) noexcept {
  try {
    std::string message = formatSearchReport(report);
    NSLog("%s", message.c_str());
  } catch (...) {
    // Out of memory while logging: the record is lost, the query's state still says what happened.
  }
}

// Deduplication and the decision to list are made under the lock. Logging happens after it is
// released, so other workers do not wait on log output.
void SearchReporter::unreadable(ReportKind kind, std::string_view path, int error) noexcept {
  bool list = false;
  {
    std::lock_guard guard(lock_);
    anyUnreadable_ = true;
    try {
      // A repeated path returns before either counter moves. anyUnreadable_ has already been set
      // either way.
      if (!seen_.emplace(path).second) return;
    } catch (...) {
      // No memory to remember the path: it may be told twice, never left out.
    }
    // The first kMaxListed (100) distinct paths each get a record. From the 101st on, only
    // notListed_ grows, and finish() logs it as one NotListed record.
    list = listed_ < kMaxListed;
    if (list)
      ++listed_;
    else
      ++notListed_;
  }
  if (!list) return;
  SearchReport report;
  report.kind = kind;
  report.error = error;
  // path is a caller's view, copied here after the lock is released. It must stay valid until this
  // call returns.
  assignQuietly(report.path, path);
  log(report);
}

void SearchReporter::incomplete(EndReason reason, std::string_view detail) noexcept {
  {
    std::lock_guard guard(lock_);
    // Only the first call on a reporter logs, and finish() never clears this flag.
    if (endedEarly_) return;  // the first reason is the one that ended it
    endedEarly_ = true;
  }
  SearchReport report;
  report.kind = ReportKind::Incomplete;
  report.reason = reason;
  assignQuietly(report.detail, detail);
  log(report);
}

void SearchReporter::polled(std::uint64_t folders, std::string_view why) noexcept {
  {
    std::lock_guard guard(lock_);
    // Told once per reporter: finish() leaves polledTold_ set.
    if (polledTold_) return;
    polledTold_ = true;
  }
  SearchReport report;
  report.kind = ReportKind::LiveUpdatesPolled;
  report.count = folders;
  assignQuietly(report.detail, why);
  log(report);
}

// The count is taken and zeroed under the lock, then logged outside it. seen_ and listed_ are not
// reset, so after the first 100 paths, later ones keep counting toward the next finish().
void SearchReporter::finish() noexcept {
  std::uint64_t more;
  {
    std::lock_guard guard(lock_);
    more = notListed_;
    notListed_ = 0;
  }
  if (more == 0) return;
  SearchReport report;
  report.kind = ReportKind::NotListed;
  report.count = more;
  log(report);
}

// Also true for paths that were counted but not listed.
bool SearchReporter::anyUnreadable() const {
  std::lock_guard guard(lock_);
  return anyUnreadable_;
}

bool SearchReporter::endedEarly() const {
  std::lock_guard guard(lock_);
  return endedEarly_;
}

}  // namespace zvk::search

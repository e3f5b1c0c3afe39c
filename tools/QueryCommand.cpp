// zvk query: a file metadata search through the plug-in's NSMetadataQueryZVK in a host, printed as
// desktop search tools print it: one path a line, attributes, counts, groups, live changes.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_set>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "host/calls/HostException.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"
#include "platform/runtime/Ref.h"
#include "tools/ArgumentValues.h"
#include "tools/Commands.h"
#include "tools/ErrorText.h"
#include "tools/HostCollections.h"
#include "tools/LogCapture.h"
#include "tools/OptionTable.h"
#include "tools/PredicateCheck.h"
#include "tools/QueryFailure.h"
#include "tools/QueryOptions.h"
#include "tools/QueryOutput.h"
#include "tools/QueryPredicate.h"
#include "tools/QueryScopes.h"
#include "tools/ResultChanges.h"
#include "tools/ResultLines.h"
#include "tools/ResultReader.h"
#include "tools/SearchRecords.h"
#include "tools/StopSignals.h"

namespace zvk::tool {
namespace {

using zvk::host::ArrayRef;
using zvk::host::Host;
using zvk::host::HostValue;
using zvk::host::ObjectRef;

// Standard output failed (a full disk, a closed reader): what errno said.
struct OutputFailure {
  int error;
};

// A stop was requested while results were printed: the rest is left out.
struct Interrupted {};

class QuerySession {
 public:
  QuerySession(Host& host, const QueryRequest& request)
      : host_(host),
        request_(request),
        lines_(request, !request.nulTerminated && isatty(STDOUT_FILENO)),
        errorLines_(request, isatty(STDERR_FILENO)),
        // Without an order or groups to wait for, each result goes out as the search reports it.
        streaming_(!request.live && !request.count && request.groups.empty() && request.sortKeys.empty()) {}

  int run(const StopSignals* stop) {
    stop_ = stop;
    query_ = host_.newInstance("NSMetadataQueryZVK", {}, handlers());
    configure();
    // The whole run, live updates too: the search says what it could not read at any time.
    SearchRecords records(request_.live,
                          [this](const std::string& path) { return errorLines_.shown(reader_->typedPath(path)); });
    try {
      search(records);
    } catch (const Interrupted&) {
      return interrupted(records);
    } catch (const OutputFailure& failure) {
      records.silence();
      host_.call(query_, "stopQuery");
      std::fprintf(stderr, "zvk query: cannot write the results: %s\n", std::strerror(failure.error));
      return 1;
    }
    if (stop_->requested()) return interrupted(records);
    int status = partlyFailed_ || records.anyFailure() ? 1 : 0;
    if (status == 0 && request_.failOnEmpty && resultCount_ == 0) return 1;
    return status;
  }

 private:
  void search(SearchRecords& records) {
    if (!host_.call(query_, "startQuery").toBool()) throw QueryFailure{"the search did not start"};
    started_ = std::chrono::steady_clock::now();
    host_.runEventLoop([&] { return finished_ || failure_ || stop_->requested(); });
    if (stop_->requested()) throw Interrupted{};
    rethrowFailure();
    if (!request_.live) {
      host_.call(query_, "stopQuery");
      printResults();
    } else {
      watchScopes();
      if (stop_->requested()) throw Interrupted{};
      rethrowFailure();
      host_.call(query_, "stopQuery");
    }
    flush();
    // After the results, as find reports what it could not read.
    records.sayHeld();
  }

  // Interrupted: what was printed stays, nothing more is (not even the search's last records).
  int interrupted(SearchRecords& records) {
    records.silence();
    host_.call(query_, "stopQuery");
    std::fflush(stdout);
    return stop_->exitStatus();
  }

  void write(const std::string& text) {
    if (stop_->requested()) throw Interrupted{};
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::ferror(stdout))
      throw OutputFailure{errno};
  }

  void flush() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw OutputFailure{errno};
  }

  zvk::host::Host::EventHandlers handlers() {
    // The query observes only the events that have a handler when it is made: those it needs.
    zvk::host::Host::EventHandlers list;
    auto guarded = [this](void (QuerySession::*member)()) {
      return [this, member](const HostValue&, std::span<const HostValue>) {
        // Nothing may unwind through the plug-in: failures wait for the loop to end.
        try {
          if (!failure_) (this->*member)();
        } catch (...) {
          failure_ = std::current_exception();
        }
        return HostValue();
      };
    };
    list.emplace_back("DidFinishGathering", guarded(&QuerySession::didFinishGathering));
    // A progress line on a terminal that also shows the results would be torn by them.
    showProgress_ = isatty(STDERR_FILENO) && !(streaming_ && isatty(STDOUT_FILENO));
    if (showProgress_ || streaming_) list.emplace_back("GatheringProgress", guarded(&QuerySession::gatheringProgress));
    if (request_.live) list.emplace_back("DidUpdate", guarded(&QuerySession::didUpdate));
    return list;
  }

  // The folders searched: those that exist, each missing one reported (the others are still
  // searched, as find does); none at all is an error.
  std::vector<ScopePath> existingScopes() {
    QueryScopes scopes;
    try {
      scopes = resolveQueryScopes(request_.scopes);
    } catch (const CurrentFolderUnknown& unknown) {
      throw QueryFailure{std::string("cannot tell the current folder (") + std::strerror(unknown.error) +
                         "): give -onlyin a full path"};
    }
    std::string report;
    for (const std::string& scope : scopes.missing)
      report += (report.empty() ? "" : "\nzvk query: ") + ("no such folder: " + scope);
    if (scopes.found.empty()) throw QueryFailure{report};  // nothing to search: bad input
    if (!report.empty()) std::fprintf(stderr, "zvk query: %s\n", report.c_str());
    partlyFailed_ = !scopes.missing.empty();
    return scopes.found;
  }

  void configure() {
    ObjectRef predicate = QueryPredicateBuilder(host_, request_).build();
    scopePaths_ = existingScopes();
    for (const ScopePath& scope : scopePaths_) scopes_.push_back(scope.typed);
    reader_.emplace(host_, scopePaths_);
    host_.call(query_, "setSearchScopes", {stringArray(scopes_)});
    host_.set(query_, "predicate", HostValue(predicate));
    if (!request_.sortKeys.empty()) {
      std::vector<ObjectRef> descriptors;
      for (const SortKey& key : request_.sortKeys)
        descriptors.push_back(host_.newInstance("NSSortDescriptorZVK", {key.attribute, key.ascending}));
      host_.call(query_, "setSortDescriptors", {objectArray(descriptors)});
    }
    if (!request_.groups.empty()) host_.call(query_, "setGroupingAttributes", {stringArray(request_.groups)});
    // Unless asked otherwise, no batching: with the platform's default (a second between
    // notifications) progress and streamed results would come up to a second late. Live changes
    // are batched a little, so that a write (often a truncation, then the bytes) is one change.
    constexpr double kLiveBatching = 0.2;
    host_.set(query_, "notificationBatchingInterval",
              HostValue(request_.interval.value_or(request_.live ? kLiveBatching : 0.0)));
  }

  ResultRecord read(const ObjectRef& item) {
    ResultRecord record;
    record.path = reader_->path(item);
    for (const std::string& key : request_.attributes)
      record.values.push_back(reader_->attribute(item, key, record.path));
    return record;
  }

  void gatheringProgress() {
    if (streaming_) streamNewResults();
    if (!showProgress_) return;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    constexpr double kProgressSpacing = 0.1;  // seconds between two progress lines
    if (progressShown_ && seconds - progressShownAt_ < kProgressSpacing) return;
    progressShownAt_ = seconds;
    long long matches = host_.call(query_, "resultCount").toInt64();
    std::fprintf(stderr, "\r\033[Ksearching: %lld matches, %.1f s", matches, seconds);
    std::fflush(stderr);
    progressShown_ = true;
  }

  void didFinishGathering() {
    finished_ = true;
    if (progressShown_) {
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
      progressShown_ = false;
    }
    if (!request_.live) return;
    // Live: the results go out before the first change, which may come in the same turn. Listed
    // plainly, they are read once, for the list and for the comparisons to come.
    if (request_.count || !request_.groups.empty()) {
      printResults();
      if (!request_.count) compareResults();
      return;
    }
    for (const ResultChanges::Change& change : compareResults()) write(lines_.line(change.record));
    resultCount_ = host_.call(query_, "resultCount").toInt64();
    flush();
  }

  // What tells that a live result changed: its size and status change time.
  std::string fingerprint(const ObjectRef& item) {
    return std::to_string(host_.get(item, "FileSize").toUInt64()) + '|' +
           plainText(reader_->value(host_.call(item, "valueForAttribute", {"kMDItemAttributeChangeDate"})));
  }

  std::vector<ResultChanges::Change> compareResults() {
    return changes_.update(
        objectsOf(host_.call(query_, "results")), [this](const ObjectRef& item) { return read(item); },
        [this](const ObjectRef& item) { return fingerprint(item); });
  }

  void didUpdate() {
    if (request_.count) {
      write(std::to_string(host_.call(query_, "resultCount").toInt64()) + "\n");
    } else {
      static constexpr struct {
        const char* mark;
        const char* change;
      } kMarks[] = {{"+ ", "added"}, {"~ ", "changed"}, {"- ", "removed"}};
      for (const ResultChanges::Change& change : compareResults()) {
        const auto& mark = kMarks[static_cast<int>(change.kind)];
        write(lines_.line(change.record, request_.json ? "" : mark.mark, request_.json ? mark.change : ""));
      }
    }
    flush();
  }

  // Live, until stopped: the changes as they come, and a word on stderr when a folder searched goes
  // away or comes back (the search itself looks for it again).
  void watchScopes() {
    std::vector<ObjectRef> folders;
    std::vector<bool> present;
    for (const std::string& scope : scopes_) {
      folders.push_back(host_.newFolderItem(scope));
      present.push_back(true);
    }
    constexpr double kScopeCheckSeconds = 0.25;
    while (!stop_->requested() && !failure_) {
      host_.runEventLoop([&] { return stop_->requested() || failure_; }, kScopeCheckSeconds);
      for (size_t i = 0; i < folders.size(); ++i) {
        bool exists = host_.get(folders[i], "Exists").toBool();
        if (exists == present[i]) continue;
        present[i] = exists;
        flush();
        if (exists)
          std::fprintf(stderr, "zvk query: folder back, searching it again: %s\n", scopes_[i].c_str());
        else
          std::fprintf(stderr, "zvk query: warning: folder gone, waiting for it to come back: %s\n",
                       scopes_[i].c_str());
        std::fflush(stderr);
      }
    }
  }

  // Streaming: the results not printed yet, printed now. A host program's progress event does
  // not carry the items it adds, so the results are looked through; to keep that from costing
  // more than the printing, it waits until the results have doubled or half a second has passed.
  void streamNewResults() {
    auto now = std::chrono::steady_clock::now();
    auto unprinted = host_.call(query_, "resultCount").toInt64() - static_cast<long long>(printed_.size());
    constexpr auto kLongestWait = std::chrono::milliseconds(500);
    if (unprinted <= 0 || (unprinted < static_cast<long long>(printed_.size()) && now - lastStreamScan_ < kLongestWait))
      return;
    lastStreamScan_ = now;
    HostValue results = host_.call(query_, "results");
    for (intptr_t i = 0, count = zvk::host::arrayCount(results.array()); i < count; ++i) {
      REALobject item = zvk::host::arrayElement<REALobject>(results.array(), i);
      if (!printed_.insert(item).second) continue;
      AutoreleasePool pool;
      printedItems_.push_back(ObjectRef::retain(item));  // keeps the item's host object the same
      write(lines_.line(read(printedItems_.back())));
    }
    flush();
  }

  // After the walk: each result in turn, printed unless it was streamed already (its host object
  // is then one of those held). Nothing more will be streamed, so a result printed now is let go
  // at once instead of held, which keeps the host's objects and the wrappers' index small.
  void printUnprintedByIndex() {
    for (long long i = 0; i < resultCount_; ++i) {
      AutoreleasePool pool;
      ObjectRef item = host_.call(query_, "resultAtIndex", {HostValue::integer(i)}).objectRef();
      if (!item || printed_.contains(item.get())) continue;
      write(lines_.line(read(item)));
    }
  }

  void printResults() {
    resultCount_ = host_.call(query_, "resultCount").toInt64();
    if (!request_.groups.empty()) {
      for (const ObjectRef& group : objectsOf(host_.call(query_, "groupedResults"))) printGroup(group);
    } else if (request_.count) {
      write(std::to_string(resultCount_) + "\n");
    } else if (streaming_) {
      // The last batch is announced by the finish without its items: those not printed yet.
      if (static_cast<long long>(printed_.size()) < resultCount_) printUnprintedByIndex();
    } else {
      for (const ObjectRef& item : objectsOf(host_.call(query_, "results"))) {
        AutoreleasePool pool;
        write(lines_.line(read(item)));
      }
    }
    flush();
  }

  // A group and what it holds: its subgroups, else its results (with -count, neither).
  void printGroup(const ObjectRef& group, int level = 0) {
    if (request_.json) {
      write(groupJSON(group) + "\n");
      return;
    }
    std::string indent(2 * static_cast<size_t>(level), ' ');
    std::string attribute = host_.call(group, "attributeName").string();
    AttributeValue value = reader_->groupValue(group, attribute);
    write(indent + attribute + " = " + lines_.groupValue(value) + " (" +
          std::to_string(host_.call(group, "resultCount").toInt64()) + ")\n");
    std::vector<ObjectRef> subgroups = objectsOf(host_.call(group, "subgroups"));
    for (const ObjectRef& subgroup : subgroups) printGroup(subgroup, level + 1);
    if (!subgroups.empty() || request_.count) return;
    for (const ObjectRef& item : objectsOf(host_.call(group, "results"))) {
      AutoreleasePool pool;
      write(lines_.line(read(item), indent + "  "));
    }
  }

  std::string groupJSON(const ObjectRef& group) {
    std::string attribute = host_.call(group, "attributeName").string();
    std::string out = "{\"attribute\":";
    appendJSONString(out, attribute);
    out += ",\"value\":";
    appendJSON(out, reader_->groupValue(group, attribute), lines_.zone());
    out += ",\"count\":" + std::to_string(host_.call(group, "resultCount").toInt64());
    std::vector<ObjectRef> subgroups = objectsOf(host_.call(group, "subgroups"));
    if (!subgroups.empty()) {
      out += ",\"subgroups\":[";
      for (size_t i = 0; i < subgroups.size(); ++i) out += (i ? "," : "") + groupJSON(subgroups[i]);
      out += ']';
    } else if (!request_.count) {
      out += ",\"results\":[";
      std::vector<ObjectRef> items = objectsOf(host_.call(group, "results"));
      for (size_t i = 0; i < items.size(); ++i) {
        AutoreleasePool pool;
        std::string line = lines_.line(read(items[i]));
        line.pop_back();
        out += (i ? "," : "") + line;
      }
      out += ']';
    }
    return out + "}";
  }

  void rethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
  }

  Host& host_;
  const QueryRequest& request_;
  const StopSignals* stop_ = nullptr;
  ResultLines lines_;
  ResultLines errorLines_;              // for paths said on stderr
  std::optional<ResultReader> reader_;  // once the scopes are known
  ObjectRef query_;
  std::vector<std::string> scopes_;  // as typed, made absolute
  std::vector<ScopePath> scopePaths_;
  long long resultCount_ = 0;
  bool partlyFailed_ = false;  // a scope was missing
  const bool streaming_;
  bool showProgress_ = false;
  std::unordered_set<REALobject> printed_;  // streamed items' host objects, held by printedItems_
  std::vector<ObjectRef> printedItems_;
  std::chrono::steady_clock::time_point lastStreamScan_;
  ResultChanges changes_;
  bool finished_ = false;
  bool progressShown_ = false;
  double progressShownAt_ = 0;
  std::exception_ptr failure_;
  std::chrono::steady_clock::time_point started_;
};

int fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "zvk query: %s%s", message.c_str(), message.ends_with('\n') ? "" : "\n");
  return 2;
}

}  // namespace

namespace {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTeardownChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kTeardownChecked = true;
#else
constexpr bool kTeardownChecked = false;
#endif
#else
constexpr bool kTeardownChecked = false;
#endif

// A finished broad search leaves a million host objects, items and records behind, and freeing
// them one by one took 0.8 s after the last of a million paths was written; the system takes the
// whole process back at once. Everything the command says is flushed first. Sanitizer builds tear
// down as usual, since the teardown is part of what they check.
void exitWithoutTeardown(int status) {
  if (kTeardownChecked) return;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
}  // namespace

int queryCommand(const Arguments& arguments) {
  QueryRequest request;
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (std::string error = parseQueryRequest(arguments, request, now); !error.empty()) {
    std::fprintf(stderr, "zvk query: %s\n(zvk query -h for help)\n", error.c_str());
    return 2;
  }
  if (request.help) {
    std::fputs(commandUsage(*commandEntry("query")).c_str(), stdout);
    return 0;
  }
  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  // Before any thread starts, so that none of them takes the signals.
  std::optional<StopSignals> stop;
  stop.emplace();

  std::unique_ptr<Host> host;
  try {
    host = std::make_unique<Host>();
    if (std::string sibling = siblingPath(); !sibling.empty()) host->load(sibling);
    host->load(pluginPath());
  } catch (const zvk::host::HostError& failure) {
    std::fprintf(stderr, "zvk query: %s\n", failure.what());
    return 1;
  }
  // Host objects and exceptions must be gone before the host is.
  try {
    AutoreleasePool pool;
    QuerySession run(*host, request);
    int status = run.run(&*stop);
    exitWithoutTeardown(status);
    return status;
  } catch (const QueryFailure& failure) {
    return fail(failure.message);
  } catch (const zvk::host::HostException& exception) {
    return fail(reasonOf(exception));
  } catch (const zvk::host::HostError& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "zvk query: %s\n", failure.what());
    return 1;
  } catch (const std::exception& failure) {
    // Not expected: said in one line rather than let out as an abort.
    std::fflush(stdout);
    std::fprintf(stderr, "zvk query: the search failed: %s\n", failure.what());
    return 1;
  }
}

}  // namespace zvk::tool

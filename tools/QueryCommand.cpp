// zvk query: a file metadata search through the plug-in's NSMetadataQueryZVK in a host, printed as
// desktop search tools print it: one path a line, attributes, counts, groups, live changes.
#include <ftw.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "host/calls/HostException.h"
#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/events/NSNotification.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSLog.h"
#include "platform/runtime/Ref.h"
#include "platform/search/NSMetadataQueryResultGroup.h"
#include "tools/Commands.h"
#include "tools/ErrorText.h"
#include "tools/LogCapture.h"
#include "tools/OptionTable.h"
#include "tools/PredicateCheck.h"
#include "tools/QueryOptions.h"
#include "tools/QueryOutput.h"
#include "tools/StopSignals.h"

namespace zvk::tool {
namespace {

using zvk::host::ArrayRef;
using zvk::host::Host;
using zvk::host::HostValue;
using zvk::host::ObjectRef;

// A failure to report (its first line after "zvk query: ") and exit status 2.
struct QueryFailure {
  std::string message;
};

// What a shell reports for a command ended by Ctrl-C.
constexpr int kInterruptedStatus = 128 + 2;

// Seconds between 1970 and the platform's reference date (2001-01-01T00:00:00Z).
constexpr double kReferenceDateSince1970 = 978307200;

template <class T>
T* handleOf(Host& host, const ObjectRef& object) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(host.get(object, "Handle").toInt64()));
}

std::vector<ObjectRef> objectsOf(const HostValue& array) {
  std::vector<ObjectRef> objects;
  for (intptr_t i = 0, count = zvk::host::arrayCount(array.array()); i < count; ++i)
    objects.push_back(ObjectRef::retain(zvk::host::arrayElement<REALobject>(array.array(), i)));
  return objects;
}

HostValue objectArray(const std::vector<ObjectRef>& objects) {
  std::vector<REALobject> raw;
  for (const ObjectRef& object : objects) raw.push_back(object.get());
  return HostValue(ArrayRef::adopt(zvk::host::newObjectArray(raw)));
}

HostValue stringArray(const std::vector<std::string>& strings) {
  return HostValue(ArrayRef::adopt(zvk::host::newStringArray(strings)));
}

NSObject* platformAttribute(const NSObject* item, const char* key) {
  return item ? item->valueForKey(NSString::stringWithUTF8String(key)) : nullptr;
}

// Lines of output for items read through the host, with the platform item as the fallback where
// the host's values are not exact (see QueryOutput.h).
class ItemPrinter {
 public:
  ItemPrinter(Host& host, const QueryRequest& request)
      : host_(host), request_(request), escapeControls_(!request.nulTerminated && isatty(STDOUT_FILENO)) {}

  // Text for a terminal: control characters in a name would move the cursor or pass for another
  // line, so they are shown escaped (\n, \t, \xNN). Piped output keeps the bytes.
  std::string shown(std::string text) const {
    if (!escapeControls_) return text;
    std::string out;
    for (unsigned char c : text) {
      if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
      else if (c == '\n') out += "\\n";
      else if (c == '\t') out += "\\t";
      else {
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", c);
        out += escape;
      }
    }
    return out;
  }

  std::string line(const ObjectRef& item, std::string_view prefix = "", std::string_view change = "") {
    std::string path = host_.get(item, "Path").string();
    NSObject* platformItem = nullptr;
    if (path.empty() || path.find("\xEF\xBF\xBD") != std::string::npos) {
      platformItem = handleOf<NSObject>(host_, item);
      path = attributeFromPlatform(platformAttribute(platformItem, "kMDItemPath")).text;
    }
    std::vector<AttributeValue> values;
    for (const std::string& key : request_.attributes) {
      std::optional<AttributeValue> value = attributeFromHost(host_.call(item, "valueForAttribute", {key}));
      if (!value) {
        if (!platformItem) platformItem = handleOf<NSObject>(host_, item);
        value = attributeFromPlatform(platformAttribute(platformItem, key.c_str()));
      }
      values.push_back(std::move(*value));
    }
    return format(path, values, prefix, change);
  }

  // An item of a change notification: a platform item, read directly.
  std::string line(const NSObject* item, std::string_view prefix, std::string_view change) {
    std::string path = attributeFromPlatform(platformAttribute(item, "kMDItemPath")).text;
    std::vector<AttributeValue> values;
    for (const std::string& key : request_.attributes)
      values.push_back(attributeFromPlatform(platformAttribute(item, key.c_str())));
    return format(path, values, prefix, change);
  }

 private:
  std::string format(const std::string& path, const std::vector<AttributeValue>& values, std::string_view prefix,
                     std::string_view change) const {
    std::string out(prefix);
    if (request_.json) {
      out += '{';
      if (!change.empty()) {
        out += "\"change\":";
        appendJSONString(out, change);
        out += ',';
      }
      out += "\"path\":";
      appendJSONString(out, path);
      for (size_t i = 0; i < values.size(); ++i) {
        out += ',';
        appendJSONString(out, request_.attributes[i]);
        out += ':';
        appendJSON(out, values[i]);
      }
      out += '}';
    } else {
      out += shown(path);
      for (const AttributeValue& value : values) out += '\t' + shown(plainText(value));
    }
    out += request_.nulTerminated ? '\0' : '\n';
    return out;
  }

  Host& host_;
  const QueryRequest& request_;
  const bool escapeControls_;
};

// The number of unreadable folders in the search's walk statistics line, if LINE is that line.
std::optional<unsigned long long> unreadableCount(const std::string& line) {
  size_t at = line.find("NSMetadataQuery: walked ");
  if (at == std::string::npos) return std::nullopt;
  unsigned long long folders = 0, entries = 0, unreadable = 0;
  if (std::sscanf(line.c_str() + at, "NSMetadataQuery: walked %llu folders and %llu entries; %llu unreadable", &folders,
                  &entries, &unreadable) != 3)
    return std::nullopt;
  return unreadable;
}

// The folders under ROOT that cannot be listed, as find names them; links are not followed.
std::vector<std::string> unreadableFoldersUnder(const std::string& root) {
  static std::vector<std::string>* found;
  std::vector<std::string> folders;
  found = &folders;
  ::nftw(
      root.c_str(),
      [](const char* path, const struct stat*, int type, struct FTW*) {
        if (type == FTW_DNR) found->emplace_back(path);
        return 0;
      },
      32, FTW_PHYS);
  return folders;
}

void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

class QueryRun {
 public:
  QueryRun(Host& host, const QueryRequest& request)
      : host_(host),
        request_(request),
        printer_(host, request),
        // Without an order or groups to wait for, each result goes out as the search reports it.
        streaming_(!request.live && !request.count && !request.group && request.sortKeys.empty()) {}

  int run(const StopSignals* stop) {
    query_ = host_.newInstance("NSMetadataQueryZVK", {}, handlers());
    configure();
    std::vector<std::string> logged;
    {
      // The walk's statistics say whether folders were refused; other lines go to stderr as they were.
      std::optional<LogCapture> capture;
      if (!request_.live) {
        ::setenv("ZVK_SEARCH_DEBUG", "1", 1);
        capture.emplace(logged);
      }
      if (!host_.call(query_, "startQuery").toBool()) throw QueryFailure{"the search did not start"};
      started_ = std::chrono::steady_clock::now();
      host_.runEventLoop([&] { return finished_ || failure_ || stop->requested(); });
    }
    if (stop->requested()) {
      // Interrupted: what was printed stays, nothing more is (not even the walk's last log line).
      zvk::setLogSink([](std::string_view) {});
      host_.call(query_, "stopQuery");
      std::fflush(stdout);
      return kInterruptedStatus;
    }
    unsigned long long unreadable = 0;
    for (const std::string& line : logged) {
      if (std::optional<unsigned long long> count = unreadableCount(line)) unreadable += *count;
      else std::fprintf(stderr, "%s\n", line.c_str());
    }
    rethrowFailure();
    if (!request_.live) {
      host_.call(query_, "stopQuery");
      printResults();
    } else {
      host_.runEventLoop([&] { return stop->requested() || failure_; });
      rethrowFailure();
      host_.call(query_, "stopQuery");
    }
    int status = partlyFailed_ ? 1 : 0;
    if (unreadable > 0 && reportUnreadable()) status = 1;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "zvk query: cannot write the results: %s\n", std::strerror(errno));
      return 1;
    }
    if (status == 0 && request_.failOnEmpty && resultCount_ == 0) return 1;
    return status;
  }

 private:
  zvk::host::Host::EventHandlers handlers() {
    // The query observes only the events that have a handler when it is made: those it needs.
    zvk::host::Host::EventHandlers list;
    auto guarded = [this](void (QueryRun::*member)(const HostValue&)) {
      return [this, member](const HostValue&, std::span<const HostValue> arguments) {
        // Nothing may unwind through the plug-in: failures wait for the loop to end.
        try {
          if (!failure_) (this->*member)(arguments.empty() ? HostValue() : arguments[0]);
        } catch (...) {
          failure_ = std::current_exception();
        }
        return HostValue();
      };
    };
    list.emplace_back("DidFinishGathering", guarded(&QueryRun::didFinishGathering));
    // A progress line on a terminal that also shows the results would be torn by them.
    showProgress_ = isatty(STDERR_FILENO) && !(streaming_ && isatty(STDOUT_FILENO));
    if (showProgress_ || streaming_) list.emplace_back("GatheringProgress", guarded(&QueryRun::gatheringProgress));
    if (request_.live) list.emplace_back("DidUpdate", guarded(&QueryRun::didUpdate));
    return list;
  }

  // The folders searched: those that exist, each missing one reported (the others are still
  // searched, as find does); none at all is an error.
  std::vector<std::string> existingScopes() {
    std::vector<std::string> scopes = request_.scopes;
    if (scopes.empty()) scopes.push_back(std::filesystem::current_path().string());
    std::vector<std::string> found, missing;
    for (std::string& scope : scopes) {
      std::error_code error;
      if (!std::filesystem::exists(scope, error)) {
        missing.push_back(scope);
        continue;
      }
      scope = std::filesystem::absolute(scope, error).lexically_normal().string();
      if (scope.size() > 1 && scope.back() == '/') scope.pop_back();
      found.push_back(scope);
    }
    std::string report;
    for (const std::string& scope : missing) report += (report.empty() ? "" : "\nzvk query: ") + ("no such folder: " + scope);
    if (found.empty()) throw QueryFailure{report};  // nothing to search: bad input
    if (!report.empty()) std::fprintf(stderr, "zvk query: %s\n", report.c_str());
    partlyFailed_ = !missing.empty();
    return found;
  }

  void configure() {
    ObjectRef predicate = makePredicate();
    scopes_ = existingScopes();
    host_.call(query_, "setSearchScopes", {stringArray(scopes_)});
    host_.set(query_, "predicate", HostValue(predicate));
    if (!request_.sortKeys.empty()) {
      std::vector<ObjectRef> descriptors;
      for (const SortKey& key : request_.sortKeys)
        descriptors.push_back(host_.newInstance("NSSortDescriptorZVK", {key.attribute, key.ascending}));
      host_.call(query_, "setSortDescriptors", {objectArray(descriptors)});
    }
    if (request_.group) host_.call(query_, "setGroupingAttributes", {stringArray({*request_.group})});
    // Unless asked otherwise, no batching: with the platform's default (a second between
    // notifications) progress, streamed results and live changes would come up to a second late.
    host_.set(query_, "notificationBatchingInterval", HostValue(request_.interval.value_or(0.0)));
  }

  // The predicate as the search's engine reads FORMAT, checked before the search: a parse error
  // points at its place, mistakes that hold for every file fail, unknown keys are warned about.
  // Nothing when FORMAT does not parse but is a bare word (a name to search for).
  std::optional<std::string> checkFormat(const std::string& format) {
    NSPredicate* parsed = nullptr;
    try {
      parsed = NSPredicate::predicateWithFormat(NSString::stringWithUTF8(format));
    } catch (NSException* exception) {
      if (isBareWord(format)) return format;
      throw QueryFailure{"bad predicate: " + parseErrorText(format, exception)};
    }
    PredicateFindings findings = checkPredicate(parsed);
    for (const std::string& warning : findings.warnings) std::fprintf(stderr, "zvk query: warning: %s\n", warning.c_str());
    if (!findings.errors.empty()) {
      std::string message;
      for (const std::string& error : findings.errors) message += (message.empty() ? "" : "\nzvk query: ") + error;
      throw QueryFailure{message};
    }
    return std::nullopt;
  }

  ObjectRef predicateFromFormat(const std::string& format, std::vector<HostValue> arguments) {
    std::vector<HostValue> callArguments{HostValue(format)};
    std::vector<ObjectRef> variants;
    for (const HostValue& argument : arguments) variants.push_back(host_.newVariant(argument));
    if (!variants.empty()) callArguments.push_back(objectArray(variants));
    HostValue made;
    std::vector<std::string> logged;
    {
      // The plug-in logs the exception it raises; the command says it once, in its own words.
      LogCapture capture(logged);
      try {
        made = host_.callShared("NSPredicateZVK", "predicateWithFormat", callArguments);
      } catch (const zvk::host::HostException& exception) {
        throw QueryFailure{"bad predicate: " + reasonOf(exception)};
      }
    }
    // Without the sibling plug-in, format errors are only logged.
    if (made.isNil()) throw QueryFailure{"bad predicate: " + format};
    for (const std::string& line : logged) std::fprintf(stderr, "%s\n", line.c_str());
    return made.objectRef();
  }

  ObjectRef makePredicate() {
    std::vector<ObjectRef> parts;
    std::vector<std::string> names = request_.names;
    if (request_.predicate) {
      if (std::optional<std::string> word = checkFormat(*request_.predicate)) names.push_back(*word);
      else parts.push_back(predicateFromFormat(*request_.predicate, {}));
    }
    // The text goes in as an argument, so quotes and backslashes in it are plain characters.
    for (const std::string& name : names)
      parts.push_back(predicateFromFormat("kMDItemFSName CONTAINS[c] %@", {HostValue(name)}));
    if (request_.modifiedAfter)
      parts.push_back(predicateFromFormat("kMDItemFSContentChangeDate > CAST(%@, \"NSDate\")",
                                          {HostValue(*request_.modifiedAfter - kReferenceDateSince1970)}));
    if (parts.size() == 1) return parts.front();
    constexpr int kAndPredicateType = 1;
    return host_.newInstance("NSCompoundPredicateZVK", {kAndPredicateType, objectArray(parts)});
  }

  // Folders the walk could not list, once each, after the results (as find reports them).
  bool reportUnreadable() {
    bool any = false;
    for (const std::string& scope : scopes_)
      for (const std::string& folder : unreadableFoldersUnder(scope)) {
        std::fprintf(stderr, "zvk query: cannot read folder: %s\n", folder.c_str());
        any = true;
      }
    return any;
  }

  void gatheringProgress(const HostValue& notification) {
    if (streaming_) printAdded(notification);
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

  void didFinishGathering(const HostValue&) {
    finished_ = true;
    if (progressShown_) {
      std::fputs("\r\033[K", stderr);
      std::fflush(stderr);
      progressShown_ = false;
    }
    // Live: the results go out before the first change, which may come in the same turn.
    if (request_.live) printResults();
  }

  void didUpdate(const HostValue& notificationObject) {
    if (!notificationObject.object()) return;
    auto* notification = handleOf<NSNotification>(host_, notificationObject.objectRef());
    NSDictionary* info = notification ? notification->userInfo() : nullptr;
    if (!info) return;
    static constexpr struct {
      const char* key;
      const char* mark;
      const char* change;
    } kChanges[] = {{"kMDQueryUpdateAddedItems", "+ ", "added"},
                    {"kMDQueryUpdateChangedItems", "~ ", "changed"},
                    {"kMDQueryUpdateRemovedItems", "- ", "removed"}};
    if (request_.count) {
      write(std::to_string(host_.call(query_, "resultCount").toInt64()) + "\n");
    } else {
      for (const auto& change : kChanges) {
        auto* items = static_cast<NSArray*>(info->objectForKey(NSString::stringWithUTF8String(change.key)));
        if (!items || !items->isKindOfClass(NSArray::classObject())) continue;
        for (NSUInteger i = 0; i < items->count(); ++i)
          write(printer_.line(items->objectAtIndex(i), request_.json ? "" : change.mark,
                              request_.json ? change.change : ""));
      }
    }
    std::fflush(stdout);
  }

  // The items a progress notification adds, printed at once.
  void printAdded(const HostValue& notificationObject) {
    NSArray* items = addedItems(notificationObject);
    for (NSUInteger i = 0; items && i < items->count(); ++i) {
      AutoreleasePool pool;
      NSObject* item = items->objectAtIndex(i);
      if (!printed_.insert(item).second) continue;
      write(printer_.line(item, "", ""));
    }
    std::fflush(stdout);
  }

  NSArray* addedItems(const HostValue& notificationObject) {
    if (!notificationObject.object()) return nullptr;
    auto* notification = handleOf<NSNotification>(host_, notificationObject.objectRef());
    NSDictionary* info = notification ? notification->userInfo() : nullptr;
    NSObject* items = info ? info->objectForKey(NSString::stringWithUTF8String("kMDQueryUpdateAddedItems")) : nullptr;
    return items && items->isKindOfClass(NSArray::classObject()) ? static_cast<NSArray*>(items) : nullptr;
  }

  void printResults() {
    resultCount_ = host_.call(query_, "resultCount").toInt64();
    if (request_.count) {
      write(std::to_string(resultCount_) + "\n");
    } else if (request_.group) {
      for (const ObjectRef& group : objectsOf(host_.call(query_, "groupedResults"))) printGroup(group);
    } else if (static_cast<long long>(printed_.size()) < resultCount_) {
      // Streaming, the last batch is announced by the finish without its items: those not printed.
      for (const ObjectRef& item : objectsOf(host_.call(query_, "results"))) {
        AutoreleasePool pool;
        if (!printed_.empty() && printed_.contains(handleOf<NSObject>(host_, item))) continue;
        write(printer_.line(item));
      }
    }
    std::fflush(stdout);
  }

  void printGroup(const ObjectRef& group) {
    std::optional<AttributeValue> value = attributeFromHost(host_.get(group, "value"));
    if (!value) value = attributeFromPlatform(handleOf<NSMetadataQueryResultGroup>(host_, group)->value());
    std::vector<ObjectRef> items = objectsOf(host_.call(group, "results"));
    if (request_.json) {
      std::string out = "{\"attribute\":";
      appendJSONString(out, *request_.group);
      out += ",\"value\":";
      appendJSON(out, *value);
      out += ",\"count\":" + std::to_string(items.size()) + ",\"results\":[";
      for (size_t i = 0; i < items.size(); ++i) {
        std::string line = printer_.line(items[i]);
        line.pop_back();
        out += (i ? "," : "") + line;
      }
      write(out + "]}\n");
      return;
    }
    std::string shownValue = value->kind == AttributeValue::Kind::Missing ? "(none)" : printer_.shown(plainText(*value));
    write(*request_.group + " = " + shownValue + " (" + std::to_string(items.size()) + ")\n");
    for (const ObjectRef& item : items) {
      AutoreleasePool pool;
      write(printer_.line(item, "  "));
    }
  }

  void rethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
  }

  Host& host_;
  const QueryRequest& request_;
  ItemPrinter printer_;
  ObjectRef query_;
  std::vector<std::string> scopes_;
  long long resultCount_ = 0;
  bool partlyFailed_ = false;  // a scope was missing
  const bool streaming_;
  bool showProgress_ = false;
  std::unordered_set<const NSObject*> printed_;  // streamed items (the query keeps them alive)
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
    QueryRun run(*host, request);
    return run.run(&*stop);
  } catch (const QueryFailure& failure) {
    return fail(failure.message);
  } catch (const zvk::host::HostException& exception) {
    return fail(reasonOf(exception));
  } catch (const zvk::host::HostError& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "zvk query: %s\n", failure.what());
    return 1;
  }
}

}  // namespace zvk::tool

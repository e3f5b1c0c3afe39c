// zvk query: a file metadata search through the plug-in's NSMetadataQueryZVK in a host, printed as
// desktop search tools print it: one path a line, attributes, counts, groups, live changes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "host/calls/HostException.h"
#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/events/NSNotification.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSLog.h"
#include "platform/runtime/Ref.h"
#include "platform/search/NSMetadataQueryResultGroup.h"
#include "tools/Commands.h"
#include "tools/QueryOptions.h"
#include "tools/QueryOutput.h"
#include "tools/StopSignals.h"

namespace zvk::tool {
namespace {

using zvk::host::ArrayRef;
using zvk::host::Host;
using zvk::host::HostValue;
using zvk::host::ObjectRef;

// A failure to report as one line and exit status 2.
struct QueryFailure {
  std::string message;
};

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
  ItemPrinter(Host& host, const QueryRequest& request) : host_(host), request_(request) {}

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
      out += path;
      for (const AttributeValue& value : values) out += '\t' + plainText(value);
    }
    out += '\n';
    return out;
  }

  Host& host_;
  const QueryRequest& request_;
};

// Platform log lines kept aside while it lives.
class LogCapture {
 public:
  explicit LogCapture(std::vector<std::string>& lines)
      : previous_(zvk::setLogSink([&lines](std::string_view line) { lines.emplace_back(line); })) {}
  ~LogCapture() { zvk::setLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

 private:
  zvk::LogSink previous_;
};

void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

class QueryRun {
 public:
  QueryRun(Host& host, const QueryRequest& request) : host_(host), request_(request), printer_(host, request) {}

  int run(const StopSignals* stop) {
    query_ = host_.newInstance("NSMetadataQueryZVK", {}, handlers());
    configure();
    if (!host_.call(query_, "startQuery").toBool()) throw QueryFailure{"the search did not start"};
    started_ = std::chrono::steady_clock::now();
    host_.runEventLoop([this] { return finished_ || failure_; });
    rethrowFailure();
    if (!request_.live) {
      host_.call(query_, "stopQuery");
      printResults();
      return 0;
    }
    host_.runEventLoop([&] { return stop->requested() || failure_; });
    rethrowFailure();
    host_.call(query_, "stopQuery");
    return 0;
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
    if (isatty(STDERR_FILENO)) list.emplace_back("GatheringProgress", guarded(&QueryRun::gatheringProgress));
    if (request_.live) list.emplace_back("DidUpdate", guarded(&QueryRun::didUpdate));
    return list;
  }

  void configure() {
    ObjectRef predicate = makePredicate();
    std::vector<std::string> scopes = request_.scopes;
    if (scopes.empty()) scopes.push_back(std::filesystem::current_path().string());
    for (std::string& scope : scopes) {
      std::error_code error;
      if (!std::filesystem::exists(scope, error)) throw QueryFailure{"no such folder: " + scope};
      scope = std::filesystem::absolute(scope, error).lexically_normal().string();
      if (scope.size() > 1 && scope.back() == '/') scope.pop_back();
    }
    host_.call(query_, "setSearchScopes", {stringArray(scopes)});
    host_.set(query_, "predicate", HostValue(predicate));
    if (!request_.sortKeys.empty()) {
      std::vector<ObjectRef> descriptors;
      for (const SortKey& key : request_.sortKeys)
        descriptors.push_back(host_.newInstance("NSSortDescriptorZVK", {key.attribute, key.ascending}));
      host_.call(query_, "setSortDescriptors", {objectArray(descriptors)});
    }
    if (request_.group) host_.call(query_, "setGroupingAttributes", {stringArray({*request_.group})});
    // Unless asked otherwise, no batching: with the platform's default (a second between
    // notifications) progress and live changes would come up to a second late.
    host_.set(query_, "notificationBatchingInterval", HostValue(request_.interval.value_or(0.0)));
  }

  ObjectRef predicateFromFormat(const std::string& format, std::optional<std::string> argument) {
    std::vector<HostValue> arguments{HostValue(format)};
    if (argument) {
      ObjectRef variant = host_.newVariant(HostValue(*argument));
      arguments.push_back(objectArray({variant}));
    }
    HostValue made;
    std::vector<std::string> logged;
    {
      // The plug-in logs the exception it raises; the command says it once, in its own line.
      LogCapture capture(logged);
      try {
        made = host_.callShared("NSPredicateZVK", "predicateWithFormat", arguments);
      } catch (const zvk::host::HostException& exception) {
        throw QueryFailure{"bad predicate: " + exception.message()};
      }
    }
    for (const std::string& line : logged) std::fprintf(stderr, "%s\n", line.c_str());
    // Without the sibling plug-in, format errors are only logged.
    if (made.isNil()) throw QueryFailure{"bad predicate: " + format};
    return made.objectRef();
  }

  ObjectRef makePredicate() {
    std::vector<ObjectRef> parts;
    if (request_.predicate) parts.push_back(predicateFromFormat(*request_.predicate, std::nullopt));
    // The text goes in as an argument, so quotes and backslashes in it are plain characters.
    if (request_.name) parts.push_back(predicateFromFormat("kMDItemFSName CONTAINS[c] %@", request_.name));
    if (parts.size() == 1) return parts.front();
    constexpr int kAndPredicateType = 1;
    return host_.newInstance("NSCompoundPredicateZVK", {kAndPredicateType, objectArray(parts)});
  }

  void gatheringProgress(const HostValue&) {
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

  void printResults() {
    if (request_.count) {
      write(std::to_string(host_.call(query_, "resultCount").toInt64()) + "\n");
    } else if (request_.group) {
      for (const ObjectRef& group : objectsOf(host_.call(query_, "groupedResults"))) printGroup(group);
    } else {
      for (const ObjectRef& item : objectsOf(host_.call(query_, "results"))) {
        AutoreleasePool pool;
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
    write(*request_.group + " = " + plainText(*value) + " (" + std::to_string(items.size()) + ")\n");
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
  bool finished_ = false;
  bool progressShown_ = false;
  double progressShownAt_ = 0;
  std::exception_ptr failure_;
  std::chrono::steady_clock::time_point started_;
};

int fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "zvk query: %s\n", message.c_str());
  return 2;
}

}  // namespace

int queryCommand(const Arguments& arguments) {
  QueryRequest request;
  if (std::string error = parseQueryRequest(arguments, request); !error.empty()) {
    std::fprintf(stderr, "zvk query: %s\n%s", error.c_str(), kQueryUsage);
    return 2;
  }
  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  // Before any thread starts, so that none of them takes the signals.
  std::optional<StopSignals> stop;
  if (request.live) stop.emplace();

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
    return run.run(stop ? &*stop : nullptr);
  } catch (const QueryFailure& failure) {
    return fail(failure.message);
  } catch (const zvk::host::HostException& exception) {
    return fail(exception.message().empty() ? exception.className() : exception.message());
  } catch (const zvk::host::HostError& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "zvk query: %s\n", failure.what());
    return 1;
  }
}

}  // namespace zvk::tool

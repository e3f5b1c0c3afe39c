// Reading search results through the host.
#include "tools/ResultReader.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "host/arrays/HostArray.h"
#include "host/calls/Conversions.h"
#include "host/calls/HostException.h"
#include "platform/files/paths.h"

namespace zvk::tool {

using zvk::host::HostValue;
using zvk::host::ObjectRef;
using Kind = AttributeValue::Kind;

namespace {

// The host writes this character for bytes that are not UTF-8, so finding it in a text value means
// the original bytes are gone.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

AttributeValue make(Kind kind) {
  AttributeValue value;
  value.kind = kind;
  return value;
}

AttributeValue text(std::string bytes) {
  AttributeValue value = make(Kind::Text);
  value.text = std::move(bytes);
  return value;
}

// If there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is returned;
// "/a/b.txt" gives "b.txt".
std::string lastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Only text values count, and any U+FFFD in the text counts, including one that is really part of
// a name.
bool lostBytes(const AttributeValue& value) {
  return value.kind == Kind::Text && value.text.find(kReplacementCharacter) != std::string::npos;
}

}  // namespace

// Scopes with an empty resolved form are dropped, so typedPath never compares against an empty
// prefix.
ResultReader::ResultReader(zvk::host::Host& host, std::vector<ScopePath> scopes) : host_(host) {
  for (ScopePath& scope : scopes)
    if (!scope.resolved.empty()) scopes_.push_back(std::move(scope));
}

std::string ResultReader::typedPath(std::string path) const {
  // The first scope typed that holds the path names it: two names for one folder (one of them a
  // link) are searched once, and what is found there is printed once, under the first.
  for (const ScopePath& scope : scopes_) {
    const std::string& resolved = scope.resolved;
    if (path == resolved) return scope.typed;
    // The character after the prefix must be a slash: with resolved "/Users/a", the path
    // "/Users/ab/x" is not inside. A root scope holds every absolute path longer than "/".
    bool inside = resolved == "/" ? path.size() > 1 && path[0] == '/'
                                  : path.size() > resolved.size() && path.compare(0, resolved.size(), resolved) == 0 &&
                                        path[resolved.size()] == '/';
    if (!inside) continue;
    if (scope.typed == resolved) return path;  // typed as the search names it: nothing to change
    // With typed "docs" and resolved "/Users/a/docs", the path "/Users/a/docs/x" becomes "docs/x".
    // For a root scope the whole path is appended, so typed "/r" gives "/r/etc".
    return scope.typed + path.substr(resolved == "/" ? 0 : resolved.size());
  }
  // No scope holds it, so the path is returned as the search named it.
  return path;
}

std::string ResultReader::path(const ObjectRef& item) {
  std::string path = host_.get(item, "Path").string();
  // When Path is empty or lost bytes, the File folder item's exact bytes replace it. If File is
  // not an object, the Path string is kept.
  if (path.empty() || path.find(kReplacementCharacter) != std::string::npos) {
    HostValue file = host_.get(item, "File");
    if (file.object()) path = host_.folderItemPath(file.objectRef());
  }
  return typedPath(std::move(path));
}

AttributeValue ResultReader::attribute(const ObjectRef& item, const std::string& key, const std::string& path) {
  // Taken from the path already read, so it matches the printed path (scope as typed) without a
  // host call.
  if (key == "kMDItemPath") return text(path);
  AttributeValue found = value(host_.call(item, "valueForAttribute", {key}));
  // Only the two name keys are rebuilt from the path's last component. Other text keys keep their
  // replacement characters.
  if (lostBytes(found) && (key == "kMDItemFSName" || key == "kMDItemDisplayName")) return text(lastComponent(path));
  return found;
}

AttributeValue ResultReader::groupValue(const ObjectRef& group, const std::string& attribute) {
  AttributeValue found = value(host_.get(group, "value"));
  // Returned as read when nothing was lost, or when the group has no result to read it from.
  if (!lostBytes(found) || host_.call(group, "resultCount").toInt64() == 0) return found;
  HostValue first = host_.call(group, "resultAtIndex", {HostValue::integer(0)});
  // Goes through the same recovery as a single item. If the first result is not an object, the
  // lossy group value stays.
  return first.object() ? this->attribute(first.objectRef(), attribute, path(first.objectRef())) : found;
}

AttributeValue ResultReader::value(const HostValue& value) {
  switch (value.kind()) {
    case HostValue::Kind::Nil: return make(Kind::Missing);
    case HostValue::Kind::Boolean: {
      AttributeValue out = make(Kind::Boolean);
      out.integer = value.toBool();
      return out;
    }
    case HostValue::Kind::UInt32:
    case HostValue::Kind::UInt64: {
      AttributeValue out = make(Kind::Unsigned);
      // Stored in the signed field; the Unsigned kind records that it came as unsigned.
      out.integer = static_cast<int64_t>(value.toUInt64());
      return out;
    }
    case HostValue::Kind::Int32:
    case HostValue::Kind::Int64:
    case HostValue::Kind::Integer: {
      AttributeValue out = make(Kind::Integer);
      out.integer = value.toInt64();
      return out;
    }
    case HostValue::Kind::Single:
    case HostValue::Kind::Double: {
      AttributeValue out = make(Kind::Real);
      out.real = value.toDouble();
      return out;
    }
    case HostValue::Kind::String: return text(value.string());
    case HostValue::Kind::Array: {
      AttributeValue out = make(Kind::List);
      REALarray array = value.array();
      for (intptr_t i = 0, count = zvk::host::arrayCount(array); i < count; ++i) {
        REALobject element = zvk::host::arrayElement<REALobject>(array, i);
        // Each element is retained, unwrapped from its variant and converted recursively, so
        // nested arrays become nested lists.
        out.list.push_back(this->value(zvk::host::unwrapVariant(ObjectRef::retain(element))));
      }
      return out;
    }
    // Objects leave the switch and are handled by class name below.
    case HostValue::Kind::Object: break;
  }
  const ObjectRef& object = value.objectRef();
  std::string className = object.className();
  if (className == "Date") {
    static constexpr const char* kFields[] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};
    int64_t fields[6] = {};
    for (size_t i = 0; i < 6; ++i) fields[i] = host_.get(object, kFields[i]).toInt64();
    std::tm local{};
    local.tm_year = static_cast<int>(fields[0] - 1900);
    // std::tm counts months from 0 and years from 1900: March 2024 gives tm_mon 2 and tm_year 124.
    local.tm_mon = static_cast<int>(fields[1] - 1);
    local.tm_mday = static_cast<int>(fields[2]);
    local.tm_hour = static_cast<int>(fields[3]);
    local.tm_min = static_cast<int>(fields[4]);
    local.tm_sec = static_cast<int>(fields[5]);
    // -1 lets mktime decide daylight saving from the local zone.
    local.tm_isdst = -1;
    AttributeValue out = make(Kind::Date);
    // The instant, as seconds since the epoch, is kept in the real field.
    out.real = static_cast<double>(std::mktime(&local));
    return out;
  }
  if (className == "FolderItem") {
    // A file URL names a folder with a final slash, as the platform writes it.
    std::string path = typedPath(host_.folderItemPath(object));
    std::error_code error;
    // "/" already ends in a slash. The error_code keeps is_directory from throwing, and a path
    // that cannot be checked gets no slash.
    if (path != "/" && std::filesystem::is_directory(path, error)) path += '/';
    return text("file://" + zvk::paths::percentEncodePath(path));
  }
  // Another plug-in's object: what it says of itself.
  try {
    return text(host_.call(object, "Description").string());
  } catch (const std::runtime_error&) {  // no such member, or it raised
    return text(className);
  }
}

}  // namespace zvk::tool

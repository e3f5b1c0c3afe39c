// URLs (see NSURL.h).
#include "platform/files/NSURL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <vector>

#include "platform/corefoundation/CFBase.h"
#include "platform/files/paths.h"
#include "platform/runtime/NSException.h"

ZVK_DEFINE_CLASS_WITH(NSURL, NSObject, [](Class cls) { zvk::runtime::registerBridgedClass(cls); });

using zvk::url::URLComponents;

namespace {

// Starting at 4096 bytes, the buffer doubles each time getcwd reports ERANGE. Any other error
// gives false.
bool currentFolder(std::string& out) {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  out = buffer.data();
  return true;
}

bool isFolderOnDisk(const std::string& pathBytes) {
  struct stat info {};
  if (pathBytes.find('\0') != std::string::npos) return false;  // no file system path holds NUL
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return stat(pathBytes.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The size check keeps the root "/" from being emptied.
void stripTrailingSlashes(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

// ASCII text of a string; false when it holds anything else (which no URL string can).
bool asciiText(const NSString* string, std::string& out) {
  out.clear();
  out.reserve(string->length());
  for (char16_t unit : string->characters()) {
    // One unit above 0x7F rejects the whole string, and the caller then returns nil.
    if (unit > 0x7F) return false;
    out.push_back(static_cast<char>(unit));
  }
  return true;
}

}  // namespace

// text_ and string_ are built from parts_, which relies on parts_ being declared before them.
NSURL::NSURL(URLComponents parts)
    : parts_(std::move(parts)),
      text_(parts_.recompose()),
      string_(adopt(new NSString(std::u16string(text_.begin(), text_.end())))) {}

uintptr_t NSURL::_cfTypeID() const { return CFURLGetTypeID(); }

NSURL* NSURL::newFileURLWithPathBytes(std::string_view pathBytes, std::optional<bool> isDirectory) {
  if (pathBytes.empty()) return nullptr;
  std::string path(pathBytes);
  if (path.front() != '/') {
    std::string folder;
    if (!currentFolder(folder)) return nullptr;
    // A relative path is joined to the current folder before dot segments are removed, so with
    // folder "/home/u" the path "../x" becomes "/home/x". An absolute path keeps its dot segments.
    path = zvk::url::removeDotSegments(folder + "/" + path);
  }
  // The trailing-slash and disk checks run before slashes are stripped, so "a/" is a folder URL
  // even when nothing exists there.
  bool folderURL = isDirectory ? *isDirectory : path.back() == '/' || isFolderOnDisk(path);
  stripTrailingSlashes(path);
  // The root already ends in "/", so it gets no second slash.
  if (folderURL && path != "/") path += '/';
  URLComponents parts;
  parts.scheme = "file";
  parts.authority = std::string();
  parts.path = zvk::paths::percentEncodePath(path);
  return new NSURL(std::move(parts));
}

NSURL* NSURL::newWithString(std::string_view text, const NSURL* base) {
  auto parts = URLComponents::parse(text);
  if (!parts) return nullptr;
  return new NSURL(base ? parts->resolvedAgainst(base->parts_) : std::move(*parts));
}

NSURL* NSURL::fileURLWithPath(NSString* path) {
  std::string bytes;
  // Only nil raises. A string with no path bytes returns nil instead.
  if (!path) NSException::raise(NSInvalidArgumentException, "-[NSURL initFileURLWithPath:]: nil string parameter");
  if (!zvk::paths::pathBytesFromNSString(path, bytes)) return nullptr;
  return autoreleased(newFileURLWithPathBytes(bytes, std::nullopt));
}

NSURL* NSURL::fileURLWithPath(NSString* path, bool isDirectory) {
  std::string bytes;
  if (!path)
    NSException::raise(NSInvalidArgumentException, "-[NSURL initFileURLWithPath:isDirectory:]: nil string parameter");
  if (!zvk::paths::pathBytesFromNSString(path, bytes)) return nullptr;
  return autoreleased(newFileURLWithPathBytes(bytes, isDirectory));
}

NSURL* NSURL::URLWithString(NSString* string) { return URLWithString(string, nullptr); }

NSURL* NSURL::URLWithString(NSString* string, NSURL* baseURL) {
  std::string text;
  // A non-ASCII string cannot be a URL, so it gives nil without reaching the parser.
  if (!string || !asciiText(string, text)) return nullptr;
  return autoreleased(newWithString(text, baseURL));
}

// Decoding fails on a bad escape, and every caller then returns nil or an empty result.
bool NSURL::pathBytes(std::string& out) const { return zvk::paths::percentDecode(parts_.path, out); }

NSString* NSURL::path() const {
  std::string bytes;
  if (!pathBytes(bytes)) return nullptr;
  stripTrailingSlashes(bytes);
  return zvk::paths::NSStringFromPathBytes(bytes);
}

std::string NSURL::fileSystemRepresentation() const {
  std::string bytes;
  if (!isFileURL() || !pathBytes(bytes)) return {};
  stripTrailingSlashes(bytes);
  return bytes;
}

// The scheme comparison ignores case, so "FILE:" counts as a file URL.
bool NSURL::isFileURL() const { return strcasecmp(parts_.scheme.c_str(), "file") == 0; }

// The check looks at the encoded path, so an escaped "%2F" at the end does not count as a slash.
bool NSURL::hasDirectoryPath() const { return !parts_.path.empty() && parts_.path.back() == '/'; }

NSString* NSURL::scheme() const { return parts_.scheme.empty() ? nullptr : NSString::stringWithUTF8(parts_.scheme); }

NSString* NSURL::host() const {
  std::string host = parts_.host();
  return host.empty() ? nullptr : NSString::stringWithUTF8(host);
}

NSString* NSURL::lastPathComponent() const {
  std::string bytes;
  if (!pathBytes(bytes)) return nullptr;
  stripTrailingSlashes(bytes);
  if (bytes == "/") return zvk::paths::NSStringFromPathBytes(bytes);
  // With no "/" in a relative path, rfind gives npos, and npos + 1 wraps to 0, so the whole path
  // is the component.
  return zvk::paths::NSStringFromPathBytes(std::string_view(bytes).substr(bytes.rfind('/') + 1));
}

NSString* NSURL::pathExtension() const {
  NSString* last = lastPathComponent();
  if (!last) return nullptr;
  const std::u16string& name = last->characters();
  size_t dot = name.rfind(u'.');
  // No dot, a leading dot (".profile") or a trailing dot ("a.") gives an empty extension.
  // "a.tar.gz" gives "gz".
  if (dot == std::u16string::npos || dot == 0 || dot + 1 == name.size() || name == u"/") return NSString::string();
  return NSString::stringWithCharacters(name.data() + dot + 1, name.size() - dot - 1);
}

NSURL* NSURL::newByAppendingPathComponentBytes(std::string_view componentBytes, std::optional<bool> isDirectory) const {
  std::string encoded = zvk::paths::percentEncodePath(componentBytes);
  // Whether the component ended in "/" is noted before its leading and trailing slashes are
  // removed. For example, "/b/" becomes "b" with endsInSlash set.
  bool endsInSlash = !encoded.empty() && encoded.back() == '/';
  size_t firstKept = encoded.find_first_not_of('/');
  encoded.erase(0, firstKept == std::string::npos ? encoded.size() : firstKept);
  while (!encoded.empty() && encoded.back() == '/') encoded.pop_back();

  URLComponents parts = parts_;
  if (parts.path.empty() ? parts.authority.has_value() : parts.path.back() != '/') parts.path += '/';
  parts.path += encoded;
  bool folderURL = false;
  if (isDirectory) {
    folderURL = *isDirectory;
  } else if (endsInSlash || encoded.empty()) {
    folderURL = true;
  } else if (isFileURL()) {
    std::string bytes;
    // The disk check uses the decoded result path. A path that fails to decode counts as not being
    // a folder.
    folderURL = zvk::paths::percentDecode(parts.path, bytes) && isFolderOnDisk(bytes);
  }
  // An empty component leaves the path ending in its own "/", so nothing more is appended.
  if (folderURL && !encoded.empty()) parts.path += '/';
  return new NSURL(std::move(parts));
}

NSURL* NSURL::newByDeletingLastPathComponent() const {
  URLComponents parts = parts_;
  std::string path = parts.path;
  if (path.empty()) {
    // An empty path can only climb, which gives "../", or "/../" when there is an authority.
    parts.path = parts.authority ? "/../" : "../";
    return new NSURL(std::move(parts));
  }
  while (!path.empty() && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string_view last =
      slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  // A path that is all slashes, or that ends in "." or "..", cannot be shortened, so a ".." step
  // is appended instead. "/" becomes "/../" and "a/.." becomes "a/../../".
  if (path.empty() || last == "." || last == "..") {
    parts.path = path + (path.empty() && parts.path.front() != '/' ? "../" : "/../");
  } else if (slash == std::string::npos) {
    // A single relative segment such as "a" gives "./".
    parts.path = "./";
  } else {
    // Everything up to and including the last slash is kept, so "/a/b" gives "/a/".
    parts.path = path.substr(0, slash + 1);
  }
  return new NSURL(std::move(parts));
}

NSURL* NSURL::URLByAppendingPathComponent(NSString* component) const {
  std::string bytes;
  if (!zvk::paths::pathBytesFromNSString(component, bytes)) return nullptr;
  return autoreleased(newByAppendingPathComponentBytes(bytes, std::nullopt));
}

NSURL* NSURL::URLByAppendingPathComponent(NSString* component, bool isDirectory) const {
  std::string bytes;
  if (!zvk::paths::pathBytesFromNSString(component, bytes)) return nullptr;
  return autoreleased(newByAppendingPathComponentBytes(bytes, isDirectory));
}

NSURL* NSURL::URLByDeletingLastPathComponent() const { return autoreleased(newByDeletingLastPathComponent()); }

bool NSURL::isEqual(const NSObject* other) const {
  auto* url = dynamic_cast<const NSURL*>(other);
  // Equality compares the whole recomposed text, which matches hash() below.
  return url && (url == this || url->text_ == text_);
}

NSUInteger NSURL::hash() const { return std::hash<std::string>{}(text_); }

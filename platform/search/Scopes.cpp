// Search scopes: checking a scope list and mapping paths, file URLs and scope constants to the
// folders a query walks.
#include "platform/search/Scopes.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/files/NSURL.h"
#include "platform/files/paths.h"
#include "platform/runtime/NSException.h"
#include "platform/search/MountTable.h"
#include "platform/text/NSString.h"

namespace zvk::search {
namespace {

// Several names share one constant: the Indexed names act like their plain ones, and the three
// cloud names all map to Cloud.
enum class ScopeConstant : std::uint8_t { Home, Computer, Network, AllIndexed, Cloud };

struct NamedScope {
  std::u16string_view name;
  ScopeConstant scope;
};

// Matched by exact UTF-16 equality, so the names are case-sensitive.
constexpr NamedScope kScopeConstants[] = {
    {u"kMDQueryScopeHome", ScopeConstant::Home},
    {u"kMDQueryScopeComputer", ScopeConstant::Computer},
    {u"kMDQueryScopeComputerIndexed", ScopeConstant::Computer},
    {u"kMDQueryScopeNetwork", ScopeConstant::Network},
    {u"kMDQueryScopeNetworkIndexed", ScopeConstant::Network},
    {u"kMDQueryScopeAllIndexed", ScopeConstant::AllIndexed},
    {u"NSMetadataQueryUbiquitousDocumentsScope", ScopeConstant::Cloud},
    {u"NSMetadataQueryUbiquitousDataScope", ScopeConstant::Cloud},
    {u"NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope", ScopeConstant::Cloud},
};

// Returns a pointer into the static table, or null when no name matches; text must not be null.
const NamedScope* scopeConstant(const NSString* text) {
  for (const NamedScope& named : kScopeConstants) {
    if (text->characters() == named.name) return &named;
  }
  return nullptr;
}

// isKindOfClass accepts subclasses too; callers check for null first.
bool isString(const NSObject* object) { return object->isKindOfClass(NSString::classObject()); }
bool isURL(const NSObject* object) { return object->isKindOfClass(NSURL::classObject()); }

// Starts at PATH_MAX and doubles the buffer on ERANGE; any other getcwd failure gives an empty
// string.
std::string currentFolder() {
  std::string buffer(PATH_MAX, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  // getcwd writes a C string, so the buffer is cut at its first NUL.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// A path as the walk takes it: relative ones against the current folder, no trailing "/".
std::string absolutePath(std::string path) {
  // Needs a non-empty path (addPath checks). With the current folder "/" and "tmp", this gives
  // "/tmp"; with "/home/u" and "docs/", it gives "/home/u/docs". A lone "/" keeps its slash.
  if (path.front() != '/') {
    std::string base = currentFolder();
    if (base.empty()) return {};
    path = base == "/" ? "/" + path : base + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string homeFolder() {
  // HOME wins when set and non-empty; otherwise the password database is read, with its buffer
  // doubling on ERANGE, and any failure or empty folder gives an empty string, which addPath
  // drops.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(suggested > 0 ? static_cast<size_t>(suggested) : 4096, '\0');
  passwd entry{};
  passwd* found = nullptr;
  int error;
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0 || !found || !found->pw_dir || !*found->pw_dir) return {};
  return found->pw_dir;
}

std::string canonical(const std::string& path) {
  // With a null buffer, realpath allocates the result, which is freed after copying; a path that
  // cannot be resolved gives an empty string.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string result = real;
  std::free(real);
  return result;
}

struct ScopeRequest {
  std::vector<std::string> paths;  // named folders: paths, URLs, home
  bool computer = false;
  bool network = false;
};

// Empty input, or a relative path whose base cannot be read, adds nothing. Duplicates stay here;
// appendUnique removes them later.
void addPath(ScopeRequest& request, std::string path) {
  if (path.empty()) return;
  path = absolutePath(std::move(path));
  if (!path.empty()) request.paths.push_back(std::move(path));
}

ScopeRequest readScopes(NSArray* scopes) {
  ScopeRequest request;
  // No scopes at all means the whole computer.
  if (!scopes || scopes->count() == 0) {
    request.computer = true;
    return request;
  }
  for (NSUInteger i = 0; i < scopes->count(); ++i) {
    NSObject* scope = scopes->objectAtIndex(i);
    std::string path;
    if (scope && isString(scope)) {
      auto* text = static_cast<NSString*>(scope);
      if (const NamedScope* named = scopeConstant(text)) {
        switch (named->scope) {
          case ScopeConstant::Home: addPath(request, homeFolder()); break;
          case ScopeConstant::Computer: request.computer = true; break;
          case ScopeConstant::Network: request.network = true; break;
          case ScopeConstant::AllIndexed: request.computer = request.network = true; break;
          case ScopeConstant::Cloud: break;  // no cloud store here: nothing to walk
        }
        continue;
      }
      // A string that is no constant and cannot be made a path is skipped here; checkSearchScopes
      // raises for it first.
      if (paths::pathBytesFromNSString(text, path)) addPath(request, std::move(path));
    } else if (scope && isURL(scope)) {
      auto* url = static_cast<NSURL*>(scope);
      // Only file URLs count; other URLs and other objects add nothing.
      if (url->isFileURL() && url->pathBytes(path)) addPath(request, std::move(path));
    }
  }
  return request;
}

// A linear search that keeps the first occurrence and its order.
void appendUnique(std::vector<std::string>& list, std::string value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

}  // namespace

// URLs pass with no further check. Only a location constant (home, computer, network, all indexed)
// together with a cloud constant is refused: [home, a cloud scope] raises, while [a path, a cloud
// scope] does not.
void checkSearchScopes(NSArray* scopes) {
  if (!scopes) NSException::raise(NSInvalidArgumentException, "search scopes must be an array, not nil");
  NSObject* location = nullptr;
  NSObject* cloud = nullptr;
  for (NSUInteger i = 0; i < scopes->count(); ++i) {
    NSObject* scope = scopes->objectAtIndex(i);
    if (!scope || !(isString(scope) || isURL(scope))) {
      NSException::raise(NSInvalidArgumentException,
                         "search scope %@ (a %s) is neither a path string, a file URL nor a scope constant", scope,
                         scope ? class_getName(scope->getClass()) : "nil");
    }
    if (!isString(scope)) continue;
    const NamedScope* named = scopeConstant(static_cast<NSString*>(scope));
    std::string bytes;
    // A path no file system can hold would silently search nothing in its place.
    if (!named && !paths::pathBytesFromNSString(static_cast<NSString*>(scope), bytes))
      NSException::raise(NSInvalidArgumentException, "search scope %@ cannot be a path", scope);
    if (!named) continue;
    (named->scope == ScopeConstant::Cloud ? cloud : location) = scope;
  }
  if (location && cloud) {
    NSException::raise(NSInvalidArgumentException,
                       "search scopes cannot mix the cloud scope %@ with the location scope %@", cloud, location);
  }
}

ScopeFolders resolveSearchScopes(NSArray* scopes) {
  ScopeRequest request = readScopes(scopes);
  ScopeFolders folders;
  // The named folders are walked wherever they live, even inside a mount the rest leaves out.
  std::vector<std::string> kept;
  // "/" goes first in the roots, then the named paths, then the network mounts.
  if (request.computer) {
    appendUnique(folders.roots, "/");
    // The home folder belongs to the computer even when it is mounted from elsewhere.
    addPath(request, homeFolder());
  }
  for (std::string& path : request.paths) {
    // A path that does not resolve is still a root but guards no mount from exclusion.
    if (std::string real = canonical(path); !real.empty()) kept.push_back(std::move(real));
    appendUnique(folders.roots, std::move(path));
  }
  // The mount table is read once and serves both the network roots and the exclusions.
  std::vector<MountPoint> mounts = readMountTable();
  if (request.network) {
    for (const MountPoint& mount : mounts) {
      if (classifyMount(mount) != MountKind::Network) continue;
      kept.push_back(mount.path);
      appendUnique(folders.roots, mount.path);
    }
  }
  std::vector<std::string> canonicalRoots;
  for (const std::string& root : folders.roots) {
    // Roots that do not resolve are left out of the list the exclusions are measured against.
    if (std::string real = canonical(root); !real.empty()) canonicalRoots.push_back(std::move(real));
  }
  // The computer scope means this machine's own disks: network mounts under "/" stay out unless
  // the network scope asks for them.
  bool excludeNetwork = request.computer && !request.network;
  folders.excluded = excludedMountPoints(mounts, canonicalRoots, kept, excludeNetwork);
  return folders;
}

}  // namespace zvk::search

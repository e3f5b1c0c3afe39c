// Resolving the folders zvk query searches.
#include "tools/QueryScopes.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/files/LongPaths.h"

namespace zvk::tool {
namespace {

std::string currentFolder() {
  std::string buffer(PATH_MAX, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) throw CurrentFolderUnknown{errno};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  // A current folder that was deleted is named "(unreachable)..." by older kernels.
  if (buffer.empty() || buffer.front() != '/') throw CurrentFolderUnknown{ENOENT};
  return buffer;
}

// PATH's components other than "." and empty ones, joined by single slashes, ".." kept: what
// ".." means depends on the links before it, which only the file system knows.
std::string withoutDots(const std::string& path) {
  std::string out;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

QueryScopes resolveQueryScopes(const std::vector<std::string>& typed) {
  QueryScopes scopes;
  std::string here;
  auto absolute = [&](const std::string& path) {
    if (path.starts_with('/')) return withoutDots(path);
    if (here.empty()) here = currentFolder();
    return withoutDots(here + "/" + path);
  };
  if (typed.empty()) {
    std::string current = currentFolder();
    scopes.found.push_back(ScopePath{current, zvk::paths::canonicalPath(current)});
    if (scopes.found.back().resolved.empty()) throw CurrentFolderUnknown{ENOENT};
    return scopes;
  }
  for (const std::string& scope : typed) {
    std::string path = scope.empty() ? std::string() : absolute(scope);
    std::string resolved = path.empty() ? std::string() : zvk::paths::canonicalPath(path);
    if (resolved.empty())
      scopes.missing.push_back(scope);
    else
      scopes.found.push_back(ScopePath{std::move(path), std::move(resolved)});
  }
  return scopes;
}

}  // namespace zvk::tool

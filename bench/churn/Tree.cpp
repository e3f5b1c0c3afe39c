/*
 * File-system helpers that work through directory descriptors: walkTruth records every entry below
 * a root with whether it is a regular file, its size and its link count; removeTree deletes a path
 * and all beneath it; makeChain builds a chain of nested folders. Each call below the root names a
 * single entry relative to an open folder, so trees deeper than PATH_MAX can be walked, removed
 * and built. Symlinks below the root are never followed.
 */
#include "bench/churn/Tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace churn {
namespace {

// The names in an open folder, without "." and "..". Takes a descriptor of its own.
std::vector<std::string> listNames(int folder) {
  std::vector<std::string> names;
  // closedir closes the descriptor fdopendir takes, so a duplicate is used to keep the caller's
  // descriptor open.
  int copy = ::dup(folder);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return names;
  }
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

int openFolderAt(int parent, const std::string& name) {
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Keys are full paths built by joining names; an entry that vanishes before fstatat is skipped. A
// symlink to a folder is recorded but not descended, since fstatat does not follow it.
void walkFolder(int folder, const std::string& path, std::map<std::string, TruthEntry>& out) {
  for (const std::string& name : listNames(folder)) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::string child = path + "/" + name;
    out[child] = TruthEntry{S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size),
                            static_cast<std::uint64_t>(info.st_nlink)};
    if (!S_ISDIR(info.st_mode)) continue;
    int sub = openFolderAt(folder, name);
    if (sub < 0) continue;
    walkFolder(sub, child, out);
    ::close(sub);
  }
}

// A plain unlinkat fails on a folder, which is then emptied recursively and removed with
// AT_REMOVEDIR; ENOENT counts as success. False if anything could not be removed.
bool removeInside(int folder) {
  bool ok = true;
  for (const std::string& name : listNames(folder)) {
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    int sub = openFolderAt(folder, name);
    if (sub < 0) {
      ok = false;
      continue;
    }
    ok = removeInside(sub) && ok;
    ::close(sub);
    ok = (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
  }
  return ok;
}

}  // namespace

std::map<std::string, TruthEntry> walkTruth(const std::string& root) {
  std::map<std::string, TruthEntry> out;
  int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return out;
  walkFolder(folder, root, out);
  ::close(folder);
  return out;
}

// unlink handles files and symlinks first, removing a link rather than its target. A path that is
// already gone returns true.
bool removeTree(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return errno == ENOENT;
  bool ok = removeInside(folder);
  ::close(folder);
  return (::rmdir(path.c_str()) == 0 || errno == ENOENT) && ok;
}

// EEXIST is tolerated, so existing levels are reused. The first failure stops the chain, and the
// path reached is returned; bottom.txt is still created in the deepest folder opened, but the
// result is empty when not even one level was made.
std::string makeChain(const std::string& base, const std::string& name, int depth) {
  int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return {};
  std::string path = base;
  for (int level = 0; level < depth; ++level) {
    std::string child = name + std::to_string(level);
    if (::mkdirat(folder, child.c_str(), 0755) != 0 && errno != EEXIST) break;
    int next = openFolderAt(folder, child);
    if (next < 0) break;
    ::close(folder);
    folder = next;
    path += "/" + child;
  }
  int file = ::openat(folder, "bottom.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (file >= 0) ::close(file);
  ::close(folder);
  return path == base ? std::string() : path;
}

}  // namespace churn

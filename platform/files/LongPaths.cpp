// Paths of any length: opening in pieces below the path limit, and the short forms of a long path.
#include "platform/files/LongPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

namespace zvk::paths {
namespace {

// Closes a descriptor without disturbing the errno a failed call left for the caller.
void closeKeepingErrno(int fd) {
  // Returning early keeps a held value of -1 (nothing opened yet) from reaching close.
  if (fd < 0) return;
  int saved = errno;
  ::close(fd);
  errno = saved;
}

// Lexical normalisation of an absolute path: no empty or "." components, ".." applied.
std::string lexicallyNormal(const std::string& path) {
  // The parts are views into path, which outlives this function, so no copying happens until the
  // result is built.
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Empty parts come from a leading "/" or repeated slashes, so "//a/./b" keeps only "a" and
    // "b".
    if (part.empty() || part == ".") continue;
    // A ".." at the root is dropped rather than failing, so "/../a" normalises to "/a".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  // "/", "/." and "/.." all end with no parts left, and each gives the root.
  if (parts.empty()) return "/";
  std::string normal;
  normal.reserve(path.size());
  for (std::string_view part : parts) {
    normal += '/';
    normal += part;
  }
  return normal;
}

}  // namespace

int openAnyLengthPatiently(int folderFd, std::string_view path, int flags, mode_t mode) {
  constexpr int kLongestPauseMs = 50;
  constexpr int kPatienceMs = 2000;
  int fd = openAnyLength(folderFd, path, flags, mode);
  // Only EMFILE and ENFILE are retried. Pauses double from 1 ms up to 50 ms (1, 2, 4, 8, 16, 32,
  // then 50 each time), and retries stop once about 2000 ms have been slept (63 + 39 × 50 = 2013).
  for (int pause = 1, waited = 0; fd < 0 && (errno == EMFILE || errno == ENFILE) && waited < kPatienceMs;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    waited += pause;
    pause = std::min(pause * 2, kLongestPauseMs);
    fd = openAnyLength(folderFd, path, flags, mode);
  }
  return fd;
}

int openAnyLength(int folderFd, std::string_view path, int flags, mode_t mode) {
  int base = folderFd;
  int held = -1;
  // A path of exactly PATH_MAX bytes is split as well, because its terminating zero would not fit.
  while (path.size() >= PATH_MAX) {
    // The longest leading piece that ends at a "/" and fits the limit with its terminating zero.
    size_t cut = path.rfind('/', PATH_MAX - 2);
    if (cut == std::string_view::npos) {
      closeKeepingErrno(held);
      errno = ENAMETOOLONG;
      return -1;
    }
    // A cut at 0 means only the leading "/" falls within reach, so the root is opened and the loop
    // continues after it.
    std::string piece(cut == 0 ? std::string_view("/") : path.substr(0, cut));
    int next = ::openat(base, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The previous folder is closed only after openat has used it as the base for this lookup.
    closeKeepingErrno(held);
    if (next < 0) return -1;
    base = held = next;
    path.remove_prefix(cut + 1);
  }
  // The remainder is empty when the path ended with the "/" at the cut; "." then opens the folder
  // reached so far.
  std::string last(path.empty() ? std::string_view(".") : path);
  int fd = ::openat(base, last.c_str(), flags | O_CLOEXEC, mode);
  closeKeepingErrno(held);
  return fd;
}

ReachablePath::ReachablePath(const std::string& path) : folder_(AT_FDCWD) {
  // A short path is used as it stands, relative to AT_FDCWD, with no descriptor held.
  if (path.size() < PATH_MAX) {
    name_ = path_ = path;
    return;
  }
  std::string_view trimmed(path);
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  size_t slash = trimmed.rfind('/');
  std::string_view parent = slash == 0 ? std::string_view("/") : trimmed.substr(0, slash);
  name_ = std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
  heldFolder_ =
      openAnyLength(AT_FDCWD, slash == std::string_view::npos ? std::string_view(".") : parent, O_PATH | O_DIRECTORY);
  if (heldFolder_ < 0) {
    reachable_ = false;
    return;
  }
  folder_ = heldFolder_;
  // This path goes through the held descriptor, so it stays short whatever the length of the
  // folder's own path.
  path_ = "/proc/self/fd/" + std::to_string(heldFolder_) + "/" + name_;
}

ReachablePath::~ReachablePath() { closeKeepingErrno(heldFolder_); }

std::string canonicalPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  // realpath allocates the result with malloc when given a null buffer, hence the free.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string result(real);
    std::free(real);
    return result;
  }
  // The lexical fallback covers only absolute paths that realpath rejected for length; every other
  // failure gives the empty result.
  if (errno != ENAMETOOLONG || path.front() != '/') return {};
  std::string normal = lexicallyNormal(path);
  ReachablePath reach(normal);
  struct stat info;
  // AT_SYMLINK_NOFOLLOW makes a dangling symbolic link at the end still count as existing.
  if (!reach.reachable() || ::fstatat(reach.folder(), reach.name(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return normal;
}

}  // namespace zvk::paths

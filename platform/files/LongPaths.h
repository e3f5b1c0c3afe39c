// Reaching entries whose paths are longer than the system's path limit (PATH_MAX). The kernel
// refuses such a path in any one call, so these helpers resolve it in pieces, each shorter than the
// limit, through descriptors of the folders on the way; a path within the limit takes one call as
// before.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/runtime/objc.h"

namespace zvk::paths {

// openat(folderFd, path, flags) for a path of any length: the leading pieces are opened as
// folders (O_PATH, following links as a single lookup would), the last with `flags`. O_CLOEXEC is
// always added. -1 with errno set on failure.
ZVK_EXPORT int openAnyLength(int folderFd, std::string_view path, int flags, mode_t mode = 0);
// The same, waiting a little and trying again (for up to about two seconds) while the process is
// at its limit of open files: a value read on demand is not to be lost for want of a descriptor
// that another thread is about to close. -1 with errno set when it still cannot open.
ZVK_EXPORT int openAnyLengthPatiently(int folderFd, std::string_view path, int flags, mode_t mode = 0);

// An entry's path put into a form the path-taking system calls accept, whatever its length.
// Within the limit it is the path itself (relative to AT_FDCWD); beyond it, the entry's folder is
// held open and the entry is named relative to it, as `folder()` + `name()` for the *at calls and
// as /proc/self/fd/N/NAME for calls that take only a path. The last component is never followed
// through either form unless the call itself follows it.
class ZVK_EXPORT ReachablePath {
 public:
  explicit ReachablePath(const std::string& path);
  ~ReachablePath();
  ReachablePath(const ReachablePath&) = delete;
  ReachablePath& operator=(const ReachablePath&) = delete;

  // False when the folder holding a long path could not be opened (errno says why).
  bool reachable() const { return reachable_; }
  int folder() const { return folder_; }
  const char* name() const { return name_.c_str(); }
  const char* path() const { return path_.c_str(); }

 private:
  bool reachable_ = true;
  int folder_;
  int heldFolder_ = -1;
  std::string name_;
  std::string path_;
};

// The canonical form of an absolute path to an existing entry, like realpath(3). A path too long
// for realpath is taken as it stands once it exists, with "." and empty components dropped and a
// ".." cancelling the component before it (links inside are not resolved). Empty when the entry
// does not exist or cannot be reached.
ZVK_EXPORT std::string canonicalPath(const std::string& path);

}  // namespace zvk::paths

// The folders zvk query searches, as typed and as the file system resolves them.
#pragma once

#include <string>
#include <vector>

#include "tools/ResultReader.h"

namespace zvk::tool {

struct QueryScopes {
  std::vector<ScopePath> found;      // in the order typed
  std::vector<std::string> missing;  // as typed
};

// Each of TYPED (none: the current folder) made absolute against the current folder and resolved
// through the file system, as the kernel resolves it: ".." after a symbolic link is the parent of
// the link's target. The typed form keeps its ".." (paths under it are printed as typed) and loses
// only "." components, doubled and final slashes. Paths longer than PATH_MAX are taken too. Throws
// CurrentFolderUnknown when a scope is relative (or none is given) and the current folder cannot
// be had (deleted, say).
QueryScopes resolveQueryScopes(const std::vector<std::string>& typed);

struct CurrentFolderUnknown {
  int error;  // errno
};

}  // namespace zvk::tool

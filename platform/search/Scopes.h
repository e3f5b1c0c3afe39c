// A query's search scopes as folders to walk: paths, file URLs and the scope constants mapped to
// this system's folders and mounts.
#pragma once

#include <string>
#include <vector>

#include "platform/collections/NSArray.h"

namespace zvk::search {

struct ScopeFolders {
  std::vector<std::string> roots;     // path bytes to walk (not yet canonical; missing ones allowed)
  std::vector<std::string> excluded;  // canonical mount points the walk must not enter
};

// Raises NSInvalidArgumentException when the list mixes the cloud scopes with location scopes
// (home, computer, network, indexed). Elements that are neither strings nor URLs raise too, and so
// do strings that no path can be (a lone surrogate outside U+DC80..U+DCFF, see paths.h).
ZVK_EXPORT void checkSearchScopes(NSArray* scopes);
// The folders a scope list stands for. An empty or nil list means no limit (the whole computer).
ZVK_EXPORT ScopeFolders resolveSearchScopes(NSArray* scopes);

}  // namespace zvk::search

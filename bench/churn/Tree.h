// File-system helpers of the churn soak that work through folder descriptors, so that trees deeper
// than PATH_MAX can be made, walked and removed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace churn {

struct TruthEntry {
  bool isRegular = false;
  std::uint64_t size = 0;
  std::uint64_t names = 1;  // hard links to the same file
};

// Everything inside `root` (not `root` itself), by path bytes, symbolic links reported and never
// followed: what a search of `root` must find.
std::map<std::string, TruthEntry> walkTruth(const std::string& root);

// Removes `path` and everything under it, however deep; false when something stayed.
bool removeTree(const std::string& path);

// Makes a chain of `depth` nested folders named `name`+index under the folder `base`, then a file
// at the bottom. Returns the deepest folder's path, or empty when the first level failed; later
// levels are made relative to their parent's descriptor, so the chain may pass PATH_MAX.
std::string makeChain(const std::string& base, const std::string& name, int depth);

}  // namespace churn

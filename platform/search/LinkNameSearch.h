// Finding the names a file already had when it gained another one. Making a name tells only the
// new name's folder; the names the file had before hear nothing. This search lists the folders
// of the scopes and compares the inode numbers the listings give, reading only the entries that
// carry a wanted number, so it costs about one listing of each folder.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "platform/search/HardLinkIndex.h"

namespace zvk::search {

// Every name (not a folder) inside the `roots` of one of the `files`, symbolic links never
// followed and `excluded` folders never entered. Stops early when `cancel` turns true.
std::vector<std::string> findLinkNames(const std::vector<std::string>& roots, const std::vector<std::string>& excluded,
                                       const std::set<HardLinkIndex::File>& files, const std::atomic<bool>& cancel);

}  // namespace zvk::search

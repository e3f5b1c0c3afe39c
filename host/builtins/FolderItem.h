// "FolderItem": a path (bytes) that may name an item not yet made.
#pragma once

#include <string>
#include <string_view>

#include "include/zvk/host_functions.h"

namespace zvk::host {

// A new folder item (+1) for the path, made absolute against the current folder; null without a host.
REALobject newFolderItem(std::string_view path);
// The item's path, or null for an object that is not a folder item.
const std::string* folderItemPath(REALobject object);

}  // namespace zvk::host

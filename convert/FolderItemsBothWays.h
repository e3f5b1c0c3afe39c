// Host folder items and file URLs, handed across through file references.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/files/CFURL.h"

namespace zvk::plugin {

// The file URL of a folder item (+1, CFRelease it), also for an item that does not exist yet
// inside an existing folder (its name appended in decomposed form); null when there is none.
CFURLRef CreateCFURLfromFolderItem(REALfolderItem item);
// A new folder item (one reference for the caller) for a file URL whose item, or at least whose
// folder, exists; null for other URLs.
REALfolderItem CFURL2RBFile(CFURLRef url);

}  // namespace zvk::plugin

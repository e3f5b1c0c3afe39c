// "FolderItem" and the file-reference host functions over the platform's FSRef catalog.
#include "host/builtins/FolderItem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/arrays/HostArray.h"
#include "host/builtins/Builtins.h"
#include "host/builtins/Records.h"
#include "host/objects/HostObject.h"
#include "host/objects/Runtime.h"
#include "host/strings/HostString.h"
#include "platform/files/Files.h"
#include "platform/files/paths.h"

namespace zvk::host {

namespace {

// `path` is an owned heap string. It is set by `newFolderItem` and deleted by `destruct`.
struct FolderItemData {
  std::string* path;
};

// Returns null when there is no runtime, when "FolderItem" is not registered, or when the object
// is not a FolderItem.
FolderItemData* itemData(const void* item) {
  auto object = reinterpret_cast<REALobject>(const_cast<void*>(item));
  Runtime* runtime = currentRuntime();
  const HostClass* cls = runtime ? runtime->classes.find("FolderItem") : nullptr;
  return cls && objectIsA(object, cls) ? static_cast<FolderItemData*>(instanceData(object, cls)) : nullptr;
}

void destruct(REALobject self) {
  if (FolderItemData* data = itemData(self)) {
    delete data->path;
    data->path = nullptr;
  }
}

// "/a/b" gives "/a", "/a" gives "/", and "a" (no slash) gives ".".
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
// "/a/b" gives "b". "/" gives an empty name.
std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

REALstring nativePath(REALobject self) {
  const std::string* path = folderItemPath(self);
  return path ? newHostString(*path) : nullptr;
}
REALstring name(REALobject self) {
  const std::string* path = folderItemPath(self);
  return path ? newHostString(nameOf(*path)) : nullptr;
}
// Uses the error_code overload, so a failed check returns false instead of throwing.
bool exists(REALobject self) {
  const std::string* path = folderItemPath(self);
  std::error_code error;
  return path && std::filesystem::exists(std::filesystem::path(*path), error);
}

// The folder's index-th item (1-based) in name order, or null.
REALobject trueItem(REALobject self, intptr_t index) {
  const std::string* path = folderItemPath(self);
  if (!path || index < 1) return nullptr;
  std::vector<std::string> names;
  std::error_code error;
  // Stops at the first error and keeps the names gathered so far. A path that is not a readable
  // folder yields no names.
  for (std::filesystem::directory_iterator it(*path, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // `index` is 1-based: 1 picks names[0] and the count picks the last name. Anything above the
  // count gives null.
  if (static_cast<size_t>(index) > names.size()) return nullptr;
  // Sorts by byte order, so "B" comes before "a".
  std::sort(names.begin(), names.end());
  // Avoids a double slash for the root folder, so "/" plus "x" gives "/x".
  return newFolderItem((*path == "/" ? std::string("/") : *path + "/") + names[static_cast<size_t>(index) - 1]);
}

// With no `outName`, the ref names the item itself. With `outName`, the ref names the parent
// folder and the leaf name is returned separately.
bool fsRefFromFolderItem(REALfolderItem item, FSRef* ref, HFSUniStr255* outName) {
  const std::string* path = folderItemPath(reinterpret_cast<REALobject>(item));
  if (!path || !ref) return false;
  if (!outName) return FSPathMakeRef(reinterpret_cast<const uint8_t*>(path->c_str()), ref, nullptr) == noErr;
  // The parent folder and the name: works for an item that does not exist yet.
  std::string parent = parentOf(*path);
  std::u16string name = zvk::paths::stringFromPathBytes(nameOf(*path));
  // HFSUniStr255 holds at most 255 UTF-16 units. An empty name, as for "/", is refused.
  if (name.empty() || name.size() > 255) return false;
  if (FSPathMakeRef(reinterpret_cast<const uint8_t*>(parent.c_str()), ref, nullptr) != noErr) return false;
  // The length counts UTF-16 units, not bytes.
  outName->length = static_cast<uint16_t>(name.size());
  std::copy(name.begin(), name.end(), outName->unicode);
  return true;
}

// Builds the path from the parent's path and the converted leaf name, so the result need not
// exist. Returns null for an over-long, unconvertible or empty name.
REALfolderItem folderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name) {
  if (!parent || !name || name->length > 255) return nullptr;
  uint8_t buffer[4096];
  if (FSRefMakePath(parent, buffer, sizeof buffer) != noErr) return nullptr;
  std::string bytes;
  if (!zvk::paths::pathBytesFromString(
          std::u16string_view(reinterpret_cast<const char16_t*>(name->unicode), name->length), bytes) ||
      bytes.empty()) {
    return nullptr;
  }
  std::string folder(reinterpret_cast<const char*>(buffer));
  return reinterpret_cast<REALfolderItem>(newFolderItem((folder == "/" ? folder : folder + "/") + bytes));
}

REALfolderItem folderItemFromFSSpec(const FSSpec* fileSpec) {
  FSRef ref;
  uint8_t buffer[4096];
  if (!fileSpec || FSpMakeFSRef(fileSpec, &ref) != noErr || FSRefMakePath(&ref, buffer, sizeof buffer) != noErr)
    return nullptr;
  return reinterpret_cast<REALfolderItem>(newFolderItem(reinterpret_cast<const char*>(buffer)));
}

// The functions are exposed through `folderItemFunctions`.
const HostFunctionEntry kFunctions[] = {
    ZVK_HOST_FUNCTION(REALFSRefFromFolderItem, &fsRefFromFolderItem),
    ZVK_HOST_FUNCTION(REALFolderItemFromParentFSRef, &folderItemFromParentFSRef),
    ZVK_HOST_FUNCTION(FolderItemFromFSSpec, &folderItemFromFSSpec),
};

}  // namespace

// A relative or empty path is joined to the current directory. Trailing slashes are then stripped
// except for the root, so "/w/x/" becomes "/w/x" and "///" becomes "/".
REALobject newFolderItem(std::string_view path) {
  Runtime* runtime = currentRuntime();
  REALobject item = runtime ? newObject(runtime->classes.find("FolderItem")) : nullptr;
  if (!item) return nullptr;
  std::string absolute(path);
  if (absolute.empty() || absolute.front() != '/') {
    std::error_code error;
    absolute = (std::filesystem::current_path(error) / absolute).string();
  }
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  // Non-null here, since `item` was just made as a FolderItem.
  itemData(item)->path = new std::string(std::move(absolute));
  return item;
}

// Null for a non-FolderItem, and for an item whose destructor has run.
const std::string* folderItemPath(REALobject object) {
  FolderItemData* data = itemData(object);
  return data ? data->path : nullptr;
}

// Kept static because the record keeps pointers to these arrays.
void registerFolderItemClass(ClassRegistry& classes) {
  static REALproperty properties[] = {
      accessorProperty("NativePath", "String", &nativePath),
      accessorProperty("Name", "String", &name),
      accessorProperty("Exists", "Boolean", &exists),
  };
  static REALmethodDefinition methods[] = {method(zvk::abi::FrameworkMethods::kTrueItem, &trueItem)};
  static REALclassDefinition* record =
      builtinRecord({"FolderItem", nullptr, sizeof(FolderItemData), nullptr,
                     reinterpret_cast<zvk::abi::Proc>(&destruct), properties, methods});
  registerBuiltinRecord(classes, *record);
}

std::span<const HostFunctionEntry> folderItemFunctions() { return kFunctions; }

}  // namespace zvk::host

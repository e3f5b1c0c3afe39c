// Item records: made from a walker's entry, or read with statx for one path (live updates).
#include "platform/search/ItemRecord.h"

#include "platform/files/LongPaths.h"
#include "platform/search/EntryReading.h"

namespace zvk::search {

namespace {

ItemRecord recordOf(std::string path, std::uint32_t nameOffset, const Entry& metadata) {
  ItemRecord record;
  record.path = std::move(path);
  record.nameOffset = nameOffset;
  record.type = metadata.type;
  record.mode = metadata.mode;
  record.uid = metadata.uid;
  record.gid = metadata.gid;
  record.nlink = metadata.nlink;
  record.size = metadata.size;
  record.device = metadata.device;
  record.inode = metadata.inode;
  record.birth = metadata.birth;
  record.modification = metadata.modification;
  record.change = metadata.change;
  return record;
}

}  // namespace

ItemRecord ItemRecord::fromEntry(const Entry& entry) {
  std::string path = entry.path();
  auto nameOffset = static_cast<std::uint32_t>(path.size() - entry.name.size());
  return recordOf(std::move(path), nameOffset, entry);
}

std::optional<ItemRecord> ItemRecord::fromPath(const std::string& absolutePath) {
  if (absolutePath.empty() || absolutePath.front() != '/' || absolutePath.find('\0') != std::string::npos)
    return std::nullopt;
  std::string path = absolutePath;
  // "/a/b/" names "/a/b"; with the slash kept, statx would follow a link named b.
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  struct statx info;
  paths::ReachablePath reach(path);
  if (!reach.reachable() || ::statx(reach.folder(), reach.name(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryStatxMask, &info) != 0)
    return std::nullopt;
  Entry metadata;
  fillEntry(metadata, info);
  // The root folder's name is "/" itself; anything else is named by its last component.
  size_t slash = path.rfind('/');
  auto nameOffset = path.size() == 1 ? 0 : static_cast<std::uint32_t>(slash + 1);
  return recordOf(std::move(path), nameOffset, metadata);
}

}  // namespace zvk::search

// Item records: made from a walker's entry, or read with statx for one path (live updates).
#include "platform/search/ItemRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zvk::search {

namespace {

// The walker's fields (access time aside: records do not keep it).
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_INO |
                                STATX_MTIME | STATX_CTIME | STATX_BTIME;

EntryType typeOfMode(std::uint32_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return EntryType::File;
    case S_IFDIR: return EntryType::Directory;
    case S_IFLNK: return EntryType::Symlink;
    default: return EntryType::Other;
  }
}

Timestamp timestampOf(const struct statx_timestamp& t) { return {t.tv_sec, t.tv_nsec}; }

}  // namespace

ItemRecord ItemRecord::fromEntry(const Entry& entry) {
  ItemRecord record;
  record.path = entry.path();
  record.nameOffset = static_cast<std::uint32_t>(record.path.size() - entry.name.size());
  record.type = entry.type;
  record.mode = entry.mode;
  record.uid = entry.uid;
  record.gid = entry.gid;
  record.size = entry.size;
  record.device = entry.device;
  record.inode = entry.inode;
  record.birth = entry.birth;
  record.modification = entry.modification;
  record.change = entry.change;
  return record;
}

std::optional<ItemRecord> ItemRecord::fromPath(const std::string& absolutePath) {
  if (absolutePath.empty() || absolutePath.front() != '/' || absolutePath.find('\0') != std::string::npos)
    return std::nullopt;
  ItemRecord record;
  record.path = absolutePath;
  // "/a/b/" names "/a/b"; with the slash kept, statx would follow a link named b.
  while (record.path.size() > 1 && record.path.back() == '/') record.path.pop_back();

  struct statx info;
  if (::statx(AT_FDCWD, record.path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &info) != 0)
    return std::nullopt;

  // The root folder's name is "/" itself; anything else is named by its last component.
  size_t slash = record.path.rfind('/');
  record.nameOffset = record.path.size() == 1 ? 0 : static_cast<std::uint32_t>(slash + 1);
  record.mode = info.stx_mode;
  record.type = typeOfMode(info.stx_mode);
  record.uid = info.stx_uid;
  record.gid = info.stx_gid;
  record.size = info.stx_size;
  record.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  record.inode = info.stx_ino;
  record.birth = (info.stx_mask & STATX_BTIME) ? timestampOf(info.stx_btime) : Timestamp{};
  record.modification = timestampOf(info.stx_mtime);
  record.change = timestampOf(info.stx_ctime);
  return record;
}

}  // namespace zvk::search

// Item records: made from a walker's entry, or read with statx for one path (live updates); their
// paths compared piece by piece, never put together.
#include "platform/search/ItemRecord.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/files/LongPaths.h"
#include "platform/search/EntryReading.h"

namespace zvk::search {

namespace {

// A path as the pieces it is made of: folder, separator, name.
struct PathPieces {
  std::array<std::string_view, 3> pieces;

  explicit PathPieces(const ItemRecord& record) {
    std::string_view folder = record.folder.view();
    bool separator = !folder.empty() && folder != "/";
    pieces = {folder, separator ? std::string_view("/") : std::string_view(), record.name()};
  }
  explicit PathPieces(std::string_view whole) : pieces{whole, {}, {}} {}
};

// Three-way byte comparison of two paths given as pieces; with `prefixOnly`, whether b is a
// prefix of a (0) or not (non-zero).
int comparePieces(const PathPieces& a, const PathPieces& b, bool prefixOnly = false) {
  size_t ai = 0, bi = 0, aOffset = 0, bOffset = 0;
  for (;;) {
    while (ai < 3 && aOffset == a.pieces[ai].size()) ++ai, aOffset = 0;
    while (bi < 3 && bOffset == b.pieces[bi].size()) ++bi, bOffset = 0;
    if (bi == 3) return (ai == 3 || prefixOnly) ? 0 : 1;
    if (ai == 3) return -1;
    std::string_view aPiece = a.pieces[ai].substr(aOffset), bPiece = b.pieces[bi].substr(bOffset);
    size_t length = std::min(aPiece.size(), bPiece.size());
    if (int order = std::memcmp(aPiece.data(), bPiece.data(), length)) return order < 0 ? -1 : 1;
    aOffset += length;
    bOffset += length;
  }
}

void copyMetadata(ItemRecord& record, const Entry& metadata) {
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
  record.metadataRead = metadata.metadataRead;
  record.metadataUnreadable = metadata.metadataUnreadable;
}

std::optional<Entry> readEntry(const std::string& path) {
  struct statx info;
  paths::ReachablePath reach(path);
  if (!reach.reachable() ||
      ::statx(reach.folder(), reach.name(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryStatxMask, &info) != 0)
    return std::nullopt;
  Entry metadata;
  fillEntry(metadata, info);
  return metadata;
}

}  // namespace

std::string ItemRecord::path() const {
  PathPieces pieces(*this);
  std::string whole;
  whole.reserve(pieces.pieces[0].size() + 1 + name().size());
  for (std::string_view piece : pieces.pieces) whole.append(piece);
  return whole;
}

void ItemRecord::setPath(std::string_view absolutePath) {
  size_t slash = absolutePath.rfind('/');
  if (absolutePath == "/" || slash == std::string_view::npos) {
    folder = SharedPath();
    leaf.assign(absolutePath);
    return;
  }
  folder = SharedPath(slash == 0 ? std::string_view("/") : absolutePath.substr(0, slash));
  leaf.assign(absolutePath.substr(slash + 1));
}

int ItemRecord::comparePaths(const ItemRecord& a, const ItemRecord& b) {
  // Entries of one folder share its path: their names decide.
  if (a.folder.sameAs(b.folder)) {
    int order = a.name().compare(b.name());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  // Folders that differ before either ends decide alone.
  std::string_view aFolder = a.folder.view(), bFolder = b.folder.view();
  size_t common = std::min(aFolder.size(), bFolder.size());
  if (int order = common ? std::memcmp(aFolder.data(), bFolder.data(), common) : 0; order != 0)
    return order < 0 ? -1 : 1;
  return comparePieces(PathPieces(a), PathPieces(b));
}

int ItemRecord::comparePathTo(std::string_view path) const {
  return comparePieces(PathPieces(*this), PathPieces(path));
}

bool ItemRecord::pathStartsWith(std::string_view prefix) const {
  return comparePieces(PathPieces(*this), PathPieces(prefix), true) == 0;
}

ItemRecord ItemRecord::fromEntry(const Entry& entry) {
  ItemRecord record;
  record.folder = entry.folder.empty() ? SharedPath(entry.parent) : entry.folder;
  record.leaf.assign(entry.name);
  copyMetadata(record, entry);
  return record;
}

std::optional<ItemRecord> ItemRecord::fromPath(const std::string& absolutePath) {
  if (absolutePath.empty() || absolutePath.front() != '/' || absolutePath.find('\0') != std::string::npos)
    return std::nullopt;
  std::string path = absolutePath;
  // "/a/b/" names "/a/b"; with the slash kept, statx would follow a link named b.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::optional<Entry> metadata = readEntry(path);
  if (!metadata) return std::nullopt;
  ItemRecord record;
  record.setPath(path);
  copyMetadata(record, *metadata);
  return record;
}

void ItemRecord::settleMetadata() {
  if (metadataRead || readMetadata()) return;
  metadataRead = true;
  metadataUnreadable = true;
}

bool ItemRecord::readMetadata() {
  if (metadataRead) return !metadataUnreadable;
  std::optional<Entry> metadata = readEntry(path());
  if (!metadata) return false;
  copyMetadata(*this, *metadata);
  return true;
}

}  // namespace zvk::search

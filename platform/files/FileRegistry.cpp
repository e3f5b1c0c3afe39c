// The registries behind file references, and reading items with statx (see FileRegistry.h).
#include "platform/files/FileRegistry.h"
#include "platform/files/LongPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace zvk::files {
namespace {

// ---- the path registry ----

struct Node {
  // Token of the containing folder; 0 only for the root node.
  uint32_t parent;
  std::string name;
};

struct ChildKey {
  uint32_t parent;
  std::string_view name;  // points into the node's own name, which never moves (deque)
  bool operator==(const ChildKey&) const = default;
};
struct ChildKeyHash {
  // Mixes the name hash with the parent token, so the same name in different folders usually lands
  // in different buckets.
  size_t operator()(const ChildKey& key) const { return std::hash<std::string_view>{}(key.name) * 31 + key.parent; }
};

// Tokens are 1-based positions in nodes_: token t is nodes_[t - 1]. Nodes are only appended, never
// removed, so a token keeps its path for the life of the process.
class PathRegistry {
 public:
  PathRegistry() { nodes_.push_back({0, std::string()}); }  // token 1: "/"

  // The shared lock serves the common hit; on a miss the exclusive lock searches again, because
  // another thread may have added the same child between the two locks and a second node would
  // give one path two tokens.
  uint32_t internChild(uint32_t parent, std::string_view name) {
    {
      std::shared_lock lock(mutex_);
      if (auto found = children_.find({parent, name}); found != children_.end()) return found->second;
    }
    std::unique_lock lock(mutex_);
    if (auto found = children_.find({parent, name}); found != children_.end()) return found->second;
    nodes_.push_back({parent, std::string(name)});
    // The new node sits at index size - 1, so its token is size; the key's name view is taken from
    // the stored string, which the deque never moves, not from the caller's view.
    auto token = static_cast<uint32_t>(nodes_.size());
    children_.emplace(ChildKey{parent, nodes_.back().name}, token);
    return token;
  }

  // Walks parent links up to the root, then joins the names in reverse: with "/a" as token 2 and
  // "/a/b" as token 3, path(3) collects "b", "a" and yields "/a/b"; token 1 yields "/", and 0 or a
  // token past the end gives false.
  bool path(uint32_t token, std::string& out) {
    std::vector<const std::string*> names;
    std::shared_lock lock(mutex_);
    if (token == 0 || token > nodes_.size()) return false;
    for (uint32_t at = token; at > 1; at = nodes_[at - 1].parent) names.push_back(&nodes_[at - 1].name);
    out.clear();
    if (names.empty()) out.push_back('/');
    for (auto name = names.rbegin(); name != names.rend(); ++name) out.append("/").append(**name);
    return true;
  }

  uint32_t parent(uint32_t token) {
    std::shared_lock lock(mutex_);
    return token == 0 || token > nodes_.size() ? 0 : nodes_[token - 1].parent;
  }

  bool contains(uint32_t token) {
    std::shared_lock lock(mutex_);
    return token != 0 && token <= nodes_.size();
  }

 private:
  std::shared_mutex mutex_;
  std::deque<Node> nodes_;
  std::unordered_map<ChildKey, uint32_t, ChildKeyHash> children_;
};

PathRegistry& paths() {
  static auto* registry = new PathRegistry();  // never destroyed: refs may be used during exit
  return *registry;
}

// ---- the volume registry ----

struct Volume {
  uint64_t device;
  std::string root;
};
// vRefNums count down from here: the volume at index i gets -100 - i.
constexpr int kFirstVolumeRefNum = -100;
constexpr size_t kMaxVolumes = 30000;  // vRefNums stay within int16_t

struct VolumeRegistry {
  std::mutex mutex;
  std::vector<Volume> volumes;
};
VolumeRegistry& volumes() {
  static auto* registry = new VolumeRegistry();
  return *registry;
}

std::string parentPath(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Climbs while the parent folder is on the same device and returns the highest such folder: for
// /mnt/usb/docs on the USB device with /mnt elsewhere, it returns /mnt/usb. A parent that cannot
// be read also stops the climb.
std::string mountPointAbove(std::string path, uint64_t device) {
  while (path != "/") {
    std::string parent = parentPath(path);
    ItemStatus status;
    if (statItem(parent, false, status) != 0 || status.device != device) return path;
    path = std::move(parent);
  }
  return path;
}

// ---- refs ----

constexpr uint32_t kRefMagic = 0x7A766B52;  // "zvkR"

// Distinguishes this process's refs from bytes that merely look like one.
uint64_t processKey() {
  // Drawn once per process from two 32-bit random values; 0 is replaced by 1 so the key is never
  // 0.
  static const uint64_t key = [] {
    std::random_device random;
    uint64_t value = (uint64_t(random()) << 32) ^ random();
    return value ? value : 1;
  }();
  return key;
}

// The bytes stored inside an FSRef: magic and key mark a ref of this process, the token names the
// path, and device, inode and birth time let a later resolve tell whether the item was replaced.
struct RefData {
  uint32_t magic;
  uint32_t token;
  uint64_t key;
  uint64_t device;
  uint64_t inode;
  int64_t birthSeconds;
  uint32_t birthNanoseconds;
  uint32_t hasBirthTime;
};
static_assert(sizeof(RefData) <= sizeof(FSRef));

timespec timeOf(const statx_timestamp& stamp) {
  timespec time{};
  time.tv_sec = stamp.tv_sec;
  time.tv_nsec = stamp.tv_nsec;
  return time;
}

}  // namespace

bool ItemStatus::isDirectory() const { return S_ISDIR(mode); }

bool ItemStatus::sameItemAs(const ItemStatus& other) const {
  // Device and inode alone can match a new file that reuses a freed inode; the birth time tells
  // them apart when both statuses have one.
  if (device != other.device || inode != other.inode) return false;
  if (hasBirthTime && other.hasBirthTime)
    return birthTime.tv_sec == other.birthTime.tv_sec && birthTime.tv_nsec == other.birthTime.tv_nsec;
  return true;
}

int statItem(const std::string& path, bool followLeaf, ItemStatus& out) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  struct statx info {};
  int flags = followLeaf ? 0 : AT_SYMLINK_NOFOLLOW;
  // statx is called relative to reach's folder and name; when the path cannot be reached, errno is
  // returned.
  paths::ReachablePath reach(path);
  if (!reach.reachable()) return errno;
  if (statx(reach.folder(), reach.name(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
    // Only ENOSYS falls back to stat or lstat on the whole path; that result has no birth time, so
    // sameItemAs then compares device and inode only.
    if (errno != ENOSYS) return errno;
    struct stat plain {};
    if ((followLeaf ? stat(path.c_str(), &plain) : lstat(path.c_str(), &plain)) != 0) return errno;
    out = ItemStatus();
    out.device = plain.st_dev;
    out.inode = plain.st_ino;
    out.accessTime = plain.st_atim;
    out.modificationTime = plain.st_mtim;
    out.changeTime = plain.st_ctim;
    out.mode = plain.st_mode;
    out.userID = plain.st_uid;
    out.groupID = plain.st_gid;
    out.size = static_cast<uint64_t>(plain.st_size);
    out.blocks = static_cast<uint64_t>(plain.st_blocks);
    return 0;
  }
  out = ItemStatus();
  out.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  out.inode = info.stx_ino;
  // STATX_BTIME was requested, but the returned mask says whether the file system supplied it.
  out.hasBirthTime = (info.stx_mask & STATX_BTIME) != 0;
  if (out.hasBirthTime) out.birthTime = timeOf(info.stx_btime);
  out.accessTime = timeOf(info.stx_atime);
  out.modificationTime = timeOf(info.stx_mtime);
  out.changeTime = timeOf(info.stx_ctime);
  out.mode = info.stx_mode;
  out.userID = info.stx_uid;
  out.groupID = info.stx_gid;
  out.size = info.stx_size;
  out.blocks = info.stx_blocks;
  return 0;
}

OSErr errorFromErrno(int error) {
  switch (error) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EACCES:
    case EPERM: return afpAccessDenied;
    case EINVAL:
    case ENAMETOOLONG: return bdNamErr;
    default: return ioErr;
  }
}

int canonicalPath(std::string_view path, bool followLeaf, std::string& out) {
  if (path.empty()) return ENOENT;
  if (path.find('\0') != std::string_view::npos) return EINVAL;
  std::string trimmed(path);
  // Trailing slashes are trimmed but remembered: "/a/b/" forces the last component to be resolved,
  // as for a folder.
  bool trailingSlash = trimmed.size() > 1 && trimmed.back() == '/';
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  size_t slash = trimmed.rfind('/');
  std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  // When the leaf is not resolved, only its folder is: "/tmp/link" resolves "/tmp" and appends
  // "link", a bare "link" resolves "."; "/" has an empty leaf and resolves whole.
  bool resolveAll = followLeaf || trailingSlash || leaf.empty() || leaf == "." || leaf == "..";
  std::string folder = resolveAll                   ? trimmed
                       : slash == std::string::npos ? std::string(".")
                       : slash == 0                 ? std::string("/")
                                                    : trimmed.substr(0, slash);
  std::string real = paths::canonicalPath(folder);
  // An empty result means failure; errno is passed on, or ENOENT when it is 0.
  if (real.empty()) return errno ? errno : ENOENT;
  if (!resolveAll) real = real == "/" ? "/" + leaf : real + "/" + leaf;
  out = std::move(real);
  return 0;
}

void encodeRef(uint32_t token, const ItemStatus& status, FSRef* ref) {
  RefData data{kRefMagic,
               token,
               processKey(),
               status.device,
               status.inode,
               status.hasBirthTime ? int64_t(status.birthTime.tv_sec) : 0,
               status.hasBirthTime ? uint32_t(status.birthTime.tv_nsec) : 0,
               status.hasBirthTime ? 1u : 0u};
  // Zeroing first leaves the FSRef's unused bytes fixed; birth fields are 0 when unknown.
  std::memset(ref, 0, sizeof *ref);
  std::memcpy(ref->hidden, &data, sizeof data);
}

OSErr resolveRef(const FSRef* ref, ResolvedItem& out) {
  if (!ref) return paramErr;
  RefData data;
  // Copying out avoids reading RefData through a pointer of another type.
  std::memcpy(&data, ref->hidden, sizeof data);
  // Bytes that are not this process's ref, or that name an unknown token, are nsvErr.
  if (data.magic != kRefMagic || data.key != processKey() || !paths().path(data.token, out.path)) return nsvErr;
  int error = statItem(out.path, false, out.status);
  // A missing item or a missing folder on the way both mean the item is gone.
  if (error == ENOENT || error == ENOTDIR) return fnfErr;
  if (error) return errorFromErrno(error);
  ItemStatus recorded;
  recorded.device = data.device;
  recorded.inode = data.inode;
  recorded.hasBirthTime = data.hasBirthTime != 0;
  recorded.birthTime.tv_sec = data.birthSeconds;
  recorded.birthTime.tv_nsec = data.birthNanoseconds;
  // The same path now holding a different item (deleted and recreated, or replaced) is fnfErr,
  // like a missing one.
  if (!recorded.sameItemAs(out.status)) return fnfErr;
  out.token = data.token;
  return noErr;
}

OSErr makeRefForPath(std::string_view path, bool followLeaf, FSRef* ref, ResolvedItem* item) {
  ResolvedItem made;
  if (int error = canonicalPath(path, followLeaf, made.path)) return errorFromErrno(error);
  // The leaf is stat'ed without following: canonicalPath already resolved it when followLeaf asked
  // for that.
  if (int error = statItem(made.path, false, made.status)) return errorFromErrno(error);
  made.token = internPath(made.path);
  if (ref) encodeRef(made.token, made.status, ref);
  if (item) *item = std::move(made);
  return noErr;
}

OSErr makeRefForChild(uint32_t parentToken, std::string_view name, FSRef* ref, ResolvedItem* item) {
  // Only one real component is accepted; ".", "..", slashes or NUL would let the name leave
  // parentToken or span more than one level.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return bdNamErr;
  ResolvedItem made;
  if (!paths().path(parentToken, made.path)) return dirNFErr;
  if (made.path != "/") made.path += '/';
  made.path += name;
  // The item must exist before its name is interned, so lookups of missing names add no nodes.
  if (int error = statItem(made.path, false, made.status)) return errorFromErrno(error);
  made.token = internChild(parentToken, name);
  if (ref) encodeRef(made.token, made.status, ref);
  if (item) *item = std::move(made);
  return noErr;
}

uint32_t internPath(std::string_view canonicalPath) {
  // Starts at the root and interns one component at a time; empty components (the leading "/" or
  // "//") are skipped, so "/" alone returns 1.
  uint32_t token = 1;
  size_t at = 0;
  while (at < canonicalPath.size()) {
    size_t end = canonicalPath.find('/', at);
    if (end == std::string_view::npos) end = canonicalPath.size();
    if (end > at) token = paths().internChild(token, canonicalPath.substr(at, end - at));
    at = end + 1;
  }
  return token;
}

uint32_t internChild(uint32_t parentToken, std::string_view name) { return paths().internChild(parentToken, name); }
bool pathOfToken(uint32_t token, std::string& out) { return paths().path(token, out); }
uint32_t parentOfToken(uint32_t token) { return paths().parent(token); }
bool isToken(uint32_t token) { return paths().contains(token); }

bool isVolumeRoot(const std::string& path, const ItemStatus& status) {
  if (path == "/") return true;
  ItemStatus parent;
  return statItem(parentPath(path), false, parent) == 0 && parent.device != status.device;
}

FSVolumeRefNum volumeRefNumFor(uint64_t device, const std::string& pathOnVolume) {
  VolumeRegistry& registry = volumes();
  {
    // A first lookup under the lock; the mount-point search stats folders, so it runs unlocked,
    // and the second search covers a thread that registered the device meanwhile.
    std::lock_guard lock(registry.mutex);
    for (size_t i = 0; i < registry.volumes.size(); ++i)
      if (registry.volumes[i].device == device) return static_cast<FSVolumeRefNum>(kFirstVolumeRefNum - int(i));
  }
  std::string root = mountPointAbove(pathOnVolume, device);  // file system calls outside the lock
  std::lock_guard lock(registry.mutex);
  for (size_t i = 0; i < registry.volumes.size(); ++i)
    if (registry.volumes[i].device == device) return static_cast<FSVolumeRefNum>(kFirstVolumeRefNum - int(i));
  // Past kMaxVolumes no vRefNum is handed out and 0 is returned.
  if (registry.volumes.size() >= kMaxVolumes) return 0;
  registry.volumes.push_back({device, std::move(root)});
  // The new entry's index is size - 1: the third volume (index 2) gets -102.
  return static_cast<FSVolumeRefNum>(kFirstVolumeRefNum - int(registry.volumes.size() - 1));
}

bool volumeRootPath(FSVolumeRefNum volume, std::string& out) {
  // Inverts the numbering: -102 gives index 2; vRefNums above -100 give a negative index and
  // false.
  int index = kFirstVolumeRefNum - volume;
  VolumeRegistry& registry = volumes();
  std::lock_guard lock(registry.mutex);
  if (index < 0 || size_t(index) >= registry.volumes.size()) return false;
  out = registry.volumes[size_t(index)].root;
  return true;
}

}  // namespace zvk::files

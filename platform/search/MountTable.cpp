// The mount table: parsing /proc/self/mountinfo and sorting mounts into local, pseudo and network.
#include "platform/search/MountTable.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace zvk::search {
namespace {

// Kernel-made file systems with no user files in them, wherever they are mounted.
constexpr std::string_view kPseudoTypes[] = {
    "proc",        "sysfs",    "devtmpfs",  "devpts", "cgroup",     "cgroup2", "debugfs",   "tracefs",
    "securityfs",  "mqueue",   "pstore",    "bpf",    "configfs",   "fusectl", "hugetlbfs", "autofs",
    "binfmt_misc", "efivarfs", "selinuxfs", "nsfs",   "rpc_pipefs", "nfsd",
};
// Memory file systems: run-time state under /run, but /tmp or /dev/shm-like mounts elsewhere may
// hold user files.
constexpr std::string_view kRunOnlyTypes[] = {"tmpfs", "ramfs"};
constexpr std::string_view kNetworkTypes[] = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "afpfs", "fuse.afpfs", "9p",
};

template <size_t N>
bool contains(const std::string_view (&table)[N], std::string_view value) {
  return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string decodeEscapes(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

bool parseInt(std::string_view text, int& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw": six fixed fields, any
// number of optional ones up to "-", then type, source and super options.
bool parseLine(std::string_view line, MountPoint& mount) {
  std::vector<std::string_view> fields = splitFields(line);
  if (fields.size() < 9) return false;
  auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
  if (separator == fields.end() || std::distance(separator, fields.end()) < 3) return false;
  if (!parseInt(fields[0], mount.id) || !parseInt(fields[1], mount.parentId)) return false;
  mount.path = decodeEscapes(fields[4]);
  mount.type = decodeEscapes(separator[1]);
  mount.source = decodeEscapes(separator[2]);
  return !mount.path.empty() && mount.path.front() == '/';
}

// Equal to `folder` or inside it; both canonical.
bool isAtOrUnder(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

std::vector<MountPoint> parseMountInfo(std::string_view text) {
  std::vector<MountPoint> mounts;
  std::map<std::string, size_t> byPath;  // mount point -> index of the top mount there
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    MountPoint mount;
    if (!parseLine(line, mount)) continue;
    auto [it, inserted] = byPath.try_emplace(mount.path, mounts.size());
    if (inserted) {
      mounts.push_back(std::move(mount));
      continue;
    }
    // A mount over an existing point has that mount (the one whose root it covers) as parent.
    // The table lists mounts in order, so without that link the later one is on top too.
    MountPoint& current = mounts[it->second];
    if (current.parentId != mount.id) current = std::move(mount);
  }
  return mounts;
}

std::vector<MountPoint> readMountTable() {
  std::ifstream file("/proc/self/mountinfo", std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return parseMountInfo(text.str());
}

MountKind classifyMount(const MountPoint& mount) {
  if (contains(kNetworkTypes, mount.type)) return MountKind::Network;
  if (contains(kPseudoTypes, mount.type)) return MountKind::Pseudo;
  if (contains(kRunOnlyTypes, mount.type) && isAtOrUnder(mount.path, "/run")) return MountKind::Pseudo;
  // An overlay at "/" is a container's own root; one elsewhere is another container's layers.
  if (mount.type == "overlay" && mount.path != "/") return MountKind::Pseudo;
  return MountKind::Local;
}

std::vector<std::string> excludedMountPoints(const std::vector<MountPoint>& mounts,
                                             const std::vector<std::string>& roots,
                                             const std::vector<std::string>& kept, bool excludeNetwork) {
  std::vector<std::string> excluded;
  for (const MountPoint& mount : mounts) {
    MountKind kind = classifyMount(mount);
    if (kind == MountKind::Local || (kind == MountKind::Network && !excludeNetwork)) continue;
    if (mount.path == "/") continue;
    bool underRoot =
        std::any_of(roots.begin(), roots.end(), [&](const std::string& root) { return isAtOrUnder(mount.path, root); });
    bool holdsKept =
        std::any_of(kept.begin(), kept.end(), [&](const std::string& root) { return isAtOrUnder(root, mount.path); });
    if (underRoot && !holdsKept) excluded.push_back(mount.path);
  }
  std::sort(excluded.begin(), excluded.end());
  excluded.erase(std::unique(excluded.begin(), excluded.end()), excluded.end());
  return excluded;
}

}  // namespace zvk::search

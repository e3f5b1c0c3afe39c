// The system's mount table as the search's scopes need it: which mount points hold pseudo file
// systems the walk leaves out, and which hold network file systems. Internal to the search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/objc.h"

namespace zvk::search {

struct MountPoint {
  int id = 0;
  int parentId = 0;
  std::string path;    // where it is mounted, escapes decoded
  std::string type;    // "ext4", "proc", "fuse.sshfs", ...
  std::string source;  // "/dev/sda1", "server:/export", ...
};

enum class MountKind : std::uint8_t { Local, Pseudo, Network };

// Parses the text of /proc/<pid>/mountinfo. Octal escapes (\040 for a space, \011, \012, \134)
// are decoded; lines that do not parse are skipped. Where several file systems are mounted on the
// same point only the top one is kept: it is the one the walk would see.
ZVK_EXPORT std::vector<MountPoint> parseMountInfo(std::string_view text);
// This process's mounts; empty when /proc is not available.
ZVK_EXPORT std::vector<MountPoint> readMountTable();

// Pseudo: kernel and virtual file systems that hold no user files (proc, sysfs, cgroup, ...,
// tmpfs and ramfs under /run, overlay layers other than the root). Network: nfs, cifs, sshfs, ...
ZVK_EXPORT MountKind classifyMount(const MountPoint& mount);

// The mount points a walk of `roots` leaves out: pseudo file systems, and network ones too when
// `excludeNetwork`. Only mount points at or under a root are listed; never "/", and never one
// equal to or above a root in `kept`, since a root that was asked for by name is walked wherever
// it lives. All paths canonical.
ZVK_EXPORT std::vector<std::string> excludedMountPoints(const std::vector<MountPoint>& mounts,
                                                        const std::vector<std::string>& roots,
                                                        const std::vector<std::string>& kept, bool excludeNetwork);

}  // namespace zvk::search

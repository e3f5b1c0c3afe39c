// The plan of a benchmark tree: folders, the names, sizes and dates of the files in them, all
// drawn from one seed, so that every machine that makes the tree of a seed and size makes the same
// tree. The plan is pure data; TreeWriter puts it on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench::tree {

struct PlanOptions {
  std::uint64_t files = 1'000'000;
  std::uint64_t seed = 1;
};

// Bounds the plan keeps (a tree of fewer files than kMinEntries has a single, smaller folder).
constexpr unsigned kMinEntries = 10;  // entries in a folder, subfolders included
constexpr unsigned kMaxEntries = 200;
constexpr unsigned kMaxDepth = 12;  // folders below the top folder, which is depth 0

// Modification dates are spread evenly over these ten years (seconds since 1970, UTC), so a
// search for what changed after the middle one matches about half of the tree.
constexpr std::int64_t kFirstDate = 1420070400;   // 2015-01-01T00:00:00Z
constexpr std::int64_t kMiddleDate = 1577836800;  // 2020-01-01T00:00:00Z
constexpr std::int64_t kLastDate = 1735689600;    // 2025-01-01T00:00:00Z

struct PlannedFile {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970
  std::uint32_t nanoseconds = 0;
};

struct PlannedFolder {
  std::string name;          // empty for the top folder
  std::uint32_t parent = 0;  // index of the folder it is in (the top folder: itself)
  std::uint32_t depth = 0;
  std::vector<std::uint32_t> subfolders;
  std::vector<PlannedFile> files;
  std::int64_t modified = 0;
  std::uint32_t nanoseconds = 0;
};

// Folders in creation order: each one's parent comes before it; folders[0] is the top folder.
std::vector<PlannedFolder> planTree(const PlanOptions& options);

}  // namespace bench::tree

// The seeded plan of a benchmark tree: first the folders (each attached below an earlier one),
// then the files dealt out so that every folder holds between kMinEntries and kMaxEntries entries.
// Only integer arithmetic on our own generator, so a seed gives the same tree on every machine.
#include "bench/tree/TreePlan.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace bench::tree {

namespace {

// SplitMix64: small, fast and fully specified (the standard distributions are not).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound); the modulo bias is far below anything a benchmark notices.
  std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : next() % bound; }
  std::uint64_t between(std::uint64_t low, std::uint64_t high) { return low + below(high - low + 1); }

 private:
  std::uint64_t state_;
};

template <class Row>
const Row& weighted(Random& random, const Row* rows, std::size_t count) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += rows[i].weight;
  std::uint64_t pick = random.below(total);
  for (std::size_t i = 0; i < count; ++i) {
    if (pick < rows[i].weight) return rows[i];
    pick -= rows[i].weight;
  }
  return rows[count - 1];
}

// A piece of a name and how often it is drawn, relative to the others of its table.
struct NamePart {
  std::string_view text;
  unsigned weight;
};

// ".h" is common and ".H", ".hpp" and ".h.in" are there to show a pattern matching exactly.
constexpr NamePart kExtensions[] = {
    {".h", 10},  {".c", 8},   {".cpp", 8}, {".txt", 10}, {".md", 4},   {".json", 5},
    {".png", 6}, {".jpg", 5}, {".log", 4}, {".py", 6},   {".html", 4}, {".o", 6},
    {".so", 2},  {".gz", 3},  {"", 5},     {".H", 1},    {".hpp", 2},  {".h.in", 1},
};

// "readme" in several cases is what a search for a name containing a word, any case, finds.
constexpr NamePart kFileStems[] = {
    {"readme", 2}, {"README", 1}, {"ReadMe", 1}, {"config", 4},   {"index", 4},     {"main", 4},   {"util", 4},
    {"test", 4},   {"data", 4},   {"report", 3}, {"image", 3},    {"notes", 3},     {"module", 4}, {"Parser", 2},
    {"core", 3},   {"lib", 3},    {"x", 2},      {"Makefile", 1}, {"changelog", 1},
};
constexpr NamePart kFolderStems[] = {
    {"src", 4},   {"lib", 3},   {"include", 3}, {"docs", 2},  {"share", 2},  {"data", 2},   {"assets", 2},
    {"tests", 2}, {"build", 1}, {"vendor", 1},  {"tools", 1}, {"config", 1}, {"Module", 1}, {"ReadMe", 1},
};

// Sizes in bytes: a few empty, most small, a third past 4096 (4096 and 4097 themselves included,
// so a size bound is checked at its edge), some large. Files are sparse: a size costs no disk.
struct SizeBand {
  std::uint64_t low, high;
  unsigned weight;
};
constexpr SizeBand kSizes[] = {
    {0, 0, 5}, {1, 4095, 55}, {4096, 4097, 1}, {4098, 65536, 29}, {65537, 16u << 20, 10},
};

std::int64_t randomDate(Random& random, std::uint32_t& nanoseconds) {
  // Whole microseconds: the search's dates are doubles, which keep microseconds exactly at these
  // magnitudes, so no file lies closer to a date bound than both tools can tell apart.
  nanoseconds = static_cast<std::uint32_t>(random.below(1'000'000)) * 1000;
  return kFirstDate + static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(kLastDate - kFirstDate)));
}

std::string numbered(std::string_view stem, std::size_t number) {
  std::string name(stem);
  name += '_';
  name += std::to_string(number);
  return name;
}

// Attaches each folder after the first below an earlier one of depth under kMaxDepth: of two
// random candidates mostly the shallower, sometimes the deeper, so that a tree of a million files
// is bushy at moderate depths (most folders 5 to 8 levels down) while some branches reach the
// bottom.
void planFolders(std::vector<PlannedFolder>& folders, std::size_t count, Random& random) {
  constexpr std::size_t kMaxSubfolders = 30;
  folders.resize(count);
  std::vector<std::uint32_t> open{0};  // folders that can take another subfolder
  for (std::uint32_t index = 1; index < count; ++index) {
    std::size_t a = random.below(open.size()), b = random.below(open.size());
    bool deeper = random.below(10) < 3;
    bool first =
        deeper ? folders[open[a]].depth >= folders[open[b]].depth : folders[open[a]].depth <= folders[open[b]].depth;
    std::size_t chosen = first ? a : b;
    std::uint32_t parent = open[chosen];
    PlannedFolder& folder = folders[index];
    folder.parent = parent;
    folder.depth = folders[parent].depth + 1;
    // No underscore: a file's name always has one, so a folder never takes a file's name.
    folder.name = std::string(weighted(random, kFolderStems, std::size(kFolderStems)).text) +
                  std::to_string(folders[parent].subfolders.size());
    folders[parent].subfolders.push_back(index);
    if (folders[parent].subfolders.size() == kMaxSubfolders) {
      open[chosen] = open.back();
      open.pop_back();
    }
    if (folder.depth < kMaxDepth) open.push_back(index);
  }
}

// How many files each folder gets: a random count within its bounds, then nudged until the counts
// add up to `files` exactly.
std::vector<std::uint64_t> dealFiles(const std::vector<PlannedFolder>& folders, std::uint64_t files, Random& random) {
  std::vector<std::uint64_t> low(folders.size()), high(folders.size()), counts(folders.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::uint64_t subfolders = folders[i].subfolders.size();
    low[i] = subfolders >= kMinEntries ? 0 : kMinEntries - subfolders;
    high[i] = kMaxEntries - subfolders;
    counts[i] = random.between(low[i], high[i]);
    total += counts[i];
  }
  if (folders.size() == 1) return {files};  // a tree too small for the bounds
  while (total != files) {
    std::size_t i = random.below(folders.size());
    if (total < files && counts[i] < high[i]) {
      std::uint64_t step = random.between(1, std::min(high[i] - counts[i], files - total));
      counts[i] += step;
      total += step;
    } else if (total > files && counts[i] > low[i]) {
      std::uint64_t step = random.between(1, std::min(counts[i] - low[i], total - files));
      counts[i] -= step;
      total -= step;
    }
  }
  return counts;
}

}  // namespace

std::vector<PlannedFolder> planTree(const PlanOptions& options) {
  Random random(options.seed);
  // About a hundred files a folder: the middle of the bounds, less the room subfolders take.
  constexpr std::uint64_t kFilesPerFolder = 100;
  std::size_t folderCount =
      static_cast<std::size_t>(std::max<std::uint64_t>(1, (options.files + kFilesPerFolder - 1) / kFilesPerFolder));
  std::vector<PlannedFolder> folders;
  planFolders(folders, folderCount, random);
  std::vector<std::uint64_t> counts = dealFiles(folders, options.files, random);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    PlannedFolder& folder = folders[i];
    folder.modified = randomDate(random, folder.nanoseconds);
    folder.files.resize(counts[i]);
    for (std::size_t n = 0; n < folder.files.size(); ++n) {
      PlannedFile& file = folder.files[n];
      // The number keeps names unique in their folder whatever the stem and extension.
      file.name = numbered(weighted(random, kFileStems, std::size(kFileStems)).text, n);
      file.name += weighted(random, kExtensions, std::size(kExtensions)).text;
      const SizeBand& band = weighted(random, kSizes, std::size(kSizes));
      file.size = random.between(band.low, band.high);
      file.modified = randomDate(random, file.nanoseconds);
    }
  }
  return folders;
}

}  // namespace bench::tree

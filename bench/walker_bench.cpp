// The folder walker over a generated tree of 20,000 files in 220 folders, with 1, 2 and 4 workers,
// reading every entry, only names and types, or only those a name filter accepts; and over /usr
// with a name filter for "*.h". Items per second are entries reported per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/search/FolderWalker.h"

namespace {

// 20 folders of 10 folders of 100 files, made once per run and removed at exit.
class GeneratedTree {
 public:
  GeneratedTree() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/walker-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    for (int i = 0; i < 20; ++i) {
      std::string top = root + "/top" + std::to_string(i);
      std::filesystem::create_directory(top);
      for (int j = 0; j < 10; ++j) {
        std::string folder = top + "/folder" + std::to_string(j);
        std::filesystem::create_directory(folder);
        for (int k = 0; k < 100; ++k) {
          std::string file = folder + "/document " + std::to_string(k) + ".txt";
          int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
          if (fd < 0) std::abort();
          if (::write(fd, "content", 1 + k % 7) < 0) std::abort();
          ::close(fd);
        }
      }
    }
  }
  ~GeneratedTree() { std::filesystem::remove_all(root); }
  std::string root;
};

const GeneratedTree& tree() {
  static GeneratedTree instance;
  return instance;
}

void WalkGeneratedTree(benchmark::State& state) {
  zvk::search::FolderWalker walker({tree().root}, static_cast<unsigned>(state.range(0)));
  std::uint64_t entries = 0;
  for (auto _ : state) {
    std::atomic<std::uint64_t> bytes{0};
    zvk::search::WalkStats stats =
        walker.walk([&](const zvk::search::Entry& entry) { bytes.fetch_add(entry.size, std::memory_order_relaxed); });
    entries += stats.entries;
    benchmark::DoNotOptimize(bytes.load());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(entries));
}
BENCHMARK(WalkGeneratedTree)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk reading no metadata (a search that needs only names and types): listings alone.
void WalkGeneratedTreeNamesOnly(benchmark::State& state) {
  zvk::search::FolderWalker walker({tree().root}, static_cast<unsigned>(state.range(0)));
  walker.setReadsMetadata(false);
  std::uint64_t entries = 0;
  for (auto _ : state) {
    std::atomic<std::uint64_t> bytes{0};
    zvk::search::WalkStats stats = walker.walk(
        [&](const zvk::search::Entry& entry) { bytes.fetch_add(entry.name.size(), std::memory_order_relaxed); });
    entries += stats.entries;
    benchmark::DoNotOptimize(bytes.load());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(entries));
}
BENCHMARK(WalkGeneratedTreeNamesOnly)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Entries reported per second when the walk reads only names the filter accepts.
void walkFiltered(benchmark::State& state, const std::string& root, const zvk::search::NameFilter& filter) {
  zvk::search::FolderWalker walker({root}, static_cast<unsigned>(state.range(0)));
  std::uint64_t entries = 0;
  for (auto _ : state) {
    std::atomic<std::uint64_t> bytes{0};
    zvk::search::WalkStats stats =
        walker.walk([&](const zvk::search::Entry& entry) { bytes.fetch_add(entry.size, std::memory_order_relaxed); },
                    nullptr, &filter);
    entries += stats.entries;
    benchmark::DoNotOptimize(bytes.load());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(entries));
}

void WalkGeneratedTreeFiltered(benchmark::State& state) {
  // One name in a hundred ("document 7.txt" in each folder) is read.
  zvk::search::NameFilter filter = [](std::string_view name, std::optional<zvk::search::EntryType>) {
    return name.ends_with(" 7.txt");
  };
  walkFiltered(state, tree().root, filter);
}
BENCHMARK(WalkGeneratedTreeFiltered)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void WalkUsrHeaders(benchmark::State& state) {
  zvk::search::NameFilter filter = [](std::string_view name, std::optional<zvk::search::EntryType>) {
    return name.ends_with(".h");
  };
  walkFiltered(state, "/usr", filter);
}
BENCHMARK(WalkUsrHeaders)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

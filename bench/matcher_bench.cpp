// A whole query's walk of /usr: the walker with the matcher's name filter, each read entry made a
// record and decided by the matcher, for `kMDItemFSName LIKE[c] '*.h' && kMDItemFSSize > 4096`
// (the same work as `find /usr -name '*.h' -size +4096c`). Items per second are matches per second.
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/FolderWalker.h"
#include "platform/search/QueryMatcher.h"

namespace {

void QueryUsrHeaders(benchmark::State& state) {
  AutoreleasePool pool;
  zvk::search::QueryMatcher matcher(
      NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName LIKE[c] '*.h' && kMDItemFSSize > 4096")));
  zvk::search::NameFilter filter = [&](std::string_view name, std::optional<zvk::search::EntryType> type) {
    return matcher.mayMatchName(name, type);
  };
  zvk::search::FolderWalker walker({"/usr"}, static_cast<unsigned>(state.range(0)));
  std::uint64_t found = 0;
  for (auto _ : state) {
    std::atomic<std::uint64_t> matches{0};
    walker.walk(
        [&](const zvk::search::Entry& entry) {
          if (matcher.matches(zvk::search::ItemRecord::fromEntry(entry)))
            matches.fetch_add(1, std::memory_order_relaxed);
        },
        nullptr, &filter);
    found += matches.load();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(found));
}
BENCHMARK(QueryUsrHeaders)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// MATCHES throughput: a search's name decision (the query matcher on name bytes) over many
// file-like names, for plain patterns, a case-insensitive one, and one that needs the
// backtracking engine. Items per second are names decided per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/QueryMatcher.h"

namespace {

// Reproducible names: a few shapes, numbered, some with letters outside ASCII.
const std::vector<std::string>& names() {
  static const std::vector<std::string> list = [] {
    const char* const shapes[] = {"IMG_%d.jpg",  "report-%d.txt",     "R\xC3\xA9sum\xC3\xA9 %d.pdf",
                                  "notes %d.md", "archive.%d.tar.gz", "\xE6\x97\xA5\xE8\xA8\x98%d.txt"};
    std::vector<std::string> out;
    char buffer[64];
    for (int i = 0; i < 4096; ++i) {
      std::snprintf(buffer, sizeof buffer, shapes[i % 6], i);
      out.emplace_back(buffer);
    }
    return out;
  }();
  return list;
}

void decideNames(benchmark::State& state, const char* format) {
  AutoreleasePool pool;
  zvk::search::QueryMatcher matcher(NSPredicate::predicateWithFormat(NSString::stringWithUTF8String(format)));
  const std::vector<std::string>& list = names();
  long matched = 0;
  for (auto _ : state)
    for (const std::string& name : list) matched += matcher.mayMatchName(name, zvk::search::EntryType::File);
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}

void BM_MatchesPlain(benchmark::State& state) { decideNames(state, "kMDItemFSName MATCHES 'IMG_[0-9]+\\\\.jpg'"); }
BENCHMARK(BM_MatchesPlain);

void BM_MatchesDotStar(benchmark::State& state) { decideNames(state, "kMDItemFSName MATCHES '.*re.*\\\\.(txt|pdf)'"); }
BENCHMARK(BM_MatchesDotStar);

void BM_MatchesCaseInsensitive(benchmark::State& state) {
  decideNames(state, "kMDItemFSName MATCHES[c] 'img_\\\\d+\\\\.JPG'");
}
BENCHMARK(BM_MatchesCaseInsensitive);

void BM_MatchesBackReference(benchmark::State& state) { decideNames(state, "kMDItemFSName MATCHES '(.)\\\\1.*'"); }
BENCHMARK(BM_MatchesBackReference);

}  // namespace

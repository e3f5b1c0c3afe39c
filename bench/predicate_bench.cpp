// Predicate speed: parse rate over typical formats, and evaluation rate of prepared predicates
// (simple comparisons, MATCHES, CONTAINS[cd]) against dictionaries.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/collections/NSDictionary.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/values/NSNumber.h"

namespace {

// BM_ParseCorpus parses these eight formats in turn, one per iteration, so its rate is an average
// over all of them.
const char* const kCorpus[] = {
    "kMDItemFSName LIKE[c] '*.txt' AND kMDItemFSSize > 4096",
    "kMDItemDisplayName CONTAINS[cd] 'report'",
    "kMDItemContentModificationDate > $DATE",
    "(kMDItemFSName ENDSWITH '.pdf' OR kMDItemFSName ENDSWITH '.doc') AND kMDItemFSSize < 1000000",
    "ANY kMDItemAuthors == 'Lee'",
    "kMDItemFSName MATCHES '^IMG_[0-9]+\\\\.jpg$'",
    "NOT kMDItemKind IN {'Folder', 'Alias'}",
    "kMDItemFSSize BETWEEN {1024, 65536}",
};

void BM_ParseCorpus(benchmark::State& state) {
  AutoreleasePool pool;
  std::vector<NSString*> formats;
  for (const char* format : kCorpus) formats.push_back(NSString::stringWithUTF8String(format));
  size_t next = 0;
  for (auto _ : state) {
    // Each iteration's pool releases whatever that parse autoreleased, so memory does not pile up
    // over millions of iterations.
    AutoreleasePool inner;
    benchmark::DoNotOptimize(NSPredicate::predicateWithFormat(formats[next]));
    next = (next + 1) % formats.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseCorpus);

// A few hundred file-like dictionaries, some matching.
std::vector<NSDictionary*> files() {
  std::vector<NSDictionary*> out;
  const char* names[] = {"notes.txt", "Report.TXT", "IMG_0042.jpg", "Résumé.pdf", "archive.tar.gz", "todo.txt"};
  for (int i = 0; i < 256; ++i) {
    NSDictionary* file = NSDictionary::dictionaryWithPairs(
        {{NSSTR("kMDItemFSName"), NSString::stringWithUTF8String(names[i % 6])},
         {NSSTR("kMDItemFSSize"), NSNumber::numberWithLongLong(1000 * i)},
         {NSSTR("kMDItemDisplayName"), NSString::stringWithUTF8String(names[(i + 3) % 6])}});
    // The retain keeps each dictionary alive after the pool of the first evaluating benchmark
    // drains, because the static vector below reuses them in later benchmarks.
    file->retain();
    out.push_back(file);
  }
  return out;
}

void evaluate(benchmark::State& state, const char* format) {
  AutoreleasePool pool;
  // Built on the first call only and shared by every evaluation benchmark.
  static std::vector<NSDictionary*> objects = files();
  NSPredicate* predicate = NSPredicate::predicateWithFormat(NSString::stringWithUTF8String(format));
  size_t next = 0;
  long matched = 0;
  for (auto _ : state) {
    // Adding the bool result to `matched`, which is then passed to DoNotOptimize, keeps the
    // evaluation from being optimised away.
    matched += predicate->evaluateWithObject(objects[next]);
    // Masking with 255 wraps the index exactly like % 256, because files() makes exactly 256
    // dictionaries.
    next = (next + 1) & 255;
  }
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateLikeAndSize(benchmark::State& state) {
  evaluate(state, "kMDItemFSName LIKE[c] '*.txt' AND kMDItemFSSize > 4096");
}
BENCHMARK(BM_EvaluateLikeAndSize);

void BM_EvaluateMatches(benchmark::State& state) { evaluate(state, "kMDItemFSName MATCHES 'IMG_[0-9]+\\\\.jpg'"); }
BENCHMARK(BM_EvaluateMatches);

void BM_EvaluateContainsCD(benchmark::State& state) { evaluate(state, "kMDItemDisplayName CONTAINS[cd] 'resume'"); }
BENCHMARK(BM_EvaluateContainsCD);

void BM_EvaluateSizeOnly(benchmark::State& state) { evaluate(state, "kMDItemFSSize > 4096"); }
BENCHMARK(BM_EvaluateSizeOnly);

}  // namespace

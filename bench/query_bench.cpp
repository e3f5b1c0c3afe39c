// Whole metadata queries over /usr through NSMetadataQuery, from startQuery to did-finish-gathering
// on this thread's run loop, and the heap a query's results cost per result.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>

#include "platform/events/NSNotification.h"
#include "platform/events/NSRunLoop.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/MetadataConstants.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/search/NSMetadataQuery.h"

namespace {

// Heap in use: small blocks plus those the allocator mapped on their own (large arrays).
size_t heapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Runs one query to the end of its gathering; false when it did not finish within a minute.
bool gather(NSMetadataQuery* query) {
  bool finished = false;
  NSObject* token = NSNotificationCenter::defaultCenter()->addObserverForName(
      NSMetadataQueryDidFinishGatheringNotification, query, [&](NSNotification*) { finished = true; });
  bool started = query->startQuery();
  if (started)
    NSRunLoop::currentRunLoop()->runUntil([&] { return finished; }, NSDate::dateWithTimeIntervalSinceNow(60));
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  query->stopQuery();
  return started && finished;
}

// The folder searched: $ZVK_BENCH_TREE (a generated tree, say), /usr by default.
NSString* benchScope() {
  const char* tree = std::getenv("ZVK_BENCH_TREE");
  return NSString::stringWithUTF8(tree && *tree ? tree : "/usr");
}

NSMetadataQuery* usrQuery(const char* format, NSTimeInterval interval) {
  auto* query = autoreleased(new NSMetadataQuery());
  query->setPredicate(NSPredicate::predicateWithFormat(NSString::stringWithUTF8(format)));
  query->setSearchScopes(NSArray::arrayWithObject(benchScope()));
  query->setNotificationBatchingInterval(interval);
  return query;
}

void QueryUsr(benchmark::State& state, const char* format) {
  NSUInteger results = 0;
  for (auto _ : state) {
    AutoreleasePool pool;
    NSMetadataQuery* query = usrQuery(format, 3600);
    if (!gather(query)) state.SkipWithError("the query did not finish");
    results = query->resultCount();
  }
  state.counters["results"] = static_cast<double>(results);
}
BENCHMARK_CAPTURE(QueryUsr, name_and_size, "kMDItemFSName LIKE '*.h' && kMDItemFSSize > 4096")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(QueryUsr, case_insensitive_name, "kMDItemFSName LIKE[c] '*readme*'")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(QueryUsr, content_change_date, "kMDItemFSContentChangeDate > CAST(0, 'NSDate')")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Heap held by a finished query per result: every entry of /usr matches. With a long interval no
// progress notification is posted, so results stay compact records until they are read; with a
// short one and a listener, each progress notification hands out the items it announces, and the
// query keeps them.
// bytes_beyond_name leaves out each result's name bytes (kept as they are, one copy each).
void QueryHeapPerResult(benchmark::State& state) {
  const NSTimeInterval interval = state.range(0) ? 0.05 : 3600;
  double perResult = 0, beyondName = 0;
  NSUInteger results = 0;
  for (auto _ : state) {
    AutoreleasePool outer;
    size_t before = heapInUse();
    NSMetadataQuery* query = usrQuery("TRUEPREDICATE", interval);
    // Progress nobody hears carries no items.
    NSObject* listener = state.range(0)
                             ? NSNotificationCenter::defaultCenter()->addObserverForName(
                                   NSMetadataQueryGatheringProgressNotification, query, [](NSNotification*) {})
                             : nullptr;
    {
      AutoreleasePool pool;  // notifications' own objects go with it
      if (!gather(query)) state.SkipWithError("the query did not finish");
    }
    if (listener) NSNotificationCenter::defaultCenter()->removeObserver(listener);
    size_t after = heapInUse();
    results = query->resultCount();
    perResult = results ? static_cast<double>(after - before) / static_cast<double>(results) : 0;
    state.PauseTiming();
    size_t nameBytes = 0;
    for (NSUInteger i = 0; i < results; ++i) {
      AutoreleasePool pool;
      nameBytes += static_cast<NSMetadataItem*>(query->resultAtIndex(i))->record().name().size();
    }
    beyondName = results ? perResult - static_cast<double>(nameBytes) / static_cast<double>(results) : 0;
    state.ResumeTiming();
  }
  state.counters["results"] = static_cast<double>(results);
  state.counters["bytes_per_result"] = perResult;
  state.counters["bytes_beyond_name"] = beyondName;
}
BENCHMARK(QueryHeapPerResult)
    ->ArgName("progress")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

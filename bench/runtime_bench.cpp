// Costs of the object runtime's hot paths: the search creates and releases objects per file,
// posts notifications and messages objects through send<>.
#include <benchmark/benchmark.h>

#include "platform/events/NSNotification.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/send.h"
#include "platform/text/NSString.h"

namespace {

void RetainRelease(benchmark::State& state) {
  // The retain and release in each turn are paired, so the count goes back to where it started and
  // the object outlives the loop.
  Ref<NSObject> object = adopt(new NSObject);
  for (auto _ : state) {
    object->retain();
    object->release();
  }
}
BENCHMARK(RetainRelease);

void AutoreleasedStringPerTurn(benchmark::State& state) {
  AutoreleasePool pool;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NSString::stringWithUTF8("Quarterly report 2026.pdf"));
    // Draining each turn keeps the pool from growing over iterations, so a turn measures one
    // string plus releasing whatever it left in the pool.
    pool.drain();
  }
}
BENCHMARK(AutoreleasedStringPerTurn);

void SendLength(benchmark::State& state) {
  NSString* text = NSSTR("name.txt");
  // DoNotOptimize keeps the result used, so the call cannot be dropped from the loop.
  for (auto _ : state) benchmark::DoNotOptimize(send<&NSString::length>(text));
}
BENCHMARK(SendLength);

void PostToTenObservers(benchmark::State& state) {
  AutoreleasePool pool;
  auto* center = NSNotificationCenter::defaultCenter();
  std::vector<NSObject*> tokens;
  long calls = 0;
  for (int i = 0; i < 10; ++i)
    tokens.push_back(center->addObserverForName(NSSTR("BenchNote"), nullptr, [&](NSNotification*) { ++calls; }));
  for (auto _ : state) {
    center->postNotificationName(NSSTR("BenchNote"), nullptr);
    pool.drain();
  }
  // The observers capture `calls` by reference, and `calls` ends with this function, so every
  // observer is removed before it returns.
  for (NSObject* token : tokens) center->removeObserver(token);
  benchmark::DoNotOptimize(calls);
}
BENCHMARK(PostToTenObservers);

}  // namespace

// Reading search results through the host, as a host program does: the plug-in (and its sibling)
// loaded into the host, one search over a tree, then each result's path read again and again.
// Each read is a member call through libffi, the attribute read from the platform item, and the
// conversion to a new host string, which the caller then drops.
//
//   build/default/bench/host_bench [--benchmark_filter=...]      (tree: $ZVK_BENCH_TREE, default /usr/include)
//
// The results are items of a search over the tree; each iteration reads the next one, round.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "platform/runtime/AutoreleasePool.h"

namespace {

using zvk::host::ArrayRef;
using zvk::host::Host;
using zvk::host::HostValue;
using zvk::host::ObjectRef;

std::string fromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// The host, the search and its results; members go in reverse order, the host last.
struct SearchedHost {
  Host host;
  ObjectRef query;
  std::vector<ObjectRef> items;

  SearchedHost() {
    // As the zvk command: $ZVK_SIBLING and $ZVK_PLUGIN, else the modules built beside the bench.
    std::string sibling = fromEnvironment("ZVK_SIBLING", ZVK_SIBLING_PATH);
    if (std::filesystem::exists(sibling)) host.load(sibling);
    host.load(fromEnvironment("ZVK_PLUGIN", ZVK_PLUGIN_PATH));
    const char* tree = std::getenv("ZVK_BENCH_TREE");
    std::string scope = std::filesystem::canonical(tree && *tree ? tree : "/usr/include").string();
    query = host.newInstance("NSMetadataQueryZVK");
    host.set(query, "predicate", host.newInstance("NSPredicateZVK", {"TRUEPREDICATE"}));
    host.call(query, "setSearchScopes", {HostValue(ArrayRef::adopt(zvk::host::newStringArray({scope})))});
    if (!host.call(query, "startQuery").toBool()) {
      std::fprintf(stderr, "host_bench: the search did not start\n");
      std::exit(1);
    }
    host.runEventLoop([&] { return !host.call(query, "isGathering").toBool(); }, 600);
    host.call(query, "stopQuery");
    HostValue results = host.call(query, "results");
    for (intptr_t i = 0, count = zvk::host::arrayCount(results.array()); i < count; ++i)
      items.push_back(ObjectRef::retain(zvk::host::arrayElement<REALobject>(results.array(), i)));
    if (items.empty()) {
      std::fprintf(stderr, "host_bench: the search found nothing in %s\n", scope.c_str());
      std::exit(1);
    }
  }
};

SearchedHost& searched() {
  static SearchedHost* instance = new SearchedHost;  // kept to the end: plug-ins stay loaded anyway
  return *instance;
}

// The results in turn, so that every read meets an item as a host program's loop would.
template <class Read>
void eachResult(benchmark::State& state, Read read) {
  SearchedHost& s = searched();
  std::size_t index = 0, bytes = 0;
  for (auto _ : state) {
    bytes += read(s, s.items[index]);
    if (++index == s.items.size()) index = 0;
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["results"] = static_cast<double>(s.items.size());
}

// The typed getter a host program reads: item.Path.
void BM_PathGetter(benchmark::State& state) {
  eachResult(state, [](SearchedHost& s, const ObjectRef& item) { return s.host.get(item, "Path").string().size(); });
}
BENCHMARK(BM_PathGetter);

// The generic form: item.valueForAttribute("kMDItemPath"), a variant holding the string.
void BM_ValueForAttributePath(benchmark::State& state) {
  HostValue key("kMDItemPath");
  eachResult(state, [&](SearchedHost& s, const ObjectRef& item) {
    return s.host.call(item, "valueForAttribute", {key}).string().size();
  });
}
BENCHMARK(BM_ValueForAttributePath);

// A getter that converts nothing, for the cost of the call alone.
void BM_HandleGetter(benchmark::State& state) {
  eachResult(state, [](SearchedHost& s, const ObjectRef& item) {
    return static_cast<std::size_t>(s.host.get(item, "Handle").toInt64() != 0);
  });
}
BENCHMARK(BM_HandleGetter);

// Fetching the result itself: query.resultAtIndex(i), a new item object each time.
void BM_ResultAtIndex(benchmark::State& state) {
  SearchedHost& s = searched();
  intptr_t index = 0, count = static_cast<intptr_t>(s.items.size());
  for (auto _ : state) {
    ObjectRef item = s.host.call(s.query, "resultAtIndex", {HostValue::integer(index)}).objectRef();
    benchmark::DoNotOptimize(item.get());
    if (++index == count) index = 0;
  }
}
BENCHMARK(BM_ResultAtIndex);

}  // namespace

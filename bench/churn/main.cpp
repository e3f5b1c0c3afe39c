// The churn soak: one metadata query over a temporary tree of thousands of files gathers and then
// stays live while a mutator thread creates, modifies, renames, moves in and out, swaps, links and
// deletes files and folders at random (ZVK_WATCH_BY_POLLING=1: with the folders polled, as on a
// system with no inotify instance to spare). At the end, once the query is quiet, the result set its
// notifications describe and its own results are compared with a fresh walk of the tree.
//
//   churn [SECONDS] [--seed N] [--files N] [--rate OPS_PER_SECOND] [--deep] [--txt]
//         [--skip|--only KIND,KIND...] [--trace FILE] [--keep] [--all] [--quiet SECONDS] [--grace SECONDS]
//
// Prints the seed (the same seed replays the same operations, though not their timing against the
// query), the operations done by kind, the query's figures, every difference and the CPU used.
// Exits 0 when the query agrees with the file system, 1 when it does not, 2 for bad arguments.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "bench/churn/Mutator.h"
#include "bench/churn/ResultTracker.h"
#include "bench/churn/Tree.h"
#include "platform/events/NSRunLoop.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/search/MetadataConstants.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/values/NSNumber.h"
#include "tests/support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBatchingInterval = 0.05;
constexpr double kQuietBoundSeconds = 120;  // ... or give up waiting

struct Options {
  double seconds = 20;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  int files = 3000;
  double rate = 200;
  bool txtOnly = false;
  bool keep = false;
  double quietSeconds = 2;       // no notification for this long at the end: the query is done
  double graceSeconds = 30;      // then differences may still go away for this long
  std::size_t printLimit = 100;  // paths printed per list (--all: every one); counts are always exact
  std::string tracePath;
  churn::MutatorOptions mutator;
};

[[noreturn]] void usage(const std::string& problem) {
  std::fprintf(stderr,
               "churn: %s\nusage: churn [SECONDS] [--seed N] [--files N] [--rate OPS_PER_SECOND] [--deep] [--txt]\n"
               "             [--skip|--only KIND,KIND...] [--trace FILE] [--keep] [--all] [--quiet SECONDS] [--grace "
               "SECONDS]\nkinds:",
               problem.c_str());
  for (const churn::OpInfo& info : churn::opTable()) std::fprintf(stderr, " %s", info.name);
  std::fprintf(stderr, "\n");
  std::exit(2);
}

double number(const std::string& text, const char* what) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || value < 0) usage(std::string("bad ") + what + ": " + text);
  return value;
}

Options parse(int argc, char** argv) {
  Options options;
  bool secondsGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--seed") {
      std::string text = value();
      char* end = nullptr;
      options.seed = std::strtoull(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0') usage("bad seed: " + text);
      options.seedGiven = true;
    } else if (arg == "--files") {
      options.files = static_cast<int>(number(value(), "file count"));
    } else if (arg == "--rate") {
      options.rate = number(value(), "rate");
    } else if (arg == "--deep") {
      options.mutator.deep = true;
    } else if (arg == "--txt") {
      options.txtOnly = true;
    } else if (arg == "--quiet") {
      options.quietSeconds = number(value(), "quiet time");
    } else if (arg == "--grace") {
      options.graceSeconds = number(value(), "grace time");
    } else if (arg == "--all") {
      options.printLimit = SIZE_MAX;
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--trace") {
      options.tracePath = value();
    } else if (arg == "--skip" || arg == "--only") {
      bool only = arg == "--only";
      if (only) options.mutator.skipped.fill(true);
      std::stringstream list(value());
      for (std::string name; std::getline(list, name, ',');) {
        churn::Op op;
        if (!churn::opFromName(name, op)) usage("unknown kind: " + name);
        options.mutator.skipped[static_cast<std::size_t>(op)] = !only;
      }
    } else if (!arg.empty() && arg[0] != '-' && !secondsGiven) {
      options.seconds = number(arg, "seconds");
      secondsGiven = true;
    } else {
      usage("unknown argument: " + arg);
    }
  }
  if (std::all_of(options.mutator.skipped.begin(), options.mutator.skipped.end(), [](bool skipped) { return skipped; }))
    usage("every kind of operation is left out");
  if (!options.seedGiven) options.seed = std::random_device{}();
  options.mutator.seed = options.seed;
  return options;
}

// Path bytes for printing: printable ASCII as it is, anything else as \xNN.
std::string printable(const std::string& bytes) {
  std::string text;
  for (unsigned char byte : bytes) {
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      text += escape;
    }
  }
  return text;
}

bool endsWithTxt(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".txt";
}

double cpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What a query holds that the tree does not, or the other way.
struct Differences {
  std::size_t held = 0;
  std::vector<std::string> missing, extra, duplicated, staleSizes;
  std::size_t count() const { return missing.size() + extra.size() + duplicated.size() + staleSizes.size(); }
};

Differences compare(const std::vector<NSObject*>& items, const std::map<std::string, churn::TruthEntry>& truth) {
  Differences differences;
  differences.held = items.size();
  std::map<std::string, std::size_t> held;
  for (NSObject* item : items) {
    std::string path = churn::pathOf(item);
    held[path]++;
    auto found = truth.find(path);
    if (found == truth.end() || !found->second.isRegular) continue;
    auto* size =
        dynamic_cast<NSNumber*>(static_cast<NSMetadataItem*>(item)->valueForAttribute(NSMetadataItemFSSizeKey));
    std::uint64_t reported = size ? static_cast<std::uint64_t>(size->longLongValue()) : UINT64_MAX;
    if (reported != found->second.size)
      differences.staleSizes.push_back(
          path + " (size " + (size ? std::to_string(reported) : "none") + ", on disk " +
          std::to_string(found->second.size) +
          (found->second.names > 1 ? ", a file of " + std::to_string(found->second.names) + " names" : std::string()) +
          ")");
  }
  for (const auto& [path, entry] : truth)
    if (!held.count(path)) differences.missing.push_back(path);
  for (const auto& [path, count] : held) {
    if (!truth.count(path)) differences.extra.push_back(path);
    if (count > 1) differences.duplicated.push_back(path + " (" + std::to_string(count) + " times)");
  }
  return differences;
}

void print(const char* what, const Differences& differences, const std::string& base, std::size_t printLimit) {
  std::printf("%s: %zu held, %zu missing, %zu extra, %zu duplicated, %zu with a stale size\n", what, differences.held,
              differences.missing.size(), differences.extra.size(), differences.duplicated.size(),
              differences.staleSizes.size());
  auto list = [&](const char* label, const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size() && i < printLimit; ++i) {
      std::string path = paths[i].compare(0, base.size(), base) == 0 ? paths[i].substr(base.size() + 1) : paths[i];
      std::printf("  %s %s\n", label, printable(path).c_str());
    }
    if (paths.size() > printLimit) std::printf("  ... and %zu more %s\n", paths.size() - printLimit, label);
  };
  list("missing", differences.missing);
  list("extra", differences.extra);
  list("duplicated", differences.duplicated);
  list("stale-size", differences.staleSizes);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  AutoreleasePool pool;
  std::string base = zvk::test::makeTempFolder("churn");
  if (base.empty()) {
    std::fprintf(stderr, "churn: cannot make a temporary folder\n");
    return 2;
  }
  std::string scope = base + "/scope", outside = base + "/outside";
  std::FILE* trace = nullptr;
  if (!options.tracePath.empty() && !(trace = std::fopen(options.tracePath.c_str(), "w")))
    usage("cannot write " + options.tracePath);
  options.mutator.trace = trace;
  if (::mkdir(scope.c_str(), 0755) != 0 || ::mkdir(outside.c_str(), 0755) != 0) {
    std::fprintf(stderr, "churn: cannot make the tree under %s\n", base.c_str());
    churn::removeTree(base);
    return 2;
  }
  const char* predicate = options.txtOnly ? "kMDItemFSName LIKE[c] '*.txt'" : "TRUEPREDICATE";
  std::printf("churn: seed %llu, %.0f s, %d files, %.0f operations/s, deep paths %s, predicate %s\n",
              static_cast<unsigned long long>(options.seed), options.seconds, options.files, options.rate,
              options.mutator.deep ? "on" : "off", predicate);
  std::printf("churn: tree %s\n", base.c_str());
  std::fflush(stdout);

  churn::Mutator mutator(scope, outside, options.mutator);
  mutator.populate(options.files);

  Ref<NSMetadataQuery> query = adopt(new NSMetadataQuery);
  query->setPredicate(NSPredicate::predicateWithFormat(NSString::stringWithUTF8(predicate)));
  query->setSearchScopes(NSArray::arrayWithObject(NSString::stringWithUTF8(scope.c_str())));
  query->setNotificationBatchingInterval(kBatchingInterval);
  churn::ResultTracker tracker(query.get());

  // The mutator starts with the query, so it works while the query gathers and then while it is live.
  std::atomic<bool> stop{false};
  double mutatorCpu = 0;
  if (!query->startQuery()) {
    std::fprintf(stderr, "churn: the query did not start\n");
    churn::removeTree(base);
    return 2;
  }
  std::thread worker([&] {
    auto next = Clock::now();
    auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.rate > 0 ? 1.0 / options.rate : 0));
    while (!stop) {
      mutator.step();
      next += period;
      if (options.rate > 0) std::this_thread::sleep_until(next);
    }
    mutatorCpu = cpuSeconds(RUSAGE_THREAD);
  });
  auto started = Clock::now();
  auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  loop->runUntil([&] { return Clock::now() >= end; }, NSDate::dateWithTimeIntervalSinceNow(options.seconds));
  stop = true;
  worker.join();
  if (trace) std::fclose(trace);

  // Quiescence: the query has said all it will say about the last changes.
  auto quietSince = [&] { return std::chrono::duration<double>(Clock::now() - tracker.lastNotification()).count(); };
  auto stopped = Clock::now();
  // A turn of the loop waits for work; a ticking timer makes the loop check the condition.
  NSTimer* tick = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [](NSTimer*) {});
  loop->runUntil([&] { return tracker.finishedGathering() && quietSince() >= options.quietSeconds; },
                 NSDate::dateWithTimeIntervalSinceNow(kQuietBoundSeconds));
  tick->invalidate();
  double settling = std::chrono::duration<double>(Clock::now() - stopped).count() - options.quietSeconds;

  std::printf("operations:\n");
  std::uint64_t total = 0, failures = 0;
  for (const churn::OpInfo& info : churn::opTable()) {
    auto index = static_cast<std::size_t>(info.op);
    total += mutator.counts().done[index];
    failures += mutator.counts().failed[index];
    std::printf("  %-16s %8llu  (refused %llu)\n", info.name,
                static_cast<unsigned long long>(mutator.counts().done[index]),
                static_cast<unsigned long long>(mutator.counts().failed[index]));
  }
  std::printf("  %-16s %8llu  (refused %llu)\n", "total", static_cast<unsigned long long>(total),
              static_cast<unsigned long long>(failures));

  auto truth = churn::walkTruth(scope);
  if (options.txtOnly) std::erase_if(truth, [](const auto& entry) { return !endsWithTxt(entry.first); });
  const auto& figures = tracker.figures();
  std::printf(
      "query: %s gathering with %llu results (%llu announced by %llu progress notifications); %llu updates "
      "(%llu added, %llu changed, %llu removed); quiet %.1f s after the mutator stopped\n",
      tracker.finishedGathering() ? "finished" : "NEVER FINISHED",
      static_cast<unsigned long long>(figures.resultsAtFinish),
      static_cast<unsigned long long>(figures.announcedWhileGathering),
      static_cast<unsigned long long>(figures.progress), static_cast<unsigned long long>(figures.updates),
      static_cast<unsigned long long>(figures.added), static_cast<unsigned long long>(figures.changed),
      static_cast<unsigned long long>(figures.removed), settling > 0 ? settling : 0.0);
  std::size_t longest = 0, pastPathMax = 0;
  for (const auto& [path, entry] : truth) {
    longest = std::max(longest, path.size());
    pastPathMax += path.size() >= PATH_MAX;
  }
  std::printf("truth: %zu entries in the scope, %zu of them with paths of PATH_MAX bytes or more (longest %zu)\n",
              truth.size(), pastPathMax, longest);

  // A query may still be reading a large change when it has been quiet for a while: differences
  // that go away within the grace period are lateness (its length is printed), not loss.
  Differences notified, results;
  auto graceEnd =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.graceSeconds));
  auto checking = Clock::now();
  for (;;) {
    notified = compare(tracker.items(), truth);
    results = compare(query->results()->objects(), truth);
    if ((notified.count() == 0 && results.count() == 0) || Clock::now() >= graceEnd) break;
    tick = NSTimer::scheduledTimerWithTimeInterval(0.1, true, [](NSTimer*) {});
    loop->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(1));
    tick->invalidate();
  }
  double late = std::chrono::duration<double>(Clock::now() - checking).count();
  if (late >= 1)
    std::printf(notified.count() + results.count()
                    ? "late: still differing %.0f s after the query fell quiet\n"
                    : "late: the query agreed with the tree %.0f s after falling quiet\n",
                late);
  std::size_t differences = tracker.finishedGathering() ? 0 : 1;
  print("notified results", notified, base, options.printLimit);
  print("query results", results, base, options.printLimit);
  differences += notified.count() + results.count();
  for (const std::string& anomaly : tracker.anomalies()) std::printf("anomaly: %s\n", printable(anomaly).c_str());
  differences += tracker.anomalies().size();
  query->stopQuery();

  double processCpu = cpuSeconds(RUSAGE_SELF);
  double checkingCpu = tracker.figures().checkingSeconds;
  std::printf(
      "cpu: %.1f s in all: %.1f s the mutator, %.1f s the soak's checks of notifications, %.1f s the query and "
      "the rest; over %.1f s\n",
      processCpu, mutatorCpu, checkingCpu, processCpu - mutatorCpu - checkingCpu,
      std::chrono::duration<double>(Clock::now() - started).count());
  if (options.keep)
    std::printf("churn: tree kept at %s\n", base.c_str());
  else
    churn::removeTree(base);
  std::printf("churn: seed %llu: %s\n", static_cast<unsigned long long>(options.seed),
              differences ? (std::to_string(differences) + " differences").c_str() : "no difference");
  return differences ? 1 : 0;
}

// Follows one metadata query through its notifications: the result set as the notifications
// describe it (the results at the end of gathering, then every update's added and removed items),
// checked against the query's own results each time, with every inconsistency noted.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/events/NSNotification.h"
#include "platform/search/NSMetadataQuery.h"

namespace churn {

class ResultTracker {
 public:
  explicit ResultTracker(NSMetadataQuery* query);
  ~ResultTracker();
  ResultTracker(const ResultTracker&) = delete;
  ResultTracker& operator=(const ResultTracker&) = delete;

  bool finishedGathering() const { return finished_; }
  // When the last notification came.
  std::chrono::steady_clock::time_point lastNotification() const { return last_; }
  // The items the notifications leave in the result set.
  std::vector<NSObject*> items() const;
  // What did not add up, in the order it was seen.
  const std::vector<std::string>& anomalies() const { return anomalies_; }

  struct Figures {
    std::uint64_t progress = 0, updates = 0, added = 0, changed = 0, removed = 0;
    std::uint64_t resultsAtFinish = 0;
    std::uint64_t announcedWhileGathering = 0;  // items progress notifications carried
    double checkingSeconds = 0;                 // CPU the tracker's own bookkeeping and checks took
  };
  const Figures& figures() const { return figures_; }

 private:
  void onProgress(NSNotification* note);
  void onFinish(NSNotification* note);
  void onUpdate(NSNotification* note);
  void compareWithResults(const char* moment);
  void note(std::string text);
  static double threadCpuSeconds();

  NSMetadataQuery* query_;
  std::vector<NSObject*> tokens_;
  std::unordered_map<NSObject*, Ref<NSObject>> items_;
  std::unordered_map<NSObject*, Ref<NSObject>> announced_;  // by progress notifications
  bool finished_ = false;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  std::vector<std::string> anomalies_;
  Figures figures_;
};

// The item's kMDItemPath as bytes; empty when it has none.
std::string pathOf(NSObject* item);

}  // namespace churn

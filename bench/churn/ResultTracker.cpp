/*
 * Mirrors a metadata query's result set from its notifications and checks it against the query's
 * own results. The constructor observes progress, finish and update notifications of this query,
 * each handler wrapped to add its thread CPU time to checkingSeconds. Progress items collect in
 * announced_; the finish handler seeds items_ from the query's results and checks each announced
 * item is among them; updates apply removed, added and changed lists to items_. After the finish
 * and after each update, compareWithResults counts differences, and every oddity goes through
 * note. Both maps are keyed by pointer, so items are matched by identity, not by path.
 */
#include "bench/churn/ResultTracker.h"

#include <time.h>

#include <unordered_set>

#include "platform/events/NSNotification.h"
#include "platform/files/paths.h"
#include "platform/search/MetadataConstants.h"
#include "platform/search/NSMetadataItem.h"

namespace churn {
namespace {

// Anomalies beyond this many are counted, not kept (a broken run could note millions).
constexpr std::size_t kAnomalyLimit = 200;

// Null when the notification has no userInfo, lacks the key or holds something other than an
// NSArray, so a missing list can be told from an empty one.
NSArray* itemsUnder(NSNotification* note, NSString* key) {
  NSDictionary* info = note->userInfo();
  return info ? dynamic_cast<NSArray*>(info->objectForKey(key)) : nullptr;
}

}  // namespace

// Anything that is not an NSMetadataItem yields an empty string.
std::string pathOf(NSObject* item) {
  auto* metadataItem = dynamic_cast<NSMetadataItem*>(item);
  std::string bytes;
  if (metadataItem)
    zvk::paths::pathBytesFromNSString(dynamic_cast<NSString*>(metadataItem->valueForAttribute(NSMetadataItemPathKey)),
                                      bytes);
  return bytes;
}

// Passing the query as the object restricts each observer to this query's notifications. The
// tokens are kept so the destructor can unregister them; the handlers capture `this`, which is
// also why copying is deleted.
ResultTracker::ResultTracker(NSMetadataQuery* query) : query_(query) {
  auto* centre = NSNotificationCenter::defaultCenter();
  // Each handler's CPU is counted, so that the query's own share of the process's can be told.
  auto timed = [this](void (ResultTracker::*handler)(NSNotification*)) {
    return [this, handler](NSNotification* note) {
      double before = threadCpuSeconds();
      (this->*handler)(note);
      figures_.checkingSeconds += threadCpuSeconds() - before;
    };
  };
  tokens_.push_back(centre->addObserverForName(NSMetadataQueryGatheringProgressNotification, query,
                                               timed(&ResultTracker::onProgress)));
  tokens_.push_back(centre->addObserverForName(NSMetadataQueryDidFinishGatheringNotification, query,
                                               timed(&ResultTracker::onFinish)));
  tokens_.push_back(
      centre->addObserverForName(NSMetadataQueryDidUpdateNotification, query, timed(&ResultTracker::onUpdate)));
}

ResultTracker::~ResultTracker() {
  for (NSObject* token : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(token);
}

std::vector<NSObject*> ResultTracker::items() const {
  std::vector<NSObject*> items;
  for (const auto& [item, owner] : items_) items.push_back(item);
  return items;
}

// CPU time of the calling thread only: 2 s plus 500000000 ns gives 2.5.
double ResultTracker::threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Keeps 200 texts, then one marker, making 201; later anomalies are dropped.
void ResultTracker::note(std::string text) {
  if (anomalies_.size() < kAnomalyLimit)
    anomalies_.push_back(std::move(text));
  else if (anomalies_.size() == kAnomalyLimit)
    anomalies_.push_back("... more anomalies not kept");
}

void ResultTracker::onProgress(NSNotification* note) {
  last_ = std::chrono::steady_clock::now();
  figures_.progress++;
  if (finished_) this->note("a gathering-progress notification after the end of gathering");
  if (NSArray* added = itemsUnder(note, NSMetadataQueryUpdateAddedItemsKey))
    for (NSObject* item : added->objects())
      if (!announced_.emplace(item, retained(item)).second)
        this->note("announced twice while gathering: " + pathOf(item));
}

void ResultTracker::onFinish(NSNotification*) {
  last_ = std::chrono::steady_clock::now();
  if (finished_) note("a second did-finish-gathering notification");
  finished_ = true;
  NSArray* results = query_->results();
  // emplace collapses any duplicates in the results; resultsAtFinish still counts the array as the
  // query returned it.
  for (NSObject* item : results->objects()) items_.emplace(item, retained(item));
  figures_.resultsAtFinish = results->count();
  figures_.announcedWhileGathering = announced_.size();
  // Nothing is removed while gathering, so whatever progress announced must still be a result.
  for (const auto& [item, owner] : announced_)
    if (!items_.count(item)) note("announced while gathering but not a result at its end: " + pathOf(item));
  announced_.clear();
  compareWithResults("at the end of gathering");
}

void ResultTracker::onUpdate(NSNotification* note) {
  last_ = std::chrono::steady_clock::now();
  figures_.updates++;
  if (!finished_) this->note("an update notification before the end of gathering");
  NSArray* removed = itemsUnder(note, NSMetadataQueryUpdateRemovedItemsKey);
  NSArray* added = itemsUnder(note, NSMetadataQueryUpdateAddedItemsKey);
  NSArray* changed = itemsUnder(note, NSMetadataQueryUpdateChangedItemsKey);
  if (!removed && !added && !changed) this->note("an update notification with nothing in it");
  for (NSArray* list : {removed, added, changed})
    if (list && list->count() == 0) this->note("an update notification with an empty list");
  // Removals go first, so an item in both the removed and added lists of one update ends up a
  // result, and changed items are checked after additions.
  if (removed)
    for (NSObject* item : removed->objects()) {
      figures_.removed++;
      if (!items_.erase(item)) this->note("removed but not a result: " + pathOf(item));
    }
  if (added)
    for (NSObject* item : added->objects()) {
      figures_.added++;
      if (!items_.emplace(item, retained(item)).second) this->note("added but already a result: " + pathOf(item));
    }
  if (changed)
    for (NSObject* item : changed->objects()) {
      figures_.changed++;
      if (!items_.count(item)) this->note("changed but not a result: " + pathOf(item));
    }
  compareWithResults("after an update");
}

// The results a handler reads must already be those the notification describes.
void ResultTracker::compareWithResults(const char* moment) {
  // Example: results [A, A, C] against items_ {A, B} give 1 missing (C), 1 duplicated (the second
  // A) and 1 unreported (B).
  NSArray* results = query_->results();
  std::unordered_set<NSObject*> seen;
  std::size_t missing = 0, duplicated = 0;
  for (NSObject* item : results->objects()) {
    if (!seen.insert(item).second) duplicated++;
    if (!items_.count(item)) missing++;
  }
  std::size_t unreported = 0;
  for (const auto& [item, owner] : items_) unreported += !seen.count(item);
  if (missing || duplicated || unreported)
    note(std::string(moment) + ": the query's results hold " + std::to_string(missing) +
         " items the notifications never added, " + std::to_string(duplicated) + " twice, and lack " +
         std::to_string(unreported) + " the notifications left in");
}

}  // namespace churn

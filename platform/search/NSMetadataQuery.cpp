// The metadata query: configuration, life cycle and results, with every notification posted on
// the run loop of the thread that started it.
//
// A run's work happens on other threads (QueryRun); they only ever wake the owner's loop. Tasks
// and timers on that loop hold the query's state weakly and carry the run's generation, so that
// a stopped or restarted run, or a query already released, posts nothing more.
#include "platform/search/NSMetadataQuery.h"

#include "platform/collections/NSSortDescriptor.h"
#include "platform/events/NSNotification.h"
#include "platform/events/NSRunLoop.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"
#include "platform/search/MetadataConstants.h"
#include "platform/search/QueryResults.h"
#include "platform/search/QueryRun.h"
#include "platform/search/Scopes.h"

ZVK_DEFINE_CLASS(NSMetadataQuery, NSObject);

using zvk::search::ChangeSet;
using zvk::search::LiveChange;
using zvk::search::QueryRun;
using zvk::search::ResultStore;

struct NSMetadataQuery::State : std::enable_shared_from_this<NSMetadataQuery::State> {
  NSMetadataQuery* query = nullptr;  // the owner; the state goes with it

  Ref<NSPredicate> predicate;
  Ref<NSArray> scopes = adopt(new NSArray);
  Ref<NSArray> sortDescriptors = adopt(new NSArray);
  Ref<NSArray> groupingAttributes;
  Ref<NSArray> valueListAttributes = adopt(new NSArray);
  NSTimeInterval interval = 1.0;

  bool started = false;
  bool gathering = false;
  bool stopped = false;
  int disabled = 0;

  // The current run.
  std::uint64_t generation = 0;
  std::unique_ptr<QueryRun> run;
  std::unique_ptr<ResultStore> results;
  Ref<NSRunLoop> loop;
  Ref<NSTimer> flushTimer;
  bool gatheringPosted = false;  // DidFinishGathering has been posted: the live phase is on

  bool running() const { return started && !stopped; }
  bool current(std::uint64_t runGeneration) const { return running() && generation == runGeneration; }

  // Runs `task(state)` on the owner's loop, if the state and the run are still there then.
  void onLoop(void (State::*task)(std::uint64_t)) {
    std::weak_ptr<State> weak = weak_from_this();
    std::uint64_t runGeneration = generation;
    loop->performBlock([weak, runGeneration, task] {
      if (auto state = weak.lock()) ((*state).*task)(runGeneration);
    });
  }

  // Raises, changing nothing, when the predicate fails for every entry (an invalid regular
  // expression): the query refuses to start rather than find nothing. False, with the query left
  // stopped, when the run cannot start (no thread to spare).
  bool beginRun() {
    // Worker threads reach the owner only through this: a task on its loop.
    std::weak_ptr<State> weak = weak_from_this();
    std::uint64_t runGeneration = generation + 1;
    Ref<NSRunLoop> ownerLoop = retained(NSRunLoop::currentRunLoop());
    auto store = std::make_unique<ResultStore>(sortDescriptors.get());
    // What the order, the groups and the value lists read of every result is read by the walk;
    // for anything else, only what the predicate needs, and the rest when a result is looked at.
    bool readAllMetadata = store->orderUsesMetadata() || (groupingAttributes && groupingAttributes->count() > 0) ||
                           valueListAttributes->count() > 0;
    auto prepared =
        std::make_unique<QueryRun>(predicate.get(), scopes.get(), readAllMetadata, [weak, runGeneration, ownerLoop] {
          ownerLoop->performBlock([weak, runGeneration] {
            if (auto state = weak.lock()) state->scheduleFlush(runGeneration);
          });
        });
    generation = runGeneration;
    results = std::move(store);
    started = true;
    gathering = true;
    stopped = false;
    gatheringPosted = false;
    loop = ownerLoop;
    onLoop(&State::postDidStart);
    run = std::move(prepared);
    if (run->start()) return true;
    NSLog("NSMetadataQuery: the search could not start: the system has no thread to spare");
    endRun();
    stopped = true;
    return false;
  }

  void endRun() {
    ++generation;
    if (flushTimer) flushTimer->invalidate();
    flushTimer = nullptr;
    if (run) run->stop();
    run.reset();
    gathering = false;
  }

  // A configuration change of a running query starts it over.
  // A new predicate that cannot run stops the query and raises.
  void restartIfRunning() {
    if (!running()) return;
    endRun();
    try {
      beginRun();  // failing, it leaves the query stopped and says so in the log
    } catch (NSException*) {
      stopped = true;
      throw;
    }
  }

  void post(NSString* name, NSDictionary* userInfo) {
    // A handler may release the query or stop it; both stay safe until the post returns.
    std::shared_ptr<State> self = shared_from_this();
    Ref<NSMetadataQuery> keep = retained(query);
    NSNotificationCenter::defaultCenter()->postNotificationName(name, query, userInfo);
  }

  void postDidStart(std::uint64_t runGeneration) {
    if (current(runGeneration)) post(NSMetadataQueryDidStartGatheringNotification, nullptr);
  }

  // Something waits in the run's inbox. It is applied one interval after it began to arrive, so
  // that what happens within an interval goes out as one batch and batches are an interval apart;
  // the end of the walk is applied at once.
  void scheduleFlush(std::uint64_t runGeneration) {
    if (!current(runGeneration) || disabled > 0) return;
    if (interval <= 0 || (!gatheringPosted && run->gatheringEnded())) return flush(runGeneration);
    if (flushTimer && flushTimer->isValid()) return;
    std::weak_ptr<State> weak = weak_from_this();
    flushTimer = retained(NSTimer::timerWithTimeInterval(interval, false, [weak, runGeneration](NSTimer*) {
      if (auto state = weak.lock()) state->flush(runGeneration);
    }));
    loop->addTimer(flushTimer.get());
  }

  void applyLiveChange(ChangeSet& changes, LiveChange& change) {
    switch (change.kind) {
      case LiveChange::Kind::Upsert: changes.upsert(std::move(change.record)); break;
      case LiveChange::Kind::Remove: changes.remove(change.path); break;
      case LiveChange::Kind::RemoveTree: changes.removeTree(change.path, *results); break;
      case LiveChange::Kind::Rescan: changes.replaceAll(std::move(change.records), *results); break;
    }
  }

  // Applies what the run has found since the last batch and announces it.
  void flush(std::uint64_t runGeneration) {
    if (!current(runGeneration) || disabled > 0) return;
    std::shared_ptr<State> self = shared_from_this();
    if (flushTimer) flushTimer->invalidate();
    flushTimer = nullptr;
    QueryRun::Batch batch = run->take(gatheringPosted);
    results->setUnreadSince(batch.unreadSince);
    // The batch that ends gathering is announced by the finish, which carries no items; progress
    // nobody hears needs no items either.
    bool announce =
        gatheringPosted || (!batch.gatheringDone && NSNotificationCenter::defaultCenter()->hasObserver(
                                                        NSMetadataQueryGatheringProgressNotification, query));
    ResultStore::Applied applied;
    const bool foundAny = !batch.found.empty();
    if (batch.changes.empty()) {
      applied = results->addFound(std::move(batch.found), announce);
    } else {
      ChangeSet changes;
      for (auto& records : batch.found)
        for (zvk::search::ItemRecord& record : records) changes.upsert(std::move(record));
      for (LiveChange& change : batch.changes) applyLiveChange(changes, change);
      applied = results->apply(std::move(changes), announce);
    }

    if (gatheringPosted) {
      if (!applied.empty()) post(NSMetadataQueryDidUpdateNotification, updateInfo(applied));
      return;
    }
    if (!batch.gatheringDone) {
      if (announce ? !applied.added.empty() : foundAny)
        post(NSMetadataQueryGatheringProgressNotification, updateInfo(applied));
      return;
    }
    // The last batch of the walk is part of the finished result set, announced by the finish.
    gathering = false;
    gatheringPosted = true;
    post(NSMetadataQueryDidFinishGatheringNotification, nullptr);
    // The live phase starts once the handlers are done, unless they stopped the query. Changes
    // seen while gathering wait for it.
    if (current(runGeneration)) onLoop(&State::startLive);
  }

  void startLive(std::uint64_t runGeneration) {
    if (!current(runGeneration)) return;
    run->startWatching();
    scheduleFlush(runGeneration);
  }

  static NSDictionary* updateInfo(const ResultStore::Applied& applied) {
    NSMutableDictionary* info = NSMutableDictionary::dictionary();
    auto add = [info](NSString* key, const std::vector<Ref<NSMetadataItem>>& items) {
      if (items.empty()) return;
      std::vector<NSObject*> objects;
      objects.reserve(items.size());
      for (const auto& item : items) objects.push_back(item.get());
      info->setObject(NSArray::arrayWithVector(objects), key);
    };
    add(NSMetadataQueryUpdateAddedItemsKey, applied.added);
    add(NSMetadataQueryUpdateChangedItemsKey, applied.changed);
    add(NSMetadataQueryUpdateRemovedItemsKey, applied.removed);
    return info;
  }

  void requireIndex(NSUInteger index, const char* selector) const {
    NSUInteger count = results ? results->count() : 0;
    if (index < count) return;
    if (count == 0)
      NSException::raise(NSRangeException, "*** -[NSMetadataQuery %s]: index %lu beyond bounds for empty array",
                         selector, static_cast<unsigned long>(index));
    NSException::raise(NSRangeException, "*** -[NSMetadataQuery %s]: index %lu beyond bounds [0 .. %lu]", selector,
                       static_cast<unsigned long>(index), static_cast<unsigned long>(count - 1));
  }
};

namespace {

Ref<NSArray> copiedArray(NSArray* array) { return adopt(static_cast<NSArray*>(array->copy())); }

void requireArray(NSArray* array, const char* selector) {
  if (!array) NSException::raise(NSInvalidArgumentException, "-[NSMetadataQuery %s]: nil argument", selector);
}

bool listContains(NSArray* list, NSString* attribute) { return list && list->containsObject(attribute); }

}  // namespace

NSMetadataQuery::NSMetadataQuery() : state_(std::make_shared<State>()) { state_->query = this; }

NSMetadataQuery::~NSMetadataQuery() {
  state_->endRun();
  state_->query = nullptr;
}

NSObject* NSMetadataQuery::copy() const { return const_cast<NSMetadataQuery*>(this)->retain(); }

NSPredicate* NSMetadataQuery::predicate() const { return state_->predicate.get(); }
void NSMetadataQuery::setPredicate(NSPredicate* predicate) {
  state_->predicate = predicate ? adopt(static_cast<NSPredicate*>(predicate->copy())) : nullptr;
  state_->restartIfRunning();
}

NSArray* NSMetadataQuery::searchScopes() const { return state_->scopes.get(); }
void NSMetadataQuery::setSearchScopes(NSArray* scopes) {
  requireArray(scopes, "setSearchScopes:");
  zvk::search::checkSearchScopes(scopes);
  state_->scopes = copiedArray(scopes);
  state_->restartIfRunning();
}

NSArray* NSMetadataQuery::sortDescriptors() const { return state_->sortDescriptors.get(); }
void NSMetadataQuery::setSortDescriptors(NSArray* descriptors) {
  requireArray(descriptors, "setSortDescriptors:");
  for (NSObject* object : descriptors->objects())
    if (!object->isKindOfClass(NSSortDescriptor::classObject()))
      NSException::raise(NSInvalidArgumentException,
                         "-[NSMetadataQuery setSortDescriptors:]: %@ is not a sort descriptor", object);
  state_->sortDescriptors = copiedArray(descriptors);
  state_->restartIfRunning();
}

NSArray* NSMetadataQuery::groupingAttributes() const { return state_->groupingAttributes.get(); }
void NSMetadataQuery::setGroupingAttributes(NSArray* attributes) {
  state_->groupingAttributes = attributes ? copiedArray(attributes) : nullptr;
  state_->restartIfRunning();
}

NSArray* NSMetadataQuery::valueListAttributes() const { return state_->valueListAttributes.get(); }
void NSMetadataQuery::setValueListAttributes(NSArray* attributes) {
  requireArray(attributes, "setValueListAttributes:");
  state_->valueListAttributes = copiedArray(attributes);
  state_->restartIfRunning();
}

NSTimeInterval NSMetadataQuery::notificationBatchingInterval() const { return state_->interval; }
void NSMetadataQuery::setNotificationBatchingInterval(NSTimeInterval interval) { state_->interval = interval; }

bool NSMetadataQuery::startQuery() {
  if (!state_->predicate || state_->running()) return false;
  return state_->beginRun();
}

void NSMetadataQuery::stopQuery() {
  if (!state_->running()) return;
  state_->endRun();
  state_->stopped = true;
}

bool NSMetadataQuery::isStarted() const { return state_->started; }
bool NSMetadataQuery::isGathering() const { return state_->running() && state_->gathering; }
bool NSMetadataQuery::isStopped() const { return state_->stopped; }

void NSMetadataQuery::disableUpdates() { ++state_->disabled; }

void NSMetadataQuery::enableUpdates() {
  if (state_->disabled == 0) return;
  if (--state_->disabled > 0 || !state_->running()) return;
  // What waited is applied and announced in one batch, on the owner's loop as always.
  state_->onLoop(&State::flush);
}

NSUInteger NSMetadataQuery::resultCount() const { return state_->results ? state_->results->count() : 0; }

NSObject* NSMetadataQuery::resultAtIndex(NSUInteger index) const {
  state_->requireIndex(index, "resultAtIndex:");
  return state_->results->itemAt(index);
}

NSArray* NSMetadataQuery::results() const { return state_->results ? state_->results->snapshot() : NSArray::array(); }

NSUInteger NSMetadataQuery::indexOfResult(NSObject* result) const {
  return state_->results ? state_->results->indexOf(result) : NSNotFound;
}

NSArray* NSMetadataQuery::groupedResults() const {
  if (!state_->results) return NSArray::array();
  return state_->results->groups(state_->groupingAttributes.get());
}

NSDictionary* NSMetadataQuery::valueLists() const {
  if (!state_->results) return NSDictionary::dictionary();
  return state_->results->valueLists(state_->valueListAttributes.get());
}

NSObject* NSMetadataQuery::valueOfAttribute(NSString* attribute, NSUInteger index) const {
  state_->requireIndex(index, "valueOfAttribute:forResultAtIndex:");
  bool known = listContains(state_->valueListAttributes.get(), attribute) ||
               listContains(state_->groupingAttributes.get(), attribute);
  for (NSObject* object : state_->sortDescriptors->objects()) {
    NSString* key = static_cast<NSSortDescriptor*>(object)->key();
    known = known || (key && attribute && key->isEqual(attribute));
  }
  return known ? state_->results->valueAt(index, attribute) : nullptr;
}

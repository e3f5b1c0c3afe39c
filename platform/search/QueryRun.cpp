// One run of a metadata query: gathering on a thread of its own, then live changes from a watcher.
#include "platform/search/QueryRun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <span>
#include <system_error>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"
#include "platform/search/FolderWalker.h"
#include "platform/search/Scopes.h"

namespace zvk::search {

namespace {

// A walk's worker hands its matches over in batches (one lock for many), and at least this often
// while it finds any, so that progress keeps coming on a slow disk.
constexpr size_t kHandOverCount = 1024;
constexpr std::chrono::milliseconds kHandOverDelay{20};

// More workers than cores: while some wait for the disk (a cold cache), others read. On a warm
// cache the extra ones mostly wait for folders to list.
// ZVK_WALK_WORKERS (1 to 64) sets the number, for measurements.
unsigned walkWorkers() {
  const char* forced = std::getenv("ZVK_WALK_WORKERS");
  int asked = forced ? std::atoi(forced) : 0;
  if (asked > 0) return static_cast<unsigned>(std::min(asked, 64));
  return std::max(4u, 2 * std::max(1u, std::thread::hardware_concurrency()));
}

bool laterThan(const struct timespec& a, const Timestamp& b) {
  return a.tv_sec > b.seconds || (a.tv_sec == b.seconds && static_cast<std::uint32_t>(a.tv_nsec) > b.nanoseconds);
}

// A moment no change made before it is stamped later than, and no change made after this returns
// is stamped earlier than, or at: the file system stamps changes with a clock that lags the real
// one by up to a tick, so this waits (a few milliseconds) for that clock to pass the moment.
Timestamp momentBeforeChanges() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  Timestamp moment{now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec)};
  for (int waited = 0; waited < 100; ++waited) {
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (laterThan(now, moment)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return moment;
}

}  // namespace

QueryRun::QueryRun(NSPredicate* predicate, NSArray* scopes, bool readAllMetadata, Wake wake)
    : predicate_(retained(predicate)),
      scopes_(retained(scopes)),
      matcher_(predicate),
      readAllMetadata_(readAllMetadata),
      wake_(std::move(wake)) {}

QueryRun::~QueryRun() { stop(); }

bool QueryRun::start() {
  watcher_ = new FolderWatcher([this](std::vector<FolderChange> changes) { onFolderChanges(std::move(changes)); });
  try {
    gatherer_ = std::thread([this] { gather(); });
    return true;
  } catch (const std::system_error&) {
    stop();
    return false;
  }
}

void QueryRun::stop() {
  cancel_ = true;
  Wake wake;
  {
    std::lock_guard guard(lock_);
    stopped_ = true;
    wake = std::move(wake_);  // dropped outside the lock: it owns a reference to the owner's loop
  }
  if (gatherer_.joinable()) gatherer_.join();
  // The watcher's destructor waits for a callback in progress, which may still use the watcher.
  delete watcher_;
  watcher_ = nullptr;
}

void QueryRun::deliver(const std::function<void()>& addToInbox) {
  std::lock_guard guard(lock_);
  if (stopped_) return;
  addToInbox();
  if (!wakePending_) {
    wakePending_ = true;
    wake_();
  }
}

QueryRun::Batch QueryRun::take(bool withChanges) {
  Batch batch;
  std::lock_guard guard(lock_);
  batch.found.swap(found_);
  batch.unreadSince = unreadSince_;
  if (gatheringDone_ && !doneTaken_) batch.gatheringDone = doneTaken_ = true;
  if (withChanges) batch.changes.swap(changes_);
  wakePending_ = false;
  return batch;
}

void QueryRun::watchFolder(const std::string& folder, int folderFd) {
  bool watched = folderFd >= 0 ? watcher_->watch(folder, folderFd) : watcher_->watch(folder);
  if (!watched || !watcher_->limitReached()) return;
  reporter_.polled(watcher_->polledCount(), "the system's limit of watched folders is reached");
}

bool QueryRun::walk(const std::vector<std::string>& roots, const FoundBatch& found, const FolderCallback& folders,
                    bool logStats, LinkNews* news) {
  FolderWalker walker(roots, walkWorkers());
  walker.excludeFolders(excluded_);
  walker.setReporter(&reporter_);
  walker.setReadsMetadata(news || readsAllMetadata());
  NameFilter filter = [this](std::string_view name, std::optional<EntryType> type) {
    return matcher_.mayMatchName(name, type);
  };
  std::mutex foundLock;  // the walk's workers hand over at the same time
  struct Pending {
    std::vector<ItemRecord> records;
    std::chrono::steady_clock::time_point since;
  };
  std::vector<Pending> pending(walker.workers());  // each worker's own
  auto handOver = [&](Pending& mine) {
    std::vector<ItemRecord> batch;
    batch.swap(mine.records);
    std::lock_guard guard(foundLock);
    found(std::move(batch));
  };
  WalkStats stats;
  try {
    stats = walker.walk(
        [&](const Entry& entry) {
          ItemRecord record = ItemRecord::fromEntry(entry);
          if (news && record.nlink > 1 && record.type != EntryType::Directory) {
            std::lock_guard guard(foundLock);
            hardLinks_.update(record, news->touched, &news->fresh);
            news->noteRead(record);
          }
          if (!matcher_.matches(record)) return;
          Pending& mine = pending[entry.worker];
          if (mine.records.empty()) {
            mine.records.reserve(kHandOverCount);
            mine.since = std::chrono::steady_clock::now();
          }
          mine.records.push_back(std::move(record));
          if (mine.records.size() >= kHandOverCount || std::chrono::steady_clock::now() - mine.since >= kHandOverDelay)
            handOver(mine);
        },
        &cancel_, &filter, &folders);
  } catch (...) {
    // What the workers found before the walk ended early (a regular expression out of the search's
    // budget) still stands.
    for (Pending& mine : pending)
      if (!mine.records.empty()) handOver(mine);
    throw;
  }
  for (Pending& mine : pending)
    if (!mine.records.empty()) handOver(mine);
  if (logStats && std::getenv("ZVK_SEARCH_DEBUG"))
    NSLog("NSMetadataQuery: walked %llu folders and %llu entries; %llu unreadable, %llu vanished",
          static_cast<unsigned long long>(stats.directories), static_cast<unsigned long long>(stats.entries),
          static_cast<unsigned long long>(stats.unreadable), static_cast<unsigned long long>(stats.vanished));
  return !stats.outOfDescriptors;
}

void QueryRun::LinkNews::noteRead(const ItemRecord& record) {
  read.insert(record.path());
  if (record.nlink < 2 || record.type == EntryType::Directory) return;
  HardLinkIndex::File file{record.device, record.inode};
  auto [entry, first] = seen.try_emplace(file, Seen{record.size, record.change});
  if (!first && (entry->second.size != record.size || !(entry->second.change == record.change))) unsettled.insert(file);
}

bool QueryRun::walkAndWatch(const std::vector<std::string>& roots, const FoundBatch& found, LinkNews& news) {
  return walk(
      roots, found, [this](const std::string& folder, int folderFd) { watchFolder(folder, folderFd); }, false, &news);
}

void QueryRun::findEarlierNames(LinkNews& news) {
  std::erase_if(news.fresh, [this](const HardLinkIndex::File& file) { return !hardLinks_.namesMissing(file); });
  if (news.fresh.empty()) return;
  for (const std::string& path : linkNames_.find(roots_, excluded_, news.fresh, cancel_))
    if (std::optional<ItemRecord> record = ItemRecord::fromPath(path)) hardLinks_.update(*record, news.touched);
}

void QueryRun::refreshOtherNames(const LinkNews& news, std::vector<LiveChange>& changes) {
  std::set<HardLinkIndex::File> ignored;  // the names read here are the touched files' names already
  for (const HardLinkIndex::File& file : news.touched) {
    for (const std::string& path : hardLinks_.namesOf(file)) {
      if (news.read.count(path) && !news.unsettled.count(file)) continue;
      std::optional<ItemRecord> record = ItemRecord::fromPath(path);
      if (!record) {
        hardLinks_.erase(path, ignored);
        changes.push_back(LiveChange{LiveChange::Kind::Remove, {}, path, {}});
        continue;
      }
      hardLinks_.update(*record, ignored);
      // A name now a folder was replaced; its own change tells of it.
      if (record->type == EntryType::Directory) continue;
      if (matcher_.matches(*record))
        changes.push_back(LiveChange{LiveChange::Kind::Upsert, std::move(*record), {}, {}});
      else
        changes.push_back(LiveChange{LiveChange::Kind::Remove, {}, path, {}});
    }
  }
}

// A scope's own name lives in the folder above it: watching that folder is what tells of a scope
// deleted, made again or replaced, and of a file scope's deletion (a file has no watch of its own).
void QueryRun::watchScopeParents() {
  for (const std::string& root : roots_) {
    if (root == "/") continue;
    size_t slash = root.rfind('/');
    watchFolder(slash == 0 ? std::string("/") : root.substr(0, slash), -1);
  }
}

const std::string* QueryRun::scopeHolding(const std::string& path) const {
  for (const std::string& root : roots_) {
    if (root == "/" || path == root ||
        (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/'))
      return &root;
  }
  return nullptr;
}

void QueryRun::gather() {
  // Whatever ends the walk early, the results found so far stand, the owner hears the end of
  // gathering as usual, and the log says why the results are incomplete.
  try {
    gatherResults();
  } catch (const std::bad_alloc&) {
    reporter_.incomplete(EndReason::OutOfMemory, "");
  } catch (...) {
    reporter_.incomplete(EndReason::Failure, "an unexpected error");
  }
  reporter_.finish();
  if (cancel_) return;
  {
    // The end always wakes the owner: it is applied at once, not with the next batch.
    std::lock_guard guard(lock_);
    if (stopped_) return;
    gatheringDone_ = true;
    wakePending_ = true;
    wake_();
  }
}

void QueryRun::gatherResults() {
  AutoreleasePool pool;
  try {
    ScopeFolders folders = resolveSearchScopes(scopes_.get());
    excluded_ = folders.excluded;
    roots_ = FolderWalker(folders.roots, 1).roots();
    if (!readsAllMetadata()) {
      Timestamp moment = momentBeforeChanges();
      std::lock_guard guard(lock_);
      unreadSince_ = moment;
    }
    walk(
        roots_,
        [this](std::vector<ItemRecord>&& records) {
          std::lock_guard guard(lock_);
          if (stopped_) return;
          found_.push_back(std::move(records));
          if (!wakePending_) {
            wakePending_ = true;
            wake_();
          }
        },
        {}, true);
  } catch (NSException* exception) {
    // A regular expression that used up the search's time, or anything else that raised: the
    // results so far still stand.
    std::string detail;
    try {
      if (NSString* reason = exception->reason()) detail = reason->UTF8String();
    } catch (...) {
    }
    reporter_.incomplete(matcher_.regexBudgetExhausted() ? EndReason::PatternBudget : EndReason::Failure, detail);
  }
}

void QueryRun::startWatching() {
  // The watcher's thread walks everything again, watching each folder before listing it, and the
  // comparison with the results announces what changed since the walk; as that runs in order with
  // the watcher's changes, no change is lost or undone.
  if (!watcher_ || cancel_) return;
  if (watcher_->polling()) reporter_.polled(0, "the system has no inotify instance to spare");
  watcher_->reportOverflow();
}

bool QueryRun::gatheringEnded() {
  std::lock_guard guard(lock_);
  return gatheringDone_ && !doneTaken_;
}

void QueryRun::onFolderChanges(std::vector<FolderChange> folderChanges) {
  AutoreleasePool pool;
  std::vector<LiveChange> changes;
  // A file of several names changed through one of them has changed under the others too, yet
  // the watcher tells of that one alone: the other names are read again at the end.
  LinkNews news;
  try {
    // The look at everything an Overflow asks for covers every change before it.
    auto overflow = std::find_if(folderChanges.rbegin(), folderChanges.rend(), [](const FolderChange& change) {
      return change.kind == FolderChange::Kind::Overflow;
    });
    auto settled = folderChanges.begin();
    if (overflow != folderChanges.rend()) {
      settled = overflow.base();
      // Folders moved away keep no watches that would report under their old names.
      for (auto change = folderChanges.begin(); change != settled; ++change)
        if (change->kind == FolderChange::Kind::Removed && change->isFolder && scopeHolding(change->path))
          watcher_->unwatchTree(change->path);
      if (cancel_) return;
      rescan(news, changes);
    }
    applyChanges(std::span<const FolderChange>(settled, folderChanges.end()), news, changes);
    if (cancel_) return;
    findEarlierNames(news);
    if (!news.touched.empty() && !cancel_) refreshOtherNames(news, changes);
  } catch (NSException* exception) {
    NSLog("NSMetadataQuery: a change could not be read: %@", exception);
  }
  if (changes.empty()) return;
  deliver([&] {
    for (LiveChange& change : changes) changes_.push_back(std::move(change));
  });
}

void QueryRun::rescan(LinkNews& news, std::vector<LiveChange>& changes) {
  watchScopeParents();
  std::vector<ItemRecord> everything;
  hardLinks_.clear();
  bool complete = walkAndWatch(
      roots_,
      [&everything](std::vector<ItemRecord>&& records) {
        everything.insert(everything.end(), std::make_move_iterator(records.begin()),
                          std::make_move_iterator(records.end()));
      },
      news);
  // A walk cut short for want of descriptors would announce what it did not reach as removed:
  // the results stay as they were (the record says why), and what it found is added.
  if (!complete) {
    for (ItemRecord& record : everything)
      changes.push_back(LiveChange{LiveChange::Kind::Upsert, std::move(record), {}, {}});
    return;
  }
  news.fresh.clear();  // the walk met every name in the scopes
  changes.push_back(LiveChange{LiveChange::Kind::Rescan, {}, {}, std::move(everything)});
}

QueryRun::PathNews QueryRun::coalesce(std::span<const FolderChange> folderChanges) const {
  PathNews byPath;
  std::map<std::string, size_t> index;
  for (const FolderChange& change : folderChanges) {
    // The folders above the scopes are watched for the scopes' own names alone.
    if (change.kind == FolderChange::Kind::Overflow || !scopeHolding(change.path)) continue;
    auto [found, first] = index.try_emplace(change.path, byPath.size());
    if (first) byPath.push_back(PathChanges{change.path});
    PathChanges& path = byPath[found->second];
    path.removed |= change.kind == FolderChange::Kind::Removed;
    path.created |= change.kind == FolderChange::Kind::Created;
    path.folderRemoved |= change.kind == FolderChange::Kind::Removed && change.isFolder;
    path.wasFolder |= change.isFolder;
  }
  return byPath;
}

void QueryRun::applyChanges(std::span<const FolderChange> folderChanges, LinkNews& news,
                            std::vector<LiveChange>& changes) {
  auto upsertAll = [&changes](std::vector<ItemRecord>&& records) {
    for (ItemRecord& record : records)
      changes.push_back(LiveChange{LiveChange::Kind::Upsert, std::move(record), {}, {}});
  };
  // The changes of one batch may undo or swap one another (an exchange of two names reads as two
  // removals and two creations): what counts is each path's state once the batch is over, read
  // now. Whatever left a path at any moment is taken away first; then each path is read.
  PathNews paths = coalesce(folderChanges);
  for (const PathChanges& path : paths) {
    if (!path.removed) continue;
    if (path.folderRemoved) {
      watcher_->unwatchTree(path.path);
      hardLinks_.eraseTree(path.path, news.touched);
      changes.push_back(LiveChange{LiveChange::Kind::RemoveTree, {}, path.path, {}});
    } else {
      hardLinks_.erase(path.path, news.touched);
      changes.push_back(LiveChange{LiveChange::Kind::Remove, {}, path.path, {}});
    }
  }
  std::vector<std::optional<ItemRecord>> records;
  std::vector<std::string> walked;  // folders whose whole content is read again
  records.reserve(paths.size());
  for (const PathChanges& path : paths) {
    if (cancel_) return;
    records.push_back(ItemRecord::fromPath(path.path));
    // A folder made, moved in or swapped in brings its content along, and so does one that had
    // no watch (it could not be read before) and may now have new permissions.
    const std::optional<ItemRecord>& record = records.back();
    if (record && record->type == EntryType::Directory &&
        (path.removed || path.created || !watcher_->isWatched(path.path)))
      walked.push_back(path.path);
  }
  auto insideWalked = [&walked](const std::string& path) {
    return std::any_of(walked.begin(), walked.end(), [&path](const std::string& folder) {
      return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
             (folder == "/" || path[folder.size()] == '/');
    });
  };
  for (size_t i = 0; i < paths.size(); ++i) {
    if (cancel_) return;
    const PathChanges& path = paths[i];
    std::optional<ItemRecord>& record = records[i];
    if (insideWalked(path.path)) continue;  // the walk of a folder above reads it
    if (!record) {
      if (path.removed) continue;  // taken away above
      hardLinks_.eraseTree(path.path, news.touched);
      changes.push_back(
          LiveChange{path.wasFolder ? LiveChange::Kind::RemoveTree : LiveChange::Kind::Remove, {}, path.path, {}});
      continue;
    }
    news.noteRead(*record);
    hardLinks_.update(*record, news.touched, &news.fresh);
    bool walk = std::find(walked.begin(), walked.end(), path.path) != walked.end();
    // A scope folder is searched, never itself a result.
    if (*scopeHolding(path.path) != path.path || record->type != EntryType::Directory) {
      if (matcher_.matches(*record))
        changes.push_back(LiveChange{LiveChange::Kind::Upsert, std::move(*record), {}, {}});
      else
        changes.push_back(LiveChange{LiveChange::Kind::Remove, {}, path.path, {}});
    }
    if (walk) walkAndWatch({path.path}, upsertAll, news);
  }
}

}  // namespace zvk::search

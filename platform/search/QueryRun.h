// One run of a metadata query away from its owner's thread: the walk of the scopes on a thread of
// its own, then the watching of every walked folder. What they find waits in an inbox that the
// owner takes in batches; the run wakes the owner once when the inbox stops being empty.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/collections/NSArray.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/search/FolderWatcher.h"
#include "platform/search/HardLinkIndex.h"
#include "platform/search/ItemRecord.h"
#include "platform/search/LinkNameSearch.h"
#include "platform/search/QueryMatcher.h"
#include "platform/search/SearchReport.h"

namespace zvk::search {

// A change seen in the live phase, already checked against the predicate.
struct LiveChange {
  enum class Kind : std::uint8_t {
    Upsert,      // `record` matches now
    Remove,      // `path` is no longer a result
    RemoveTree,  // `path` (a folder) and everything under it is gone
    Rescan,      // `records` are everything that matches now
  };
  Kind kind;
  ItemRecord record;
  std::string path;
  std::vector<ItemRecord> records;
};

class QueryRun {
 public:
  // Called from any thread, once each time the inbox gets something after the owner took it.
  using Wake = std::function<void()>;
  // `readAllMetadata`: the owner sorts, groups or lists values, so every entry's metadata is read
  // during the walk; otherwise only what the predicate needs is read, the rest when it is used.
  QueryRun(NSPredicate* predicate, NSArray* scopes, bool readAllMetadata, Wake wake);
  ~QueryRun();  // stops the run
  QueryRun(const QueryRun&) = delete;
  QueryRun& operator=(const QueryRun&) = delete;

  // False when the system refuses the run a thread; the run is then stopped.
  bool start();
  // Cancels the walk, stops watching and waits for the run's threads; no wake comes afterwards.
  // Idempotent. Never call it from the run's own threads.
  void stop();
  // Starts the live phase: every folder watched, and what changed since the walk reported. Called
  // by the owner once it has announced the end of gathering and the query still runs, so that a
  // search stopped at that moment (most one-off searches) never pays for the watching.
  void startWatching();

  struct Batch {
    std::vector<std::vector<ItemRecord>> found;  // matching entries the walk reported, as handed over
    bool gatheringDone = false;                  // the walk is over: `found` completes what it reported
    std::vector<LiveChange> changes;
    // The walk leaves metadata unread (see ItemRecord::metadataRead): a file whose change time is
    // later than this has changed since the walk began.
    Timestamp unreadSince;
  };
  // Takes what waits. Live changes wait until the owner asks for them (after gathering).
  Batch take(bool withChanges);
  // The walk is over and the owner has not yet taken the batch that says so.
  bool gatheringEnded();

 private:
  // The gathering thread: gatherResults(), then the end of gathering, whatever ended it.
  void gather();
  void gatherResults();
  // Whether the gathering walk reads every entry's metadata, or only what the predicate needs.
  bool readsAllMetadata() const { return readAllMetadata_ || matcher_.needsMetadata(); }
  // What one batch of folder changes did to files of several names.
  struct LinkNews {
    std::set<HardLinkIndex::File> touched;  // files that changed or gained or lost a name
    std::set<std::string> read;             // names this batch has read already
    std::set<HardLinkIndex::File> fresh;    // files whose names the index learnt of in this batch
    // Names of one file read at different moments of a batch may straddle a write: when they
    // disagree, every name is read again, those read already included.
    struct Seen {
      std::uint64_t size = 0;
      Timestamp change;
    };
    std::map<HardLinkIndex::File, Seen> seen;
    std::set<HardLinkIndex::File> unsettled;
    void noteRead(const ItemRecord& record);
  };
  // Hands the walk's matching records over in batches, one call at a time.
  using FoundBatch = std::function<void(std::vector<ItemRecord>&&)>;
  // Walks `roots`, telling `folders` (if set) of every folder entered, and hands the matching
  // records to `found`. With `news`, every file of several names met (matching or not) enters the
  // hard-link index and the news; such a walk reads every entry's metadata.
  // False when the walk stopped for want of descriptors (what it found was handed over).
  bool walk(const std::vector<std::string>& roots, const FoundBatch& found, const FolderCallback& folders,
            bool logStats, LinkNews* news = nullptr);
  // The same, watching each folder before it is listed (the live phase: always indexing).
  bool walkAndWatch(const std::vector<std::string>& roots, const FoundBatch& found, LinkNews& news);
  // The names of the touched files not read yet, read again: each matching one is an upsert, any
  // other a removal.
  void refreshOtherNames(const LinkNews& news, std::vector<LiveChange>& changes);
  // A file the index has just met may have had names before (each with a link count of 1 then,
  // so never entered): they are looked for once, and enter the index as touched.
  void findEarlierNames(LinkNews& news);

  // folderFd: the folder's open descriptor, or -1 to reach it by path.
  void watchFolder(const std::string& folder, int folderFd);
  void watchScopeParents();
  // The root that `path` is or lies in; null for the folders above the roots.
  const std::string* scopeHolding(const std::string& path) const;
  void onFolderChanges(std::vector<FolderChange> changes);
  // The look at everything again, after the kernel dropped events or when watching starts.
  void rescan(LinkNews& news, std::vector<LiveChange>& changes);
  // What a batch did to one path, its changes taken together.
  struct PathChanges {
    std::string path;
    bool removed = false;        // deleted, moved away or swapped away at some moment
    bool created = false;        // made, moved in or swapped in at some moment
    bool folderRemoved = false;  // what was taken away was a folder
    bool wasFolder = false;      // a folder was there at some moment
  };
  using PathNews = std::vector<PathChanges>;  // in the order of each path's first change
  PathNews coalesce(std::span<const FolderChange> folderChanges) const;
  // Applies a batch's changes (no Overflow among them) from each path's state now.
  void applyChanges(std::span<const FolderChange> folderChanges, LinkNews& news, std::vector<LiveChange>& changes);
  void deliver(const std::function<void()>& addToInbox);

  Ref<NSPredicate> predicate_;
  Ref<NSArray> scopes_;
  QueryMatcher matcher_;
  const bool readAllMetadata_;
  std::atomic<bool> cancel_{false};
  std::vector<std::string> roots_;     // set by the gathering thread before watching starts
  std::vector<std::string> excluded_;  // likewise
  FolderWatcher* watcher_ = nullptr;   // owned; see stop()
  // What the run could not read, and why gathering ended early: told through the log, once each.
  SearchReporter reporter_;
  // Used by the watcher's thread alone (and the walks it runs, under their lock).
  HardLinkIndex hardLinks_;
  LinkNameSearch linkNames_;
  std::thread gatherer_;

  std::mutex lock_;  // guards what follows
  Wake wake_;
  bool wakePending_ = false;
  bool stopped_ = false;
  std::vector<std::vector<ItemRecord>> found_;
  Timestamp unreadSince_;
  bool gatheringDone_ = false;
  bool doneTaken_ = false;
  std::vector<LiveChange> changes_;
};

}  // namespace zvk::search

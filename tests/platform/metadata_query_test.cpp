// The metadata query over a small folder tree: life cycle and flags, results, sorting, grouping,
// value lists, live updates and their batching, and where and when notifications are posted.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/collections/NSSortDescriptor.h"
#include "platform/events/NSNotification.h"
#include "platform/events/NSRunLoop.h"
#include "platform/files/NSURL.h"
#include "platform/files/paths.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/NSLog.h"
#include "platform/search/MetadataConstants.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/search/NSMetadataQuery.h"
#include "platform/search/NSMetadataQueryResultGroup.h"
#include "platform/search/SearchReport.h"
#include "platform/values/NSNumber.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/Privileges.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ThreadLimit.h"

namespace {

// The batching interval of every query made by makeQuery. Waits that check that nothing happens
// last a few multiples of it.
constexpr double kInterval = 0.05;
constexpr double kPatience = 20.0;  // seconds a test waits for something that must happen

// With append, the file grows by `size` bytes; without it, the file is truncated to exactly `size`
// bytes. For example, a 10-byte a.txt appended with 5 bytes becomes 15 bytes.
void writeFile(const std::string& path, size_t size, bool append = false) {
  int flags = O_CREAT | O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0644);
  ASSERT_GE(fd, 0) << path;
  std::string bytes(size, 'x');
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(size));
  ::close(fd);
}

NSString* str(const std::string& text) { return NSString::stringWithUTF8(text); }
// Returns "" for null and for anything that is not an NSString, so a missing value fails a
// comparison instead of crashing.
std::string utf8(NSObject* object) {
  auto* string = dynamic_cast<NSString*>(object);
  return string ? string->UTF8String() : "";
}

// Casts without checking, so callers pass only result items.
std::string nameOf(NSObject* item) {
  return utf8(static_cast<NSMetadataItem*>(item)->valueForAttribute(NSMetadataItemFSNameKey));
}
// A null array gives an empty list, which is how an absent userInfo key is read.
std::vector<std::string> namesOf(NSArray* items) {
  std::vector<std::string> names;
  if (items)
    for (NSObject* item : items->objects()) names.push_back(nameOf(item));
  return names;
}

// Runs the current thread's loop until `done` returns true or the time runs out. The result tells
// which, so ASSERT_TRUE(pump(...)) fails on a timeout.
bool pump(const std::function<bool()>& done, double seconds = kPatience) {
  return NSRunLoop::currentRunLoop()->runUntil(done, NSDate::dateWithTimeIntervalSinceNow(seconds));
}
// Turns the loop for a while, for checks that something does NOT happen.
void pumpFor(double seconds) {
  // Always runs for the whole time, whatever is posted meanwhile.
  NSRunLoop::currentRunLoop()->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(seconds));
}

// What one notification carried when it was posted.
struct Seen {
  std::string name;
  std::thread::id thread;
  // Read inside the handler, so this is the query's count at the moment of posting, not at the end
  // of the test.
  NSUInteger resultCount;
  bool gathering;
  // Each list holds file names sorted by name, so comparisons do not depend on the order of items
  // in the notification.
  std::vector<std::string> added, changed, removed;
  // Whether the key was in userInfo at all. This is separate from the lists, so "key present but
  // empty" would be caught.
  bool hasAdded, hasChanged, hasRemoved;
  // Retained, so removed and added items can be compared by identity with earlier results after
  // the notification is gone.
  Ref<NSArray> addedItems, removedItems;
};

// Records every notification a query posts, with what a handler sees at that moment.
class Recorder {
 public:
  // Observes the four query notifications with this query as the sender only, so another live
  // query's notifications are not recorded. The tokens are kept so the observers can be removed.
  explicit Recorder(NSMetadataQuery* query) : query_(query) {
    for (NSString* name : {NSMetadataQueryDidStartGatheringNotification, NSMetadataQueryGatheringProgressNotification,
                           NSMetadataQueryDidFinishGatheringNotification, NSMetadataQueryDidUpdateNotification}) {
      tokens_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
          name, query, [this](NSNotification* note) { record(note); }));
    }
  }
  // The handlers capture `this`. Removing them before the recorder dies keeps later posts from
  // reaching a destroyed recorder.
  ~Recorder() {
    for (NSObject* token : tokens_) NSNotificationCenter::defaultCenter()->removeObserver(token);
  }
  size_t count(NSString* name) const {
    size_t n = 0;
    for (const Seen& seen : seen_) n += seen.name == name->UTF8String();
    return n;
  }
  // Searches from the newest entry, so a test gets the latest notification of that name. Returns
  // null if there was none.
  const Seen* last(NSString* name) const {
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
      if (it->name == name->UTF8String()) return &*it;
    return nullptr;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const Seen& seen : seen_) names.push_back(seen.name);
    return names;
  }
  const std::vector<Seen>& all() const { return seen_; }
  void clear() { seen_.clear(); }
  // True once any DidFinishGathering has been seen. clear() resets this, so the same recorder can
  // wait for a restart.
  bool finished() const { return count(NSMetadataQueryDidFinishGatheringNotification) > 0; }
  size_t updates() const { return count(NSMetadataQueryDidUpdateNotification); }

 private:
  void record(NSNotification* note) {
    Seen seen;
    seen.name = note->name()->UTF8String();
    seen.thread = std::this_thread::get_id();
    seen.resultCount = query_->resultCount();
    seen.gathering = query_->isGathering();
    NSDictionary* info = note->userInfo();
    // Reads one userInfo key. `present` records whether it exists, `names` gets the sorted names,
    // and the array is returned for the caller to retain. A null userInfo counts as no key.
    auto list = [info](NSString* key, std::vector<std::string>& names, bool& present) {
      auto* items = info ? static_cast<NSArray*>(info->objectForKey(key)) : nullptr;
      present = items != nullptr;
      names = namesOf(items);
      std::sort(names.begin(), names.end());
      return items;
    };
    seen.addedItems = retained(list(NSMetadataQueryUpdateAddedItemsKey, seen.added, seen.hasAdded));
    // Changed items are not kept, because tests check only the identity of added and removed
    // items.
    list(NSMetadataQueryUpdateChangedItemsKey, seen.changed, seen.hasChanged);
    seen.removedItems = retained(list(NSMetadataQueryUpdateRemovedItemsKey, seen.removed, seen.hasRemoved));
    seen_.push_back(std::move(seen));
  }
  // Not retained. In each test the recorder is declared after its query, so it is destroyed first.
  NSMetadataQuery* query_;
  std::vector<NSObject*> tokens_;
  std::vector<Seen> seen_;
};

// A fresh tree per test: a.txt (10 B), b.txt (30 B), c.md (20 B).
class MetadataQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zvk::test::makeTempFolder("query");
    ASSERT_FALSE(root.empty());
    writeFile(root + "/a.txt", 10);
    writeFile(root + "/b.txt", 30);
    writeFile(root + "/c.md", 20);
    // Takes one loop turn before counting, so timers left by an earlier test are not in the
    // baseline.
    settle();
    // The baseline that tests compare the live-object count with once their own objects are gone.
    liveBefore = NSObject::liveObjectCount();
  }
  // A run loop drops invalidated timers on its next turn: take that turn before counting objects.
  static void settle() { NSRunLoop::currentRunLoop()->runOnce(nullptr); }
  // Some tests leave folders at mode 0 or 0444. Owner rwx is given back to each folder the
  // iterator reaches, so remove_all can enter and empty it. Errors go into `ignored` instead of
  // being thrown.
  void TearDown() override {
    std::error_code ignored;
    for (auto& item : std::filesystem::recursive_directory_iterator(root, ignored))
      if (item.is_directory() && !item.is_symlink())
        std::filesystem::permissions(item.path(), std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root);
  }

  // +1 query over the tree; `format` builds its predicate.
  Ref<NSMetadataQuery> makeQuery(const std::string& format, NSArray* sortDescriptors = nullptr) {
    // The caller receives the only reference.
    Ref<NSMetadataQuery> query = adopt(new NSMetadataQuery);
    query->setPredicate(NSPredicate::predicateWithFormat(str(format)));
    query->setSearchScopes(NSArray::arrayWithObject(str(root)));
    if (sortDescriptors) query->setSortDescriptors(sortDescriptors);
    query->setNotificationBatchingInterval(kInterval);
    return query;
  }
  // Starts the query and waits for the end of its gathering.
  void gather(NSMetadataQuery* query, Recorder& recorder) {
    // A failed assertion here returns from gather only. The test goes on, and its later checks
    // fail on the empty results.
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(pump([&] { return recorder.finished(); }));
  }
  std::vector<std::string> resultNames(NSMetadataQuery* query) { return namesOf(query->results()); }

  std::string root;
  long liveBefore = 0;
};

// An expression made with only its type, for a type that needs parts, inside the predicate on
// either side: the search runs to its end and matches nothing, as for a comparison that raises.
TEST_F(MetadataQuery, ExpressionsWithoutTheirPartsMatchNothing) {
  AutoreleasePool pool;
  for (NSExpressionType type : {NSKeyPathExpressionType, NSFunctionExpressionType, NSUnionSetExpressionType,
                                NSSubqueryExpressionType, NSBlockExpressionType}) {
    SCOPED_TRACE(type);
    // Built with a type only and no operands, which is the case under test.
    Ref<NSExpression> empty = adopt(new NSExpression(type));
    for (const char* format : {"kMDItemFSName == %@", "%@ == kMDItemFSName"}) {
      // Made with an ordinary predicate and then replaced, so scope and interval come from
      // makeQuery and only the expression differs. The format's %@ is filled from the one-object
      // array.
      Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName == 'a.txt'");
      query->setPredicate(NSPredicate::predicateWithFormat(str(format), NSArray::arrayWithObject(empty.get())));
      Recorder recorder(query.get());
      gather(query.get(), recorder);
      // Gathering still has to finish, which gather asserts, and it must match nothing.
      EXPECT_TRUE(resultNames(query.get()).empty());
      query->stopQuery();
    }
  }
}

using Flags = std::tuple<bool, bool, bool>;
// The order is started, gathering, stopped, which all expected Flags follow.
Flags flagsOf(NSMetadataQuery* query) { return {query->isStarted(), query->isGathering(), query->isStopped()}; }

TEST_F(MetadataQuery, LifeCycleFlagsAndNotificationOrder) {
  {
    AutoreleasePool pool;
    Ref<NSMetadataQuery> query = adopt(new NSMetadataQuery);
    Recorder recorder(query.get());
    // With no predicate set, startQuery returns false and leaves all three flags false.
    EXPECT_FALSE(query->startQuery()) << "no predicate";
    EXPECT_EQ(flagsOf(query.get()), Flags(false, false, false));
    query->stopQuery();  // never started: nothing happens
    EXPECT_EQ(flagsOf(query.get()), Flags(false, false, false));

    query->setPredicate(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName LIKE '*.txt'")));
    query->setSearchScopes(NSArray::arrayWithObject(str(root)));
    query->setNotificationBatchingInterval(kInterval);
    EXPECT_TRUE(query->startQuery());
    // Started and gathering as soon as startQuery returns, before any loop turn.
    EXPECT_EQ(flagsOf(query.get()), Flags(true, true, false));
    EXPECT_TRUE(recorder.all().empty()) << "DidStartGathering comes on a later turn of the loop";

    ASSERT_TRUE(pump([&] { return recorder.finished(); }));
    EXPECT_EQ(flagsOf(query.get()), Flags(true, false, false));
    std::vector<std::string> names = recorder.names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "NSMetadataQueryDidStartGatheringNotification");
    EXPECT_EQ(names.back(), "NSMetadataQueryDidFinishGatheringNotification");
    // Every notification between the first and the last must be a progress one.
    for (size_t i = 1; i + 1 < names.size(); ++i) EXPECT_EQ(names[i], "NSMetadataQueryGatheringProgressNotification");
    const Seen* finish = recorder.last(NSMetadataQueryDidFinishGatheringNotification);
    EXPECT_FALSE(finish->gathering) << "isGathering is NO when DidFinishGathering is posted";
    // Only a.txt and b.txt match '*.txt'. c.md does not.
    EXPECT_EQ(finish->resultCount, 2u);
    for (const Seen& seen : recorder.all())
      if (seen.name == "NSMetadataQueryGatheringProgressNotification") {
        EXPECT_TRUE(seen.hasAdded);
        EXPECT_FALSE(seen.hasChanged || seen.hasRemoved);
        // A progress notification carries only added items, and they are already counted in
        // resultCount at the moment of posting.
        EXPECT_LE(seen.added.size(), seen.resultCount) << "the announced batch is already in the results";
      }

    // startQuery on a query that is already running returns false and changes nothing.
    EXPECT_FALSE(query->startQuery()) << "already running";
    query->stopQuery();
    EXPECT_EQ(flagsOf(query.get()), Flags(true, false, true));
    // A second stop changes nothing, and the results stay readable.
    query->stopQuery();
    EXPECT_EQ(query->resultCount(), 2u) << "results stay readable after a stop";
    // Retained so it outlives the restart, where its identity is checked against the new items.
    Ref<NSObject> oldItem = retained(query->resultAtIndex(0));

    recorder.clear();
    writeFile(root + "/d.txt", 1);
    // d.txt is written while stopped. Four intervals give any update time to arrive if one were
    // posted.
    pumpFor(4 * kInterval);
    EXPECT_TRUE(recorder.all().empty()) << "a stopped query posts nothing";

    // Restarting walks again, so d.txt, written while stopped, is found by the new gathering.
    EXPECT_TRUE(query->startQuery()) << "restart after a stop";
    EXPECT_EQ(flagsOf(query.get()), Flags(true, true, false));
    ASSERT_TRUE(pump([&] { return recorder.finished(); }));
    // The recorder was cleared before the restart, so exactly one DidStartGathering comes from it.
    EXPECT_EQ(recorder.count(NSMetadataQueryDidStartGatheringNotification), 1u);
    EXPECT_EQ(resultNames(query.get()), (std::vector<std::string>{"a.txt", "b.txt", "d.txt"}));
    EXPECT_EQ(query->indexOfResult(oldItem.get()), NSNotFound) << "a restart makes new items";
    query->stopQuery();
  }
  // The pool block has ended. One turn drops the invalidated timers, and then the count must equal
  // the baseline: nothing made by the query is left alive.
  settle();
  EXPECT_EQ(NSObject::liveObjectCount(), liveBefore);
}

TEST_F(MetadataQuery, StoppedOrReconfiguredRunsPostNothingMore) {
  AutoreleasePool pool;
  // Stopped before its first turn: not even DidStartGathering, and never DidFinishGathering.
  Ref<NSMetadataQuery> query = makeQuery("TRUEPREDICATE");
  Recorder recorder(query.get());
  ASSERT_TRUE(query->startQuery());
  // Stopped before the loop turns even once.
  query->stopQuery();
  pumpFor(4 * kInterval);
  EXPECT_TRUE(recorder.all().empty());

  // Changing the predicate of a running query starts it over with the new one.
  ASSERT_TRUE(query->startQuery());
  // A new predicate on a running query starts the run over. The flags show it gathering again at
  // once.
  query->setPredicate(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName == 'c.md'")));
  EXPECT_EQ(flagsOf(query.get()), Flags(true, true, false));
  ASSERT_TRUE(pump([&] { return recorder.finished(); }));
  // Two more intervals give the abandoned first run time to post, in case it would.
  pumpFor(2 * kInterval);
  EXPECT_EQ(recorder.count(NSMetadataQueryDidStartGatheringNotification), 1u) << "the first run never reached its turn";
  EXPECT_EQ(recorder.count(NSMetadataQueryDidFinishGatheringNotification), 1u);
  EXPECT_EQ(resultNames(query.get()), std::vector<std::string>{"c.md"});

  // ... and so does a new sort order in the live phase: the whole sequence again.
  recorder.clear();
  // Descending by size. In the live phase this also restarts the run, so a full gathering sequence
  // follows.
  query->setSortDescriptors(
      NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("kMDItemFSSize"), false)));
  ASSERT_TRUE(pump([&] { return recorder.finished(); }));
  EXPECT_EQ(recorder.names().front(), "NSMetadataQueryDidStartGatheringNotification");
  query->stopQuery();
}

TEST_F(MetadataQuery, APredicateThatFailsForEveryFileRefusesToStart) {
  AutoreleasePool pool;
  // In each format some part raises for every file, even where another branch of the predicate
  // would match. startQuery then raises NSInvalidArgumentException with a reason, and the query
  // never starts.
  for (const char* format : {"kMDItemFSName MATCHES '('", "kMDItemFSName LIKE '*.txt' OR kMDItemPath MATCHES '[z-a]'",
                             "kMDItemFSSize > 'big' AND 2 > 'a'"}) {
    SCOPED_TRACE(format);
    Ref<NSMetadataQuery> query = makeQuery(format);
    Recorder recorder(query.get());
    std::string reason;
    try {
      query->startQuery();
    } catch (NSException* exception) {
      EXPECT_EQ(exception->name()->utf8(), "NSInvalidArgumentException");
      reason = exception->reason()->utf8();
    }
    EXPECT_FALSE(reason.empty()) << "startQuery raised nothing";
    // Nothing was started, so all three flags stay false, and nothing is posted later.
    EXPECT_EQ(flagsOf(query.get()), Flags(false, false, false));
    pumpFor(2 * kInterval);
    EXPECT_TRUE(recorder.all().empty());
  }
  // A comparison that fails for some files only (sizes are numbers, folders have none) runs and
  // counts those files as not matching.
  Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName == 'a.txt' OR kMDItemFSSize BEGINSWITH '1'");
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  // Only a.txt, matched by name. No file is counted as matching the size clause.
  EXPECT_EQ(resultNames(query.get()), std::vector<std::string>{"a.txt"});

  // A running query given such a predicate stops and raises; a good one starts it again.
  EXPECT_THROW(query->setPredicate(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName MATCHES 'a{2'"))),
               NSException*);
  // The query is left started but stopped and not gathering, the same flags as after stopQuery.
  EXPECT_EQ(flagsOf(query.get()), Flags(true, false, true));
  // Setting a predicate on the stopped query does not start it: gather's startQuery must return
  // true next.
  query->setPredicate(NSPredicate::predicateWithFormat(NSSTR("kMDItemFSName == 'c.md'")));
  recorder.clear();
  gather(query.get(), recorder);
  EXPECT_EQ(resultNames(query.get()), std::vector<std::string>{"c.md"});
  query->stopQuery();
}

TEST_F(MetadataQuery, ConfigurationDefaultsAndCopies) {
  AutoreleasePool pool;
  Ref<NSMetadataQuery> query = adopt(new NSMetadataQuery);
  EXPECT_EQ(query->predicate(), nullptr);
  EXPECT_EQ(query->sortDescriptors()->count(), 0u);
  EXPECT_EQ(query->valueListAttributes()->count(), 0u);
  EXPECT_EQ(query->groupingAttributes(), nullptr);
  EXPECT_EQ(query->searchScopes()->count(), 0u);
  // The default batching interval is one second.
  EXPECT_DOUBLE_EQ(query->notificationBatchingInterval(), 1.0);
  EXPECT_EQ(query->results()->count(), 0u);
  EXPECT_EQ(query->groupedResults()->count(), 0u);

  NSMutableArray* scopes = NSMutableArray::array();
  scopes->addObject(str(root));
  query->setSearchScopes(scopes);
  scopes->addObject(NSSTR("/elsewhere"));
  // The query copies the array, so later changes to the caller's array do not reach it.
  EXPECT_EQ(query->searchScopes()->count(), 1u) << "the query keeps a copy";

  // A null array raises for both sort descriptors and scopes.
  EXPECT_THROW(query->setSortDescriptors(nullptr), NSException*);
  EXPECT_THROW(query->setSearchScopes(nullptr), NSException*);
  // A scope list holding both of these names raises.
  EXPECT_THROW(query->setSearchScopes(NSArray::arrayWithObjects(
                   {NSMetadataQueryUserHomeScope, NSSTR("NSMetadataQueryUbiquitousDocumentsScope")})),
               NSException*);
  // copy returns the same object with one more reference, which the next line gives back.
  EXPECT_EQ(query->copy(), query.get());
  query->release();  // the copy's reference
}

struct ResultCase {
  const char* predicate;
  const char* sortKey;  // nullptr: no descriptors (full path order)
  bool ascending;
  std::vector<std::string> expected;
};

void PrintTo(const ResultCase& c, std::ostream* out) {
  *out << c.predicate << " sorted by " << (c.sortKey ? c.sortKey : "path");
}

// Uses the same fixture tree, with each table row as a parameter.
class MetadataQueryResults : public MetadataQuery, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(MetadataQueryResults, MatchAndOrder) {
  const ResultCase& c = GetParam();
  AutoreleasePool pool;
  // A folder (which has no size) and a file in it widen the cases.
  ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
  writeFile(root + "/sub/e.TXT", 5);
  // Null when there is no sort key, so makeQuery sets no descriptors and path order applies.
  NSArray* descriptors =
      c.sortKey ? NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(str(c.sortKey), c.ascending))
                : nullptr;
  Ref<NSMetadataQuery> query = makeQuery(c.predicate, descriptors);
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  EXPECT_EQ(resultNames(query.get()), c.expected) << c.predicate;
  query->stopQuery();
}

// Sizes are a.txt 10, b.txt 30, c.md 20, e.TXT 5. So "> 15" ascending gives c.md then b.txt.
// TRUEPREDICATE by size ascending gives sub (no size), e.TXT, a.txt, c.md, b.txt. By name
// descending, "sub" sorts above "e.TXT". By content type, the markdown type sorts first, then
// sub's type, then the three plain-text files tied by type and ordered by path.
INSTANTIATE_TEST_SUITE_P(
    Table, MetadataQueryResults,
    ::testing::Values(
        ResultCase{"kMDItemFSName LIKE '*.txt'", nullptr, true, {"a.txt", "b.txt"}},
        ResultCase{"kMDItemFSName LIKE[c] '*.txt'", nullptr, true, {"a.txt", "b.txt", "e.TXT"}},
        ResultCase{"kMDItemFSSize > 15", "kMDItemFSSize", true, {"c.md", "b.txt"}},
        ResultCase{"kMDItemFSSize > 15", "kMDItemFSSize", false, {"b.txt", "c.md"}},
        ResultCase{"kMDItemContentTypeTree == 'public.text'", nullptr, true, {"a.txt", "b.txt", "c.md", "e.TXT"}},
        // The folder has no size and goes first ascending, last descending.
        ResultCase{"TRUEPREDICATE", "kMDItemFSSize", true, {"sub", "e.TXT", "a.txt", "c.md", "b.txt"}},
        ResultCase{"TRUEPREDICATE", "kMDItemFSSize", false, {"b.txt", "c.md", "a.txt", "e.TXT", "sub"}},
        ResultCase{"TRUEPREDICATE", "kMDItemFSName", false, {"sub", "e.TXT", "c.md", "b.txt", "a.txt"}},
        // Without a fast path: values read through the attributes, ties by path.
        ResultCase{"TRUEPREDICATE", "kMDItemContentType", true, {"c.md", "sub", "a.txt", "b.txt", "e.TXT"}},
        // A predicate that raises for an item counts as not matching it.
        ResultCase{"kMDItemFSName == 'c.md' OR kMDItemFSSize MATCHES '3.*'", nullptr, true, {"c.md"}}));

TEST_F(MetadataQuery, ResultAccessAndIdentity) {
  AutoreleasePool pool;
  Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE '*.txt'");
  Ref<NSMetadataQuery> other = makeQuery("kMDItemFSName LIKE '*.txt'");
  Recorder recorder(query.get()), otherRecorder(other.get());
  gather(query.get(), recorder);
  gather(other.get(), otherRecorder);

  ASSERT_EQ(query->resultCount(), 2u);
  NSObject* second = query->resultAtIndex(1);
  // Reading the same index twice returns the same object for the life of the run.
  EXPECT_EQ(query->resultAtIndex(1), second) << "one item per file for the run";
  EXPECT_EQ(query->results()->objectAtIndex(1), second);
  EXPECT_EQ(query->indexOfResult(second), 1u);
  // Lookup is by identity. The other query's item for the same b.txt is not found here.
  EXPECT_EQ(query->indexOfResult(other->resultAtIndex(1)), NSNotFound) << "an item of another query";
  // A string or null is never a result.
  EXPECT_EQ(query->indexOfResult(NSSTR("b.txt")), NSNotFound);
  EXPECT_EQ(query->indexOfResult(nullptr), NSNotFound);

  try {
    query->resultAtIndex(2);
    ADD_FAILURE() << "no exception";
  } catch (NSException* exception) {
    EXPECT_EQ(utf8(exception->name()), "NSRangeException");
    // With two results, the bounds are [0 .. 1].
    EXPECT_EQ(utf8(exception->reason()), "*** -[NSMetadataQuery resultAtIndex:]: index 2 beyond bounds [0 .. 1]");
  }
  Ref<NSMetadataQuery> empty = adopt(new NSMetadataQuery);
  try {
    empty->resultAtIndex(0);
    ADD_FAILURE() << "no exception";
  } catch (NSException* exception) {
    // An empty result list uses a different wording, without bounds.
    EXPECT_EQ(utf8(exception->reason()),
              "*** -[NSMetadataQuery resultAtIndex:]: index 0 beyond bounds for empty array");
  }
  query->stopQuery();
  other->stopQuery();
}

// Names that are not UTF-8 and differ only in their bad bytes are two results with two paths and
// URLs, each leading back to its own file's bytes.
TEST_F(MetadataQuery, NamesThatAreNotUTF8StayDistinct) {
  AutoreleasePool pool;
  const std::string folder = root + "/odd";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // Three names that are not valid UTF-8. Their sizes 7, 11 and 13 all differ, so a size read back
  // shows which file an item leads to.
  const std::pair<std::string, size_t> files[] = {{"\xFE\xFF.txt", 7}, {"\xFF\xFE.txt", 11}, {"\xFF.txt", 13}};
  for (const auto& [name, size] : files) writeFile((folder + "/").append(name), size);
  Ref<NSMetadataQuery> query = adopt(new NSMetadataQuery);
  query->setPredicate(NSPredicate::predicateWithFormat(str("TRUEPREDICATE")));
  // The scope string is made from the folder's bytes, not by decoding them as UTF-8.
  query->setSearchScopes(NSArray::arrayWithObject(zvk::paths::NSStringFromPathBytes(folder)));
  query->setNotificationBatchingInterval(kInterval);
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  ASSERT_EQ(query->resultCount(), std::size(files));
  // Sets of path and URL strings. If two names mapped to one string, a set would end up smaller
  // than the three files.
  std::set<std::u16string> paths, urls;
  std::set<std::string> found;
  for (NSObject* result : query->results()->objects()) {
    auto* item = static_cast<NSMetadataItem*>(result);
    auto* path = dynamic_cast<NSString*>(item->valueForAttribute(NSMetadataItemPathKey));
    auto* url = dynamic_cast<NSURL*>(item->valueForAttribute(NSMetadataItemURLKey));
    ASSERT_TRUE(path && url);
    paths.insert(path->characters());
    urls.insert(url->absoluteString()->characters());
    std::string bytes, urlBytes;
    // Turning the path string back into bytes must give exactly the bytes the URL gives.
    ASSERT_TRUE(zvk::paths::pathBytesFromNSString(path, bytes));
    ASSERT_TRUE(url->pathBytes(urlBytes));
    EXPECT_EQ(urlBytes, bytes);
    // Drops the folder and its slash, leaving the file's own name bytes, which must be one of the
    // three written.
    const std::string name = bytes.substr(folder.size() + 1);
    found.insert(name);
    auto expected =
        std::find_if(std::begin(files), std::end(files), [&](const auto& file) { return file.first == name; });
    ASSERT_NE(expected, std::end(files)) << path->UTF8String();
    // Each leads back to its own file: an item made again from the path or the URL reads its size.
    for (const Ref<NSMetadataItem>& again : {adopt(NSMetadataItem::createWithURL(url)),
                                             adopt(NSMetadataItem::createWithURL(NSURL::fileURLWithPath(path)))}) {
      ASSERT_TRUE(again);
      auto* size = dynamic_cast<NSNumber*>(again->valueForAttribute(NSMetadataItemFSSizeKey));
      ASSERT_TRUE(size);
      EXPECT_EQ(size->unsignedLongLongValue(), expected->second);
    }
  }
  EXPECT_EQ(paths.size(), std::size(files));
  EXPECT_EQ(urls.size(), std::size(files));
  EXPECT_EQ(found.size(), std::size(files));

  // Live: one more such name is one more result, and removing one leaves the others.
  writeFile(folder + "/\xFE\xFE.txt", 17);
  ASSERT_TRUE(pump([&] { return query->resultCount() == std::size(files) + 1; }));
  ASSERT_EQ(::unlink((folder + "/\xFF\xFE.txt").c_str()), 0);
  ASSERT_TRUE(pump([&] { return query->resultCount() == std::size(files); }));
  std::set<std::string> left;
  for (NSObject* result : query->results()->objects()) {
    std::string bytes;
    zvk::paths::pathBytesFromNSString(
        static_cast<NSString*>(static_cast<NSMetadataItem*>(result)->valueForAttribute(NSMetadataItemPathKey)), bytes);
    left.insert(bytes.substr(folder.size() + 1));
  }
  // The remaining names must be exactly these bytes, so removing one name did not remove a similar
  // one.
  EXPECT_EQ(left, (std::set<std::string>{"\xFE\xFF.txt", "\xFF.txt", "\xFE\xFE.txt"}));
  query->stopQuery();
}

TEST_F(MetadataQuery, ResultsStayRecordsUntilTheyAreRead) {
  AutoreleasePool pool;
  // Adds 100 matching files, so items made eagerly would add at least 100 live objects.
  for (int i = 0; i < 100; ++i) writeFile(root + "/many" + std::to_string(i) + ".txt", 1);
  Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE '*.txt'");
  query->setNotificationBatchingInterval(3600);  // no progress notification hands out items
  Recorder recorder(query.get());
  long before = NSObject::liveObjectCount();
  gather(query.get(), recorder);
  ASSERT_GE(query->resultCount(), 100u);
  // Over 100 results but fewer than 50 new objects. Most results are not yet items after
  // gathering.
  EXPECT_LT(NSObject::liveObjectCount() - before, 50) << "an item is made only when a result is read";
  NSObject* first = query->resultAtIndex(0);
  // Once made, the same item is returned for later reads.
  EXPECT_EQ(query->resultAtIndex(0), first);
  query->stopQuery();
}

TEST_F(MetadataQuery, GroupsValueListsAndAttributeValues) {
  AutoreleasePool pool;
  writeFile(root + "/d.md", 10);
  Ref<NSMetadataQuery> query = makeQuery("TRUEPREDICATE");
  // Two levels: content type first, then size within each type.
  query->setGroupingAttributes(NSArray::arrayWithObjects({NSSTR("kMDItemContentType"), NSSTR("kMDItemFSSize")}));
  query->setValueListAttributes(NSArray::arrayWithObject(NSSTR("kMDItemFSSize")));
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  // Path order: a.txt (10) b.txt (30) c.md (20) d.md (10).
  ASSERT_EQ(resultNames(query.get()), (std::vector<std::string>{"a.txt", "b.txt", "c.md", "d.md"}));

  NSArray* groups = query->groupedResults();
  // One group per content type: plain text first, holding a.txt and b.txt, and markdown second.
  ASSERT_EQ(groups->count(), 2u);
  auto* text = static_cast<NSMetadataQueryResultGroup*>(groups->objectAtIndex(0));
  auto* markdown = static_cast<NSMetadataQueryResultGroup*>(groups->objectAtIndex(1));
  EXPECT_EQ(utf8(text->attribute()), "kMDItemContentType");
  EXPECT_EQ(utf8(text->value()), "public.plain-text");
  EXPECT_EQ(namesOf(text->results()), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(utf8(markdown->value()), "net.daringfireball.markdown");
  EXPECT_EQ(markdown->resultCount(), 2u);
  // The markdown group's first item is c.md, result index 2, the same object.
  EXPECT_EQ(markdown->resultAtIndex(0), query->resultAtIndex(2)) << "groups hold the results' own items";
  // The markdown group has two results, so index 2 is out of range.
  EXPECT_THROW(markdown->resultAtIndex(2), NSException*);
  ASSERT_NE(markdown->subgroups(), nullptr);
  // Within markdown, c.md (20) and d.md (10) form two size groups. The first holds 20, the size of
  // c.md, which comes first by path.
  ASSERT_EQ(markdown->subgroups()->count(), 2u);
  auto* leaf = static_cast<NSMetadataQueryResultGroup*>(markdown->subgroups()->objectAtIndex(0));
  EXPECT_EQ(static_cast<NSNumber*>(leaf->value())->longLongValue(), 20);
  EXPECT_EQ(leaf->subgroups(), nullptr) << "the last level has no subgroups";

  NSArray* sizes = static_cast<NSArray*>(query->valueLists()->objectForKey(NSSTR("kMDItemFSSize")));
  ASSERT_NE(sizes, nullptr);
  // Three distinct sizes among the four files: 10, 30 and 20. The first tuple is 10, counted twice
  // (a.txt and d.md).
  ASSERT_EQ(sizes->count(), 3u);
  auto* ten = static_cast<NSMetadataQueryAttributeValueTuple*>(sizes->objectAtIndex(0));
  EXPECT_EQ(static_cast<NSNumber*>(ten->value())->longLongValue(), 10);
  EXPECT_EQ(ten->count(), 2u);

  // The attribute value of the result at that index: index 1 is b.txt (30) and index 3 is d.md
  // (markdown).
  EXPECT_EQ(static_cast<NSNumber*>(query->valueOfAttribute(NSSTR("kMDItemFSSize"), 1))->longLongValue(), 30);
  EXPECT_EQ(utf8(query->valueOfAttribute(NSSTR("kMDItemContentType"), 3)), "net.daringfireball.markdown");
  EXPECT_EQ(query->valueOfAttribute(NSSTR("kMDItemFSName"), 0), nullptr) << "not a listed attribute";
  // Index 4 is past the four results and raises.
  EXPECT_THROW(query->valueOfAttribute(NSSTR("kMDItemFSSize"), 4), NSException*);

  // One grouping attribute: leaves at once; a result without the value goes to the nil group.
  ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
  // New grouping attributes start the run over. The recorder waits for the new gathering, which
  // now also finds sub.
  query->setGroupingAttributes(NSArray::arrayWithObject(NSSTR("kMDItemFSSize")));
  recorder.clear();
  ASSERT_TRUE(pump([&] { return recorder.finished(); }));
  groups = query->groupedResults();
  // One group per size in path order: 10 holds a.txt and d.md, then 30 and 20. sub, with no size,
  // forms the nil group last.
  ASSERT_EQ(groups->count(), 4u);  // 10, 30, 20, nil (sub sorts last by path)
  auto* noSize = static_cast<NSMetadataQueryResultGroup*>(groups->lastObject());
  EXPECT_EQ(noSize->value(), nullptr);
  EXPECT_EQ(namesOf(noSize->results()), std::vector<std::string>{"sub"});
  EXPECT_EQ(noSize->subgroups(), nullptr);
  query->stopQuery();
}

// A test name from a table case's label.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  // Replaces each character that is not a letter or digit with '_'. For example, "create d.txt"
  // gives "create_d_txt".
  std::string name;
  for (char c : std::string(info.param.label)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

struct LiveCase {
  const char* label;
  std::function<void(const std::string& root)> change;
  std::vector<std::string> added, changed, removed;  // all empty: no DidUpdate at all
};

void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.label; }

class MetadataQueryLive : public MetadataQuery, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(MetadataQueryLive, UpdateAfterAChange) {
  const LiveCase& c = GetParam();
  AutoreleasePool pool;
  // A match inside a folder, so folder removals and moves have a result to remove.
  ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
  writeFile(root + "/sub/s.txt", 1);
  Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE '*.txt'");
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  // Three results: a.txt, b.txt and sub/s.txt.
  NSUInteger before = query->resultCount();
  // Retained, so the removed items can be checked as the very objects that were results.
  Ref<NSArray> itemsBefore = retained(query->results());
  recorder.clear();

  c.change(root);
  bool expectUpdate = !(c.added.empty() && c.changed.empty() && c.removed.empty());
  if (expectUpdate) {
    ASSERT_TRUE(pump([&] { return recorder.updates() > 0; })) << c.label;
    // One update must come. Three more intervals catch a second one, which would fail the count
    // below.
    pumpFor(3 * kInterval);  // anything that comes later would be a second, unexpected update
  } else {
    // No update is expected, so the test waits longer before concluding that none comes.
    pumpFor(6 * kInterval);
  }
  if (!expectUpdate) {
    EXPECT_EQ(recorder.updates(), 0u) << c.label;
    EXPECT_EQ(query->resultCount(), before) << c.label;
  } else {
    ASSERT_EQ(recorder.updates(), 1u) << c.label;
    const Seen* update = recorder.last(NSMetadataQueryDidUpdateNotification);
    EXPECT_EQ(update->added, c.added) << c.label;
    EXPECT_EQ(update->changed, c.changed) << c.label;
    EXPECT_EQ(update->removed, c.removed) << c.label;
    EXPECT_EQ(update->hasAdded, !c.added.empty()) << "keys are present only with items";
    EXPECT_EQ(update->hasChanged, !c.changed.empty());
    EXPECT_EQ(update->hasRemoved, !c.removed.empty());
    // For example, "create d.txt" gives 3 + 1 - 0 = 4, and the rename case gives 3 + 0 - 1 = 2.
    EXPECT_EQ(update->resultCount, before + c.added.size() - c.removed.size());
    if (update->removedItems) {
      for (NSObject* item : update->removedItems->objects()) {
        const auto& earlier = itemsBefore->objects();
        EXPECT_NE(std::find(earlier.begin(), earlier.end(), item), earlier.end())
            << "removed items are the results' own objects";
      }
    }
  }
  query->stopQuery();
}

// "create e.log" matches nothing. A file created and deleted within one batch leaves no change.
// Moving sub out of the scope removes s.txt just as deleting it does.
INSTANTIATE_TEST_SUITE_P(
    Table, MetadataQueryLive,
    ::testing::Values(
        LiveCase{"create d.txt", [](const std::string& r) { writeFile(r + "/d.txt", 1); }, {"d.txt"}, {}, {}},
        LiveCase{"append to a.txt", [](const std::string& r) { writeFile(r + "/a.txt", 5, true); }, {}, {"a.txt"}, {}},
        LiveCase{"rename b.txt to b.log",
                 [](const std::string& r) { ::rename((r + "/b.txt").c_str(), (r + "/b.log").c_str()); },
                 {},
                 {},
                 {"b.txt"}},
        LiveCase{"create e.log", [](const std::string& r) { writeFile(r + "/e.log", 1); }, {}, {}, {}},
        LiveCase{"create f.txt and delete it at once",
                 [](const std::string& r) {
                   writeFile(r + "/f.txt", 1);
                   ::unlink((r + "/f.txt").c_str());
                 },
                 {},
                 {},
                 {}},
        LiveCase{"create a folder with a file",
                 [](const std::string& r) {
                   ::mkdir((r + "/new").c_str(), 0755);
                   writeFile(r + "/new/n.txt", 1);
                 },
                 {"n.txt"},
                 {},
                 {}},
        LiveCase{"remove a folder with a result",
                 [](const std::string& r) { std::filesystem::remove_all(r + "/sub"); },
                 {},
                 {},
                 {"s.txt"}},
        LiveCase{"move a folder out of scope",
                 [](const std::string& r) {
                   ::rename((r + "/sub").c_str(), (r + "-moved").c_str());
                   std::filesystem::remove_all(r + "-moved");
                 },
                 {},
                 {},
                 {"s.txt"}}),
    caseName<LiveCase>);

TEST_F(MetadataQuery, DisabledUpdatesWaitForTheLastEnable) {
  AutoreleasePool pool;
  Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE '*.txt'");
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  recorder.clear();

  // Two disables need two enables before updates flow again.
  query->disableUpdates();
  query->disableUpdates();
  writeFile(root + "/g.txt", 1);
  pumpFor(6 * kInterval);
  EXPECT_EQ(recorder.updates(), 0u);
  EXPECT_EQ(query->resultCount(), 2u);
  // Only one of the two enables so far, so updates stay held back.
  query->enableUpdates();  // still disabled once
  pumpFor(4 * kInterval);
  EXPECT_EQ(recorder.updates(), 0u);
  query->enableUpdates();
  // The disable count is zero after the enable above. Updates resume and the held g.txt arrives.
  query->enableUpdates();  // unmatched: ignored, and the count does not go below zero
  ASSERT_TRUE(pump([&] { return recorder.updates() > 0; }));
  pumpFor(3 * kInterval);
  ASSERT_EQ(recorder.updates(), 1u);
  // The held-back change is announced in one update once updates resume.
  EXPECT_EQ(recorder.last(NSMetadataQueryDidUpdateNotification)->added, std::vector<std::string>{"g.txt"});
  EXPECT_EQ(query->resultCount(), 3u);

  // One disable now holds updates back again: the count is at zero, not below.
  recorder.clear();
  // A single disable is enough now, which shows the extra enable left no credit below zero.
  query->disableUpdates();
  writeFile(root + "/h.txt", 1);
  pumpFor(6 * kInterval);
  EXPECT_EQ(recorder.updates(), 0u);
  query->enableUpdates();
  ASSERT_TRUE(pump([&] { return recorder.updates() > 0; }));
  query->stopQuery();
}

TEST_F(MetadataQuery, ChangedItemsAreTheSameObjectsRefreshed) {
  AutoreleasePool pool;
  Ref<NSMetadataQuery> query =
      makeQuery("kMDItemFSName LIKE '*.txt'",
                NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("kMDItemFSSize"), true)));
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  // Sorted by size ascending: a.txt (10) before b.txt (30).
  ASSERT_EQ(resultNames(query.get()), (std::vector<std::string>{"a.txt", "b.txt"}));
  Ref<NSObject> a = retained(query->resultAtIndex(0));
  recorder.clear();
  writeFile(root + "/a.txt", 100);  // now the largest: moves to the end
  ASSERT_TRUE(pump([&] { return recorder.updates() > 0; }));
  EXPECT_EQ(resultNames(query.get()), (std::vector<std::string>{"b.txt", "a.txt"}));
  // The same object a now sits at index 1, and its size reads the new 100.
  EXPECT_EQ(query->resultAtIndex(1), a.get());
  EXPECT_EQ(query->indexOfResult(a.get()), 1u);
  EXPECT_EQ(static_cast<NSNumber*>(static_cast<NSMetadataItem*>(a.get())->valueForAttribute(NSSTR("kMDItemFSSize")))
                ->longLongValue(),
            100);
  query->stopQuery();
}

TEST_F(MetadataQuery, NotificationsArePostedOnTheStartingThread) {
  NSRunLoop::mainRunLoop()->runOnce(nullptr);  // what earlier tests left queued
  std::thread::id worker;
  std::vector<Seen> seen;
  // The query is made, started and pumped on a worker thread with that thread's own run loop.
  std::thread thread([&] {
    AutoreleasePool pool;
    worker = std::this_thread::get_id();
    Ref<NSMetadataQuery> query = makeQuery("TRUEPREDICATE");
    Recorder recorder(query.get());
    ASSERT_TRUE(query->startQuery());
    ASSERT_TRUE(pump([&] { return recorder.finished(); }));
    writeFile(root + "/z.txt", 1);
    ASSERT_TRUE(pump([&] { return recorder.updates() > 0; }));
    query->stopQuery();
    // Copied out while the recorder is still alive.
    seen = recorder.all();
  });
  thread.join();
  ASSERT_FALSE(seen.empty());
  // Every notification, gathering and update alike, ran its handler on the worker thread.
  for (const Seen& notification : seen) EXPECT_EQ(notification.thread, worker) << notification.name;
  // The main thread's loop was never asked to run anything for that query.
  EXPECT_EQ(NSRunLoop::mainRunLoop()->pendingTaskCount(), 0u);
}

TEST_F(MetadataQuery, UnreadableFoldersAndVanishingFilesDoNotFailTheQuery) {
  ASSERT_EQ(::mkdir((root + "/closed").c_str(), 0755), 0);
  writeFile(root + "/closed/hidden.txt", 1);
  // Mode 0: unless permissions are bypassed, the folder can be neither listed nor entered.
  ASSERT_EQ(::chmod((root + "/closed").c_str(), 0), 0);
  // Files created and deleted while the walk runs.
  ASSERT_EQ(::mkdir((root + "/busy").c_str(), 0755), 0);
  // These 200 files are deleted right after the query starts, while its walk may be reading them.
  for (int i = 0; i < 200; ++i) writeFile(root + "/busy/f" + std::to_string(i) + ".txt", 1);

  // The query runs, and posts, on a thread that meets permissions as an ordinary user does.
  zvk::test::runUnprivileged(root + "/closed", [&](bool enforced) {
    AutoreleasePool pool;
    Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE '*.txt'");
    Recorder recorder(query.get());
    // With ZVK_SEARCH_DEBUG set, the end of the walk logs what it could not read.
    zvk::test::CapturedLog captured;
    ::setenv("ZVK_SEARCH_DEBUG", "1", 1);
    EXPECT_TRUE(query->startQuery());
    // The deletions race the walk, so some files may already be results when they vanish.
    for (int i = 0; i < 200; ++i) ::unlink((root + "/busy/f" + std::to_string(i) + ".txt").c_str());
    EXPECT_TRUE(pump([&] { return recorder.finished(); }));
    // Whatever the walk saw of the vanished files leaves with the next updates.
    EXPECT_TRUE(pump([&] { return query->resultCount() == (enforced ? 2u : 3u); }))
        << "results: " << query->resultCount();
    std::vector<std::string> names = resultNames(query.get());
    EXPECT_EQ(std::count(names.begin(), names.end(), "hidden.txt"), enforced ? 0 : 1);
    query->stopQuery();
    ::unsetenv("ZVK_SEARCH_DEBUG");
    std::vector<std::string> log = captured.lines();
    // The walk reports its count of unreadable folders: 1 when the closed folder is enforced, 0
    // when it is not. It must appear in exactly one line.
    std::string expected = enforced ? "1 unreadable" : "0 unreadable";
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const std::string& line) { return line.find(expected) != std::string::npos; }),
              1)
        << (log.empty() ? "nothing logged" : log.front());
  });
}

// In a folder that lists but cannot be searched (r--), an entry is known by name and type alone:
// it is a result when those decide the predicate, its other attributes are absent (never 0 or
// 1970), it is the same result however the query is set up, and the folder is reported.
TEST_F(MetadataQuery, EntriesOfAFolderThatCannotBeSearchedHaveTheirNameAndTypeOnly) {
  const std::string listable = root + "/listable";
  ASSERT_EQ(::mkdir(listable.c_str(), 0755), 0);
  writeFile(listable + "/x.txt", 5);
  // Mode 0444 lets the entries be listed but not looked up, so x.txt cannot be stat'ed.
  ASSERT_EQ(::chmod(listable.c_str(), 0444), 0);
  struct Setup {
    const char* name;
    const char* predicate;
    bool sorted;
    bool grouped;
    std::vector<std::string> expected;  // names in path order
  };
  const Setup setups[] = {
      {"names alone", "kMDItemFSName LIKE '*.txt'", false, false, {"a.txt", "b.txt", "x.txt"}},
      {"sorted by size", "kMDItemFSName LIKE '*.txt'", true, false, {"a.txt", "b.txt", "x.txt"}},
      {"grouped by size", "kMDItemFSName LIKE '*.txt'", false, true, {"a.txt", "b.txt", "x.txt"}},
      // A size that is not known does not satisfy a comparison of sizes.
      {"by size", "kMDItemFSSize < 100 && kMDItemFSName ENDSWITH 'txt'", false, false, {"a.txt", "b.txt"}},
      {"by date",
       "kMDItemFSContentChangeDate > CAST(0, 'NSDate') && kMDItemFSName ENDSWITH 'txt'",
       false,
       false,
       {"a.txt", "b.txt"}},
  };
  zvk::test::runUnprivileged(listable + "/x.txt", [&](bool enforced) {
    // Where permissions do not hold, x.txt reads like any file and there is nothing to check.
    if (!enforced) return;
    for (const Setup& setup : setups) {
      AutoreleasePool pool;
      zvk::test::CapturedLog captured;
      Ref<NSMetadataQuery> query = makeQuery(
          setup.predicate,
          setup.sorted ? NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("kMDItemFSSize"), true))
                       : nullptr);
      if (setup.grouped) query->setGroupingAttributes(NSArray::arrayWithObject(NSSTR("kMDItemFSSize")));
      Recorder recorder(query.get());
      gather(query.get(), recorder);
      std::vector<std::string> names = resultNames(query.get());
      // Sorted by name, so the expected lists do not depend on the sort or grouping setup.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, setup.expected) << setup.name;
      for (NSObject* object : query->results()->objects()) {
        auto* item = static_cast<NSMetadataItem*>(object);
        if (nameOf(item) != "x.txt") continue;
        // Every attribute that would need x.txt's stat must be absent, not zero.
        for (NSString* key : {NSSTR("kMDItemFSSize"), NSSTR("kMDItemFSContentChangeDate"),
                              NSSTR("kMDItemFSCreationDate"), NSSTR("kMDItemFSOwnerUserID")})
          EXPECT_EQ(item->valueForAttribute(key), nullptr) << setup.name << ": " << utf8(key);
        // The content type comes from the name alone.
        EXPECT_EQ(utf8(static_cast<NSString*>(item->valueForAttribute(NSSTR("kMDItemContentType")))),
                  "public.plain-text")
            << setup.name << ": the name gives the type";
      }
      query->stopQuery();
      int told = 0;
      for (const std::string& line : captured.lines())
        if (auto record = zvk::search::readSearchReport(line))
          told += record->kind == zvk::search::ReportKind::PartlyReadableFolder && record->path == listable;
      EXPECT_EQ(told, 1) << setup.name;
    }
  });
}

TEST_F(MetadataQuery, ReleasedWhileItsRunIsPending) {
  {
    AutoreleasePool pool;
    for (int round = 0; round < 3; ++round) {
      Ref<NSMetadataQuery> query = makeQuery("TRUEPREDICATE");
      size_t posted = 0;
      NSObject* token = NSNotificationCenter::defaultCenter()->addObserverForName(nullptr, query.get(),
                                                                                  [&](NSNotification*) { ++posted; });
      ASSERT_TRUE(query->startQuery());
      // Round 0 releases the query before any turn. Round 1 releases it after something was
      // posted. Round 2 also writes a file, so a live change is pending at the release.
      if (round > 0) pump([&] { return posted > 0; });  // in the gathering or the live phase
      if (round > 1) writeFile(root + "/late" + std::to_string(round) + ".txt", 1);
      size_t postedAtRelease = posted;
      NSNotificationCenter::defaultCenter()->removeObserver(token);
      // Any DidUpdate posted after the release fails, whatever its sender.
      token = NSNotificationCenter::defaultCenter()->addObserverForName(nullptr, nullptr, [&](NSNotification* note) {
        EXPECT_NE(note->name(), NSMetadataQueryDidUpdateNotification);
      });
      // Releases the last reference while tasks or timers for the run may still be queued.
      query = nullptr;  // the last reference: tasks and timers may still be queued
      pumpFor(5 * kInterval);
      NSNotificationCenter::defaultCenter()->removeObserver(token);
      // Nothing more was posted by the query after it was released.
      EXPECT_EQ(posted, postedAtRelease);
    }
  }
  settle();
  // Every object from the three rounds is freed, including anything still queued at release.
  EXPECT_EQ(NSObject::liveObjectCount(), liveBefore);
}

// The run wakes its owner once until the owner takes what waits: a wake-up lost with a failing
// task of the same loop turn would leave every later change unannounced.
TEST_F(MetadataQuery, AFailingTaskBeforeTheWakeUpDoesNotStallTheLiveQuery) {
  AutoreleasePool pool;
  Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE '*.txt'");
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  pumpFor(4 * kInterval);  // the watcher's first look goes by
  recorder.clear();

  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  // Tasks already queued, so the check below can see the two new ones arrive.
  size_t waiting = loop->pendingTaskCount();
  // A queued task that raises when the loop runs it.
  loop->performBlock([] { NSException::raise(NSGenericException, "a host task failed"); });
  writeFile(root + "/d.txt", 1);
  // The wake-up is queued behind the failing task before the loop turns again.
  for (int i = 0; i < 2000 && loop->pendingTaskCount() < waiting + 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Polls for up to 2000 × 5 ms (10 s) and must see both the failing task and the query's wake-up
  // queued.
  ASSERT_GE(loop->pendingTaskCount(), waiting + 2);
  // runOnce raises from the failing task. The update for d.txt must still be posted on later
  // turns.
  EXPECT_THROW(loop->runOnce(nullptr), NSException*);
  ASSERT_TRUE(pump([&] { return recorder.updates() > 0; }));
  EXPECT_EQ(recorder.last(NSMetadataQueryDidUpdateNotification)->added, std::vector<std::string>{"d.txt"});
  writeFile(root + "/e.txt", 1);
  // A second change must be announced too, so the wake-up mechanism works again after the failure.
  EXPECT_TRUE(pump([&] { return recorder.updates() > 1; })) << "and the query goes on";
  query->stopQuery();
}

// A system out of threads cannot run a search: the query says so and stays stopped.
TEST_F(MetadataQuery, AQueryThatGetsNoThreadDoesNotStart) {
  bool refused = false;
  bool started = true;
  Flags flags;
  // Returns false when this process cannot be denied threads, in which case the test is skipped.
  bool limited = zvk::test::runWhereNoThreadStarts([&] {
    AutoreleasePool pool;
    Ref<NSMetadataQuery> query = makeQuery("TRUEPREDICATE");
    Recorder recorder(query.get());
    zvk::test::CapturedLog log;
    started = query->startQuery();
    flags = flagsOf(query.get());
    // The query logs that it could not start.
    for (const std::string& line : log.lines()) refused |= line.find("could not start") != std::string::npos;
    // Nothing was left to post: the loop of this thread has nothing for the query.
    pumpFor(2 * kInterval);
    EXPECT_TRUE(recorder.all().empty());
  });
  if (!limited) GTEST_SKIP() << "threads cannot be refused to this process";
  EXPECT_FALSE(started);
  EXPECT_TRUE(refused);
  // Started and stopped but not gathering, as after a stop.
  EXPECT_EQ(flags, Flags(true, false, true));
}

// A scope given as a file, a scope folder deleted and made again, and a folder made readable while
// the query is live: each shows in the results at the next update.
TEST_F(MetadataQuery, LiveScopesFollowTheirOwnDeletionAndReturn) {
  AutoreleasePool pool;
  {
    Ref<NSMetadataQuery> query = makeQuery("TRUEPREDICATE");
    // The scope is a file, not a folder, and is the only result.
    query->setSearchScopes(NSArray::arrayWithObject(str(root + "/a.txt")));
    Recorder recorder(query.get());
    gather(query.get(), recorder);
    ASSERT_EQ(resultNames(query.get()), std::vector<std::string>{"a.txt"});
    ASSERT_EQ(::unlink((root + "/a.txt").c_str()), 0);
    EXPECT_TRUE(pump([&] { return query->resultCount() == 0; })) << "a deleted file scope leaves the results";
    writeFile(root + "/a.txt", 3);
    EXPECT_TRUE(pump([&] { return query->resultCount() == 1; })) << "and comes back when made again";
    query->stopQuery();
  }
  {
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
    writeFile(root + "/sub/s.txt", 1);
    Ref<NSMetadataQuery> query = makeQuery("TRUEPREDICATE");
    query->setSearchScopes(NSArray::arrayWithObject(str(root + "/sub")));
    Recorder recorder(query.get());
    gather(query.get(), recorder);
    ASSERT_EQ(resultNames(query.get()), std::vector<std::string>{"s.txt"});
    std::filesystem::remove_all(root + "/sub");
    ASSERT_TRUE(pump([&] { return query->resultCount() == 0; }));
    // Two rounds, so the scope comes back correctly more than once.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
      writeFile(root + "/sub/t.txt", 1);
      // Recreated with a new file, the scope is walked again and t.txt appears.
      EXPECT_TRUE(pump([&] { return resultNames(query.get()) == std::vector<std::string>{"t.txt"}; }))
          << "the scope folder made again is searched again, round " << round;
      // Files made later in the new folder are seen too: it is watched.
      writeFile(root + "/sub/u.txt", 1);
      EXPECT_TRUE(pump([&] { return query->resultCount() == 2; })) << "round " << round;
      std::filesystem::remove_all(root + "/sub");
      ASSERT_TRUE(pump([&] { return query->resultCount() == 0; }));
    }
    writeFile(root + "/beside.txt", 1);
    pumpFor(4 * kInterval);
    EXPECT_EQ(query->resultCount(), 0u) << "the folder above the scope is watched for the scope's name alone";
    query->stopQuery();
  }
}

TEST_F(MetadataQuery, AFolderMadeReadableWhileLiveIsSearched) {
  ASSERT_EQ(::mkdir((root + "/closed").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/closed/inner").c_str(), 0755), 0);
  writeFile(root + "/closed/hidden.txt", 1);
  writeFile(root + "/closed/inner/deeper.txt", 1);
  // Three rounds, each starting from a closed folder and a fresh query.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(::chmod((root + "/closed").c_str(), 0), 0);
    zvk::test::runUnprivileged(root + "/closed", [&](bool enforced) {
      if (!enforced) return;
      AutoreleasePool pool;
      Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE '*.txt'");
      Recorder recorder(query.get());
      gather(query.get(), recorder);
      // Only a.txt and b.txt while the folder is closed.
      EXPECT_EQ(query->resultCount(), 2u);
      // Wait until the live phase has its watches in place, then open the folder.
      pumpFor(4 * kInterval);
      ASSERT_EQ(::chmod((root + "/closed").c_str(), 0755), 0);
      // Opening the folder adds hidden.txt and inner/deeper.txt: 2 + 2 = 4.
      EXPECT_TRUE(pump([&] { return query->resultCount() == 4; }))
          << "round " << round << ": " << query->resultCount() << " results";
      query->stopQuery();
    });
  }
}

// Folders made one inside the other, each relative to the one above, so the deepest paths are far
// beyond the system's path limit.
class DeepMetadataQuery : public MetadataQuery {
 protected:
  // Each level adds "/" plus 30 characters, so 200 levels add 6200, past the 6000 checked below.
  static constexpr int kLevels = 200;
  void SetUp() override {
    MetadataQuery::SetUp();
    std::string name(30, 'd');
    // Every level is made and opened relative to the descriptor of the one above, so no whole path
    // is ever passed to the system.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    deepest = root;
    for (int level = 0; level < kLevels; ++level) {
      ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << level;
      int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      ASSERT_GE(next, 0);
      fd = next;
      deepest += "/" + name;
    }
    // The deepest folder's descriptor stays open, so files can be written and unlinked there by
    // name alone.
    bottom = fd;
    writeAtBottom("bottom.txt", "a needle at the bottom");
    ASSERT_GT(deepest.size(), 6000u);
  }
  void TearDown() override {
    if (bottom >= 0) ::close(bottom);
    removeTree(root);
    MetadataQuery::TearDown();
  }
  void writeAtBottom(const char* name, const std::string& text) {
    int fd = ::openat(bottom, name, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  // Empties a tree of any depth through descriptors (whole paths would be too long).
  static void removeTreeAt(int parent, const char* name) {
    // Opens `name` as a folder without following a link. If that fails, it is treated as a file or
    // link and unlinked.
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ::unlinkat(parent, name, 0);
      return;
    }
    // Lists the children and removes them again until a listing comes back empty. Then the folder
    // itself is removed.
    for (;;) {
      std::vector<std::string> names;
      // fdopendir takes over the descriptor it gets and closedir closes it. The dup keeps fd open
      // for the recursive openat calls.
      if (DIR* listing = ::fdopendir(::dup(fd))) {
        while (dirent* entry = ::readdir(listing))
          if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
        ::closedir(listing);
      }
      if (names.empty()) break;
      for (const std::string& child : names) removeTreeAt(fd, child.c_str());
    }
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
  }
  // Removes only the deep chain under the root. MetadataQuery::TearDown then deletes the rest with
  // remove_all.
  static void removeTree(const std::string& folder) {
    std::string name(30, 'd');
    removeTreeAt(AT_FDCWD, (folder + "/" + name).c_str());
  }

  std::string deepest;
  int bottom = -1;
};

TEST_F(DeepMetadataQuery, EveryRunFindsEverythingAndSeesChangesAtTheBottom) {
  AutoreleasePool pool;
  // 3 + 200 + 1 = 204 results.
  const NSUInteger everything = 3 + kLevels + 1;  // a.txt, b.txt, c.md, the folders, bottom.txt
  // Four separate runs, each of which must find everything.
  for (int run = 0; run < 4; ++run) {
    Ref<NSMetadataQuery> query = makeQuery("TRUEPREDICATE");
    Recorder recorder(query.get());
    gather(query.get(), recorder);
    EXPECT_EQ(query->resultCount(), everything) << "run " << run;
    query->stopQuery();
  }
  // Matches on file content, so the bottom file must be opened and read.
  Ref<NSMetadataQuery> content = makeQuery("kMDItemTextContent CONTAINS 'needle'");
  Recorder contentRecorder(content.get());
  gather(content.get(), contentRecorder);
  EXPECT_EQ(resultNames(content.get()), std::vector<std::string>{"bottom.txt"}) << "content is read at any depth";
  content->stopQuery();

  Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE '*.txt'");
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  // a.txt, b.txt and bottom.txt.
  ASSERT_EQ(query->resultCount(), 3u);
  NSMetadataItem* found = nullptr;
  for (NSObject* item : query->results()->objects())
    if (nameOf(item) == "bottom.txt") found = static_cast<NSMetadataItem*>(item);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(utf8(found->valueForAttribute(NSMetadataItemPathKey)), deepest + "/bottom.txt");
  auto* size = dynamic_cast<NSNumber*>(found->valueForAttribute(NSMetadataItemFSSizeKey));
  ASSERT_NE(size, nullptr);
  // "a needle at the bottom" is 22 bytes.
  EXPECT_EQ(size->unsignedLongLongValue(), 22u);
  Ref<NSMetadataItem> again =
      adopt(NSMetadataItem::createWithURL(NSURL::fileURLWithPath(str(deepest + "/bottom.txt"))));
  ASSERT_NE(again.get(), nullptr) << "an item is made for a path beyond the limit";
  EXPECT_EQ(utf8(again->valueForAttribute(NSMetadataItemFSNameKey)), "bottom.txt");

  pumpFor(4 * kInterval);  // the live phase puts its watches in place
  writeAtBottom("late.txt", "x");
  // late.txt adds a fourth result, seen through the watch on the bottom folder.
  EXPECT_TRUE(pump([&] { return query->resultCount() == 4; })) << "a file made at the bottom is seen";
  ASSERT_EQ(::unlinkat(bottom, "bottom.txt", 0), 0);
  // Unlinking bottom.txt brings the count back to three.
  EXPECT_TRUE(pump([&] { return query->resultCount() == 3; })) << "and a file deleted there";
  query->stopQuery();
}

}  // namespace

// A file of three names, h1.txt, sub/h2.txt and h3.log, written through one of them: every name
// that is a result shows the new size, in the same update. a.txt gains its second name, sub/a2.txt,
// while the query is live: the name it had before is no less one of its names.
struct HardLinkCase {
  const char* label;
  const char* predicate;
  const char* writtenName;
  std::vector<std::string> added, changed;
  bool linkWhileLive = false;  // make sub/a2.txt once the query is watching
};

void PrintTo(const HardLinkCase& c, std::ostream* out) { *out << c.label; }

class MetadataQueryHardLinks : public MetadataQuery, public ::testing::WithParamInterface<HardLinkCase> {};

TEST_P(MetadataQueryHardLinks, AWriteThroughOneNameChangesEveryName) {
  const HardLinkCase& c = GetParam();
  AutoreleasePool pool;
  ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
  // One file with three names: h1.txt, sub/h2.txt and h3.log, all 1 byte.
  writeFile(root + "/h1.txt", 1);
  ASSERT_EQ(::link((root + "/h1.txt").c_str(), (root + "/sub/h2.txt").c_str()), 0);
  ASSERT_EQ(::link((root + "/h1.txt").c_str(), (root + "/h3.log").c_str()), 0);
  Ref<NSMetadataQuery> query = makeQuery(c.predicate);
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  if (c.linkWhileLive) {
    // Announced only once the watching has begun: a name made earlier would be met by its walk.
    writeFile(root + "/a0.txt", 1);
    ASSERT_TRUE(pump([&] { return recorder.updates() > 0; }));
    // Now a.txt has a second name, created while the query is watching.
    ASSERT_EQ(::link((root + "/a.txt").c_str(), (root + "/sub/a2.txt").c_str()), 0);
    ASSERT_TRUE(pump([&] { return recorder.updates() > 1; }));
    pumpFor(3 * kInterval);
  }
  recorder.clear();

  // Appends 9 bytes through one name, so the shared file grows from 1 to 10 bytes (19 for a.txt,
  // which started at 10).
  writeFile(root + "/" + c.writtenName, 9, true);
  ASSERT_TRUE(pump([&] { return recorder.updates() > 0; })) << c.label;
  pumpFor(3 * kInterval);
  // Normally one update; a slow machine may see the write itself land in two batches, so what
  // the updates announce is taken together.
  std::set<std::string> added, changed;
  for (const Seen& seen : recorder.all()) {
    if (seen.name != NSMetadataQueryDidUpdateNotification->UTF8String()) continue;
    EXPECT_TRUE(seen.removed.empty()) << c.label;
    added.insert(seen.added.begin(), seen.added.end());
    changed.insert(seen.changed.begin(), seen.changed.end());
  }
  // A name both added and changed counts as added only.
  for (const std::string& name : added) changed.erase(name);
  EXPECT_EQ(added, std::set<std::string>(c.added.begin(), c.added.end())) << c.label;
  EXPECT_EQ(changed, std::set<std::string>(c.changed.begin(), c.changed.end())) << c.label;
  // Each file result's size must equal what lstat reports now for its own path.
  for (NSObject* item : query->results()->objects()) {
    auto* metadata = static_cast<NSMetadataItem*>(item);
    struct stat info;
    ASSERT_EQ(::lstat(utf8(metadata->valueForAttribute(NSSTR("kMDItemPath"))).c_str(), &info), 0);
    if (S_ISDIR(info.st_mode)) continue;
    auto* size = static_cast<NSNumber*>(metadata->valueForAttribute(NSSTR("kMDItemFSSize")));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->longLongValue(), info.st_size) << c.label << ": " << nameOf(item);
  }
  query->stopQuery();
}

// In case three, no h name matches at size 1. After the write (10 bytes) h1.txt and h2.txt match,
// and h3.log never does. In case four, a0.txt is untouched, so only a.txt and a2.txt change.
INSTANTIATE_TEST_SUITE_P(Table, MetadataQueryHardLinks,
                         ::testing::Values(HardLinkCase{"written through a result",
                                                        "kMDItemFSName LIKE 'h*'",
                                                        "h1.txt",
                                                        {},
                                                        {"h1.txt", "h2.txt", "h3.log"}},
                                           HardLinkCase{"written through a name that is no result",
                                                        "kMDItemFSName LIKE '*.txt'",
                                                        "h3.log",
                                                        {},
                                                        {"h1.txt", "h2.txt"}},
                                           HardLinkCase{"every name matches after the write",
                                                        "kMDItemFSName LIKE 'h*.txt' AND kMDItemFSSize > 5",
                                                        "sub/h2.txt",
                                                        {"h1.txt", "h2.txt"},
                                                        {}},
                                           HardLinkCase{"written through a name made while live",
                                                        "kMDItemFSName LIKE 'a*'",
                                                        "sub/a2.txt",
                                                        {},
                                                        {"a.txt", "a2.txt"},
                                                        true}),
                         caseName<HardLinkCase>);

// Writes through one name of each of many two-name files, made while the live phase walks the
// scopes again: the walk may read one name before a write and the other after it, with the
// write's own notice never coming (the folder was not watched yet). Whatever the timing, once
// things settle every name of every written file is a result.
TEST_F(MetadataQuery, WritesDuringTheLiveWalkReachEveryName) {
  AutoreleasePool pool;
  constexpr int kFiles = 150;
  // The first names are listed with the scope folder itself, long before the walk reaches the
  // folder of the second names and watches it.
  ASSERT_EQ(::mkdir((root + "/late").c_str(), 0755), 0);
  // 2000 extra files in the root make the walk take time before it reaches late/.
  for (int i = 0; i < 2000; ++i) writeFile(root + "/f" + std::to_string(i), 1);
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "/l" + std::to_string(i) + ".dat";
    writeFile(root + name, 1);
    // Each l<i>.dat in the root and in late/ is one file with two names, 1 byte each.
    ASSERT_EQ(::link((root + name).c_str(), (root + "/late" + name).c_str()), 0);
  }
  // Nothing matches at 1 byte. Only after the 9-byte append, at 10 bytes, do both names match.
  Ref<NSMetadataQuery> query = makeQuery("kMDItemFSName LIKE 'l*.dat' AND kMDItemFSSize > 5");
  Recorder recorder(query.get());
  gather(query.get(), recorder);
  // Spread over the time the walk takes, so that some writes land in its middle.
  for (int i = 0; i < kFiles; ++i) {
    writeFile(root + "/late/l" + std::to_string(i) + ".dat", 9, true);
    // Adds about 30 ms in all (150 × 200 µs), spreading the writes over the walk.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Both names of each of the 150 written files: 300 results.
  EXPECT_TRUE(pump([&] { return query->resultCount() == 2 * kFiles; })) << query->resultCount();
  query->stopQuery();
}

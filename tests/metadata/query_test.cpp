// NSMetadataQueryZVK through the host: its records, construction, the run-time query class, the
// events a search fires, results, scopes and the members of an unconstructed object.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "metadata/MetadataKeys.h"
#include "platform/Foundation.h"
#include "platform/files/paths.h"
#include "plugin/ClassRecords.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/metadata/MetadataTest.h"

namespace zvk::metadata_test {
namespace {

using Query = MetadataTest;

// Looks up each of the three classes in the host's class descriptions by exact name. Each one must
// have exactly one property and no constants, and its counts of methods, events and shared methods
// must match its row in the table below.
TEST_F(Query, TheThreeClassesRegisterEveryMember) {
  struct Counts {
    const char* name;
    size_t methods, events, shared;
  };
  // Adding or removing a registered member means updating this row. A class that cannot be found
  // fails the ASSERT below, and that ends the whole test, not just the current row.
  const Counts expected[] = {
      {"NSMetadataQueryZVK", 25, 4, 10},
      {"NSMetadataItemZVK", 20, 0, 15},
      {"NSMetadataQueryResultGroupZVK", 7, 0, 0},
  };
  std::vector<host::ClassDescription> classes = host().describeClasses();
  for (const Counts& counts : expected) {
    SCOPED_TRACE(counts.name);
    // The lookup runs on every pass, so the order of the rows does not have to match the order the
    // host describes the classes in.
    auto found = std::find_if(classes.begin(), classes.end(), [&](const auto& c) { return c.name == counts.name; });
    ASSERT_NE(found, classes.end());
    EXPECT_EQ(found->properties.size(), 1u);
    EXPECT_EQ(found->methods.size(), counts.methods);
    EXPECT_EQ(found->events.size(), counts.events);
    EXPECT_EQ(found->constants.size(), 0u);
    EXPECT_EQ(found->sharedMethods.size(), counts.shared);
  }
}

// The platform's constants, or null strings for those it does not define (the cloud ones).
TEST_F(Query, SharedConstantsAreThePlatformsOrNullStrings) {
  // Each pair is a shared method name and the string it should return. The empty expectation for
  // the two ubiquitous scopes is how the null string those getters give reads through string().
  const std::pair<const char*, const char*> constants[] = {
      {"NSMetadataQueryResultContentRelevanceAttribute", "kMDQueryResultContentRelevance"},
      {"NSMetadataQueryUserHomeScope", "kMDQueryScopeHome"},
      {"NSMetadataQueryLocalComputerScope", "kMDQueryScopeComputer"},
      {"NSMetadataQueryNetworkScope", "kMDQueryScopeNetwork"},
      {"NSMetadataQueryUbiquitousDocumentsScope", ""},
      {"NSMetadataQueryUbiquitousDataScope", ""},
      {"NSMetadataQueryDidStartGatheringNotification", "NSMetadataQueryDidStartGatheringNotification"},
      {"NSMetadataQueryGatheringProgressNotification", "NSMetadataQueryGatheringProgressNotification"},
      {"NSMetadataQueryDidFinishGatheringNotification", "NSMetadataQueryDidFinishGatheringNotification"},
      {"NSMetadataQueryDidUpdateNotification", "NSMetadataQueryDidUpdateNotification"},
  };
  for (const auto& [name, value] : constants) {
    // Every constant is a shared method, so it is called on the class with no instance.
    HostValue got = host().callShared("NSMetadataQueryZVK", name);
    EXPECT_EQ(got.string(), value) << name;
  }
  // Takes the address of the platform symbol itself. A null address means the symbol is absent at
  // run time, which is the case the two empty rows above cover.
  EXPECT_EQ(&NSMetadataQueryUbiquitousDocumentsScope, nullptr) << "the platform defines no cloud scopes";
}

// The Constructor stores an object of the run-time subclass in Handle, linked back to the host
// object. A second Constructor call is refused and leaves Handle untouched.
TEST_F(Query, ConstructorMakesAnAttachedQueryOfTheRunTimeClassOnce) {
  ObjectRef query = newQuery();
  // handleOf gives what Handle holds. A failed cast yields null, and the ASSERT then stops the
  // test before the object is dereferenced.
  auto* made = dynamic_cast<plugin::MyNSMetadataQueryZVK*>(handleOf(query));
  ASSERT_NE(made, nullptr);
  // The class is built at run time under this name, with NSMetadataQuery as its direct superclass.
  EXPECT_STREQ(class_getName(made->getClass()), "MyNSMetadataQueryZVK");
  EXPECT_EQ(class_getSuperclass(made->getClass()), NSMetadataQuery::classObject());
  // The back-pointer lets the platform-side callbacks reach the host instance that owns this
  // query.
  EXPECT_EQ(made->instance(), query.get());
  EXPECT_EQ(made->retainCount(), 1u) << "Handle owns the allocation's reference only";
  // Each selector must be answered, whether the run-time class adds it or inherits it; the stream
  // prints the one that fails.
  for (SEL selector :
       {"copyWithZone:", "call:withNotification:", "NSMetadataQueryDidStartGatheringNotification:",
        "NSMetadataQueryGatheringProgressNotification:", "NSMetadataQueryDidFinishGatheringNotification:",
        "NSMetadataQueryDidUpdateNotification:", "unsetup", "dealloc", "initWithTarget:"}) {
    EXPECT_TRUE(made->respondsToSelector(selector)) << selector;
  }
  // copyWithZone: hands back the same object rather than a second query. The release balances the
  // reference the copy returned.
  NSObject* copy = objc_msgSend<NSObject*(void*)>(made, "copyWithZone:", nullptr);
  EXPECT_EQ(copy, made);
  copy->release();

  // If Constructor returns normally, ADD_FAILURE records that no host exception was raised.
  // Otherwise both the exception's class and its message are checked.
  try {
    host().call(query, "Constructor");
    ADD_FAILURE() << "no host exception";
  } catch (const HostException& raised) {
    EXPECT_EQ(raised.className(), "UnsupportedOperationException");
    EXPECT_EQ(raised.message(), "Constructor called too often. Object is already initialized.");
  }
  // The refused call must not replace or clear the object already in Handle.
  EXPECT_EQ(handleOf(query), made);
}

// Getters give empty values (arrays empty, not nil), setters do nothing, nothing is logged.
TEST_F(Query, AnUnconstructedObjectGivesEmptyValues) {
  // REALnewInstance makes the object without running its Constructor, so Handle stays null. adopt
  // takes over the reference it returns.
  ObjectRef empty = ObjectRef::adopt(plugin::REALnewInstance("NSMetadataQueryZVK"));
  // Captures log lines from here on; the test ends by requiring that none were written.
  CapturedLog log;
  // Each array getter must return an empty array, never nil, so host code can iterate the result
  // without checking it first.
  for (const char* array : {"results", "searchScopes", "groupingAttributes", "sortDescriptors", "groupedResults"}) {
    HostValue got = host().call(empty, array);
    ASSERT_EQ(got.kind(), HostValue::Kind::Array) << array;
    EXPECT_EQ(host::arrayCount(got.array()), 0) << array;
  }
  // startQuery sits among the flags: on an unconstructed object it reports false.
  for (const char* flag : {"isStarted", "isGathering", "isStopped", "startQuery"}) {
    EXPECT_FALSE(host().call(empty, flag).toBool()) << flag;
  }
  EXPECT_EQ(host().call(empty, "resultCount").toInt64(), 0);
  // Index 0 gives nil here, not a range exception, because there is no query to index into.
  EXPECT_TRUE(host().call(empty, "resultAtIndex", {0}).isNil());
  EXPECT_TRUE(host().call(empty, "predicate").isNil());
  // The setter is ignored, so the getter reads 0.0 rather than the 1.0 a constructed query starts
  // with.
  host().set(empty, "notificationBatchingInterval", 2.5);
  EXPECT_EQ(host().get(empty, "notificationBatchingInterval").toDouble(), 0.0);
  // One empty string array is shared by the two setters below that take one.
  ArrayRef noStrings = ArrayRef::adopt(host::newStringArray({}));
  setScopePaths(empty, {});
  // The overload of paths and folders, given two empty lists, does nothing here and raises
  // nothing.
  host().call(empty, "setSearchScopes", {noStrings, ArrayRef::adopt(host::newObjectArray({}))});
  host().call(empty, "setGroupingAttributes", {noStrings});
  host().call(empty, "setSortDescriptor", {HostValue()});
  host().call(empty, "stopQuery");
  host().call(empty, "disableUpdates");
  host().call(empty, "enableUpdates");
  // None of the calls above created a query lazily: Handle is still null.
  EXPECT_EQ(handleOf(empty), nullptr);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Query, ConfigurationRoundTrips) {
  ObjectRef query = newQuery();
  // A fresh query starts with a batching interval of 1.0.
  EXPECT_EQ(host().get(query, "notificationBatchingInterval").toDouble(), 1.0);
  host().set(query, "notificationBatchingInterval", 0.25);
  EXPECT_EQ(host().get(query, "notificationBatchingInterval").toDouble(), 0.25);

  // The predicate is built from its format string, and predicateFormat reads the same text back
  // after the round trip.
  ObjectRef predicate = host().newInstance("NSPredicateZVK", {"kMDItemFSSize > 5"});
  host().set(query, "predicate", predicate);
  EXPECT_EQ(host().call(host().get(query, "predicate").objectRef(), "predicateFormat").string(), "kMDItemFSSize > 5");
  // A nil value clears the predicate, and the getter then returns nil.
  host().set(query, "predicate", HostValue());
  EXPECT_TRUE(host().get(query, "predicate").isNil());

  // Grouping attributes come back in the order they were given.
  host().call(query, "setGroupingAttributes",
              {ArrayRef::adopt(host::newStringArray({"kMDItemFSSize", "kMDItemFSName"}))});
  EXPECT_EQ(host::arrayStringsUTF8(host().call(query, "groupingAttributes").array()),
            (std::vector<std::string>{"kMDItemFSSize", "kMDItemFSName"}));

  // A nil descriptor cannot make the one-element array.
  expectBridged([&] { host().call(query, "setSortDescriptor", {HostValue()}); }, "NSInvalidArgumentException");
}

TEST_F(Query, SortDescriptorsCrossAsTheSiblingsObjects) {
  ObjectRef query = newQuery();
  // The sibling plug-in supplies the host class for sort descriptors, so without it only the
  // platform side can set them.
  if (!siblingLoaded()) {
    // Without the sibling there is no host class for them: each descriptor comes back as a nil
    // element, in its place.
    {
      // The pool drains the autoreleased array and descriptors at the end of the block, before the
      // getter reads them back.
      AutoreleasePool pool;
      // Sets the descriptors on the platform query directly, bypassing the host setter.
      queryOf(query)->setSortDescriptors(
          NSArray::arrayWithObjects({NSSortDescriptor::sortDescriptorWithKey(NSSTR("kMDItemFSName"), true),
                                     NSSortDescriptor::sortDescriptorWithKey(NSSTR("kMDItemFSSize"), false)}));
    }
    // elementsOf gives one ObjectRef per array element, null elements included.
    std::vector<ObjectRef> nils = elementsOf(host().call(query, "sortDescriptors"));
    ASSERT_EQ(nils.size(), 2u);
    EXPECT_EQ(nils[0].get(), nullptr);
    EXPECT_EQ(nils[1].get(), nullptr);
    return;
  }
  ObjectRef bySize = host().newInstance("NSSortDescriptorZVK", {"kMDItemFSSize", false});
  ObjectRef byName = host().newInstance("NSSortDescriptorZVK", {"kMDItemFSName", true});
  // The single-descriptor setter wraps its argument in a one-element array.
  host().call(query, "setSortDescriptor", {bySize});
  std::vector<ObjectRef> one = elementsOf(host().call(query, "sortDescriptors"));
  ASSERT_EQ(one.size(), 1u);
  // The getter hands back the very host object that was set.
  EXPECT_EQ(one[0].get(), bySize.get());
  // The null in the middle is dropped, and the other two keep their order. Three entries therefore
  // read back as two, byName then bySize.
  host().call(query, "setSortDescriptors", {objectArray({byName.get(), nullptr, bySize.get()})});
  std::vector<ObjectRef> two = elementsOf(host().call(query, "sortDescriptors"));
  ASSERT_EQ(two.size(), 2u);
  // The first element is checked by its key, the second by identity with the object set earlier.
  EXPECT_EQ(host().call(two[0], "Key").string(), "kMDItemFSName");
  EXPECT_EQ(two[1].get(), bySize.get());
}

// Paths first, then the folders' paths; URLs set by other code come back as URL strings.
TEST_F(Query, SearchScopes) {
  // Each setter replaces the whole list of scopes rather than adding to it.
  ObjectRef query = newQuery();
  ObjectRef subFolder = host().newFolderItem(path("sub"));
  ObjectRef rootFolder = host().newFolderItem(root);
  // The two-argument overload puts the paths first and the folders' paths after them. A scope
  // constant such as kMDQueryScopeHome passes through as text.
  host().call(query, "setSearchScopes",
              {ArrayRef::adopt(host::newStringArray({path("a"), path("b"), "kMDQueryScopeHome"})),
               objectArray({subFolder.get(), rootFolder.get()})});
  EXPECT_EQ(host::arrayStringsUTF8(host().call(query, "searchScopes").array()),
            (std::vector<std::string>{path("a"), path("b"), "kMDQueryScopeHome", path("sub"), root}));

  // The folders-only overload replaces the five scopes above with just the root.
  host().call(query, "setSearchScopes", {objectArray({rootFolder.get()})});
  EXPECT_EQ(host::arrayStringsUTF8(host().call(query, "searchScopes").array()), std::vector<std::string>{root});
  setScopePaths(query, {path("sub"), path("a")});
  EXPECT_EQ(host::arrayStringsUTF8(host().call(query, "searchScopes").array()),
            (std::vector<std::string>{path("sub"), path("a")}));

  {
    AutoreleasePool pool;
    queryOf(query)->setSearchScopes(NSArray::arrayWithObjects(
        {NSURL::fileURLWithPath(NSString::stringWithUTF8String(path("sub").c_str()), true), NSSTR("/srv")}));
  }
  EXPECT_EQ(host::arrayStringsUTF8(host().call(query, "searchScopes").array()),
            (std::vector<std::string>{"file://" + path("sub") + "/", "/srv"}));
}

// A scope's text that is not UTF-8 names the folder of those bytes; a list that gives fewer
// scopes than it holds is refused, never taken for "no limit".
TEST_F(Query, ScopesAreSearchedAsTheirBytesOrRefused) {
  // The folder name holds bytes that are not UTF-8. It must be created under exactly those bytes
  // for the search below to find it.
  const std::string odd = path("odd\xFF\xFE folder");
  ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
  writeFile(odd + "/one.txt", 1);
  writeFile(odd + "/two.txt", 1);
  ObjectRef query = newQuery();
  // TRUEPREDICATE matches every item, so the result count depends on the scope alone.
  host().set(query, "predicate", host().newInstance("NSPredicateZVK", {"TRUEPREDICATE"}));
  setScopePaths(query, {odd});
  // gather must report success before the results are read.
  ASSERT_TRUE(gather(query));
  EXPECT_EQ(host().call(query, "resultCount").toInt64(), 2) << "the folder's own two files, nothing else";
  host().call(query, "stopQuery");
  {
    AutoreleasePool pool;
    std::string bytes;
    // Reads the scopes from the platform query, not through the host, so the raw stored text can
    // be checked.
    NSArray* scopes = queryOf(query)->searchScopes();
    ASSERT_EQ(scopes->count(), 1u);
    // Converts the stored scope back to path bytes. An exact match shows the bytes were kept
    // rather than replaced.
    ASSERT_TRUE(paths::pathBytesFromNSString(static_cast<NSString*>(scopes->objectAtIndex(0)), bytes));
    EXPECT_EQ(bytes, odd) << "the exact bytes";
  }

  // Through the overload of paths and folders, which the host picks by its argument count.
  auto strings = [](std::vector<std::string> texts) { return HostValue(ArrayRef::adopt(host::newStringArray(texts))); };
  // Each case is a call that must be refused with NSInvalidArgumentException.
  struct Refused {
    const char* what;
    std::function<void()> set;
  } refused[] = {
      {"only empty strings",
       [&] {
         // Two empty strings and no folders leave nothing to search.
         host().call(query, "setSearchScopes", {strings({"", ""}), objectArray({})});
       }},
      {"a folder item without a path",
       [&] {
         // A folder item for a path that does not exist gives no path, so the only scope drops out
         // and the list ends up empty.
         ObjectRef nowhere = host().newFolderItem(path("missing/deeper"));
         host().call(query, "setSearchScopes", {strings({}), objectArray({nowhere.get()})});
       }},
  };
  // Each case starts from a query that is running on the odd folder, so the refusal has to stop a
  // live search.
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    setScopePaths(query, {odd});
    ASSERT_TRUE(gather(query));
    expectBridged(c.set, "NSInvalidArgumentException");
    // The scopes set before may be wider than those asked for: the query stops and refuses to
    // start on them.
    EXPECT_TRUE(host().call(query, "isStopped").toBool());
    bool started = false;  // stays so when the host raises the exception
    // startQuery is refused with the same exception for as long as the scopes are unusable.
    expectBridged([&] { started = host().call(query, "startQuery").toBool(); }, "NSInvalidArgumentException");
    EXPECT_FALSE(started);
    EXPECT_TRUE(host().call(query, "isStopped").toBool());
  }
  setScopePaths(query, {odd});
  // Valid scopes clear the refused state, and gathering succeeds again.
  EXPECT_TRUE(gather(query)) << "scopes set again let it start";
}

// Folder items that name no place (null, or one whose folder does not exist) are left out of the
// scopes, as any folder item array leaves them out; only a list that held scopes and leaves none
// is refused, and then the query searches nothing until scopes are set again.
TEST_F(Query, FolderItemScopesThatNameNoPlaceAreLeftOut) {
  // Fetches the plug-in's function for the folders-only overload by its declared signature.
  // Calling it directly skips host dispatch, so any exception it raises stays pending.
  auto setFolders = memberFunction<void (*)(REALobject, REALarray)>(plugin::NSMetadataQueryZVKClass,
                                                                    "setSearchScopes(folders() as folderitem)");
  ObjectRef sub = host().newFolderItem(path("sub"));
  ObjectRef nowhere = host().newFolderItem(path("missing/deeper"));
  auto strings = [](const std::vector<std::string>& texts) { return ArrayRef::adopt(host::newStringArray(texts)); };
  // A case whose expected scopes are empty must be refused. Otherwise the scopes must read back as
  // listed and the search must narrow to them.
  struct Case {
    const char* what;
    std::vector<REALobject> folders;
    std::vector<std::string> paths;
    bool withPaths;                   // the overload of paths and folders
    std::vector<std::string> scopes;  // as set, or empty when refused
  };
  // For example, in the first row the missing folder's item is dropped and sub is kept, so the
  // scopes read {sub} and the result count falls from 5 to 2.
  const Case cases[] = {
      {"a missing folder's item and a folder", {nowhere.get(), sub.get()}, {}, false, {path("sub")}},
      {"a null item and a folder", {nullptr, sub.get()}, {}, false, {path("sub")}},
      {"a path and a missing folder's item", {nowhere.get()}, {path("sub")}, true, {path("sub")}},
      {"a missing folder's item", {nowhere.get()}, {}, false, {}},
      {"a null item", {nullptr}, {}, false, {}},
      {"no path and a missing folder's item", {nowhere.get()}, {}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh query for each case, so one case's refusal cannot carry over into the next.
    ObjectRef query = newQuery();
    configure(query, "kMDItemFSName LIKE '*.*'");  // the files, not the folders
    ASSERT_TRUE(gather(query));
    // Five files match across the whole tree before the scopes are narrowed.
    ASSERT_EQ(host().call(query, "resultCount").toInt64(), 5);
    // objectArray builds the host array from raw pointers, keeping any null entries.
    ArrayRef folders = objectArray(c.folders);
    // The overload of folders alone is called directly, so its exception is left pending.
    auto set = [&] {
      if (c.withPaths) {
        host().call(query, "setSearchScopes", {HostValue(strings(c.paths)), HostValue(folders)});
        return;
      }
      {
        AutoreleasePool pool;
        // The direct call runs inside its own pool, so the platform objects it autoreleases are
        // drained right away.
        setFolders(query.get(), folders.get());
      }
      // Turns the pending exception into a thrown HostException, so expectBridged treats both
      // overloads alike.
      if (ObjectRef raised = takeRaisedException()) throw HostException(std::move(raised));
    };
    if (c.scopes.empty()) {
      expectBridged(set, "NSInvalidArgumentException");
      EXPECT_TRUE(host().call(query, "isStopped").toBool()) << "the whole tree is no longer searched";
      bool started = false;  // stays so when the host raises the exception
      expectBridged([&] { started = host().call(query, "startQuery").toBool(); }, "NSInvalidArgumentException");
      EXPECT_FALSE(started);
      EXPECT_TRUE(host().call(query, "isStopped").toBool());
      continue;
    }
    set();
    EXPECT_EQ(host::arrayStringsUTF8(host().call(query, "searchScopes").array()), c.scopes);
    // Setting scopes starts a new gathering, so the count is only read once it ends.
    EXPECT_TRUE(runUntil([&] { return !queryOf(query)->isGathering(); }));
    EXPECT_EQ(host().call(query, "resultCount").toInt64(), 2) << "sub's two files";
  }
}

// Records the order in which events arrive, and the name of each notification when one is passed.
struct EventLog {
  std::vector<std::string> events;
  std::vector<std::string> notifications;  // their names, with the sibling plug-in
};

// host and log are captured by reference and must outlive every event the query fires. A null
// query skips the check on which instance fired.
EventHandler recorder(host::Host& host, EventLog& log, const ObjectRef* query, std::string event) {
  return [&host, &log, query, event](const HostValue& instance, std::span<const HostValue> arguments) {
    if (query != nullptr) {
      EXPECT_EQ(instance.object(), query->get());
    }
    log.events.push_back(event);
    // The handler reads arguments[0] unchecked, so it relies on every event passing at least one
    // argument, nil or a notification.
    if (!arguments[0].isNil()) log.notifications.push_back(host.call(arguments[0].objectRef(), "Name").string());
    return HostValue();
  };
}

TEST_F(Query, EventsFireInTheOrderOfTheSearch) {
  EventLog log;
  // Declared before the handlers so that recorder can capture its address. The value is assigned
  // below, and the handlers read it only when they fire.
  ObjectRef query;
  Handlers handlers;
  for (const char* event : {"DidStartGathering", "GatheringProgress", "DidFinishGathering", "DidUpdate"})
    handlers.emplace_back(event, recorder(host(), log, &query, event));
  query = newQuery(handlers);
  // Three files match '*.txt' at the start.
  configure(query, "kMDItemFSName LIKE '*.txt'");
  ASSERT_TRUE(gather(query));
  EXPECT_EQ(host().call(query, "resultCount").toInt64(), 3);
  // A new matching file while the query is live should bring a DidUpdate event and a fourth
  // result.
  writeFile(path("sub/late.txt"), 1);
  ASSERT_TRUE(runUntil([&] { return !log.events.empty() && log.events.back() == "DidUpdate"; }));
  EXPECT_EQ(host().call(query, "resultCount").toInt64(), 4);
  host().call(query, "stopQuery");

  ASSERT_GE(log.events.size(), 3u);
  EXPECT_EQ(log.events.front(), "DidStartGathering");
  // If no DidFinishGathering was logged, finished equals the size and the ASSERT below stops the
  // test.
  size_t finished = std::find(log.events.begin(), log.events.end(), "DidFinishGathering") - log.events.begin();
  ASSERT_LT(finished, log.events.size());
  // With events Start, Progress, Finish, Update, finished is 2: index 1 must be a progress event
  // and index 3 an update.
  for (size_t i = 1; i < finished; ++i) EXPECT_EQ(log.events[i], "GatheringProgress");
  for (size_t i = finished + 1; i < log.events.size(); ++i) EXPECT_EQ(log.events[i], "DidUpdate");
  // With the sibling plug-in, each event carries a notification named after it, for example
  // DidUpdate carries NSMetadataQueryDidUpdateNotification.
  if (siblingLoaded()) {
    ASSERT_EQ(log.notifications.size(), log.events.size());
    for (size_t i = 0; i < log.events.size(); ++i)
      EXPECT_EQ(log.notifications[i], "NSMetadataQuery" + log.events[i] + "Notification");
  } else {
    EXPECT_TRUE(log.notifications.empty()) << "no notification class without the sibling plug-in";
  }
}

// The handlers present at construction decide what is observed; one attached later never fires.
TEST_F(Query, OnlyEventsWithAHandlerAtConstructionAreObserved) {
  EventLog log;
  ObjectRef query = newQuery({{"DidFinishGathering", recorder(host(), log, nullptr, "DidFinishGathering")}});
  // Attached after construction, so its event is never observed.
  host().attachHandler(query, "DidStartGathering", recorder(host(), log, nullptr, "DidStartGathering"));
  configure(query, "kMDItemFSName LIKE '*.md'");
  ASSERT_TRUE(gather(query));
  // Waits for the first event; only the finish event registered at construction may have arrived.
  ASSERT_TRUE(runUntil([&] { return !log.events.empty(); }));
  EXPECT_EQ(log.events, std::vector<std::string>{"DidFinishGathering"});

  // A handler detached since is looked up again and not called.
  host().detachHandler(query, "DidFinishGathering");
  host().call(query, "stopQuery");
  ASSERT_TRUE(gather(query));
  // A condition that is never true makes runUntil just pump the run loop for 0.1 seconds, giving
  // any late event time to arrive.
  runUntil([] { return false; }, 0.1);
  EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(Query, WithoutHandlersTheSearchStillRuns) {
  ObjectRef query = newQuery();
  // Only two fixture files are at least 1000 bytes.
  configure(query, "kMDItemFSSize >= 1000");
  ASSERT_TRUE(gather(query));
  EXPECT_TRUE(host().call(query, "isStarted").toBool());
  // gather returns only once gathering has finished, while the query stays started.
  EXPECT_FALSE(host().call(query, "isGathering").toBool());
  EXPECT_EQ(host().call(query, "resultCount").toInt64(), 2);
  host().call(query, "stopQuery");
  EXPECT_TRUE(host().call(query, "isStopped").toBool());
}

// A platform exception in a handler is logged once and consumed; the event keeps firing.
TEST_F(Query, APlatformExceptionInAHandlerIsLoggedAndConsumed) {
  int raised = 0;
  bool finished = false;
  ObjectRef query = newQuery({
      {"DidStartGathering",
       [&](const HostValue&, std::span<const HostValue>) -> HostValue {
         ++raised;
         // The message carries the run number, so each run's log line can be told apart.
         NSException::raise(NSInternalInconsistencyException, "handler failed %d", raised);
         return HostValue();
       }},
      {"DidFinishGathering",
       [&](const HostValue&, std::span<const HostValue>) {
         finished = true;
         return HostValue();
       }},
  });
  configure(query, "kMDItemFSName == 'beta.txt'");
  CapturedLog log;
  // Two runs show that the handler keeps being called after it has raised.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    finished = false;
    ASSERT_TRUE(host().call(query, "startQuery").toBool());
    ASSERT_TRUE(runUntil([&] { return finished; }));
    host().call(query, "stopQuery");
    EXPECT_EQ(raised, run);
    // Exactly one new log line per run: the exception is logged once and not repeated.
    ASSERT_EQ(log.lines().size(), static_cast<size_t>(run));
    EXPECT_NE(log.lines().back().find("handler failed " + std::to_string(run)), std::string::npos)
        << log.lines().back();
  }
  // An empty reference from takeRaisedException means no exception was left pending.
  EXPECT_FALSE(takeRaisedException()) << "no host exception is left pending";
}

TEST_F(Query, AnInvalidRegularExpressionRefusesTheStart) {
  ObjectRef query = newQuery();
  // A pattern starting with '*' is not a valid regular expression, since '*' has nothing before it
  // to repeat.
  configure(query, "kMDItemFSName MATCHES '*.txt'");
  // Stays a default value, which reads as false, when startQuery raises instead of returning.
  HostValue started;
  expectBridged([&] { started = host().call(query, "startQuery"); }, "NSInvalidArgumentException");
  EXPECT_FALSE(started.toBool());
  EXPECT_FALSE(host().call(query, "isStarted").toBool());
}

TEST_F(Query, ResultsByIndexAndIndexesOfResults) {
  ObjectRef query = newQuery();
  configure(query, "kMDItemFSName LIKE '*.txt'");
  ASSERT_TRUE(gather(query));
  std::vector<ObjectRef> results = elementsOf(host().call(query, "results"));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(host().call(query, "resultCount").toInt64(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].className(), "NSMetadataItemZVK");
    ObjectRef byIndex = host().call(query, "resultAtIndex", {i}).objectRef();
    // resultAtIndex and results wrap the same platform item at each index.
    EXPECT_EQ(handleOf(byIndex), handleOf(results[i]));
    EXPECT_EQ(byIndex.get() == results[i].get(), siblingLoaded()) << "one host object per item while it lives";
    // indexOfResult gives back the index that resultAtIndex used.
    EXPECT_EQ(host().call(query, "indexOfResult", {results[i]}).toInt64(), i);
  }

  ObjectRef past;
  // Index 3 is one past the last of three results; the range exception leaves past empty.
  expectBridged([&] { past = host().call(query, "resultAtIndex", {3}).objectRef(); }, "NSRangeException");
  EXPECT_FALSE(past);

  // An item of another query: the platform's not-found value, unchanged.
  ObjectRef other = newQuery();
  configure(other, "kMDItemFSName == 'notes.md'");
  ASSERT_TRUE(gather(other));
  EXPECT_EQ(host().call(query, "indexOfResult", {host().call(other, "resultAtIndex", {0})}).toInt64(),
            static_cast<int64_t>(NSNotFound));

  // Called directly to reach the nil check inside the plug-in's function, which leaves its
  // exception pending.
  auto indexOfResult = memberFunction<intptr_t (*)(REALobject, REALobject)>(
      plugin::NSMetadataQueryZVKClass, "indexOfResult(item as NSMetadataItemZVK) as integer");
  ObjectRef emptyItem = host().newInstance("NSMetadataItemZVK");
  // A null item and an unconstructed item, which has no platform object, are both treated as nil:
  // each returns -1 and leaves a NilObjectException pending.
  for (REALobject item : {static_cast<REALobject>(nullptr), emptyItem.get()}) {
    EXPECT_EQ(indexOfResult(query.get(), item), -1);
    ObjectRef exception = takeRaisedException();
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception.className(), "NilObjectException");
    EXPECT_EQ(host().get(exception, "Message").string(), "item parameter is nil");
  }
}

// The Destructor detaches the query; a query of another kind in Handle is left alone.
TEST_F(Query, DestructorDetachesOnlyItsOwnQueries) {
  // Holds its own reference, so the query outlives the host object that made it.
  Ref<plugin::MyNSMetadataQueryZVK> kept;
  {
    ObjectRef query = newQuery();
    kept = Ref<plugin::MyNSMetadataQueryZVK>::retain(dynamic_cast<plugin::MyNSMetadataQueryZVK*>(handleOf(query)));
  }
  ASSERT_TRUE(kept);
  // The Destructor cleared the back-pointer before the host object went away.
  EXPECT_EQ(kept->instance(), nullptr);

  Ref<plugin::MyNSMetadataQueryZVK> replaced;
  CapturedLog log;
  {
    ObjectRef query = newQuery();
    // adopt takes over Handle's reference, since Handle is about to be pointed at another object.
    replaced = Ref<plugin::MyNSMetadataQueryZVK>::adopt(dynamic_cast<plugin::MyNSMetadataQueryZVK*>(handleOf(query)));
    // As a host program assigning Handle: the query it held is its own business now.
    if (plugin::InstancesDictionary != nullptr) CFDictionaryRemoveValue(plugin::InstancesDictionary, replaced.get());
    // Handle now holds a plain NSMetadataQuery, not the run-time subclass, so the Destructor must
    // leave both queries alone.
    plugin::setHandle(query.get(), new NSMetadataQuery());
  }
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced->instance(), nullptr) << "the plain query in Handle was sent nothing, this one neither";
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace zvk::metadata_test

// The fixture of the metadata class tests: the tree, queries made through the host, the run loop.
#include "tests/metadata/MetadataTest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/events/NSRunLoop.h"
#include "plugin/ClassRecords.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/support/TempFolder.h"

namespace zvk::metadata_test {

// Returns the platform object wrapped by a host object. queryOf downcasts it with dynamic_cast, so
// a host object that is not a query gives nullptr.
NSObject* handleOf(const ObjectRef& object) { return plugin::Handle(object.get()); }
NSMetadataQuery* queryOf(const ObjectRef& query) { return dynamic_cast<NSMetadataQuery*>(handleOf(query)); }

void MetadataTest::writeFile(const std::string& path, size_t bytes) {
  // Creates or truncates the file with mode 0644 and fills it with 'x' bytes. A failed ASSERT
  // returns only from this helper, so the caller keeps running.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  std::string content(bytes, 'x');
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

// The tree is built before the base fixture's SetUp runs.
void MetadataTest::SetUp() {
  root = zvk::test::makeTempFolder("metadata");
  ASSERT_FALSE(root.empty());
  writeFile(path("alpha.txt"), 10);
  writeFile(path("beta.txt"), 2000);
  writeFile(path("notes.md"), 10);
  std::filesystem::create_directory(path("sub"));
  writeFile(path("sub/gamma.txt"), 2000);
  writeFile(path("sub/delta.log"), 5);
  ClassesTest::SetUp();
}

void MetadataTest::TearDown() {
  // Tasks a released query left in the run loop drop what they hold.
  runUntil([] { return false; }, 0.05);
  // The run loop is drained first, then the base fixture is torn down, and the tree is removed
  // last.
  ClassesTest::TearDown();
  std::filesystem::remove_all(root);
}

ObjectRef MetadataTest::newQuery(const Handlers& handlers) {
  ObjectRef query = ObjectRef::adopt(plugin::REALnewInstance("NSMetadataQueryZVK"));
  for (const auto& [event, handler] : handlers) host().attachHandler(query, event, handler);
  host().call(query, "Constructor");
  return query;
}

void MetadataTest::setScopePaths(const ObjectRef& query, const std::vector<std::string>& paths) {
  auto setSearchScopes = memberFunction<void (*)(REALobject, REALarray)>(plugin::NSMetadataQueryZVKClass,
                                                                         "setSearchScopes(paths() as string)");
  // The string array is adopted so it is released after the call, and the pool drains the platform
  // objects the setter autoreleases.
  ArrayRef array = ArrayRef::adopt(host::newStringArray(paths));
  AutoreleasePool pool;
  setSearchScopes(query.get(), array.get());
}

void MetadataTest::configure(const ObjectRef& query, const char* format) {
  host().set(query, "predicate", host().newInstance("NSPredicateZVK", {format}));
  setScopePaths(query, {root});
  host().set(query, "notificationBatchingInterval", 0.05);
}

bool MetadataTest::gather(const ObjectRef& query) {
  // When startQuery reports failure, the run loop is never entered.
  if (!host().call(query, "startQuery").toBool()) return false;
  NSMetadataQuery* platformQuery = queryOf(query);
  // Waits for the platform query to stop gathering, for at most runUntil's default of 10 seconds.
  return runUntil([&] { return !platformQuery->isGathering(); });
}

bool MetadataTest::runUntil(const std::function<bool()>& done, double seconds) {
  AutoreleasePool pool;
  return NSRunLoop::currentRunLoop()->runUntil(done, NSDate::dateWithTimeIntervalSinceNow(seconds));
}

// Captures the log. With the sibling plug-in loaded the call must throw a HostException of the
// given class; without it the call must not throw. In both cases exactly one log line must name
// the exception.
void expectBridged(const std::function<void()>& call, const std::string& exceptionName) {
  CapturedLog log;
  if (siblingLoaded()) {
    try {
      call();
      ADD_FAILURE() << "no host exception";
    } catch (const HostException& raised) {
      EXPECT_EQ(raised.className(), exceptionName);
    }
  } else {
    EXPECT_NO_THROW(call());
  }
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(exceptionName), std::string::npos) << log.lines()[0];
}

}  // namespace zvk::metadata_test

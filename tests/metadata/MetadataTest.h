// The metadata classes used by name through the real host (the predicate class tests' host, with
// the sibling plug-in loaded first when ZVK_PREDICATE_HOST is "sibling"), searching a small tree.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "metadata/MyNSMetadataQueryZVK.h"
#include "tests/predicate_classes/ClassesHost.h"

namespace zvk::metadata_test {

using namespace zvk::predicate_test;
using host::EventHandler;
using host::HostException;

// The platform query a query host object holds (borrowed).
NSMetadataQuery* queryOf(const ObjectRef& query);
NSObject* handleOf(const ObjectRef& object);

// Handlers by event name, attached before the query's Constructor runs.
using Handlers = std::vector<std::pair<std::string, EventHandler>>;

// A fresh tree per test under $ZVK_TEST_TMP (or /tmp), named by its real path:
//   alpha.txt (10 bytes)   beta.txt (2000)   notes.md (10)   sub/gamma.txt (2000)   sub/delta.log (5)
class MetadataTest : public ClassesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return root + "/" + name; }
  static void writeFile(const std::string& path, size_t bytes);

  // A query host object: made unconstructed, the handlers attached, then its Constructor called.
  ObjectRef newQuery(const Handlers& handlers = {});
  // "setSearchScopes(paths() as string)" called directly: the host tells overloads apart by the
  // arguments' kinds only, and every array is one kind to it.
  void setScopePaths(const ObjectRef& query, const std::vector<std::string>& paths);
  // The predicate from a format, and the tree as the one search scope.
  void configure(const ObjectRef& query, const char* format);
  // startQuery, then the run loop until the first gathering is over; false when it was not.
  bool gather(const ObjectRef& query);
  // Runs the current thread's run loop until `done` holds, at most `seconds`.
  static bool runUntil(const std::function<bool()>& done, double seconds = 10);

  std::string root;
};

// Expects the call to leave one log line naming the platform exception and, with the sibling
// plug-in, a host exception of its name; without it the exception is only logged.
void expectBridged(const std::function<void()>& call, const std::string& exceptionName);

}  // namespace zvk::metadata_test

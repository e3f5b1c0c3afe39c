// What a live query's results became since they were last seen, worked out from the results
// themselves: a host program's update event carries the notification's name and object, not the
// items it announces, so the results are compared with those seen before. An item keeps its host
// object while it stays a result (and a reference is held), and is refreshed in place when its
// file changes; the change shows in a fingerprint that is cheap to read (the size and the status
// change time, which every write, rename, permission or extended attribute change moves), and
// only then is the item read again.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/calls/HostValue.h"
#include "tools/ResultLines.h"

namespace zvk::tool {

class ResultChanges {
 public:
  struct Change {
    enum class Kind { Added, Changed, Removed } kind;
    ResultRecord record;  // as it is now; for a removal, as it was last seen
  };
  using Read = std::function<ResultRecord(const zvk::host::ObjectRef& item)>;
  using Fingerprint = std::function<std::string(const zvk::host::ObjectRef& item)>;

  // RESULTS: the query's results now, in result order. Returns the additions and changes in
  // result order, then the removals in the order they were seen; the first call adds everything.
  // A path removed and added in one step (its file replaced) is one change.
  std::vector<Change> update(const std::vector<zvk::host::ObjectRef>& results, const Read& read,
                             const Fingerprint& fingerprint);

 private:
  struct Known {
    zvk::host::ObjectRef item;  // held: the item keeps its host object
    ResultRecord record;
    std::string fingerprint;
    size_t order = 0;
  };
  std::unordered_map<REALobject, Known> known_;
  size_t nextOrder_ = 0;
};

}  // namespace zvk::tool

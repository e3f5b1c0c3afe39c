// Live results compared with those seen before.
#include "tools/ResultChanges.h"

#include <algorithm>
#include <map>

namespace zvk::tool {

using zvk::host::ObjectRef;

std::vector<ResultChanges::Change> ResultChanges::update(const std::vector<ObjectRef>& results, const Read& read) {
  std::vector<Change> changes;
  std::unordered_map<REALobject, Known> now;
  now.reserve(results.size());
  std::map<std::string, size_t> addedAt;  // path -> index in changes
  for (const ObjectRef& item : results) {
    auto old = known_.find(item.get());
    Known entry{item, read(item), 0};
    if (old == known_.end()) {
      entry.order = nextOrder_++;
      addedAt.emplace(entry.reading.record.path, changes.size());
      changes.push_back(Change{Change::Kind::Added, entry.reading.record});
    } else {
      entry.order = old->second.order;
      if (entry.reading.fingerprint != old->second.reading.fingerprint)
        changes.push_back(Change{Change::Kind::Changed, entry.reading.record});
      known_.erase(old);
    }
    now.emplace(item.get(), std::move(entry));
  }
  // What is left was a result and is no longer.
  std::vector<Known*> gone;
  for (auto& [object, entry] : known_) gone.push_back(&entry);
  std::sort(gone.begin(), gone.end(), [](const Known* a, const Known* b) { return a->order < b->order; });
  for (Known* entry : gone) {
    if (auto added = addedAt.find(entry->reading.record.path); added != addedAt.end()) {
      changes[added->second].kind = Change::Kind::Changed;
      continue;
    }
    changes.push_back(Change{Change::Kind::Removed, std::move(entry->reading.record)});
  }
  known_ = std::move(now);
  return changes;
}

}  // namespace zvk::tool

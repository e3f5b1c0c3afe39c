// Live results compared with those seen before.
#include "tools/ResultChanges.h"

#include <algorithm>
#include <map>

namespace zvk::tool {

using zvk::host::ObjectRef;

std::vector<ResultChanges::Change> ResultChanges::update(const std::vector<ObjectRef>& results, const Read& read,
                                                         const Fingerprint& fingerprint) {
  std::vector<Change> changes;
  std::unordered_map<REALobject, Known> now;
  now.reserve(results.size());
  std::map<std::string, size_t> addedAt;  // path -> index in changes
  for (const ObjectRef& item : results) {
    // Items are keyed by host object. Each one found here is moved out of known_, so after the
    // loop known_ holds only items that are no longer results.
    auto old = known_.find(item.get());
    if (old == known_.end()) {
      // A new item is read in full and numbered in order of first sight; that number later orders
      // its removal.
      Known entry{item, read(item), fingerprint(item), nextOrder_++};
      addedAt.emplace(entry.record.path, changes.size());
      changes.push_back(Change{Change::Kind::Added, entry.record});
      now.emplace(item.get(), std::move(entry));
      continue;
    }
    Known entry = std::move(old->second);
    known_.erase(old);
    if (std::string current = fingerprint(item); current != entry.fingerprint) {
      entry.fingerprint = std::move(current);
      entry.record = read(item);
      changes.push_back(Change{Change::Kind::Changed, entry.record});
    }
    now.emplace(item.get(), std::move(entry));
  }
  // What is left was a result and is no longer.
  std::vector<Known*> gone;
  for (auto& [object, entry] : known_) gone.push_back(&entry);
  std::sort(gone.begin(), gone.end(), [](const Known* a, const Known* b) { return a->order < b->order; });
  for (Known* entry : gone) {
    // A removed item whose path was also added in this update is a replaced file, so the addition
    // becomes one change and no removal is reported.
    if (auto added = addedAt.find(entry->record.path); added != addedAt.end()) {
      changes[added->second].kind = Change::Kind::Changed;
      continue;
    }
    changes.push_back(Change{Change::Kind::Removed, std::move(entry->record)});
  }
  // Records of reported removals were moved out above, so known_ is replaced here rather than
  // reused.
  known_ = std::move(now);
  return changes;
}

}  // namespace zvk::tool

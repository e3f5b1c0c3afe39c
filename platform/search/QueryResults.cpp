// The result store of a metadata query: applying batches, keeping the order, reading results.
#include "platform/search/QueryResults.h"

#include <algorithm>

#include "platform/runtime/NSException.h"
#include "platform/search/Attributes.h"
#include "platform/search/ResultOrder.h"

namespace zvk::search {

namespace {

// Calls `visit` for each key of the ordered map at or under `folder`: the folder itself, then the
// range of keys that begin with "folder/".
template <class Map, class Visit>
void forEachUnder(Map& map, const std::string& folder, const Visit& visit) {
  if (auto self = map.find(folder); self != map.end()) visit(*self);
  std::string prefix = folder.ends_with('/') ? folder : folder + '/';
  for (auto it = map.lower_bound(prefix); it != map.end() && it->first.starts_with(prefix); ++it) visit(*it);
}

// What the file system says about an entry that a change would show.
bool sameRecord(const ItemRecord& a, const ItemRecord& b) {
  return a.type == b.type && a.mode == b.mode && a.uid == b.uid && a.gid == b.gid && a.size == b.size &&
         a.device == b.device && a.inode == b.inode && a.birth == b.birth && a.modification == b.modification &&
         a.change == b.change;
}

}  // namespace

void ChangeSet::upsert(ItemRecord record) {
  std::string path = record.path;
  states_.insert_or_assign(std::move(path), std::optional<ItemRecord>(std::move(record)));
}

void ChangeSet::remove(const std::string& path) { states_.insert_or_assign(path, std::nullopt); }

void ChangeSet::removeTree(const std::string& folder, const ResultStore& store) {
  forEachUnder(states_, folder, [](auto& entry) { entry.second.reset(); });
  forEachUnder(store.slotOfPath_, folder,
               [this](const auto& entry) { states_.insert_or_assign(std::string(entry.first), std::nullopt); });
}

void ChangeSet::replaceAll(std::vector<ItemRecord> records, const ResultStore& store) {
  for (auto& [path, state] : states_) state.reset();
  for (const auto& [path, slot] : store.slotOfPath_) states_.insert_or_assign(std::string(path), std::nullopt);
  for (ItemRecord& record : records) upsert(std::move(record));
}

ResultStore::ResultStore(NSArray* sortDescriptors) : sortOrder_(std::make_unique<ResultOrder>(sortDescriptors)) {}
ResultStore::~ResultStore() = default;

bool ResultStore::before(uint32_t a, uint32_t b) const {
  return sortOrder_->before(slots_[a].record, slots_[a].sortValues, slots_[b].record, slots_[b].sortValues);
}

void ResultStore::refreshSortValues(uint32_t slot) {
  const auto& keys = sortOrder_->cachedKeys();
  std::vector<Ref<NSObject>> values;
  values.reserve(keys.size());
  for (const Ref<NSString>& key : keys) {
    NSObject* value = nullptr;
    std::optional<Attribute> attribute = key ? attributeNamed(key.get()) : std::nullopt;
    if (attribute && *attribute != Attribute::TextContent) {
      value = attributeValue(slots_[slot].record, *attribute);
    } else if (!key) {
      value = itemOfSlot(slot);
    } else {
      try {
        value = itemOfSlot(slot)->valueForKeyPath(key.get());
      } catch (NSException*) {
        value = nullptr;  // a key path the item cannot follow sorts as a missing value
      }
    }
    values.push_back(retained(value));
  }
  slots_[slot].sortValues = std::move(values);
}

uint32_t ResultStore::newSlot(ItemRecord record) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  slots_[slot].record = std::move(record);
  slots_[slot].live = true;
  refreshSortValues(slot);
  return slot;
}

bool ResultStore::replaceRecord(uint32_t slot, ItemRecord record) {
  if (sameRecord(slots_[slot].record, record)) return false;
  // The path stays the very string the index views.
  std::string path = std::move(slots_[slot].record.path);
  slots_[slot].record = std::move(record);
  slots_[slot].record.path = std::move(path);
  if (slots_[slot].item) slots_[slot].item->refresh(slots_[slot].record);
  refreshSortValues(slot);
  return true;
}

ResultStore::Applied ResultStore::apply(ChangeSet changes, bool announce) {
  Applied applied;
  std::vector<uint32_t> addedSlots, changedSlots, removedSlots;
  for (auto& [path, state] : changes.states_) {
    auto found = slotOfPath_.find(path);
    if (found == slotOfPath_.end()) {
      if (!state) continue;
      uint32_t slot = newSlot(std::move(*state));
      slotOfPath_.emplace(slots_[slot].record.path, slot);
      addedSlots.push_back(slot);
      continue;
    }
    uint32_t slot = found->second;
    if (!state) {
      applied.removed.push_back(retained(itemOfSlot(slot)));
      removedSlots.push_back(slot);
      slotOfPath_.erase(found);
    } else if (replaceRecord(slot, std::move(*state))) {
      changedSlots.push_back(slot);
    }
  }
  std::sort(addedSlots.begin(), addedSlots.end(), [this](uint32_t a, uint32_t b) { return before(a, b); });
  reorder(applied, addedSlots, changedSlots, removedSlots, announce);
  return applied;
}

ResultStore::Applied ResultStore::addFound(std::vector<ItemRecord> records, bool announce) {
  Applied applied;
  std::vector<uint32_t> addedSlots, changedSlots;
  addedSlots.reserve(records.size());
  for (ItemRecord& record : records) addedSlots.push_back(newSlot(std::move(record)));
  std::sort(addedSlots.begin(), addedSlots.end(), [this](uint32_t a, uint32_t b) { return before(a, b); });
  // Without sort descriptors the slots now come in path order, which makes each insertion at the
  // end of the index (the first batch) constant time; with others the hint only costs a lookup.
  bool metAgain = false;
  std::erase_if(addedSlots, [&](uint32_t slot) {
    auto entry = slotOfPath_.emplace_hint(slotOfPath_.end(), slots_[slot].record.path, slot);
    if (entry->second == slot) return false;
    metAgain = true;
    // The walk met this path again (an entry replaced while it ran): a change of that result.
    uint32_t existing = entry->second;
    if (replaceRecord(existing, std::move(slots_[slot].record)) &&
        std::find(changedSlots.begin(), changedSlots.end(), existing) == changedSlots.end())
      changedSlots.push_back(existing);
    slots_[slot] = Slot();
    freeSlots_.push_back(slot);
    return true;
  });
  auto less = [this](uint32_t a, uint32_t b) { return before(a, b); };
  // A record replaced may sort elsewhere now.
  if (metAgain) std::sort(addedSlots.begin(), addedSlots.end(), less);
  // A result added by this very batch and changed again is still only added.
  std::erase_if(changedSlots, [&](uint32_t slot) {
    return std::binary_search(addedSlots.begin(), addedSlots.end(), slot, less);
  });
  reorder(applied, addedSlots, changedSlots, {}, announce);
  return applied;
}

void ResultStore::reorder(Applied& applied, const std::vector<uint32_t>& addedSlots,
                          const std::vector<uint32_t>& changedSlots, const std::vector<uint32_t>& removedSlots,
                          bool announce) {
  if (addedSlots.empty() && changedSlots.empty() && removedSlots.empty()) return;

  // Removed and changed results leave the order; added and changed ones are merged back in.
  enum : std::uint8_t { Kept, Added, Changed, Removed };
  std::vector<std::uint8_t> marks(slots_.size(), Kept);
  for (uint32_t slot : addedSlots) marks[slot] = Added;
  for (uint32_t slot : changedSlots) marks[slot] = Changed;
  for (uint32_t slot : removedSlots) marks[slot] = Removed;
  if (!changedSlots.empty() || !removedSlots.empty())
    std::erase_if(order_, [&](uint32_t slot) { return marks[slot] != Kept; });
  auto less = [this](uint32_t a, uint32_t b) { return before(a, b); };
  // `addedSlots` comes sorted.
  std::vector<uint32_t> incoming = changedSlots;
  std::sort(incoming.begin(), incoming.end(), less);
  std::vector<uint32_t> sortedIncoming;
  sortedIncoming.reserve(addedSlots.size() + incoming.size());
  std::merge(addedSlots.begin(), addedSlots.end(), incoming.begin(), incoming.end(),
             std::back_inserter(sortedIncoming), less);
  if (order_.empty()) {
    order_ = sortedIncoming;
  } else {
    std::vector<uint32_t> merged;
    merged.reserve(order_.size() + sortedIncoming.size());
    std::merge(order_.begin(), order_.end(), sortedIncoming.begin(), sortedIncoming.end(),
               std::back_inserter(merged), less);
    order_ = std::move(merged);
  }
  positionsStale_ = true;

  if (announce) {
    // In result order, both lists.
    for (uint32_t slot : sortedIncoming) {
      auto& list = marks[slot] == Added ? applied.added : applied.changed;
      list.push_back(retained(itemOfSlot(slot)));
    }
  }
  for (uint32_t slot : removedSlots) {
    slots_[slot] = Slot();
    freeSlots_.push_back(slot);
  }
}

NSMetadataItem* ResultStore::itemOfSlot(uint32_t slot) {
  Slot& entry = slots_[slot];
  if (!entry.item) entry.item = adopt(new NSMetadataItem(entry.record));
  return entry.item.get();
}

NSMetadataItem* ResultStore::itemAt(size_t position) { return itemOfSlot(order_[position]); }

void ResultStore::rebuildPositions() const {
  if (!positionsStale_) return;
  positionOfSlot_.assign(slots_.size(), 0);
  for (size_t position = 0; position < order_.size(); ++position)
    positionOfSlot_[order_[position]] = static_cast<uint32_t>(position);
  positionsStale_ = false;
}

NSUInteger ResultStore::indexOf(const NSObject* object) const {
  auto* item = dynamic_cast<const NSMetadataItem*>(object);
  if (!item) return NSNotFound;
  auto found = slotOfPath_.find(item->record().path);
  if (found == slotOfPath_.end() || slots_[found->second].item.get() != item) return NSNotFound;
  rebuildPositions();
  return positionOfSlot_[found->second];
}

NSArray* ResultStore::snapshot() {
  std::vector<NSObject*> items;
  items.reserve(order_.size());
  for (uint32_t slot : order_) items.push_back(itemOfSlot(slot));
  return NSArray::arrayWithVector(items);
}

NSObject* ResultStore::valueOfSlot(uint32_t slot, NSString* attribute) {
  if (!attribute) return nullptr;
  std::optional<Attribute> known = attributeNamed(attribute);
  if (known) return attributeValue(slots_[slot].record, *known);
  return itemOfSlot(slot)->valueForAttribute(attribute);
}

NSObject* ResultStore::valueAt(size_t position, NSString* attribute) { return valueOfSlot(order_[position], attribute); }

}  // namespace zvk::search

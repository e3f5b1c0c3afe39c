// The result store of a metadata query: applying batches, keeping the order, reading results.
#include "platform/search/QueryResults.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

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

bool laterThan(const Timestamp& stamp, const Timestamp& moment) {
  return stamp.seconds > moment.seconds || (stamp.seconds == moment.seconds && stamp.nanoseconds > moment.nanoseconds);
}

// What the file system says about an entry that a change would show.
bool sameRecord(const ItemRecord& a, const ItemRecord& b) {
  return a.type == b.type && a.mode == b.mode && a.uid == b.uid && a.gid == b.gid && a.size == b.size &&
         a.device == b.device && a.inode == b.inode && a.birth == b.birth && a.modification == b.modification &&
         a.change == b.change && a.metadataUnreadable == b.metadataUnreadable;
}

// Eight bytes of a name from `offset` as a number whose order is theirs in byte order (zero-filled).
std::uint64_t nameHead(std::string_view name, size_t offset = 0) {
  unsigned char bytes[8] = {};
  if (offset < name.size()) std::memcpy(bytes, name.data() + offset, std::min<size_t>(name.size() - offset, 8));
  std::uint64_t head = 0;
  for (unsigned char byte : bytes) head = head << 8 | byte;
  return head;
}

}  // namespace

void ChangeSet::upsert(ItemRecord record) {
  std::string path = record.path();
  states_.insert_or_assign(std::move(path), std::optional<ItemRecord>(std::move(record)));
}

void ChangeSet::remove(const std::string& path) { states_.insert_or_assign(path, std::nullopt); }

void ChangeSet::removeTree(const std::string& folder, ResultStore& store) {
  forEachUnder(states_, folder, [](auto& entry) { entry.second.reset(); });
  store.forEachPathUnder(folder, [this](std::string path) { states_.insert_or_assign(std::move(path), std::nullopt); });
}

void ChangeSet::replaceAll(std::vector<ItemRecord> records, ResultStore& store) {
  for (auto& [path, state] : states_) state.reset();
  store.forEachPath([this](std::string path) { states_.insert_or_assign(std::move(path), std::nullopt); });
  for (ItemRecord& record : records) upsert(std::move(record));
}

ResultStore::ResultStore(NSArray* sortDescriptors)
    : sortOrder_(std::make_unique<ResultOrder>(sortDescriptors)), byPathAlone_(sortOrder_->byPathAlone()) {}
ResultStore::~ResultStore() = default;

bool ResultStore::orderUsesMetadata() const { return sortOrder_->usesMetadata(); }

bool ResultStore::before(uint32_t a, uint32_t b) const {
  static const std::vector<Ref<NSObject>> kNone;
  const auto& aValues = sortValues_.empty() ? kNone : sortValues_[a];
  const auto& bValues = sortValues_.empty() ? kNone : sortValues_[b];
  return sortOrder_->before(slots_[a].record, aValues, slots_[b].record, bValues);
}

bool ResultStore::pathBefore(uint32_t a, uint32_t b) const {
  return ItemRecord::comparePaths(slots_[a].record, slots_[b].record) < 0;
}

const ItemRecord& ResultStore::readRecord(uint32_t slot) {
  ItemRecord& record = slots_[slot].record;
  // A file gone since the walk keeps the type its listing gave, and nothing else.
  record.settleMetadata();
  return record;
}

void ResultStore::refreshSortValues(uint32_t slot) {
  const auto& keys = sortOrder_->cachedKeys();
  if (keys.empty()) return;
  std::vector<Ref<NSObject>> values;
  values.reserve(keys.size());
  for (const Ref<NSString>& key : keys) {
    NSObject* value = nullptr;
    std::optional<Attribute> attribute = key ? attributeNamed(key.get()) : std::nullopt;
    if (attribute && *attribute != Attribute::TextContent) {
      value = attributeValue(attributeNeedsMetadata(*attribute) ? readRecord(slot) : slots_[slot].record, *attribute);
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
  if (sortValues_.size() <= slot) sortValues_.resize(slots_.size());
  sortValues_[slot] = std::move(values);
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
  refreshSortValues(slot);
  return slot;
}

void ResultStore::freeSlot(uint32_t slot) {
  slots_[slot] = Slot();
  if (slot < sortValues_.size()) sortValues_[slot].clear();
  freeSlots_.push_back(slot);
}

bool ResultStore::replaceRecord(uint32_t slot, ItemRecord record) {
  ItemRecord& kept = slots_[slot].record;
  // What was shown of the result: the item's record, which reads what the walk left unread.
  const ItemRecord& shown =
      slots_[slot].item && slots_[slot].item->record().metadataRead ? slots_[slot].item->record() : kept;
  bool changed;
  if (!shown.metadataRead) {
    // Only the name and type were read: what else changed since the walk, the change time says.
    changed = shown.type != record.type || (record.metadataRead && laterThan(record.change, unreadSince_));
  } else {
    if (sameRecord(shown, record)) return false;
    changed = true;
  }
  kept = std::move(record);
  if (slots_[slot].item) slots_[slot].item->refresh(kept);
  refreshSortValues(slot);
  return changed;
}

ResultStore::Applied ResultStore::apply(ChangeSet changes, bool announce) {
  settle();
  Applied applied;
  std::vector<uint32_t> addedSlots, changedSlots, removedSlots;
  for (auto& [path, state] : changes.states_) {
    std::optional<uint32_t> found = slotOfPath(path);
    if (!found) {
      if (state) addedSlots.push_back(newSlot(std::move(*state)));
      continue;
    }
    if (!state) {
      applied.removed.push_back(retained(itemOfSlot(*found)));
      removedSlots.push_back(*found);
    } else if (replaceRecord(*found, std::move(*state))) {
      changedSlots.push_back(*found);
    }
  }
  reorder(applied, std::move(addedSlots), std::move(changedSlots), removedSlots, announce);
  return applied;
}

ResultStore::Applied ResultStore::addFound(std::vector<ItemRecord> records, bool announce) {
  std::vector<std::vector<ItemRecord>> batches;
  batches.push_back(std::move(records));
  return addFound(std::move(batches), announce);
}

ResultStore::Applied ResultStore::addFound(std::vector<std::vector<ItemRecord>> batches, bool announce) {
  Applied applied;
  std::vector<uint32_t> batch;
  for (std::vector<ItemRecord>& records : batches)
    for (ItemRecord& record : records) batch.push_back(newSlot(std::move(record)));
  if (announce) {
    // The announced items must be results: one per path (all of them new, so only added).
    std::vector<uint32_t> changedSlots;
    dropPathsMetAgain(batch, changedSlots);
  }
  arrived_.insert(arrived_.end(), batch.begin(), batch.end());
  if (announce) {
    // In path order already; another order sorts again.
    if (!byPathAlone_) std::sort(batch.begin(), batch.end(), [this](uint32_t a, uint32_t b) { return before(a, b); });
    applied.added.reserve(batch.size());
    for (uint32_t slot : batch) applied.added.push_back(retained(itemOfSlot(slot)));
  }
  return applied;
}

void ResultStore::settle() {
  if (arrived_.empty()) return;
  std::vector<uint32_t> incoming;
  incoming.swap(arrived_);
  auto byPath = [this](uint32_t a, uint32_t b) { return pathBefore(a, b); };
  auto samePath = [this](uint32_t a, uint32_t b) {
    return ItemRecord::comparePaths(slots_[a].record, slots_[b].record) == 0;
  };
  std::vector<uint32_t> changedSlots;
  dropPathsMetAgain(incoming, changedSlots);
  std::vector<uint32_t>& index = pathIndex();
  // For each newcomer, how many known results come before it. Found by binary search from the
  // place of the one before: results read while a walk runs settle each batch among all found so
  // far, and a batch then costs its own size times a logarithm, not a comparison with every result.
  std::vector<size_t> places;
  if (!index.empty()) {
    size_t kept = 0;
    auto from = index.begin();
    for (uint32_t slot : incoming) {
      from = std::lower_bound(from, index.end(), slot, byPath);
      if (from != index.end() && samePath(*from, slot)) {
        mergeSlots(*from, slot, changedSlots);
        continue;
      }
      places.push_back(static_cast<size_t>(from - index.begin()));
      incoming[kept++] = slot;
    }
    incoming.resize(kept);
  }
  std::erase_if(changedSlots,
                [&](uint32_t slot) { return std::binary_search(incoming.begin(), incoming.end(), slot, byPath); });
  if (byPathAlone_ && !index.empty() && changedSlots.empty()) {
    // The order is the path index: each newcomer goes in at its place, the rest is copied.
    std::vector<uint32_t> merged;
    merged.reserve(order_.size() + incoming.size());
    size_t copied = 0;
    for (size_t i = 0; i < incoming.size(); ++i) {
      merged.insert(merged.end(), order_.begin() + static_cast<ptrdiff_t>(copied),
                    order_.begin() + static_cast<ptrdiff_t>(places[i]));
      copied = places[i];
      merged.push_back(incoming[i]);
    }
    merged.insert(merged.end(), order_.begin() + static_cast<ptrdiff_t>(copied), order_.end());
    order_ = std::move(merged);
    positionsStale_ = true;
    return;
  }
  // Results met again are changed only as far as their order goes: nobody was told of them.
  Applied unannounced;
  reorder(unannounced, std::move(incoming), std::move(changedSlots), {}, false, /*addedInPathOrder=*/true);
}

void ResultStore::mergeSlots(uint32_t kept, uint32_t again, std::vector<uint32_t>& changedSlots) {
  // An item announced already stays the result's item.
  if (!slots_[kept].item && slots_[again].item) slots_[kept].item = std::move(slots_[again].item);
  if (replaceRecord(kept, std::move(slots_[again].record))) changedSlots.push_back(kept);
  freeSlot(again);
}

namespace {

// The folders of a sort by path, ranked: each distinct prefix (the folder and a slash) gets its
// rank in byte order, and the last rank of the prefixes that begin with it (the folders under it).
struct FolderRanks {
  std::vector<std::string> prefixes;         // by folder
  std::vector<std::uint32_t> rankOf;         // by folder
  std::vector<std::string_view> rankPrefix;  // by rank, into `prefixes`
  std::vector<std::uint32_t> lastUnder;      // by rank
};

FolderRanks rankFolders(const std::vector<std::string_view>& folders) {
  // The prefix of a folder's entries: "/a" gives "/a/", the root "/" stays as it is, and a record
  // with no folder (its name the whole path) has none.
  FolderRanks ranks;
  std::vector<std::string>& prefixes = ranks.prefixes;
  prefixes.resize(folders.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    prefixes[i] = folders[i];
    if (!folders[i].empty() && folders[i] != "/") prefixes[i] += '/';
  }
  std::vector<std::uint32_t> byBytes(folders.size());
  for (std::uint32_t i = 0; i < byBytes.size(); ++i) byBytes[i] = i;
  std::sort(byBytes.begin(), byBytes.end(),
            [&](std::uint32_t a, std::uint32_t b) { return prefixes[a] < prefixes[b]; });
  // Equal paths in separate blocks share a rank; the prefixes that begin with a rank's follow it
  // without a gap, up to its lastUnder.
  std::vector<std::uint32_t>& rankOf = ranks.rankOf;
  rankOf.resize(folders.size());
  std::vector<std::string_view>& rankPrefix = ranks.rankPrefix;
  for (std::uint32_t folder : byBytes) {
    if (rankPrefix.empty() || rankPrefix.back() != prefixes[folder]) rankPrefix.push_back(prefixes[folder]);
    rankOf[folder] = static_cast<std::uint32_t>(rankPrefix.size() - 1);
  }
  std::vector<std::uint32_t>& lastUnder = ranks.lastUnder;
  lastUnder.resize(rankPrefix.size());
  std::vector<std::uint32_t> open;  // ranks each beginning the next, the latest on top
  for (std::uint32_t rank = 0; rank < rankPrefix.size(); ++rank) {
    while (!open.empty() && !rankPrefix[rank].starts_with(rankPrefix[open.back()])) {
      lastUnder[open.back()] = rank - 1;
      open.pop_back();
    }
    open.push_back(rank);
  }
  for (std::uint32_t rank : open) lastUnder[rank] = static_cast<std::uint32_t>(rankPrefix.size() - 1);
  return ranks;
}

}  // namespace

void ResultStore::sortByPath(std::vector<uint32_t>& slots, std::vector<bool>* samePath) const {
  // The folders first. A path is its folder's prefix (the folder and a slash) and its name, so
  // each distinct prefix gets its rank in byte order and the last rank of the prefixes that begin
  // with it (the folders under it). Entries of two folders neither under the other are in the
  // order of their prefixes, so most comparisons are of two integers; entries of one folder
  // compare names; an entry against one further down compares its name with the rest of the
  // other's prefix alone.
  struct Key {
    std::uint64_t head[2];  // the name's first sixteen bytes as two big-endian numbers, zero-filled
    const char* name;
    std::uint32_t nameLength;
    std::uint32_t rank;       // of the folder
    std::uint32_t lastUnder;  // the last rank of the folders under this one
    std::uint32_t slot;
    std::uint32_t arrival;
  };
  std::vector<std::string_view> folders;
  std::vector<Key> keys;
  keys.reserve(slots.size());
  {
    // A folder's entries share one block of path bytes, and a walk's entries come folder by
    // folder: the block's address finds the folder, most often the one just seen.
    std::unordered_map<const char*, std::uint32_t> folderOfBlock;
    const char* lastBlock = nullptr;
    std::uint32_t lastFolder = 0;
    for (std::uint32_t arrival = 0; arrival < slots.size(); ++arrival) {
      const ItemRecord& record = slots_[slots[arrival]].record;
      std::string_view folder = record.folder.view();
      if (folders.empty() || folder.data() != lastBlock) {
        auto [found, added] = folderOfBlock.try_emplace(folder.data(), static_cast<std::uint32_t>(folders.size()));
        if (added) folders.push_back(folder);
        lastBlock = folder.data();
        lastFolder = found->second;
      }
      keys.push_back({{nameHead(record.leaf), nameHead(record.leaf, 8)},
                      record.leaf.data(),
                      static_cast<std::uint32_t>(record.leaf.size()),
                      lastFolder,
                      0,
                      slots[arrival],
                      arrival});
    }
  }
  const FolderRanks ranks = rankFolders(folders);
  const std::vector<std::string_view>& rankPrefix = ranks.rankPrefix;
  for (Key& key : keys) {
    key.rank = ranks.rankOf[key.rank];
    key.lastUnder = ranks.lastUnder[key.rank];
  }

  // Names hold no zero byte, so equal heads are either two names of the same first sixteen bytes
  // or the same name of up to sixteen: most pairs are ordered without reading the names (many
  // names of a folder begin alike: "Makefile.am", "Makefile.in").
  auto names = [](const Key& a, const Key& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
    std::uint32_t common = std::min(a.nameLength, b.nameLength);
    int order = common > 16 ? std::memcmp(a.name + 16, b.name + 16, common - 16) : 0;
    return order != 0 ? order : a.nameLength < b.nameLength ? -1 : a.nameLength > b.nameLength ? 1 : 0;
  };
  // An entry of a folder against one under it: the name against the rest of the other's prefix
  // (which ends in a slash, never in a name) and then the other's name.
  auto nameAgainstDeeper = [&](const Key& upper, const Key& lower) {
    std::string_view name(upper.name, upper.nameLength);
    std::string_view rest = rankPrefix[lower.rank].substr(rankPrefix[upper.rank].size());
    size_t common = std::min(name.size(), rest.size());
    if (int order = std::memcmp(name.data(), rest.data(), common); order != 0) return order < 0 ? -1 : 1;
    if (name.size() <= rest.size()) return -1;  // the upper path ends first
    int order = name.substr(rest.size()).compare(std::string_view(lower.name, lower.nameLength));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  };
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    int order;
    if (a.rank == b.rank) {
      order = names(a, b);
    } else if (a.rank < b.rank) {
      if (b.rank > a.lastUnder) return true;
      order = nameAgainstDeeper(a, b);
    } else {
      if (a.rank > b.lastUnder) return false;
      order = -nameAgainstDeeper(b, a);
    }
    return order != 0 ? order < 0 : a.arrival < b.arrival;
  });
  for (size_t i = 0; i < keys.size(); ++i) slots[i] = keys[i].slot;
  if (samePath) {
    // One rank is one folder's path, and a name holds no slash: the same rank and name is the
    // same path, and any other pair is not.
    samePath->assign(keys.size(), false);
    for (size_t i = 1; i < keys.size(); ++i)
      (*samePath)[i] = keys[i].rank == keys[i - 1].rank && names(keys[i], keys[i - 1]) == 0;
  }
}

void ResultStore::dropPathsMetAgain(std::vector<uint32_t>& slots, std::vector<uint32_t>& changedSlots) {
  // Of the records of one path, the one read last comes last.
  std::vector<bool> samePath;
  sortByPath(slots, &samePath);
  size_t kept = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (samePath[i]) {
      mergeSlots(slots[kept - 1], slots[i], changedSlots);
      continue;
    }
    slots[kept++] = slots[i];
  }
  slots.resize(kept);
}

void ResultStore::reorder(Applied& applied, std::vector<uint32_t> addedSlots, std::vector<uint32_t> changedSlots,
                          const std::vector<uint32_t>& removedSlots, bool announce, bool addedInPathOrder) {
  if (addedSlots.empty() && changedSlots.empty() && removedSlots.empty()) return;
  auto less = [this](uint32_t a, uint32_t b) { return before(a, b); };

  // Removed and changed results leave the order; added and changed ones are merged back in.
  enum : std::uint8_t { Kept, Added, Changed, Removed };
  std::vector<std::uint8_t> marks(slots_.size(), Kept);
  for (uint32_t slot : addedSlots) marks[slot] = Added;
  for (uint32_t slot : changedSlots) marks[slot] = Changed;
  for (uint32_t slot : removedSlots) marks[slot] = Removed;
  if (!changedSlots.empty() || !removedSlots.empty())
    std::erase_if(order_, [&](uint32_t slot) { return marks[slot] != Kept; });
  if (!byPathAlone_) {
    // A changed result keeps its path, so its place in the path index.
    if (!removedSlots.empty()) std::erase_if(byPath_, [&](uint32_t slot) { return marks[slot] == Removed; });
    std::vector<uint32_t> added = addedSlots;
    auto byPath = [this](uint32_t a, uint32_t b) { return pathBefore(a, b); };
    if (!addedInPathOrder && !std::is_sorted(added.begin(), added.end(), byPath))
      std::sort(added.begin(), added.end(), byPath);
    std::vector<uint32_t> merged;
    merged.reserve(byPath_.size() + added.size());
    std::merge(byPath_.begin(), byPath_.end(), added.begin(), added.end(), std::back_inserter(merged), byPath);
    byPath_ = std::move(merged);
  }
  std::vector<uint32_t> incoming = std::move(addedSlots);
  incoming.insert(incoming.end(), changedSlots.begin(), changedSlots.end());
  // What the walk found comes sorted by path already, which often is the order.
  const bool inOrder = addedInPathOrder && byPathAlone_ && changedSlots.empty();
  if (!inOrder && !std::is_sorted(incoming.begin(), incoming.end(), less))
    std::sort(incoming.begin(), incoming.end(), less);
  if (order_.empty() && !announce) {
    order_ = std::move(incoming);
  } else if (order_.empty()) {
    order_ = incoming;
  } else {
    std::vector<uint32_t> merged;
    merged.reserve(order_.size() + incoming.size());
    std::merge(order_.begin(), order_.end(), incoming.begin(), incoming.end(), std::back_inserter(merged), less);
    order_ = std::move(merged);
  }
  positionsStale_ = true;

  if (announce) {
    // In result order, both lists.
    for (uint32_t slot : incoming) {
      auto& list = marks[slot] == Added ? applied.added : applied.changed;
      list.push_back(retained(itemOfSlot(slot)));
    }
  }
  for (uint32_t slot : removedSlots) freeSlot(slot);
}

std::optional<uint32_t> ResultStore::slotOfPath(std::string_view path) {
  std::vector<uint32_t>& index = pathIndex();
  auto found = std::lower_bound(index.begin(), index.end(), path, [this](uint32_t slot, std::string_view wanted) {
    return slots_[slot].record.comparePathTo(wanted) < 0;
  });
  if (found == index.end() || slots_[*found].record.comparePathTo(path) != 0) return std::nullopt;
  return *found;
}

template <class Visit>
void ResultStore::forEachPathUnder(const std::string& folder, const Visit& visit) {
  settle();
  if (slotOfPath(folder)) visit(folder);
  std::string prefix = folder.ends_with('/') ? folder : folder + '/';
  std::vector<uint32_t>& index = pathIndex();
  auto from = std::lower_bound(index.begin(), index.end(), prefix, [this](uint32_t slot, const std::string& wanted) {
    return slots_[slot].record.comparePathTo(wanted) < 0;
  });
  for (auto it = from; it != index.end() && slots_[*it].record.pathStartsWith(prefix); ++it)
    visit(slots_[*it].record.path());
}

template <class Visit>
void ResultStore::forEachPath(const Visit& visit) {
  settle();
  for (uint32_t slot : pathIndex()) visit(slots_[slot].record.path());
}

NSMetadataItem* ResultStore::itemOfSlot(uint32_t slot) {
  Slot& entry = slots_[slot];
  // The item reads what the walk left unread when it is first asked for it.
  if (!entry.item) entry.item = adopt(new NSMetadataItem(entry.record));
  return entry.item.get();
}

size_t ResultStore::count() {
  settle();
  return order_.size();
}

const ItemRecord& ResultStore::recordAt(size_t position) {
  settle();
  return readRecord(order_[position]);
}

NSMetadataItem* ResultStore::itemAt(size_t position) {
  settle();
  return itemOfSlot(order_[position]);
}

void ResultStore::rebuildPositions() {
  if (!positionsStale_) return;
  positionOfSlot_.assign(slots_.size(), 0);
  for (size_t position = 0; position < order_.size(); ++position)
    positionOfSlot_[order_[position]] = static_cast<uint32_t>(position);
  positionsStale_ = false;
}

NSUInteger ResultStore::indexOf(const NSObject* object) {
  auto* item = dynamic_cast<const NSMetadataItem*>(object);
  if (!item) return NSNotFound;
  settle();
  std::optional<uint32_t> found = slotOfPath(item->record().path());
  if (!found || slots_[*found].item.get() != item) return NSNotFound;
  rebuildPositions();
  return positionOfSlot_[*found];
}

NSArray* ResultStore::snapshot() {
  settle();
  std::vector<NSObject*> items;
  items.reserve(order_.size());
  for (uint32_t slot : order_) items.push_back(itemOfSlot(slot));
  return NSArray::arrayWithVector(items);
}

NSObject* ResultStore::valueOfSlot(uint32_t slot, NSString* attribute) {
  if (!attribute) return nullptr;
  std::optional<Attribute> known = attributeNamed(attribute);
  if (known) return attributeValue(attributeNeedsMetadata(*known) ? readRecord(slot) : slots_[slot].record, *known);
  return itemOfSlot(slot)->valueForAttribute(attribute);
}

NSObject* ResultStore::valueAt(size_t position, NSString* attribute) {
  settle();
  return valueOfSlot(order_[position], attribute);
}

}  // namespace zvk::search

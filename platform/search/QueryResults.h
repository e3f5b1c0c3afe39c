// A metadata query's result store: compact records in result order, items made on demand and
// kept for the run, and batches of changes applied with what they added, changed and removed.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/runtime/Ref.h"
#include "platform/search/ItemRecord.h"
#include "platform/search/NSMetadataItem.h"

namespace zvk::search {

class ResultOrder;

// The final state of each path a batch touched: a record when the entry matches now, nothing when
// it is gone or no longer matches. Later changes of the same path replace earlier ones, so that a
// batch merges everything that happened within it.
class ResultStore;
class ChangeSet {
 public:
  void upsert(ItemRecord record);
  void remove(const std::string& path);
  // The folder and everything under it is gone: the store's results and this batch's entries.
  void removeTree(const std::string& folder, ResultStore& store);
  // A rescan saw the whole scope again: `records` are what matches now, everything else is gone.
  void replaceAll(std::vector<ItemRecord> records, ResultStore& store);
  bool empty() const { return states_.empty(); }

 private:
  friend class ResultStore;
  std::map<std::string, std::optional<ItemRecord>> states_;  // ordered: a folder's tree is one range
};

class ResultStore {
 public:
  // Orders by the sort descriptors (NSSortDescriptor objects; empty or nil: full path, byte order).
  explicit ResultStore(NSArray* sortDescriptors);
  ~ResultStore();
  ResultStore(const ResultStore&) = delete;
  ResultStore& operator=(const ResultStore&) = delete;

  // What applying a batch did, as the items concerned: added and changed in result order;
  // removed as the very items that were results.
  struct Applied {
    std::vector<Ref<NSMetadataItem>> added, changed, removed;
    bool empty() const { return added.empty() && changed.empty() && removed.empty(); }
  };
  // Without `announce`, nothing is going to show the added and changed items, so none is made
  // for them (results stay compact records until they are read).
  Applied apply(ChangeSet changes, bool announce = true);
  // What a walk found. The records are kept as they come and put in order only when the results
  // are next read, so that a walk's many batches cost one sort rather than one each; announced,
  // the batch's own items come in result order. A path the walk met again (an entry replaced
  // while it ran) stays one result, with what was read last.
  Applied addFound(std::vector<std::vector<ItemRecord>> batches, bool announce = true);
  Applied addFound(std::vector<ItemRecord> records, bool announce = true);

  // A record whose metadata the walk left unread has changed since the walk if its change time is
  // later than this (the walk sets it before it reports anything).
  void setUnreadSince(Timestamp moment) { unreadSince_ = moment; }
  // Whether the order compares more of the records than their names and paths.
  bool orderUsesMetadata() const;

  size_t count();
  const ItemRecord& recordAt(size_t position);
  // The result's item, made on first use and kept while the file stays a result.
  NSMetadataItem* itemAt(size_t position);
  // The position of an item of this store; NSNotFound for anything else.
  NSUInteger indexOf(const NSObject* object);
  // Autoreleased array of the items in result order.
  NSArray* snapshot();
  // The attribute's value for the result, autoreleased: read from the record for the attributes
  // of the catalogue, through the item otherwise.
  NSObject* valueAt(size_t position, NSString* attribute);

  // groupedResults: one group per distinct value of the first attribute in order of first
  // appearance, divided by the following attributes; subgroups nil on the last level.
  NSArray* groups(NSArray* attributes);
  // valueLists: attribute -> tuples of each distinct value and how many results have it.
  NSDictionary* valueLists(NSArray* attributes);

 private:
  friend class ChangeSet;
  struct Slot {
    ItemRecord record;
    Ref<NSMetadataItem> item;
  };
  // Calls `visit(path)` for each result at or under `folder` (a path), in path order.
  template <class Visit>
  void forEachPathUnder(const std::string& folder, const Visit& visit);
  template <class Visit>
  void forEachPath(const Visit& visit);
  // Puts what the walk found since the last call in order and in the path index.
  void settle();
  // Sorts `slots` by path; those of one path stay in the order they came in. With `samePath`,
  // also tells for each place whether its path is the one before it.
  void sortByPath(std::vector<uint32_t>& slots, std::vector<bool>* samePath = nullptr) const;
  // Sorts `slots` by path and leaves one of each path: the first slot, with the record read last.
  void dropPathsMetAgain(std::vector<uint32_t>& slots, std::vector<uint32_t>& changedSlots);
  // `again` holds a later record of `kept`'s path: `kept` takes it, `again` goes.
  void mergeSlots(uint32_t kept, uint32_t again, std::vector<uint32_t>& changedSlots);
  // The slots in path order: the result order itself when there are no sort descriptors.
  std::vector<uint32_t>& pathIndex() { return byPathAlone_ ? order_ : byPath_; }
  // The slot holding `path`, if any (settled).
  std::optional<uint32_t> slotOfPath(std::string_view path);
  NSMetadataItem* itemOfSlot(uint32_t slot);
  // The record with its metadata read (the walk may have read only the name and type).
  const ItemRecord& readRecord(uint32_t slot);
  // A new slot holding the record (not yet in the index or the order).
  uint32_t newSlot(ItemRecord record);
  void freeSlot(uint32_t slot);
  // False when the record shows nothing new.
  bool replaceRecord(uint32_t slot, ItemRecord record);
  // Takes the changed and removed results out of the order and merges the added and changed ones
  // back in; fills `applied` with their items when announcing; frees removed slots.
  // `addedInPathOrder`: the caller has the added slots in path order already.
  void reorder(Applied& applied, std::vector<uint32_t> addedSlots, std::vector<uint32_t> changedSlots,
               const std::vector<uint32_t>& removedSlots, bool announce, bool addedInPathOrder = false);
  NSObject* valueOfSlot(uint32_t slot, NSString* attribute);
  bool before(uint32_t a, uint32_t b) const;
  bool pathBefore(uint32_t a, uint32_t b) const;
  void refreshSortValues(uint32_t slot);
  void rebuildPositions();
  NSArray* groupsOf(const std::vector<uint32_t>& slots, NSArray* attributes, NSUInteger level);

  std::unique_ptr<ResultOrder> sortOrder_;
  bool byPathAlone_;
  // Slots in chunks of their own: adding never moves them, and a million take a thousand blocks.
  class Slots {
   public:
    Slot& operator[](size_t slot) { return chunks_[slot / kChunk][slot % kChunk]; }
    const Slot& operator[](size_t slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
    size_t size() const { return size_; }
    void emplace_back() {
      if (size_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<Slot[]>(kChunk));
      ++size_;
    }

   private:
    static constexpr size_t kChunk = 1024;
    std::vector<std::unique_ptr<Slot[]>> chunks_;
    size_t size_ = 0;
  };
  Slots slots_;
  // Each slot's cached values of the descriptors without a fast path; empty when there are none.
  std::vector<std::vector<Ref<NSObject>>> sortValues_;
  std::vector<uint32_t> freeSlots_;
  std::vector<uint32_t> order_;    // slots in result order
  std::vector<uint32_t> byPath_;   // slots in path order, with sort descriptors only
  std::vector<uint32_t> arrived_;  // found by the walk, in neither yet
  std::vector<uint32_t> positionOfSlot_;
  bool positionsStale_ = true;
  // A record whose metadata the walk left unread has changed since if its change time is later.
  Timestamp unreadSince_;
};

}  // namespace zvk::search

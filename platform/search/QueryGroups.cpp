// Grouped results and value lists of a metadata query, computed from its results in result order.
#include <unordered_map>

#include "platform/search/NSMetadataQueryResultGroup.h"
#include "platform/search/QueryResults.h"

namespace zvk::search {

namespace {

// Non-string elements are skipped. A nil array yields no names.
std::vector<NSString*> attributeNames(NSArray* attributes) {
  std::vector<NSString*> names;
  if (!attributes) return names;
  for (NSObject* object : attributes->objects())
    if (auto* name = dynamic_cast<NSString*>(object)) names.push_back(name);
  return names;
}

// Distinct values in order of first appearance, found by hash and isEqual:; nil is a value too.
template <class Payload>
class DistinctValues {
 public:
  struct Entry {
    Ref<NSObject> value;
    Payload payload{};
  };
  // Returns the payload of the entry equal to value, adding one with a default payload if none
  // exists. nil hashes to 0 and matches only nil, through known == value. The returned reference
  // is used at once, since a later push_back may move entries_.
  Payload& of(NSObject* value) {
    NSUInteger hash = value ? value->hash() : 0;
    auto [first, last] = byHash_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      NSObject* known = entries_[it->second].value.get();
      if (known == value || (known && value && known->isEqual(value))) return entries_[it->second].payload;
    }
    // The index is recorded before push_back, so it equals the new entry's position.
    byHash_.emplace(hash, entries_.size());
    entries_.push_back(Entry{retained(value), Payload{}});
    return entries_.back().payload;
  }
  std::vector<Entry>& entries() { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_multimap<NSUInteger, size_t> byHash_;
};

}  // namespace

// level must be below the name count. groups checks that there is at least one name, and recursion
// stops at the last level. Example: with [kind, size], level 0 splits by kind, and each group
// recurses on its own slots at level 1, whose groups get nil subgroups.
NSArray* ResultStore::groupsOf(const std::vector<uint32_t>& slots, NSArray* attributes, NSUInteger level) {
  std::vector<NSString*> names = attributeNames(attributes);
  NSString* attribute = names[level];
  DistinctValues<std::vector<uint32_t>> groups;
  // Slots are appended in the order given, so every group keeps result order, and groups appear in
  // order of first value.
  for (uint32_t slot : slots) groups.of(valueOfSlot(slot, attribute)).push_back(slot);
  // On the last attribute no subgroups are built, and the group's subgroups stay nil.
  bool leaf = level + 1 >= names.size();
  std::vector<NSObject*> made;
  for (auto& group : groups.entries()) {
    std::vector<NSObject*> items;
    items.reserve(group.payload.size());
    for (uint32_t slot : group.payload) items.push_back(itemOfSlot(slot));
    NSArray* subgroups = leaf ? nullptr : groupsOf(group.payload, attributes, level + 1);
    made.push_back(autoreleased(
        new NSMetadataQueryResultGroup(attribute, group.value.get(), NSArray::arrayWithVector(items), subgroups)));
  }
  return NSArray::arrayWithVector(made);
}

NSArray* ResultStore::groups(NSArray* attributes) {
  // With no string attribute names the result is an empty array, and settle() is not called.
  if (attributeNames(attributes).empty()) return NSArray::array();
  settle();
  return groupsOf(order_, attributes, 0);
}

// Unlike grouping, results without a value are not counted. Example: values a, b, a, nil give the
// tuples (a, 2) and (b, 1). A repeated name overwrites its key with the same list.
NSDictionary* ResultStore::valueLists(NSArray* attributes) {
  NSMutableDictionary* lists = NSMutableDictionary::dictionary();
  settle();
  for (NSString* attribute : attributeNames(attributes)) {
    DistinctValues<NSUInteger> counts;
    for (uint32_t slot : order_)
      if (NSObject* value = valueOfSlot(slot, attribute)) ++counts.of(value);
    std::vector<NSObject*> tuples;
    for (auto& entry : counts.entries())
      tuples.push_back(
          autoreleased(new NSMetadataQueryAttributeValueTuple(attribute, entry.value.get(), entry.payload)));
    lists->setObject(NSArray::arrayWithVector(tuples), attribute);
  }
  return lists;
}

}  // namespace zvk::search

// The order of a query's results: its sort descriptors applied to result records, comparing the
// records' own fields where a descriptor's key and selector allow it, and cached attribute values
// otherwise; ties (and a query without descriptors) go by full path in byte order.
#pragma once

#include <vector>

#include "platform/collections/NSSortDescriptor.h"
#include "platform/runtime/Ref.h"
#include "platform/search/Attributes.h"

namespace zvk::search {

class ResultOrder {
 public:
  // The descriptors must be NSSortDescriptor objects (checked when they are set on the query).
  explicit ResultOrder(NSArray* sortDescriptors);

  // The keys whose values a result caches for sorting, in the order `before` expects them.
  const std::vector<Ref<NSString>>& cachedKeys() const { return cachedKeys_; }
  // No descriptors: full paths in byte order.
  bool byPathAlone() const { return keys_.empty(); }
  // Whether comparing needs more of a record than its name and path.
  bool usesMetadata() const;
  // Whether result a goes before result b (values: each one's cached values of cachedKeys()).
  bool before(const ItemRecord& a, const std::vector<Ref<NSObject>>& aValues, const ItemRecord& b,
              const std::vector<Ref<NSObject>>& bValues) const;

 private:
  // Record fields that "compare:" orders the same way as the attribute values it would make.
  enum class Field : std::uint8_t {
    None,
    Name,
    Path,
    Size,
    CreationDate,
    ModificationDate,
    ChangeDate,
    UserID,
    GroupID
  };
  struct Key {
    Ref<NSSortDescriptor> descriptor;
    Field field = Field::None;
    Attribute attribute = Attribute::FSName;  // for the fields
    size_t cacheIndex = 0;                    // for Field::None
  };
  NSComparisonResult compareFields(const Key& key, const ItemRecord& a, const ItemRecord& b) const;

  std::vector<Key> keys_;
  std::vector<Ref<NSString>> cachedKeys_;
};

// "compare:" and the other selectors, made total: values of kinds that do not compare with each
// other are ordered by kind, and nil goes first (before the descriptor's direction is applied).
NSComparisonResult compareSortValues(const NSSortDescriptor* descriptor, NSObject* a, NSObject* b);

}  // namespace zvk::search

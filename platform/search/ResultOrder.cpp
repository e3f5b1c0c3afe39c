// Sorting query results: descriptor keys on record fields, cached values, and the path tie-break.
#include "platform/search/ResultOrder.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/NSException.h"
#include "platform/time/NSDate.h"

namespace zvk::search {

namespace {

// Each byte must be below 0x80; an empty string counts as ASCII.
bool isASCII(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Uses only operator<, so any type with it works; two values where neither is below the other
// (equal doubles, or a NaN against anything) give NSOrderedSame.
template <class T>
NSComparisonResult order(const T& a, const T& b) {
  return a < b ? NSOrderedAscending : b < a ? NSOrderedDescending : NSOrderedSame;
}

// std::string_view::compare uses char_traits<char>, which orders as unsigned bytes, and a prefix
// goes first: "ab" before "abc".
NSComparisonResult orderBytes(std::string_view a, std::string_view b) {
  int result = a.compare(b);
  return result < 0 ? NSOrderedAscending : result > 0 ? NSOrderedDescending : NSOrderedSame;
}

// As the dates made from the timestamps compare: through the same double.
double referenceSeconds(const Timestamp& time) {
  // Seconds since 1970 are shifted by NSTimeIntervalSince1970 and the nanoseconds added as a
  // fraction; times close enough to round to the same double compare as equal.
  return static_cast<double>(time.seconds) - NSTimeIntervalSince1970 + time.nanoseconds * 1e-9;
}
NSComparisonResult orderTimes(const Timestamp& a, const Timestamp& b) {
  return order(referenceSeconds(a), referenceSeconds(b));
}

// A birth time equal to a default Timestamp counts as unknown, and the modification time stands in
// for it.
const Timestamp& creationOf(const ItemRecord& record) {
  return record.birth == Timestamp{} ? record.modification : record.birth;
}

// Negation turns Ascending into Descending and back, and leaves Same as it is; being its own
// inverse, it also undoes a direction already applied.
NSComparisonResult applyDirection(const NSSortDescriptor* descriptor, NSComparisonResult result) {
  return descriptor->ascending() ? result : static_cast<NSComparisonResult>(-result);
}

}  // namespace

// With either value nil the descriptor compares directly, with no fallback around it.
NSComparisonResult compareSortValues(const NSSortDescriptor* descriptor, NSObject* a, NSObject* b) {
  if (!a || !b) return descriptor->compareValues(a, b);
  try {
    return descriptor->compareValues(a, b);
  } catch (NSException*) {
    // Values that do not compare (a number and a string, two arrays) still need a fixed order.
    Class aClass = a->getClass(), bClass = b->getClass();
    // Same class but no comparison: a tie, left to the next key or the path.
    if (aClass == bClass) return NSOrderedSame;
    // Different classes go by class name bytes, with the descriptor's direction applied so a
    // descending key reverses this too.
    int byName = std::strcmp(class_getName(aClass), class_getName(bClass));
    return applyDirection(descriptor, byName < 0 ? NSOrderedAscending : NSOrderedDescending);
  }
}

ResultOrder::ResultOrder(NSArray* sortDescriptors) {
  // A null array leaves no keys, so results go by path alone.
  if (!sortDescriptors) return;
  for (NSObject* object : sortDescriptors->objects()) {
    auto* descriptor = dynamic_cast<NSSortDescriptor*>(object);
    // Entries that are not sort descriptors are skipped without a key.
    if (!descriptor) continue;
    Key key;
    key.descriptor = retained(descriptor);
    // Only a key naming a known attribute with the plain "compare:" selector can use record
    // fields; any other selector or key falls back to cached values.
    std::optional<Attribute> attribute = descriptor->key() ? attributeNamed(descriptor->key()) : std::nullopt;
    if (attribute && descriptor->selector() == "compare:") {
      key.attribute = *attribute;
      switch (*attribute) {
        case Attribute::FSName:
        case Attribute::DisplayName: key.field = Field::Name; break;
        case Attribute::Path: key.field = Field::Path; break;
        case Attribute::FSSize: key.field = Field::Size; break;
        case Attribute::FSCreationDate:
        case Attribute::ContentCreationDate: key.field = Field::CreationDate; break;
        case Attribute::FSContentChangeDate:
        case Attribute::ContentModificationDate: key.field = Field::ModificationDate; break;
        case Attribute::AttributeChangeDate: key.field = Field::ChangeDate; break;
        case Attribute::FSOwnerUserID: key.field = Field::UserID; break;
        case Attribute::FSOwnerGroupID: key.field = Field::GroupID; break;
        default: break;
      }
    }
    // cacheIndex is the key's slot in cachedKeys_: for descriptors [size, some custom key, name],
    // the custom key gets slot 0 and cachedKeys_ holds one entry.
    if (key.field == Field::None) {
      key.cacheIndex = cachedKeys_.size();
      cachedKeys_.push_back(retained(descriptor->key()));
    }
    keys_.push_back(std::move(key));
  }
}

// In ascending order; the caller applies the descriptor's direction.
NSComparisonResult ResultOrder::compareFields(const Key& key, const ItemRecord& a, const ItemRecord& b) const {
  // Metadata that cannot be read is a missing value, and missing values go first.
  bool byMetadata = key.field != Field::Name && key.field != Field::Path && key.field != Field::None;
  // Decided only when at least one side is unreadable: both unreadable is a tie. before() then
  // applies the direction, so a descending key puts missing values last.
  if (byMetadata && (a.metadataUnreadable || b.metadataUnreadable)) {
    bool aHas = !a.metadataUnreadable, bHas = !b.metadataUnreadable;
    if (!aHas || !bHas) return aHas == bHas ? NSOrderedSame : aHas ? NSOrderedDescending : NSOrderedAscending;
  }
  switch (key.field) {
    case Field::Name:
    case Field::Path: {
      // ASCII orders the same in bytes and in characters; anything else compares as the strings do.
      bool ascii = isASCII(a.name()) && isASCII(b.name());
      if (ascii && key.field == Field::Name) return orderBytes(a.name(), b.name());
      if (ascii && isASCII(a.folder.view()) && isASCII(b.folder.view())) {
        int byPath = ItemRecord::comparePaths(a, b);
        return byPath < 0 ? NSOrderedAscending : byPath > 0 ? NSOrderedDescending : NSOrderedSame;
      }
      // The descriptor's own result already carries its direction, so it is flipped back here
      // because before() applies the direction again.
      NSComparisonResult result =
          key.descriptor->compareValues(attributeValue(a, key.attribute), attributeValue(b, key.attribute));
      return applyDirection(key.descriptor.get(), result);  // back to ascending
    }
    case Field::Size: {
      // Only files and links have a size; the others go first, as missing values do.
      auto hasSize = [](const ItemRecord& record) {
        return record.type == EntryType::File || record.type == EntryType::Symlink;
      };
      bool aHas = hasSize(a), bHas = hasSize(b);
      // Ascending, a folder (no size) goes before any file; two folders tie.
      if (!aHas || !bHas) return aHas == bHas ? NSOrderedSame : aHas ? NSOrderedDescending : NSOrderedAscending;
      return order(a.size, b.size);
    }
    case Field::CreationDate: return orderTimes(creationOf(a), creationOf(b));
    case Field::ModificationDate: return orderTimes(a.modification, b.modification);
    case Field::ChangeDate: return orderTimes(a.change, b.change);
    case Field::UserID: return order(a.uid, b.uid);
    case Field::GroupID: return order(a.gid, b.gid);
    case Field::None: break;
  }
  return NSOrderedSame;
}

// The first key that does not tie decides; cached values are read by cacheIndex, so each values
// vector must match cachedKeys().
bool ResultOrder::before(const ItemRecord& a, const std::vector<Ref<NSObject>>& aValues, const ItemRecord& b,
                         const std::vector<Ref<NSObject>>& bValues) const {
  for (const Key& key : keys_) {
    NSComparisonResult result;
    if (key.field == Field::None) {
      result = compareSortValues(key.descriptor.get(), aValues[key.cacheIndex].get(), bValues[key.cacheIndex].get());
    } else {
      result = applyDirection(key.descriptor.get(), compareFields(key, a, b));
    }
    // Only Ascending means a goes first; Descending and Same both give false here.
    if (result != NSOrderedSame) return result == NSOrderedAscending;
  }
  // Full ties go by path, ascending whatever the descriptors' directions.
  return ItemRecord::comparePaths(a, b) < 0;
}

// Every key other than name or path counts, cached-value keys included; no keys gives false.
bool ResultOrder::usesMetadata() const {
  return std::any_of(keys_.begin(), keys_.end(),
                     [](const Key& key) { return key.field != Field::Name && key.field != Field::Path; });
}

}  // namespace zvk::search

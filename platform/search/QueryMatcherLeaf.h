// The comparisons of a query's predicate, each compiled to the cheapest way of deciding it for one
// entry: on the name bytes, on the record's integers and timestamps, on one attribute value, or on
// an item made for the entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/predicate/NSPredicate.h"
#include "platform/runtime/Ref.h"
#include "platform/search/Attributes.h"
#include "platform/search/ItemRecord.h"

class NSMetadataItem;

namespace zvk::predicate {
struct PreparedComparison;
}

namespace zvk::search::matcher {

// What a leaf is decided against: the name and listed type alone (record null, type possibly
// unknown), or a whole record. The item is made on first need and kept for the other leaves.
struct Subject {
  std::string_view name;
  std::optional<EntryType> type;
  const ItemRecord* record = nullptr;
  Ref<NSMetadataItem> item;

  NSMetadataItem* itemForRecord();
};

class Leaf {
 public:
  enum class Kind : std::uint8_t {
    Constant,   // TRUEPREDICATE / FALSEPREDICATE, a comparison of two constants
    NameText,   // a name attribute on the left, a string (or strings for IN) on the right
    Integer,    // size or owner against a number
    Date,       // a date attribute against a date
    Attribute,  // any other catalogue attribute against a constant: its value, no item
    Item,       // everything else: evaluated on an item made for the entry
  };

  // Raises what would raise for every entry: a comparison that cannot be prepared (an invalid
  // regular expression) or a comparison of two constants that raises, so that a query with such
  // a predicate refuses to start instead of matching nothing.
  static Leaf compile(NSPredicate* predicate);

  // The decision; nothing when the subject has no record and the name and type do not settle it.
  // Raises what evaluating the predicate on the item would raise.
  std::optional<bool> decide(Subject& subject) const;
  // Whether the name and a known listed type always settle it.
  bool decidedByName() const;
  // Whether deciding may make or raise platform objects (the caller then needs a pool).
  bool usesObjects() const;

 private:
  // The parts of compile() for a comparison of an attribute with a constant.
  void prepareNameText(NSObject* constant, const zvk::predicate::PreparedComparison& p);
  void prepareRecordField(Attribute attribute, NSObject* constant, const zvk::predicate::PreparedComparison& p);
  bool decideNameText(std::string_view name) const;
  std::optional<bool> decideInteger(const Subject& subject) const;
  bool decideDate(const ItemRecord& record) const;
  std::optional<bool> decideAttribute(Subject& subject) const;
  bool decideItem(Subject& subject) const;
  bool compareWithConstant(NSObject* value) const;

  Kind kind_ = Kind::Constant;
  bool value_ = false;          // Constant
  Ref<NSPredicate> predicate_;  // Item without a comparison: a predicate of another kind
  Ref<NSComparisonPredicate> comparison_;
  const zvk::predicate::PreparedComparison* prepared_ = nullptr;
  Attribute attribute_ = Attribute::FSName;
  bool keyOnLeft_ = true;
  Ref<NSObject> constant_;
  NSPredicateOperatorType operator_ = NSEqualToPredicateOperatorType;
  // The value when the entry has none (a folder's size): decided once.
  bool nilResult_ = false;
  // NameText, ASCII fast path: the folded constants when they are all ASCII.
  bool asciiReady_ = false;
  bool foldCase_ = false;
  std::string asciiConstant_;
  std::vector<int> asciiLike_;             // LIKE: the constant compiled
  std::vector<std::string> asciiMembers_;  // IN with an array
  bool inArray_ = false;
  // Integer: the constant as an exact number, its magnitude and sign (the values are unsigned
  // 64-bit; 32-bit machines have no wider integer to hold both).
  bool constantIsFloat_ = false;
  bool integerConstantNegative_ = false;
  std::uint64_t integerConstantMagnitude_ = 0;
  double floatConstant_ = 0;
  // Date: seconds since the reference date.
  double dateConstant_ = 0;
  bool anyKey_ = false;  // Item: ANYKEY on the left
};

// A comparison of two values as a metadata query sees it: an array on the left against a value
// that is not an array holds when it holds for any element; ANY and ALL as in any predicate.
bool queryComparison(const NSComparisonPredicate* comparison, const zvk::predicate::PreparedComparison& prepared,
                     NSObject* left, NSObject* right, bool anyKey = false);

}  // namespace zvk::search::matcher

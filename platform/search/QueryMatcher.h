// A query's predicate prepared for the walk. Comparisons on file attributes are decided on the raw
// record (a name pattern on the name, a size on the integer, a date on the timestamp), so that no
// platform object is made for an entry that does not match; anything else is evaluated on an item
// made for the entry. In a query, a comparison whose left value is an array (and whose right
// value is not) holds when it holds for any element.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/predicate/NSPredicate.h"
#include "platform/search/ItemRecord.h"

namespace zvk::search {

class ZVK_EXPORT QueryMatcher {
 public:
  // Retains the predicate; nil matches nothing. Raises (NSInvalidArgumentException) what the
  // predicate would raise for every entry, such as an invalid regular expression.
  explicit QueryMatcher(NSPredicate* predicate);
  ~QueryMatcher();
  QueryMatcher(const QueryMatcher&) = delete;
  QueryMatcher& operator=(const QueryMatcher&) = delete;

  // From the name bytes and the type the folder listing reports (nothing when it does not say):
  // false when no entry with this name and type can match, true when one may. Lets the walk skip
  // reading the metadata of entries that cannot match. Thread-safe.
  // Both decisions draw on one budget of regular expression work for the whole search; once it is
  // spent, a decision that would need more raises RegexTimeOut (NSInvalidArgumentException, "The
  // regular expression ... took too long to match") instead of answering.
  bool mayMatchName(std::string_view nameBytes, std::optional<EntryType> type) const;
  // The full decision. A predicate that raises for an entry counts as not matching, except for
  // the budget's exception above. Thread-safe.
  bool matches(const ItemRecord& record) const;
  // Whether the budget ran out: the search's results are then incomplete.
  bool regexBudgetExhausted() const;
  // Whether `matches` needs more than the name and type (so the walk must read the metadata of
  // entries that pass mayMatchName).
  bool needsMetadata() const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace zvk::search

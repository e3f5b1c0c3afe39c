// Evaluation inside the engine: the prepared form of a comparison and the value operations
// (equality, ordering, string operators with options, LIKE, regular expressions, membership).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/corefoundation/CFBase.h"
#include "platform/predicate/Internal.h"
#include "platform/predicate/NSPredicate.h"

struct URegularExpression;
namespace re2 {
class RE2;
}

namespace zvk::predicate {

// Integer sums wrap around in 64 bits, as the platform's integer arithmetic does (add:to:,
// sum:, @sum agree), instead of overflowing.
inline long long wrappingAdd(long long a, long long b) {
  return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}

// The folding that [c] and [d] ask for (none with [n], which says the operands are already
// normalised). Returns text itself when nothing folds; otherwise the folded copy in buffer.
const std::u16string& foldedText(const std::u16string& text, CFOptionFlags fold, std::u16string& buffer);
CFOptionFlags foldingOf(NSUInteger options);

// A LIKE pattern compiled once: literal characters, ? and *. Matches folded text.
class LikePattern {
 public:
  explicit LikePattern(const std::u16string& foldedPattern);
  bool matches(const std::u16string& text) const;

 private:
  enum : char32_t { kAnyOne = 0x110000, kAnyMany = 0x110001 };
  std::vector<char32_t> elements_;
};

// A compiled regular expression shared by threads. Patterns whose meaning RE2 gives exactly are
// matched there, in time linear in the text; the rest, and text RE2 cannot be given, by ICU on a
// clone each match borrows, drawing on the current RegexBudget.
class RegexPool {
 public:
  // Raises for an invalid pattern. `pattern` has had its marks removed when [d] is given.
  RegexPool(NSString* pattern, bool caseInsensitive, CFOptionFlags fold);
  ~RegexPool();
  RegexPool(const RegexPool&) = delete;
  RegexPool& operator=(const RegexPool&) = delete;
  // The whole text must match; raises RegexTimeOut when the budget runs out.
  bool matchesWhole(const std::u16string& text) const;
  // Whether RE2 decides this text (else ICU does).
  bool decidesLinearly(const std::u16string& text) const;
  // The verdict on well-formed UTF-8 (the text's own code points, already folded as the
  // comparison asks) when RE2 may decide it; nothing when only ICU may.
  std::optional<bool> matchesWholeUTF8(std::string_view utf8) const;

 private:
  bool matchesWithICU(const std::u16string& text) const;

  NSString* pattern_;           // retained, for error reasons
  URegularExpression* master_;  // null for the empty pattern
  std::unique_ptr<re2::RE2> linear_;
  bool linearAsciiOnly_ = false;
  mutable std::mutex mutex_;
  mutable std::vector<URegularExpression*> spare_;
};

// What a comparison needs prepared once: its right constant folded, its LIKE pattern and regular
// expression compiled. Read-only after it is built, so any number of threads use it at once.
struct PreparedComparison {
  NSPredicateOperatorType type = NSEqualToPredicateOperatorType;
  NSComparisonPredicateModifier modifier = NSDirectPredicateModifier;
  CFOptionFlags fold = 0;
  bool caseInsensitive = false;
  const NSObject* constantRight = nullptr;  // the right constant when it is a string
  std::u16string foldedRight;
  std::unique_ptr<LikePattern> like;
  std::unique_ptr<RegexPool> regex;
  NSString* selector = nullptr;  // custom-selector comparisons
};

// The comparison of two values with the prepared operator.
bool compareValues(const PreparedComparison& prepared, NSObject* left, NSObject* right);

// Key paths with their collection operators, from a value.
NSObject* valueForKeys(NSObject* value, const std::vector<Ref<NSString>>& keys, size_t from);

// UTI conformance for UTI-CONFORMS-TO and UTI-EQUALS: the metadata layer installs its type table.
using UTIConformanceFunction = bool (*)(NSString* type, NSString* conformsTo);
ZVK_EXPORT void setUTIConformanceFunction(UTIConformanceFunction function);

}  // namespace zvk::predicate

// The backtracking work that MATCHES may spend in ICU, shared by every match of one evaluation or
// of one whole search: a pattern that backtracks on every entry costs the budget once, and when it
// runs out the evaluation raises instead of answering false.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/runtime/Ref.h"
#include "platform/runtime/objc.h"
#include "platform/text/NSString.h"

namespace zvk::predicate {

// Units are ICU's match-step ticks (10,000 steps each, roughly a millisecond). A match of a file
// name that does not backtrack stays below one tick and costs nothing.
constexpr std::int64_t kRegexEvaluationBudget = 300;  // one evaluateWithObject
constexpr std::int64_t kRegexSearchBudget = 1000;     // one search's matcher, over all its entries

class ZVK_EXPORT RegexBudget {
 public:
  explicit RegexBudget(std::int64_t ticks) : left_(ticks) {}
  RegexBudget(const RegexBudget&) = delete;
  RegexBudget& operator=(const RegexBudget&) = delete;

  // Takes one tick for a match of `pattern`; false (from then on) once none is left.
  bool spend(NSString* pattern);
  bool exhausted() const { return exhausted_.load(std::memory_order_acquire); }
  // Raises the time-out of the pattern that ran the budget out. Only once exhausted.
  [[noreturn]] void raiseExhausted() const;

 private:
  std::atomic<std::int64_t> left_;
  std::atomic<bool> exhausted_{false};
  mutable std::mutex lock_;
  Ref<NSString> culprit_;
};

// While alive, the matches this thread runs draw on `budget`, unless an enclosing scope already
// set one (an evaluation inside a search spends the search's budget).
class ZVK_EXPORT RegexBudgetScope {
 public:
  explicit RegexBudgetScope(RegexBudget& budget);
  ~RegexBudgetScope();
  RegexBudgetScope(const RegexBudgetScope&) = delete;
  RegexBudgetScope& operator=(const RegexBudgetScope&) = delete;

  // The budget of this thread's innermost scope, or null.
  static RegexBudget* current();

 private:
  RegexBudget* outer_;
};

}  // namespace zvk::predicate

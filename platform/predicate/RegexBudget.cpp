// The shared budget of ICU match work and the per-thread scope that selects it.
#include "platform/predicate/RegexBudget.h"

#include "platform/predicate/Errors.h"

namespace zvk::predicate {
namespace {
// This thread's innermost scope budget, null outside any RegexBudgetScope.
thread_local RegexBudget* currentBudget = nullptr;
}

bool RegexBudget::spend(NSString* pattern) {
  if (exhausted()) return false;
  // fetch_sub returns the earlier value, so a budget of 300 grants 300 ticks and the 301st call
  // sees 0.
  if (left_.fetch_sub(1, std::memory_order_relaxed) > 0) return true;
  std::lock_guard guard(lock_);
  // Keeps the first pattern that runs the budget out, even when several threads run out together.
  if (!culprit_) culprit_ = retained(pattern);
  exhausted_.store(true, std::memory_order_release);
  return false;
}

void RegexBudget::raiseExhausted() const {
  Ref<NSString> pattern;
  {
    std::lock_guard guard(lock_);
    pattern = culprit_;
  }
  raise<Error::RegexTimeOut>(pattern.autorelease());
}

RegexBudgetScope::RegexBudgetScope(RegexBudget& budget) : outer_(currentBudget) {
  // An enclosing scope's budget wins; the destructor restores outer_, so nested scopes must end in
  // reverse order.
  if (!outer_) currentBudget = &budget;
}

RegexBudgetScope::~RegexBudgetScope() { currentBudget = outer_; }

RegexBudget* RegexBudgetScope::current() { return currentBudget; }

}  // namespace zvk::predicate

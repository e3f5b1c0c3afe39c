// The query matcher: the predicate's and/or/not tree compiled once over leaves that decide each
// comparison as cheaply as the entry allows, evaluated in the engine's order (so that an entry for
// which the predicate raises is rejected exactly when evaluation on its item would raise).
#include "platform/search/QueryMatcher.h"

#include <vector>

#include "platform/predicate/RegexBudget.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/search/QueryMatcherLeaf.h"

namespace zvk::search {

using matcher::Leaf;
using matcher::Subject;
using zvk::predicate::RegexBudget;
using zvk::predicate::RegexBudgetScope;

namespace {

struct Node {
  enum class Type : std::uint8_t { And, Or, Not, Leaf } type = Type::Leaf;
  std::vector<Node> children;
  size_t leaf = 0;
};

// What evaluating a node may end in, as a set: for a leaf the name does not settle, anything.
constexpr unsigned kFalse = 1, kTrue = 2, kRaises = 4, kAnything = 7;

}  // namespace

struct QueryMatcher::Compiled {
  Node root;
  std::vector<Leaf> leaves;
  bool usesObjects = false;
  bool needsMetadata = false;
  // Every decision of this search draws on it: a pattern that backtracks costs it once in all.
  mutable RegexBudget regexBudget{zvk::predicate::kRegexSearchBudget};

  Node build(NSPredicate* predicate) {
    Node node;
    if (auto* compound = dynamic_cast<NSCompoundPredicate*>(predicate)) {
      switch (compound->compoundPredicateType()) {
        case NSNotPredicateType: node.type = Node::Type::Not; break;
        case NSAndPredicateType: node.type = Node::Type::And; break;
        case NSOrPredicateType: node.type = Node::Type::Or; break;
      }
      const std::vector<NSObject*>& children = compound->subpredicates()->objects();
      for (NSObject* child : children) {
        node.children.push_back(build(static_cast<NSPredicate*>(child)));
        if (node.type == Node::Type::Not) break;  // NOT negates its first subpredicate
      }
      return node;
    }
    node.leaf = leaves.size();
    leaves.push_back(Leaf::compile(predicate));
    usesObjects |= leaves.back().usesObjects();
    needsMetadata |= !leaves.back().decidedByName();
    return node;
  }

  // The full decision, short-circuiting as the engine does; raises what the engine would raise.
  bool evaluate(const Node& node, Subject& subject) const {
    switch (node.type) {
      case Node::Type::Not: return !evaluate(node.children.front(), subject);
      case Node::Type::And:
        for (const Node& child : node.children)
          if (!evaluate(child, subject)) return false;
        return true;
      case Node::Type::Or:
        for (const Node& child : node.children)
          if (evaluate(child, subject)) return true;
        return false;
      case Node::Type::Leaf: return *leaves[node.leaf].decide(subject);
    }
    return false;
  }

  // The outcomes evaluation may have when some leaves are unknown. A child that may raise ends the
  // evaluation there too, and an unknown child before it may or may not have stopped it first.
  unsigned outcomes(const Node& node, Subject& subject) const {
    switch (node.type) {
      case Node::Type::Not: {
        unsigned inner = outcomes(node.children.front(), subject);
        return (inner & kRaises) | ((inner & kTrue) ? kFalse : 0u) | ((inner & kFalse) ? kTrue : 0u);
      }
      case Node::Type::And:
      case Node::Type::Or: {
        unsigned stop = node.type == Node::Type::And ? kFalse : kTrue;
        unsigned result = 0;
        for (const Node& child : node.children) {
          unsigned inner = outcomes(child, subject);
          result |= inner & (stop | kRaises);
          if (!(inner & (kAnything & ~stop & ~kRaises))) return result;  // never goes on
        }
        return result | (kAnything & ~stop & ~kRaises);
      }
      case Node::Type::Leaf: {
        try {
          std::optional<bool> decided = leaves[node.leaf].decide(subject);
          if (!decided) return kAnything;
          return *decided ? kTrue : kFalse;
        } catch (NSException*) {
          return kRaises;
        }
      }
    }
    return kAnything;
  }
};

QueryMatcher::QueryMatcher(NSPredicate* predicate) {
  if (!predicate) return;
  // Items install the type table that UTI-CONFORMS-TO consults; decisions must use it from the start.
  NSMetadataItem::classObject();
  compiled_ = std::make_unique<Compiled>();
  compiled_->root = compiled_->build(predicate);
}

QueryMatcher::~QueryMatcher() = default;

bool QueryMatcher::mayMatchName(std::string_view nameBytes, std::optional<EntryType> type) const {
  if (!compiled_) return false;
  Subject subject{nameBytes, type, nullptr, {}};
  if (!compiled_->usesObjects) return compiled_->outcomes(compiled_->root, subject) & kTrue;
  RegexBudget& budget = compiled_->regexBudget;
  unsigned possible;
  {
    RegexBudgetScope scope(budget);
    AutoreleasePool pool;
    possible = compiled_->outcomes(compiled_->root, subject);
  }
  // A leaf that raised may have been a match stopped for want of budget: its answer is unknown.
  if ((possible & kRaises) && budget.exhausted()) budget.raiseExhausted();
  return possible & kTrue;
}

bool QueryMatcher::matches(const ItemRecord& record) const {
  if (!compiled_) return false;
  if (!compiled_->usesObjects) {
    Subject subject{record.name(), record.type, &record, {}};
    return compiled_->evaluate(compiled_->root, subject);
  }
  RegexBudget& budget = compiled_->regexBudget;
  std::optional<bool> decided;
  {
    RegexBudgetScope scope(budget);
    AutoreleasePool outer;  // holds a raised exception until it is caught
    try {
      AutoreleasePool pool;
      Subject subject{record.name(), record.type, &record, {}};
      decided = compiled_->evaluate(compiled_->root, subject);
    } catch (NSException*) {
      // A predicate that raises for an entry does not match it, unless what raised is a match
      // stopped for want of budget: that answer is unknown, and the search says so.
      if (!budget.exhausted()) decided = false;
    }
  }
  if (!decided) budget.raiseExhausted();
  return *decided;
}

bool QueryMatcher::regexBudgetExhausted() const { return compiled_ && compiled_->regexBudget.exhausted(); }

bool QueryMatcher::needsMetadata() const { return compiled_ && compiled_->needsMetadata; }

}  // namespace zvk::search

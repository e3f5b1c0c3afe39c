// String matching for predicates: option folding with an ASCII fast path, compiled LIKE
// patterns.
#include <unicode/utf16.h>

#include <string>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Evaluate.h"
#include "platform/text/CFString.h"

namespace zvk::predicate {

CFOptionFlags foldingOf(NSUInteger options) {
  if (options & NSNormalizedPredicateOption) return 0;  // [n] supersedes [c] and [d]
  CFOptionFlags fold = 0;
  if (options & NSCaseInsensitivePredicateOption) fold |= kCFCompareCaseInsensitive;
  if (options & NSDiacriticInsensitivePredicateOption) fold |= kCFCompareDiacriticInsensitive;
  return fold;
}

const std::u16string& foldedText(const std::u16string& text, CFOptionFlags fold, std::u16string& buffer) {
  if (!fold) return text;
  // ASCII has no marks and folds case by itself: the common file name costs no ICU call.
  bool ascii = true;
  for (char16_t c : text)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    if (!(fold & kCFCompareCaseInsensitive)) return text;
    buffer.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      buffer[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    return buffer;
  }
  buffer = zvk::text::folded(text, fold);
  return buffer;
}

// LIKE: * any run, ? one character; a backslash makes the next character literal and is
// dropped before any other.
LikePattern::LikePattern(const std::u16string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    if (c == u'\\') {
      if (i + 1 < pattern.size())
        c = pattern[++i];
      else
        continue;
      elements_.push_back(c);
      continue;
    }
    if (c == u'*') {
      if (elements_.empty() || elements_.back() != kAnyMany) elements_.push_back(kAnyMany);
    } else if (c == u'?') {
      elements_.push_back(kAnyOne);
    } else if (U16_IS_LEAD(c) && i + 1 < pattern.size() && U16_IS_TRAIL(pattern[i + 1])) {
      elements_.push_back(U16_GET_SUPPLEMENTARY(c, pattern[i + 1]));
      ++i;
    } else {
      elements_.push_back(c);
    }
  }
}

bool LikePattern::matches(const std::u16string& text) const {
  // Greedy matching that backtracks only to the last *: linear for patterns without stars.
  size_t t = 0, p = 0, starP = SIZE_MAX, starT = 0;
  auto next = [&](size_t at, char32_t& c) -> size_t {
    char16_t unit = text[at];
    if (U16_IS_LEAD(unit) && at + 1 < text.size() && U16_IS_TRAIL(text[at + 1])) {
      c = U16_GET_SUPPLEMENTARY(unit, text[at + 1]);
      return 2;
    }
    c = unit;
    return 1;
  };
  while (t < text.size()) {
    char32_t c;
    size_t width = next(t, c);
    if (p < elements_.size() && elements_[p] == kAnyMany) {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < elements_.size() && (elements_[p] == kAnyOne || elements_[p] == c)) {
      ++p;
      t += width;
      continue;
    }
    if (starP == SIZE_MAX) return false;
    p = starP + 1;
    char32_t skipped;
    starT += next(starT, skipped);
    t = starT;
  }
  while (p < elements_.size() && elements_[p] == kAnyMany) ++p;
  return p == elements_.size();
}

}  // namespace zvk::predicate

// Which MATCHES patterns the linear-time engine (RE2) may decide: a scanner that accepts only
// constructs whose meaning there is the one ICU gives them, and writes them in RE2's syntax with
// ICU's own character sets spelled out, so that both engines agree on every text. Anything else
// (back-references, look-around, possessive and atomic groups, inline flags, word boundaries,
// \Z, sets with operators, ...) is left to ICU.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/objc.h"

namespace zvk::predicate {

struct LinearPattern {
  std::string re2;  // RE2 syntax, UTF-8, matched against the whole text
  // Case-insensitive patterns fold alike only on ASCII text (ICU folds fully, RE2 simply): other
  // text goes to ICU.
  bool asciiTextOnly = false;
};

// The pattern for RE2, or nothing when only ICU may decide it.
ZVK_EXPORT std::optional<LinearPattern> linearPatternFor(std::u16string_view icuPattern, bool caseInsensitive);

}  // namespace zvk::predicate

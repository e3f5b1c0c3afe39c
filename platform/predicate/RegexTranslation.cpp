// The scanner that decides whether RE2 may match a MATCHES pattern, and its RE2 spelling. It reads
// ICU's syntax and gives up (nothing) at the first construct not on its list. Character sets are
// computed by ICU itself (its \d, \w, \s and \p{...} definitions, its set complement) and written
// out as code point ranges, so that no Unicode table of RE2's is ever consulted.
#include "platform/predicate/RegexTranslation.h"

#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace zvk::predicate {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
// RE2 refuses larger counted repetitions; ICU takes them.
constexpr unsigned long kMaxRepeat = 1000;

struct SetCloser {
  void operator()(USet* set) const { uset_close(set); }
};
using SetOwner = std::unique_ptr<USet, SetCloser>;

SetOwner emptySet() { return SetOwner(uset_openEmpty()); }

// ICU's own set for a UnicodeSet pattern; nothing when ICU does not take it as one.
SetOwner icuSet(const std::u16string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  SetOwner set(
      uset_openPattern(reinterpret_cast<const UChar*>(pattern.data()), static_cast<int32_t>(pattern.size()), &status));
  if (U_FAILURE(status)) return nullptr;
  return set;
}

// The sets of ICU's \d, \w and \s, as ICU's regular expressions define them.
const char16_t* shorthandSetPattern(char32_t letter) {
  switch (letter) {
    case 'd':
    case 'D': return u"[\\p{Nd}]";
    case 'w':
    case 'W': return u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]";
    case 's':
    case 'S': return u"[\\p{WhiteSpace}]";
    default: return nullptr;
  }
}

bool isHex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned hexValue(char32_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool isAsciiAlphanumeric(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void appendCodePoint(std::string& out, char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  out += buffer;
}

// ICU's `.` without the dot-all flag: anything but a line terminator.
constexpr const char* kDot = "[^\\x{A}-\\x{D}\\x{85}\\x{2028}\\x{2029}]";

class Scanner {
 public:
  Scanner(std::vector<char32_t> pattern, bool caseInsensitive)
      : p_(std::move(pattern)), caseInsensitive_(caseInsensitive) {}

  std::optional<std::string> translate() {
    while (at_ < p_.size())
      if (!step()) return std::nullopt;
    if (depth_ != 0) return std::nullopt;
    return std::move(out_);
  }

 private:
  // One construct at the top level or in a group.
  bool step() {
    char32_t c = p_[at_++];
    switch (c) {
      case '\\': return escape();
      case '[': return characterClass();
      case '(':
        if (peek(0) == '?') {
          if (peek(1) != ':') return false;  // look-around, atomic, named groups, flags
          at_ += 2;
          out_ += "(?:";
        } else {
          out_ += '(';
        }
        ++depth_;
        quantifiable_ = false;
        return true;
      case ')':
        if (depth_ == 0) return false;
        --depth_;
        out_ += ')';
        quantifiable_ = true;
        return true;
      case '|':
        out_ += '|';
        quantifiable_ = false;
        return true;
      case '.':
        out_ += kDot;
        quantifiable_ = true;
        return true;
      case '^':  // without the multi-line flag, the start of the text in both
        out_ += '^';
        quantifiable_ = false;
        return true;
      case '$':
        // ICU's `$` also holds before a last line terminator; in a whole-text match it can only
        // hold at the end when nothing may follow it, which is what RE2's `$` says.
        if (depth_ != 0 || (at_ < p_.size() && p_[at_] != '|')) return false;
        out_ += '$';
        quantifiable_ = false;
        return true;
      case '*':
      case '+':
      case '?': {
        if (!quantifiable_) return false;
        out_ += static_cast<char>(c);
        return quantifierMode();
      }
      case '{': return countedRepetition();
      case '}':
      case ']': return false;
      default: return literal(c);
    }
  }

  char32_t peek(size_t ahead) const { return at_ + ahead < p_.size() ? p_[at_ + ahead] : 0; }

  // After a quantifier: lazy stays, possessive goes to ICU, and nothing quantifies it again.
  bool quantifierMode() {
    if (peek(0) == '+') return false;
    if (peek(0) == '?') {
      out_ += '?';
      ++at_;
    }
    quantifiable_ = false;
    return true;
  }

  bool number(unsigned long& value) {
    size_t start = at_;
    value = 0;
    while (at_ < p_.size() && p_[at_] >= '0' && p_[at_] <= '9' && at_ - start < 6)
      value = value * 10 + (p_[at_++] - '0');
    return at_ > start && !(peek(0) >= '0' && peek(0) <= '9');
  }

  bool countedRepetition() {
    if (!quantifiable_) return false;
    unsigned long low = 0, high = 0;
    if (!number(low)) return false;
    bool bounded = true, comma = false;
    if (peek(0) == ',') {
      comma = true;
      ++at_;
      if (peek(0) == '}')
        bounded = false;
      else if (!number(high))
        return false;
    } else {
      high = low;
    }
    if (peek(0) != '}') return false;
    ++at_;
    if (low > kMaxRepeat || (bounded && (high > kMaxRepeat || high < low))) return false;
    out_ += '{' + std::to_string(low);
    if (comma) out_ += ',';
    if (comma && bounded) out_ += std::to_string(high);
    out_ += '}';
    return quantifierMode();
  }

  bool literal(char32_t c) {
    if (caseInsensitive_ && c >= 0x80) return false;
    if (isAsciiAlphanumeric(c))
      out_ += static_cast<char>(c);
    else
      appendCodePoint(out_, c);
    quantifiable_ = true;
    return true;
  }

  // A character an escape stands for (after the backslash): \t \n \r \f \a \e, \xhh, \x{h...},
  // \uhhhh, \Uhhhhhhhh, and ASCII punctuation quoted.
  std::optional<char32_t> escapedCharacter() {
    if (at_ >= p_.size()) return std::nullopt;
    char32_t c = p_[at_++];
    switch (c) {
      case 't': return U'\t';
      case 'n': return U'\n';
      case 'r': return U'\r';
      case 'f': return U'\f';
      case 'a': return U'\a';
      case 'e': return U'\x1B';
      case 'x':
        if (peek(0) == '{') {
          ++at_;
          return hexDigits(1, 6, '}');
        }
        return hexDigits(2, 2, 0);
      case 'u': return hexDigits(4, 4, 0);
      case 'U': return hexDigits(8, 8, 0);
      default:
        if (c < 0x80 && !isAsciiAlphanumeric(c) && c > 0x20) return c;
        return std::nullopt;
    }
  }

  std::optional<char32_t> hexDigits(size_t least, size_t most, char32_t closing) {
    unsigned long value = 0;
    size_t count = 0;
    while (count < most && isHex(peek(0))) {
      value = value * 16 + hexValue(p_[at_++]);
      ++count;
    }
    if (count < least) return std::nullopt;
    if (closing) {
      if (peek(0) != closing) return std::nullopt;
      ++at_;
    }
    if (value > kMaxCodePoint || isSurrogate(static_cast<char32_t>(value))) return std::nullopt;
    return static_cast<char32_t>(value);
  }

  // \d \D \w \W \s \S \p{...} \P{...} (the letter just read): ICU's set.
  SetOwner escapedSet(char32_t letter) {
    if (caseInsensitive_) return nullptr;  // ICU closes sets over case: not written out here
    if (const char16_t* pattern = shorthandSetPattern(letter)) {
      SetOwner set = icuSet(pattern);
      if (set && (letter == 'D' || letter == 'W' || letter == 'S')) uset_complement(set.get());
      return set;
    }
    if ((letter != 'p' && letter != 'P') || peek(0) != '{') return nullptr;
    std::u16string pattern = letter == 'p' ? u"[\\p{" : u"[\\P{";
    for (++at_; at_ < p_.size() && p_[at_] != '}'; ++at_) {
      char32_t c = p_[at_];
      if (!isAsciiAlphanumeric(c) && c != '_' && c != '=' && c != ' ' && c != '-') return nullptr;
      pattern += static_cast<char16_t>(c);
    }
    if (at_ >= p_.size()) return nullptr;
    ++at_;
    pattern += u"}]";
    return icuSet(pattern);
  }

  bool escape() {
    if (at_ >= p_.size()) return false;
    char32_t c = p_[at_];
    switch (c) {
      case 'A':
      case 'z':
        ++at_;
        out_ += c == 'A' ? "\\A" : "\\z";
        quantifiable_ = false;
        return true;
      case 'Q': return quoted();
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
      case 'p':
      case 'P': {
        ++at_;
        SetOwner set = escapedSet(c);
        if (!set) return false;
        appendSet(set.get());
        quantifiable_ = true;
        return true;
      }
      default: {
        std::optional<char32_t> character = escapedCharacter();
        return character && literal(*character);
      }
    }
  }

  // \Q...\E: literal text. Nothing may quantify it (the engines might differ on what a quantifier
  // after it repeats).
  bool quoted() {
    ++at_;
    while (at_ < p_.size()) {
      if (p_[at_] == '\\' && peek(1) == 'E') {
        at_ += 2;
        break;
      }
      if (!literal(p_[at_++])) return false;
    }
    quantifiable_ = false;
    return true;
  }

  // A bracket expression of single characters, ranges of two characters and escaped sets; nested
  // sets, set operators, POSIX names and unusual placements of `]`, `-`, `^` and `&` go to ICU.
  bool characterClass() {
    SetOwner set = emptySet();
    bool negated = peek(0) == '^';
    if (negated) {
      if (caseInsensitive_) return false;  // ICU folds the complement, RE2 complements the fold
      ++at_;
    }
    if (peek(0) == ']') return false;
    while (true) {
      if (at_ >= p_.size()) return false;
      char32_t c = p_[at_++];
      if (c == ']') break;
      if (c == '[' || c == '-' || c == '&' || c == '^') return false;
      std::optional<char32_t> first = c;
      if (c == '\\') {
        char32_t letter = peek(0);
        if (letter == 'd' || letter == 'D' || letter == 'w' || letter == 'W' || letter == 's' || letter == 'S' ||
            letter == 'p' || letter == 'P') {
          ++at_;
          SetOwner member = escapedSet(letter);
          if (!member) return false;
          uset_addAll(set.get(), member.get());
          if (peek(0) == '-') return false;
          continue;
        }
        first = escapedCharacter();
        if (!first) return false;
      }
      char32_t last = *first;
      if (peek(0) == '-') {
        ++at_;
        if (at_ >= p_.size() || p_[at_] == ']' || p_[at_] == '[' || p_[at_] == '-' || p_[at_] == '&') return false;
        char32_t end = p_[at_++];
        if (end == '\\') {
          std::optional<char32_t> escaped = escapedCharacter();
          if (!escaped) return false;
          end = *escaped;
        }
        if (end < last) return false;
        last = end;
        if (peek(0) == '-') return false;
      }
      if (caseInsensitive_ && last >= 0x80) return false;
      uset_addRange(set.get(), static_cast<UChar32>(*first), static_cast<UChar32>(last));
    }
    if (negated) uset_complement(set.get());
    appendSet(set.get());
    quantifiable_ = true;
    return true;
  }

  void appendSet(const USet* set) {
    int32_t count = uset_getItemCount(set);
    if (uset_isEmpty(set)) {
      out_ += "[^\\x{0}-\\x{10FFFF}]";
      return;
    }
    out_ += '[';
    for (int32_t i = 0; i < count; ++i) {
      UChar32 start = 0, end = 0;
      UErrorCode status = U_ZERO_ERROR;
      // Only ranges: the sets built here hold no strings.
      if (uset_getItem(set, i, &start, &end, nullptr, 0, &status) != 0) continue;
      appendCodePoint(out_, static_cast<char32_t>(start));
      if (end != start) {
        out_ += '-';
        appendCodePoint(out_, static_cast<char32_t>(end));
      }
    }
    out_ += ']';
  }

  std::vector<char32_t> p_;
  bool caseInsensitive_;
  size_t at_ = 0;
  int depth_ = 0;
  bool quantifiable_ = false;
  std::string out_;
};

// Code points, or nothing for a lone surrogate.
std::optional<std::vector<char32_t>> codePointsOf(std::u16string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (U16_IS_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      out.push_back(U16_GET_SUPPLEMENTARY(unit, text[i + 1]));
      ++i;
    } else if (U16_IS_SURROGATE(unit)) {
      return std::nullopt;
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

}  // namespace

std::optional<LinearPattern> linearPatternFor(std::u16string_view icuPattern, bool caseInsensitive) {
  std::optional<std::vector<char32_t>> codePoints = codePointsOf(icuPattern);
  if (!codePoints || codePoints->empty()) return std::nullopt;
  std::optional<std::string> translated = Scanner(std::move(*codePoints), caseInsensitive).translate();
  if (!translated) return std::nullopt;
  return LinearPattern{std::move(*translated), caseInsensitive};
}

}  // namespace zvk::predicate

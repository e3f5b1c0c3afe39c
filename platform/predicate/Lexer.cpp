// The lexer: words, reserved words, numbers in every notation, quoted strings with escapes,
// variables, placeholders and operators.
#include "platform/predicate/Lexer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/predicate/Internal.h"

namespace zvk::predicate {
namespace {

// The words isReservedWord accepts, all upper case. Their lengths run from 2 (IN, OR, CI, NO) to
// 15 (CASEINSENSITIVE, UTI-CONFORMS-TO), which is the range isReservedWord checks before it looks
// a word up.
constexpr std::array<std::u16string_view, 34> kReservedWords = {u"AND",
                                                                u"OR",
                                                                u"IN",
                                                                u"NOT",
                                                                u"ALL",
                                                                u"ANY",
                                                                u"SOME",
                                                                u"NONE",
                                                                u"LIKE",
                                                                u"CASEINSENSITIVE",
                                                                u"CI",
                                                                u"MATCHES",
                                                                u"CONTAINS",
                                                                u"BEGINSWITH",
                                                                u"ENDSWITH",
                                                                u"BETWEEN",
                                                                u"NULL",
                                                                u"NIL",
                                                                u"SELF",
                                                                u"TRUE",
                                                                u"YES",
                                                                u"FALSE",
                                                                u"NO",
                                                                u"FIRST",
                                                                u"LAST",
                                                                u"SIZE",
                                                                u"ANYKEY",
                                                                u"SUBQUERY",
                                                                u"FETCH",
                                                                u"CAST",
                                                                u"TRUEPREDICATE",
                                                                u"FALSEPREDICATE",
                                                                u"UTI-CONFORMS-TO",
                                                                u"UTI-EQUALS"};

// Upper-cases ASCII letters only. Every other unit passes through unchanged, including non-ASCII
// letters, so reserved words match only in their ASCII case variants.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

std::u16string upperCased(std::u16string_view word) {
  std::u16string out(word);
  for (char16_t& c : out) c = upper(c);
  return out;
}

bool isWordStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isWordChar(char16_t c) { return isWordStart(c) || isDigit(c); }

// Gives a digit's value in any base up to 16, and 99 for anything else. 99 is larger than any base
// used here, so a "value < base" test ends a digit run without a separate check.
int digitValue(char16_t c) {
  if (isDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

class Lexer {
 public:
  explicit Lexer(const std::u16string& text) : s_(text) {}

  // Skips whitespace before each token and records where the token starts. The list always ends
  // with an End token, either at the text's end or right after the first Invalid token, so nothing
  // past an unreadable spot is lexed.
  std::vector<Token> run() {
    std::vector<Token> tokens;
    while (true) {
      while (i_ < s_.size() && (s_[i_] == u' ' || s_[i_] == u'\t' || s_[i_] == u'\n' || s_[i_] == u'\r')) ++i_;
      Token token;
      token.offset = i_;
      if (i_ >= s_.size()) {
        tokens.push_back(token);
        return tokens;
      }
      if (!next(token)) token.kind = TokenKind::Invalid;
      // What could not be read is at least the character it starts with.
      token.length = std::max<size_t>(std::min(i_, s_.size()) - token.offset, token.kind == TokenKind::Invalid ? 1 : 0);
      tokens.push_back(std::move(token));
      if (tokens.back().kind == TokenKind::Invalid) {
        Token end;
        end.offset = s_.size();
        tokens.push_back(end);
        return tokens;
      }
    }
  }

 private:
  char16_t at(size_t k) const { return k < s_.size() ? s_[k] : u'\0'; }

  // An escape after a backslash (\ooo, \xhh, \uhhhh); false if none is there.
  bool numericEscape(std::u16string& out) {
    // i_ sits on the backslash. On success the decoded unit is appended and i_ moves past the
    // digits; on failure i_ does not move, so the caller can still treat the backslash another
    // way.
    char16_t c = at(i_ + 1);
    // Needs exactly count digits in the base. For example, "\101" reads three octal digits, 1*64 +
    // 0*8 + 1 = 65. A short run such as "\x4" at the end fails, because at() yields '\0' there and
    // digitValue gives 99, which is not below 16.
    auto readDigits = [&](size_t start, int count, int base) -> bool {
      uint32_t value = 0;
      for (int k = 0; k < count; ++k) {
        int d = digitValue(at(start + k));
        if (d >= base) return false;
        value = value * base + d;
      }
      out += static_cast<char16_t>(value);
      i_ = start + count;
      return true;
    };
    if (c >= u'0' && c <= u'7') return readDigits(i_ + 1, 3, 8);
    if (c == u'x' || c == u'X') return readDigits(i_ + 2, 2, 16);
    if (c == u'u' || c == u'U') return readDigits(i_ + 2, 4, 16);
    return false;
  }

  // Reads letters, digits, underscores and numeric escapes into out. It stops at the first other
  // character, and fails on a backslash that no numeric escape follows.
  bool word(std::u16string& out) {
    if (!(isWordStart(at(i_)) || at(i_) == u'\\')) return false;
    while (i_ < s_.size()) {
      if (isWordChar(s_[i_])) {
        out += s_[i_++];
      } else if (s_[i_] == u'\\') {
        if (!numericEscape(out)) return false;
      } else {
        break;
      }
    }
    return !out.empty();
  }

  bool next(Token& token) {
    char16_t c = s_[i_];
    // The decoded text, with escapes applied, decides between keyword and identifier. Keywords
    // carry the upper-cased text; identifiers keep their case.
    if (isWordStart(c) || c == u'\\') {
      std::u16string text;
      if (!word(text)) return false;
      std::u16string upperText = upperCased(text);
      // Hyphens are not word characters, so the word stops at "UTI". The two hyphenated keywords
      // are matched here by comparing the following text case-insensitively; for example,
      // "uti-equals" becomes the Keyword "UTI-EQUALS".
      if (upperText == u"UTI") {
        for (std::u16string_view tail : {std::u16string_view(u"-CONFORMS-TO"), std::u16string_view(u"-EQUALS")}) {
          if (s_.size() - i_ >= tail.size() && upperCased(std::u16string_view(s_).substr(i_, tail.size())) == tail) {
            i_ += tail.size();
            token.kind = TokenKind::Keyword;
            token.text = upperText + std::u16string(tail);
            return true;
          }
        }
      }
      if (isReservedWord(text)) {
        token.kind = TokenKind::Keyword;
        token.text = std::move(upperText);
      } else {
        token.kind = TokenKind::Identifier;
        token.text = std::move(text);
      }
      return true;
    }
    // #word is always an escaped key, even when the word is reserved. @word keeps its "@" in the
    // text, and $word drops its "$". The prefix must be followed directly by a word, or the token
    // is Invalid.
    if (c == u'#' || c == u'@' || c == u'$') {
      ++i_;
      std::u16string text;
      if (!word(text)) return false;
      if (c == u'$' && isReservedWord(text)) return false;  // $SIZE is no variable
      token.kind = c == u'#' ? TokenKind::EscapedWord : c == u'@' ? TokenKind::AtWord : TokenKind::Variable;
      token.text = c == u'@' ? u"@" + text : text;
      return true;
    }
    // A number may start with a point, as in ".5", but a lone "." falls through to punctuation.
    if (isDigit(c) || (c == u'.' && isDigit(at(i_ + 1)))) return number(token);
    if (c == u'"' || c == u'\'') return quoted(token, c);
    if (c == u'%') return placeholder(token);
    return punctuation(token);
  }

  // Prefixed integers (0x, 0o, 0b) are read digit by digit into 64 bits. The token is Invalid on
  // overflow, on no digits, or on a word character or point right after the run; "0b102" fails
  // because 2 stops the binary run and is itself a word character.
  bool number(Token& token) {
    size_t start = i_;
    char16_t prefix = at(i_ + 1);
    if (s_[i_] == u'0' &&
        (prefix == u'x' || prefix == u'X' || prefix == u'o' || prefix == u'O' || prefix == u'b' || prefix == u'B')) {
      int base = (prefix == u'x' || prefix == u'X') ? 16 : (prefix == u'o' || prefix == u'O') ? 8 : 2;
      i_ += 2;
      uint64_t value = 0;
      size_t digits = 0;
      bool overflow = false;
      while (digitValue(at(i_)) < base) {
        uint64_t next = value * base + digitValue(at(i_));
        // Wrapping is detected by dividing back: if value * base overflowed, dividing by base no
        // longer gives the previous value.
        if (next / base != value) overflow = true;
        value = next;
        ++i_;
        ++digits;
      }
      if (digits == 0 || overflow || isWordChar(at(i_)) || at(i_) == u'.') return false;
      token.kind = TokenKind::Integer;
      token.integer = static_cast<int64_t>(value);
      return true;
    }
    while (isDigit(at(i_))) ++i_;
    bool real = false;
    if (at(i_) == u'.') {
      real = true;
      ++i_;
      while (isDigit(at(i_))) ++i_;
    }
    if (at(i_) == u'e' || at(i_) == u'E') {
      real = true;
      ++i_;
      if (at(i_) == u'+' || at(i_) == u'-') ++i_;
      if (!isDigit(at(i_))) return false;
      while (isDigit(at(i_))) ++i_;
    }
    if (isWordChar(at(i_)) || at(i_) == u'.') return false;  // 0b102, 1.2.3, 12abc
    // Only ASCII digits, the point, e, E and signs reach this line, so narrowing each unit to char
    // keeps the text intact for the C conversions.
    std::string text(s_.begin() + static_cast<std::ptrdiff_t>(start), s_.begin() + static_cast<std::ptrdiff_t>(i_));
    // Integers try signed 64 bits first, then unsigned. 9223372036854775808 overflows strtoll but
    // fits strtoull, so it becomes an unsigned Integer. 18446744073709551616 overflows both and
    // falls through to a Double.
    if (!real) {
      errno = 0;
      char* end = nullptr;
      long long value = std::strtoll(text.c_str(), &end, 10);
      if (errno != ERANGE) {
        token.kind = TokenKind::Integer;
        token.integer = value;
        return true;
      }
      // Up to 2^64 - 1 the literal stays an exact integer: an unsigned 64-bit number prints so.
      errno = 0;
      unsigned long long large = std::strtoull(text.c_str(), &end, 10);
      if (errno != ERANGE) {
        token.kind = TokenKind::Integer;
        token.isUnsigned = true;
        token.unsignedInteger = large;
        return true;
      }
    }
    token.kind = TokenKind::Double;
    token.real = std::strtod(text.c_str(), nullptr);
    return true;
  }

  // Either quote character opens a string, and only the same character closes it, so 'a"b' holds a
  // double quote. An unterminated string, or a backslash as the last unit, makes the token
  // Invalid.
  bool quoted(Token& token, char16_t quote) {
    ++i_;
    std::u16string out;
    while (true) {
      if (i_ >= s_.size()) return false;
      char16_t c = s_[i_];
      if (c == quote) {
        ++i_;
        break;
      }
      if (c != u'\\') {
        out += c;
        ++i_;
        continue;
      }
      char16_t e = at(i_ + 1);
      if (e == u'\0' && i_ + 1 >= s_.size()) return false;
      // Numeric escapes are tried first. A failed one such as "\xg" falls to the switch, whose
      // default keeps "\x" as written.
      if (numericEscape(out)) continue;
      switch (e) {
        case u'\\': out += u'\\'; break;
        case u'"': out += u'"'; break;
        case u'\'': out += u'\''; break;
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        default:  // kept with its backslash, so regex and LIKE patterns arrive as written
          out += u'\\';
          out += e;
      }
      i_ += 2;
    }
    token.kind = TokenKind::String;
    token.text = std::move(out);
    return true;
  }

  // %@ and %K become placeholders named by that character. For printf forms the length modifiers
  // are skipped and only the conversion letter is kept, so "%lld" yields the text "d".
  bool placeholder(Token& token) {
    ++i_;
    char16_t c = at(i_);
    if (c == u'@' || c == u'K') {
      ++i_;
      token.kind = TokenKind::Placeholder;
      token.text = c;
      return true;
    }
    // printf conversions with their length modifiers.
    while (at(i_) == u'l' || at(i_) == u'h' || at(i_) == u'q' || at(i_) == u'z') ++i_;
    c = at(i_);
    if (std::u16string_view(u"diuxXofeEgGaAsScC").find(c) == std::u16string_view::npos || c == u'\0') return false;
    ++i_;
    token.kind = TokenKind::Placeholder;
    token.text = c;
    return true;
  }

  bool punctuation(Token& token) {
    // Two-character operators come before their one-character prefixes and the first match wins,
    // so "<=" is never split into "<" and "=".
    static constexpr std::u16string_view operators[] = {u":=", u"==", u"!=", u"<>", u"<=", u"=<", u">=", u"=>", u"&&",
                                                        u"||", u"**", u"<<", u">>", u"=",  u"<",  u">",  u"!",  u"(",
                                                        u")",  u"{",  u"}",  u"[",  u"]",  u",",  u".",  u":",  u"+",
                                                        u"-",  u"*",  u"/",  u"&",  u"|",  u"^",  u"~"};
    for (std::u16string_view op : operators) {
      if (s_.compare(i_, op.size(), op.data(), op.size()) == 0) {
        token.kind = TokenKind::Punctuation;
        token.text = op;
        i_ += op.size();
        return true;
      }
    }
    return false;
  }

  const std::u16string& s_;
  size_t i_ = 0;
};

}  // namespace

// A case-insensitive membership test. Lengths outside 2..15 are rejected first, which also keeps
// the upper-cased copy within the 16-unit buffer.
bool isReservedWord(std::u16string_view word) {
  if (word.size() < 2 || word.size() > 15) return false;
  char16_t buffer[16];
  for (size_t k = 0; k < word.size(); ++k) buffer[k] = upper(word[k]);
  std::u16string_view upperWord(buffer, word.size());
  return std::find(kReservedWords.begin(), kReservedWords.end(), upperWord) != kReservedWords.end();
}

std::vector<Token> tokenize(const std::u16string& format) { return Lexer(format).run(); }

}  // namespace zvk::predicate

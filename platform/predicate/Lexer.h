// The tokens of the predicate format language and the lexer that makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvk::predicate {

enum class TokenKind {
  End,
  Identifier,   // a C identifier that is not a reserved word
  EscapedWord,  // #word: always a key
  AtWord,       // @count, @sum: a collection operator in a key path
  Keyword,      // a reserved word, text upper-cased
  String,
  Integer,
  Double,
  Variable,     // $name, text without the $
  Placeholder,  // text: the conversion ("@", "K", "d", "f", "s", ...)
  Punctuation,  // text: the operator or bracket
  Invalid,      // nothing valid starts here
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::u16string text;
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;  // an Integer past the signed range still fits here: isUnsigned
  bool isUnsigned = false;
  double real = 0;
  size_t offset = 0;  // where it starts in the format, in UTF-16 units
  size_t length = 0;  // how many units of the format it spans

  bool is(TokenKind k, const char16_t* t) const { return kind == k && text == t; }
  bool isPunct(const char16_t* t) const { return is(TokenKind::Punctuation, t); }
  bool isKeyword(const char16_t* t) const { return is(TokenKind::Keyword, t); }
};

// The whole format as tokens, ending with End; an Invalid token where the text stops making
// sense (the parser turns it into the parse error).
std::vector<Token> tokenize(const std::u16string& format);

}  // namespace zvk::predicate

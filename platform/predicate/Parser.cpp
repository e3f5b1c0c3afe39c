// The parser: recursive descent over the tokens, with a precedence table for the binary
// expression operators and a nesting limit.
#include "platform/predicate/Parser.h"

#include <array>
#include <functional>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Internal.h"
#include "platform/predicate/Lexer.h"

namespace zvk::predicate {
namespace {

// Binary expression operators, loosest first; all group to the left.
struct BinaryOperator {
  // Precedence, from 1 (loosest) to 8 (tightest); binary(n) tries only the rows whose level equals
  // n.
  int level;
  const char16_t* token;
  bool word;                 // UNION, INTERSECT, MINUS: identifiers in any letter case
  const char* selector;      // the function it builds, or null for a set operation
  NSExpressionType setType;  // for set operations
};

// Within one level, binaryOperatorAt returns the first row that matches the token. Because each
// level is parsed by a loop, "a - b - c" groups as (a - b) - c, and "2 ** 3 ** 2" groups as (2 **
// 3) ** 2.
constexpr std::array<BinaryOperator, 13> kBinaryOperators = {{
    {1, u"UNION", true, nullptr, NSUnionSetExpressionType},
    {1, u"INTERSECT", true, nullptr, NSIntersectSetExpressionType},
    {1, u"MINUS", true, nullptr, NSMinusSetExpressionType},
    {2, u"|", false, "bitwiseOr:with:", NSFunctionExpressionType},
    {3, u"^", false, "bitwiseXor:with:", NSFunctionExpressionType},
    {4, u"&", false, "bitwiseAnd:with:", NSFunctionExpressionType},
    {5, u"<<", false, "leftshift:by:", NSFunctionExpressionType},
    {5, u">>", false, "rightshift:by:", NSFunctionExpressionType},
    {6, u"+", false, "add:to:", NSFunctionExpressionType},
    {6, u"-", false, "from:subtract:", NSFunctionExpressionType},
    {7, u"*", false, "multiply:by:", NSFunctionExpressionType},
    {7, u"/", false, "divide:by:", NSFunctionExpressionType},
    {8, u"**", false, "raise:toPower:", NSFunctionExpressionType},
}};
// binary() hands off to unary() above this level, so it must equal the highest level in
// kBinaryOperators or rows above it would never be tried.
constexpr int kTightestBinaryLevel = 8;

// One accepted spelling of a comparison operator; keyword rows match only Keyword tokens, the
// others only Punctuation tokens.
struct ComparisonOperator {
  const char16_t* token;
  bool keyword;
  NSPredicateOperatorType type;
};

// Several spellings share one type (= and ==, <> and !=, =< and <=, => and >=). The two UTI rows
// share the custom-selector type, and comparison() picks the selector from the token text.
constexpr std::array<ComparisonOperator, 19> kComparisonOperators = {{
    {u"=", false, NSEqualToPredicateOperatorType},
    {u"==", false, NSEqualToPredicateOperatorType},
    {u"!=", false, NSNotEqualToPredicateOperatorType},
    {u"<>", false, NSNotEqualToPredicateOperatorType},
    {u"<", false, NSLessThanPredicateOperatorType},
    {u"<=", false, NSLessThanOrEqualToPredicateOperatorType},
    {u"=<", false, NSLessThanOrEqualToPredicateOperatorType},
    {u">", false, NSGreaterThanPredicateOperatorType},
    {u">=", false, NSGreaterThanOrEqualToPredicateOperatorType},
    {u"=>", false, NSGreaterThanOrEqualToPredicateOperatorType},
    {u"BETWEEN", true, NSBetweenPredicateOperatorType},
    {u"IN", true, NSInPredicateOperatorType},
    {u"CONTAINS", true, NSContainsPredicateOperatorType},
    {u"BEGINSWITH", true, NSBeginsWithPredicateOperatorType},
    {u"ENDSWITH", true, NSEndsWithPredicateOperatorType},
    {u"LIKE", true, NSLikePredicateOperatorType},
    {u"MATCHES", true, NSMatchesPredicateOperatorType},
    {u"UTI-CONFORMS-TO", true, NSCustomSelectorPredicateOperatorType},
    {u"UTI-EQUALS", true, NSCustomSelectorPredicateOperatorType},
}};

// Folds only ASCII a to z to upper case by subtracting 32, so every other character, including
// non-ASCII letters, must match exactly; for example "Union" equals "UNION" because 'n' (110)
// becomes 'N' (78).
bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

// Wraps UTF-16 text in an autoreleased NSString.
NSString* stringOf(const std::u16string& text) { return autoreleased(new NSString(text)); }

// Holds the token vector, a cursor into it, the current nesting depth, the index of the next
// argument and the first deferred argument error; each instance parses one format.
class Parser {
 public:
  // A null format raises NilFormat before tokenizing. The parentheses are matched once here, so
  // parenthesisHoldsPredicate can look past any "(" without rescanning.
  Parser(NSString* format, NSArray* arguments) : format_(format), arguments_(arguments) {
    if (!format) raise<Error::NilFormat>();
    tokens_ = tokenize(format->characters());
    matchParentheses();
  }

  // format -> orPredicate END
  NSPredicate* predicateOnly() {
    // The order matters: parse first, then expectEnd so that leftover tokens are a parse error,
    // and only then raise any deferred argument fault. A format that does not parse therefore
    // reports the parse error whatever its arguments are.
    return refusingDeepTrees([this] {
      NSPredicate* predicate = orPredicate();
      expectEnd();
      raiseArgumentFault();
      return predicate;
    });
  }

  // expressionFormat -> expression END
  NSExpression* expressionOnly() {
    // The same order as predicateOnly, for a lone expression.
    return refusingDeepTrees([this] {
      NSExpression* expression = this->expression();
      expectEnd();
      raiseArgumentFault();
      return expression;
    });
  }

 private:
  // Tokens.
  const Token& peek(size_t ahead = 0) const {
    // Lookahead past the end is clamped to the last token, the End token, so peek(1) near the end
    // reads End instead of going out of range; this relies on tokens_ never being empty.
    size_t k = std::min(position_ + ahead, tokens_.size() - 1);
    return tokens_[k];
  }
  const Token& take() {
    const Token& token = peek();
    // The cursor never moves past the last token, so taking repeatedly at the end keeps returning
    // End.
    if (position_ < tokens_.size() - 1) ++position_;
    return token;
  }
  bool acceptPunct(const char16_t* text) {
    if (!peek().isPunct(text)) return false;
    take();
    return true;
  }
  bool acceptKeyword(const char16_t* text) {
    if (!peek().isKeyword(text)) return false;
    take();
    return true;
  }
  void expectPunct(const char16_t* text) {
    if (!acceptPunct(text)) fail();
  }
  void expectEnd() {
    if (peek().kind != TokenKind::End) fail();
  }
  // The parse error at the token the parser stands on, or at a given one.
  [[noreturn]] void fail() const { failAt(peek()); }
  [[noreturn]] void failAt(const Token& token, const std::string& limit = {}) const {
    // The error's text is the token's own span of the format, cut by offset and length; limit
    // carries extra detail and is empty for ordinary syntax errors.
    raiseParseError(format_, token.offset, format_->characters().substr(token.offset, token.length), limit);
  }
  // The token just consumed, used to place errors raised after a take; at position 0 it is the
  // first token.
  const Token& previous() const { return tokens_[position_ ? position_ - 1 : 0]; }

  // A key path with an empty key ("", "a..b", or "e." from the escaped word e\x2e) has no text
  // that would read back as it, so the token that made it is the parse error.
  const std::u16string& keyPathText(const std::u16string& path, const Token& token) const {
    // Each of these shapes has an empty key: "" and ".a" start empty, "a." ends empty, and "a..b"
    // has an empty key between the dots; any other path is returned unchanged.
    if (path.empty() || path.front() == u'.' || path.back() == u'.' || path.find(u"..") != std::u16string::npos)
      failAt(token);
    return path;
  }

  // A tree deeper than the limit is refused by the node that would be too deep; in a format that
  // is the parse error, at the token that made it.
  template <class Parse>
  auto refusingDeepTrees(Parse parse) -> decltype(parse()) {
    // The whole parse runs inside this wrapper. An exception for a too-deep tree, raised while a
    // node is built, becomes a parse error at the last consumed token, with the exception's reason
    // passed on as the limit detail; every other exception is rethrown unchanged.
    try {
      return parse();
    } catch (NSException* exception) {
      if (!isTreeTooDeep(exception)) throw;
      // failAt never returns, so the function has no path that falls off its end.
      failAt(previous(), exception->reason()->utf8());
    }
  }

  static std::string nestingLimitText() {
    // The limit detail attached to the parse error when Nesting refuses another level; kMaxNesting
    // comes from the header.
    return "Brackets, NOT, unary operators and calls nest deeper than " + std::to_string(kMaxNesting) + " levels";
  }

  // Entered after each token that opens a construct the parser recurses into.
  struct Nesting {
    // Adds one level for each "(", NOT, "!", unary operator, index, call, SUBQUERY, CAST, TERNARY,
    // aggregate or assignment the parser recurses into. Past kMaxNesting it fails at the token
    // that opened the level, so recursion depth is bounded whatever the input.
    explicit Nesting(Parser& parser) : parser_(parser) {
      if (++parser_.depth_ > kMaxNesting) parser_.failAt(parser_.previous(), nestingLimitText());
    }
    // The depth is restored on every exit, including when an exception unwinds, so sibling
    // constructs do not add up: "(a) AND (b)" reaches depth 1, not 2.
    ~Nesting() { --parser_.depth_; }
    Parser& parser_;
  };

  // Each "(" token's matching ")" (or the End token), found in one pass, so that deciding what
  // a parenthesis holds costs nothing however often it is asked.
  void matchParentheses() {
    // Every entry starts at the last index (End), so an unmatched "(" maps to End. A ")" with no
    // open "(" is skipped here, and only the entries for "(" tokens are ever read.
    matching_.assign(tokens_.size(), tokens_.size() - 1);
    // A stack of the indices of open "(" tokens, innermost on top. For the tokens "( ( a ) )" at
    // indices 0 to 4, entry 1 becomes 3 and entry 0 becomes 4.
    std::vector<size_t> open;
    for (size_t k = 0; k < tokens_.size(); ++k) {
      if (tokens_[k].isPunct(u"(")) {
        open.push_back(k);
      } else if (tokens_[k].isPunct(u")") && !open.empty()) {
        matching_[open.back()] = k;
        open.pop_back();
      }
    }
  }

  // Predicates.
  // orPredicate -> andPredicate { ("OR" | "||") andPredicate }
  NSPredicate* orPredicate() {
    NSPredicate* first = andPredicate();
    // A lone child is returned unwrapped, so "a = 1" is not put inside a one-child OR.
    if (!peek().isKeyword(u"OR") && !peek().isPunct(u"||")) return first;
    // The operands collect into one flat list: "a OR b OR c" gives a single OR with three
    // subpredicates, not nested ORs.
    std::vector<NSObject*> children{first};
    while (acceptKeyword(u"OR") || acceptPunct(u"||")) children.push_back(andPredicate());
    return NSCompoundPredicate::orPredicateWithSubpredicates(NSArray::arrayWithVector(children));
  }

  // andPredicate -> notPredicate { ("AND" | "&&") notPredicate }
  NSPredicate* andPredicate() {
    NSPredicate* first = notPredicate();
    // Each OR operand is parsed by andPredicate, so AND binds tighter: "a OR b AND c" is a OR (b
    // AND c).
    if (!peek().isKeyword(u"AND") && !peek().isPunct(u"&&")) return first;
    std::vector<NSObject*> children{first};
    while (acceptKeyword(u"AND") || acceptPunct(u"&&")) children.push_back(notPredicate());
    return NSCompoundPredicate::andPredicateWithSubpredicates(NSArray::arrayWithVector(children));
  }

  // notPredicate -> ("NOT" | "!") notPredicate | "TRUEPREDICATE" | "FALSEPREDICATE"
  //               | "(" orPredicate ")" | comparison
  NSPredicate* notPredicate() {
    // NOT recurses into notPredicate, so "NOT NOT x" nests two levels deep and each NOT counts
    // against the nesting limit.
    if (acceptKeyword(u"NOT") || acceptPunct(u"!")) {
      Nesting nesting(*this);
      return NSCompoundPredicate::notPredicateWithSubpredicate(notPredicate());
    }
    if (acceptKeyword(u"TRUEPREDICATE")) return NSPredicate::predicateWithValue(true);
    if (acceptKeyword(u"FALSEPREDICATE")) return NSPredicate::predicateWithValue(false);
    // Only a "(" whose contents form a predicate is taken here; otherwise comparison() reads it as
    // a parenthesised expression, for example the left side of "(a + b) * 2 > 3".
    if (peek().isPunct(u"(") && parenthesisHoldsPredicate()) {
      // The "(" is taken before Nesting is entered, so a nesting failure points at that "(".
      take();
      Nesting nesting(*this);
      NSPredicate* inner = orPredicate();
      expectPunct(u")");
      return inner;
    }
    return comparison();
  }

  // "(" opens either a grouped predicate or a grouped expression; what follows the matching
  // ")" decides: an operator continues an expression, anything else ends a predicate.
  bool parenthesisHoldsPredicate() const {
    // Unbalanced (an Invalid token, always the last before End, also ends the matching):
    // the predicate path reports it.
    size_t k = matching_[position_];
    // For an unmatched "(", the entry points at End or at an Invalid token, and the predicate path
    // then reports the error.
    if (!tokens_[k].isPunct(u")")) return true;
    if (k + 1 >= tokens_.size()) return true;
    const Token& after = tokens_[k + 1];
    // "(a > 1) && b" and "(a > 1)," continue a predicate; any other punctuation, such as the "*"
    // in "(a + b) * 2", continues an expression.
    if (after.kind == TokenKind::Punctuation)
      return after.text == u")" || after.text == u"&&" || after.text == u"||" || after.text == u",";
    // After ")", the keywords AND and OR continue a predicate; any other keyword continues an
    // expression.
    if (after.kind == TokenKind::Keyword) return after.text == u"AND" || after.text == u"OR";
    // "(x) UNION y" continues an expression, because set operators are identifiers; any other
    // identifier after ")" is taken as ending a predicate.
    if (after.kind == TokenKind::Identifier) return !isSetOperatorWord(after.text);
    return true;
  }

  // Set operators arrive as Identifier tokens in any letter case, so they are compared ignoring
  // case rather than as keywords.
  static bool isSetOperatorWord(const std::u16string& word) {
    return equalsIgnoringCase(word, u"UNION") || equalsIgnoringCase(word, u"INTERSECT") ||
           equalsIgnoringCase(word, u"MINUS");
  }

  // comparison -> [ "ANY" | "SOME" | "ALL" | "NONE" ] expression
  //               ( comparisonOperator [ options ] expression | IDENTIFIER ":" expression )
  NSPredicate* comparison() {
    // NONE is parsed as ANY and negated at the end.
    NSComparisonPredicateModifier modifier = NSDirectPredicateModifier;
    bool none = false;
    if (acceptKeyword(u"ANY") || acceptKeyword(u"SOME")) {
      modifier = NSAnyPredicateModifier;
    } else if (acceptKeyword(u"ALL")) {
      modifier = NSAllPredicateModifier;
    } else if (acceptKeyword(u"NONE")) {
      modifier = NSAnyPredicateModifier;
      none = true;
    }
    NSExpression* left = expression();
    // The operator token is taken unconditionally; if it fits neither the selector form nor a
    // table row, the error points at it.
    const Token& op = take();
    // "lhs name: rhs": a comparison by the custom selector "name:"; no quantifier or options.
    // A reserved word as the name is written #word, as for a key.
    bool selectorName =
        (op.kind == TokenKind::Identifier && !isSetOperatorWord(op.text)) || op.kind == TokenKind::EscapedWord;
    // "price isCheap: 5" builds a comparison by the custom selector "isCheap:" with "price" on the
    // left and 5 on the right.
    if (selectorName && acceptPunct(u":")) {
      // The selector form allows no ANY, ALL or NONE; the error points at the selector's name.
      if (modifier != NSDirectPredicateModifier) failAt(op);
      NSString* selector = stringOf(op.text + u":");
      return NSComparisonPredicate::_predicateWithCustomSelector(left, expression(), selector);
    }
    const ComparisonOperator* found = nullptr;
    // A linear scan that keeps the first row whose kind and text both match the token.
    for (const ComparisonOperator& candidate : kComparisonOperators) {
      if (op.kind == (candidate.keyword ? TokenKind::Keyword : TokenKind::Punctuation) && op.text == candidate.token) {
        found = &candidate;
        break;
      }
    }
    if (!found) failAt(op);
    // Options sit between the operator and the right side, as in "name LIKE[cd] 'x'".
    NSUInteger options = comparisonOptions();
    NSExpression* right = expression();
    NSPredicate* predicate;
    if (found->type == NSCustomSelectorPredicateOperatorType) {
      // The UTI operators accept neither a quantifier nor options.
      if (modifier != NSDirectPredicateModifier || options) failAt(op);
      predicate = NSComparisonPredicate::_predicateWithCustomSelector(
          left, right,
          std::u16string_view(found->token) == u"UTI-EQUALS" ? NSSTR("UTIEquals:") : NSSTR("UTIConformsTo:"));
    } else {
      predicate = NSComparisonPredicate::predicateWithLeftExpression(left, right, modifier, found->type, options);
    }
    // "NONE tags = 'x'" becomes NOT (ANY tags == "x").
    return none ? NSCompoundPredicate::notPredicateWithSubpredicate(predicate) : predicate;
  }

  // [c], [cd], [ C d ]: letters in any case and order, repeats counted once.
  // options -> "[" { "c" | "d" | "n" } "]"
  NSUInteger comparisonOptions() {
    // Without "[", the comparison has no options and returns 0.
    if (!acceptPunct(u"[")) return 0;
    NSUInteger options = 0;
    bool any = false;
    // "[cd]" arrives as one identifier "cd" and "[ C d ]" as two; each letter ORs in one flag, so
    // repeated letters change nothing. The letter l is also accepted. Reaching End before "]"
    // fails, because End is not an identifier.
    while (!acceptPunct(u"]")) {
      const Token& word = take();
      if (word.kind != TokenKind::Identifier) failAt(word);
      for (char16_t letter : word.text) {
        switch (letter) {
          case u'c':
          case u'C': options |= NSCaseInsensitivePredicateOption; break;
          case u'd':
          case u'D': options |= NSDiacriticInsensitivePredicateOption; break;
          case u'n':
          case u'N': options |= NSNormalizedPredicateOption; break;
          case u'l':
          case u'L': options |= NSLocaleSensitivePredicateOption; break;
          default: failAt(word);
        }
        any = true;
      }
    }
    // "[]" alone fails at the "]" just accepted.
    if (!any) failAt(previous());
    return options;
  }

  // Expressions.
  // expression -> VARIABLE ":=" expression | binary(1)
  NSExpression* expression() {
    // An assignment needs two tokens of lookahead, a variable and then ":=", because "$x" alone is
    // a plain variable primary. The right side recurses, so "$a := $b := 1" is $a := ($b := 1).
    if (peek().kind == TokenKind::Variable && peek(1).isPunct(u":=")) {
      NSString* name = stringOf(take().text);
      take();
      Nesting nesting(*this);
      return NSExpression::_assignment(name, expression());
    }
    return binary(1);
  }

  // Word operators match Identifier tokens ignoring case; the others match their punctuation
  // exactly.
  const BinaryOperator* binaryOperatorAt(int level) const {
    const Token& token = peek();
    for (const BinaryOperator& op : kBinaryOperators) {
      if (op.level != level) continue;
      if (op.word ? token.kind == TokenKind::Identifier && equalsIgnoringCase(token.text, op.token)
                  : token.isPunct(op.token))
        return &op;
    }
    return nullptr;
  }

  // binary(n) -> binary(n+1) { operatorOfLevel(n) binary(n+1) }   (kBinaryOperators; n > 8: unary)
  NSExpression* binary(int level) {
    // Each operand passes through all eight levels before reaching unary(), a fixed number of
    // stack frames. A chain such as "a + a + a" grows in the while loop, not by recursion, so only
    // the tree-depth limit caught by refusingDeepTrees bounds its length.
    if (level > kTightestBinaryLevel) return unary();
    NSExpression* left = binary(level + 1);
    // A left fold: "1 - 2 - 3" becomes from:subtract:(from:subtract:(1, 2), 3).
    while (const BinaryOperator* op = binaryOperatorAt(level)) {
      take();
      NSExpression* right = binary(level + 1);
      // A null selector marks a set-operation row; setType then chooses which set expression to
      // build.
      if (!op->selector) {
        left = op->setType == NSUnionSetExpressionType       ? NSExpression::expressionForUnionSet(left, right)
               : op->setType == NSIntersectSetExpressionType ? NSExpression::expressionForIntersectSet(left, right)
                                                             : NSExpression::expressionForMinusSet(left, right);
      } else {
        left = NSExpression::expressionForFunction(NSString::stringWithUTF8String(op->selector),
                                                   NSArray::arrayWithObjects({left, right}));
      }
    }
    return left;
  }

  // unary -> "-" ( NUMBER | unary ) | "~" unary | postfix
  NSExpression* unary() {
    if (acceptPunct(u"-")) {
      Nesting nesting(*this);
      // Before a number literal the minus folds into a negative constant.
      if (peek().kind == TokenKind::Integer && peek().isUnsigned)
        return postfix(NSExpression::expressionForConstantValue(
            NSNumber::numberWithDouble(-static_cast<double>(take().unsignedInteger))));
      if (peek().kind == TokenKind::Integer) {
        // A signed integer literal is negated as int64 into a long long constant. postfix still
        // runs on the folded constant.
        int64_t value = take().integer;
        return postfix(NSExpression::expressionForConstantValue(NSNumber::numberWithLongLong(-value)));
      }
      if (peek().kind == TokenKind::Double)
        return postfix(NSExpression::expressionForConstantValue(NSNumber::numberWithDouble(-take().real)));
      // Any other operand becomes 0 minus the operand: "-x" is from:subtract:(0, x).
      NSExpression* operand = unary();
      return NSExpression::expressionForFunction(
          NSSTR("from:subtract:"),
          NSArray::arrayWithObjects({NSExpression::expressionForConstantValue(NSNumber::numberWithInt(0)), operand}));
    }
    // "~" always builds onesComplement:, with no folding, even before a literal.
    if (acceptPunct(u"~")) {
      Nesting nesting(*this);
      return NSExpression::expressionForFunction(NSSTR("onesComplement:"), NSArray::arrayWithObject(unary()));
    }
    return postfix(primary());
  }

  // Keys after dots gather into one key path, made once when something else follows: a long
  // path costs time in proportion to its length.
  // postfix -> primary { "." ( IDENTIFIER | "#"WORD | "@"WORD | "SELF" | VARIABLE )
  //                     | "[" ( "FIRST" | "LAST" | "SIZE" | expression ) "]" }
  NSExpression* postfix(NSExpression* base) {
    // Dotted keys gather here as text and are turned into a key path by withKeys when a variable
    // key, an index or the end of the postfix chain is reached.
    std::u16string keys;
    while (true) {
      if (acceptPunct(u".")) {
        const Token& key = take();
        if (key.kind == TokenKind::Identifier || key.kind == TokenKind::EscapedWord || key.kind == TokenKind::AtWord) {
          appendKey(keys, keyPathText(key.text, key));
        } else if (key.isKeyword(u"SELF")) {
          // After a dot, SELF means the ordinary key "self", not the evaluated object.
          appendKey(keys, u"self");  // the ordinary key self
        } else if (key.kind == TokenKind::Variable) {
          // Pending keys are flushed first. A SELF base then becomes a null base, so "SELF.$k" is
          // the variable key $k with no base.
          base = withKeys(base, keys);
          base =
              NSExpression::_keyFromVariable(base->expressionType() == NSEvaluatedObjectExpressionType ? nullptr : base,
                                             NSExpression::expressionForVariable(stringOf(key.text)));
        } else {
          failAt(key);
        }
      } else if (acceptPunct(u"[")) {
        // Each "[" index is one nesting level, and pending keys are flushed so the index applies
        // to the whole path: "a.b[0]" indexes a.b.
        Nesting nesting(*this);
        base = withKeys(base, keys);
        NSExpression* index;
        // FIRST, LAST and SIZE inside brackets become symbol constants; anything else is a full
        // expression, as in "a[$i + 1]".
        if (peek().isKeyword(u"FIRST") || peek().isKeyword(u"LAST") || peek().isKeyword(u"SIZE"))
          index = NSExpression::_symbolConstant(stringOf(take().text));
        else
          index = expression();
        expectPunct(u"]");
        base = NSExpression::_indexExpression(base, index);
      } else {
        return withKeys(base, keys);
      }
    }
  }

  // Joins keys with a dot; the first key gets no leading dot.
  static void appendKey(std::u16string& keys, const std::u16string& key) {
    if (!keys.empty()) keys += u'.';
    keys += key;
  }

  // base.keys: SELF.name is the key path name; a.b then .c is the key path a.b.c.
  static NSExpression* withKeys(NSExpression* base, std::u16string& keys) {
    // With no pending keys, the base passes through unchanged.
    if (keys.empty()) return base;
    NSExpression* result;
    // For SELF, the keys become a plain key path. For a key path without a variable key, the text
    // is merged onto the same base, so "a.b" followed by ".c" gives one path "a.b.c". Any other
    // base gets the keys as a key path from it.
    if (base->expressionType() == NSEvaluatedObjectExpressionType) {
      result = NSExpression::expressionForKeyPath(stringOf(keys));
    } else if (base->expressionType() == NSKeyPathExpressionType && !base->_hasVariableKey()) {
      result = NSExpression::_keyPathFrom(base->_keyPathBase(), stringOf(base->keyPath()->characters() + u"." + keys));
    } else {
      result = NSExpression::_keyPathFrom(base, stringOf(keys));
    }
    // The keys are taken by non-const reference and cleared here, so postfix can keep collecting
    // into the same buffer after a flush.
    keys.clear();
    return result;
  }

  // primary -> STRING | NUMBER | VARIABLE | "#"WORD | "@"WORD | PLACEHOLDER | keywordPrimary
  //            | identifierPrimary | "(" expression ")" | aggregate
  NSExpression* primary() {
    // Consumes the first token and dispatches on its kind.
    const Token& token = take();
    switch (token.kind) {
      case TokenKind::String: return NSExpression::expressionForConstantValue(stringOf(token.text));
      case TokenKind::Integer:
        // An integer flagged as unsigned becomes an unsigned long long number; any other integer
        // becomes a long long.
        if (token.isUnsigned)
          return NSExpression::expressionForConstantValue(NSNumber::numberWithUnsignedLongLong(token.unsignedInteger));
        return NSExpression::expressionForConstantValue(NSNumber::numberWithLongLong(token.integer));
      case TokenKind::Double: return NSExpression::expressionForConstantValue(NSNumber::numberWithDouble(token.real));
      case TokenKind::Variable: return NSExpression::expressionForVariable(stringOf(token.text));
      case TokenKind::EscapedWord:
      // Escaped words and @ words are key paths too, checked for empty keys like any other.
      case TokenKind::AtWord: return NSExpression::expressionForKeyPath(stringOf(keyPathText(token.text, token)));
      case TokenKind::Placeholder: return placeholder(token);
      case TokenKind::Keyword: return keywordPrimary(token);
      case TokenKind::Identifier: return identifierPrimary(token);
      case TokenKind::Punctuation:
        // A "(" reaching this point groups an expression, not a predicate; notPredicate has
        // already declined it.
        if (token.text == u"(") {
          Nesting nesting(*this);
          NSExpression* inner = expression();
          expectPunct(u")");
          return inner;
        }
        if (token.text == u"{") return aggregate();
        // Any other punctuation is an error at that token; failAt never returns, so control never
        // falls into the default case.
        failAt(token);
      default: failAt(token);
    }
  }

  // keywordPrimary -> "TRUE" | "YES" | "FALSE" | "NO" | "NULL" | "NIL" | "SELF" | "FIRST" | "LAST"
  //                   | "SIZE" | "ANYKEY" | "SUBQUERY" "(" expression "," VARIABLE "," orPredicate ")"
  //                   | "CAST" "(" expression "," expression ")"
  NSExpression* keywordPrimary(const Token& token) {
    const std::u16string& word = token.text;
    if (word == u"TRUE" || word == u"YES")
      return NSExpression::expressionForConstantValue(NSNumber::numberWithBool(true));
    if (word == u"FALSE" || word == u"NO")
      return NSExpression::expressionForConstantValue(NSNumber::numberWithBool(false));
    // NULL and NIL both become a constant with a null value.
    if (word == u"NULL" || word == u"NIL") return NSExpression::expressionForConstantValue(nullptr);
    if (word == u"SELF") return NSExpression::expressionForEvaluatedObject();
    // FIRST, LAST and SIZE are symbol constants even outside brackets.
    if (word == u"FIRST" || word == u"LAST" || word == u"SIZE") return NSExpression::_symbolConstant(stringOf(word));
    if (word == u"ANYKEY") return NSExpression::expressionForAnyKey();
    // "SUBQUERY(items, $i, $i.price > 5)": a collection expression, a variable token and a full
    // predicate, all inside one nesting level.
    if (word == u"SUBQUERY") {
      Nesting nesting(*this);
      expectPunct(u"(");
      NSExpression* collection = expression();
      expectPunct(u",");
      const Token& variable = take();
      // The second part must be a Variable token; anything else is an error at that token.
      if (variable.kind != TokenKind::Variable) failAt(variable);
      NSString* name = stringOf(variable.text);
      expectPunct(u",");
      NSPredicate* predicate = orPredicate();
      expectPunct(u")");
      return NSExpression::expressionForSubquery(collection, name, predicate);
    }
    if (word == u"CAST") {
      Nesting nesting(*this);
      expectPunct(u"(");
      NSExpression* value = expression();
      expectPunct(u",");
      NSExpression* type = expression();
      expectPunct(u")");
      return cast(value, type);
    }
    failAt(token);
  }

  // Folds only when both sides are constants, the value is a number and the type is the string
  // "NSDate". So CAST(0, "NSDate") becomes a date constant, while CAST(x, "NSDate") with a key
  // path x stays a castObject:toType: call. appendDate in the printer writes dates in this CAST
  // form, so a printed date reads back as a constant.
  static NSExpression* cast(NSExpression* value, NSExpression* type) {
    // A number literal cast to a date folds into a date constant, as a date passed with %@ is.
    if (value->expressionType() == NSConstantValueExpressionType &&
        type->expressionType() == NSConstantValueExpressionType) {
      auto* number = as<NSNumber>(value->constantValue());
      auto* name = as<NSString>(type->constantValue());
      if (number && name && name->isEqualToString(NSSTR("NSDate")))
        return NSExpression::expressionForConstantValue(
            NSDate::dateWithTimeIntervalSinceReferenceDate(number->doubleValue()));
    }
    return NSExpression::expressionForFunction(NSSTR("castObject:toType:"), NSArray::arrayWithObjects({value, type}));
  }

  // identifierPrimary -> "FUNCTION" callArguments | "TERNARY" conditional | IDENTIFIER callArguments
  //                      | IDENTIFIER ":" { IDENTIFIER ":" } callArguments | IDENTIFIER
  NSExpression* identifierPrimary(const Token& token) {
    const std::u16string& name = token.text;
    // A following "(" makes the identifier a call. FUNCTION and TERNARY are matched ignoring ASCII
    // case.
    if (peek().isPunct(u"(")) {
      if (equalsIgnoringCase(name, u"FUNCTION")) return targetedFunction();
      if (equalsIgnoringCase(name, u"TERNARY")) return conditional();
      std::vector<NSObject*> arguments = callArguments();
      // With no arguments the name is looked up as it is; with arguments a colon is added, so
      // "f(x, y)" looks up "f:".
      return namedFunction(arguments.empty() ? name : name + u":", arguments);
    }
    // Selector style: modulus:by:(1, 2).
    if (peek().isPunct(u":") && selectorCallAhead()) {
      std::u16string selector = name + u":";
      take();
      // Collects the remaining parts, as in "by:" of "modulus:by:"; each identifier must be
      // followed by ":".
      while (peek().kind == TokenKind::Identifier) {
        selector += take().text;
        expectPunct(u":");
        selector += u":";
      }
      std::vector<NSObject*> arguments = callArguments();
      return namedFunction(selector, arguments);
    }
    return NSExpression::expressionForKeyPath(stringOf(keyPathText(name, token)));
  }

  // Starts at the ":" after the name and steps over ": IDENT" pairs; it is true only when some ":"
  // is followed directly by "(". For "modulus:by:(1, 2)", the tokens ":", "by", ":", "(" give
  // true.
  bool selectorCallAhead() const {
    size_t k = position_;
    while (k + 1 < tokens_.size() && tokens_[k].isPunct(u":")) {
      if (tokens_[k + 1].isPunct(u"(")) return true;
      if (tokens_[k + 1].kind != TokenKind::Identifier) return false;
      k += 2;
    }
    return false;
  }

  // Unknown names raise FunctionName, and so do objectFrom:withIndex: and castObject:toType:,
  // which can only be built through "[...]" and CAST. The built function uses the table entry's
  // selector.
  NSExpression* namedFunction(const std::u16string& selector, const std::vector<NSObject*>& arguments) {
    const FunctionEntry* entry = functionNamed(selector);
    if (!entry || std::u16string_view(u"objectFrom:withIndex:") == selector ||
        std::u16string_view(u"castObject:toType:") == selector) {
      std::string text = stringOf(selector)->utf8();
      raise<Error::FunctionName>(text.c_str(), text.c_str());
    }
    return NSExpression::expressionForFunction(NSString::stringWithUTF8String(entry->selector),
                                               NSArray::arrayWithVector(arguments));
  }

  // callArguments -> "(" [ expression { "," expression } ] ")"
  std::vector<NSObject*> callArguments() {
    // The nesting level is entered before "(" is expected, so every call counts as one level.
    Nesting nesting(*this);
    expectPunct(u"(");
    std::vector<NSObject*> arguments;
    // "()" gives an empty argument list.
    if (acceptPunct(u")")) return arguments;
    do arguments.push_back(expression());
    while (acceptPunct(u","));
    expectPunct(u")");
    return arguments;
  }

  // targetedFunction -> "FUNCTION" "(" expression "," STRING { "," expression } ")"
  NSExpression* targetedFunction() {
    // previous() is still the FUNCTION identifier here, because callArguments has not yet taken
    // the "(", so errors point at the name.
    const Token& name_token = previous();
    std::vector<NSObject*> arguments = callArguments();
    // A target and a selector are both required: "FUNCTION($obj, 'name:', 1)" has target $obj,
    // selector "name:" and the arguments [1].
    if (arguments.size() < 2) failAt(name_token);
    auto* selector = static_cast<NSExpression*>(arguments[1]);
    NSString* name =
        selector->expressionType() == NSConstantValueExpressionType ? as<NSString>(selector->constantValue()) : nullptr;
    if (!name) failAt(name_token);
    return NSExpression::expressionForFunction(
        static_cast<NSExpression*>(arguments[0]), name,
        NSArray::arrayWithVector(std::vector<NSObject*>(arguments.begin() + 2, arguments.end())));
  }

  // conditional -> "(" orPredicate "," expression "," expression ")"
  NSExpression* conditional() {
    // "TERNARY(a > 1, x, y)": a full predicate followed by two expressions.
    Nesting nesting(*this);
    expectPunct(u"(");
    NSPredicate* predicate = orPredicate();
    expectPunct(u",");
    NSExpression* whenTrue = expression();
    expectPunct(u",");
    NSExpression* whenFalse = expression();
    expectPunct(u")");
    return NSExpression::expressionForConditional(predicate, whenTrue, whenFalse);
  }

  // aggregate -> "{" [ expression { "," expression } ] "}"
  NSExpression* aggregate() {
    Nesting nesting(*this);
    std::vector<NSObject*> members;
    // "{}" gives an empty aggregate.
    if (!acceptPunct(u"}")) {
      do members.push_back(expression());
      while (acceptPunct(u","));
      expectPunct(u"}");
    }
    return NSExpression::expressionForAggregate(NSArray::arrayWithVector(members));
  }

  // A placeholder whose argument is missing or of the wrong kind is reported once the whole format
  // has parsed: a format that does not parse gives the parse error whatever its arguments. Until
  // then an empty string stands in, which fits wherever an argument may go.
  template <Error error, class... Arguments>
  NSExpression* argumentFault(Arguments... arguments) {
    // Only the first fault is kept, and later ones are ignored. Its arguments are captured by
    // value because the error is raised only after the whole parse.
    if (!argumentFault_) argumentFault_ = [=] { raise<error>(arguments...); };
    return NSExpression::expressionForConstantValue(NSString::string());
  }
  void raiseArgumentFault() const {
    if (argumentFault_) argumentFault_();
  }

  // placeholder -> "%@" | "%K" | "%d" | "%f" | ... (each takes the next argument)
  NSExpression* placeholder(const Token& token) {
    // Each placeholder takes the next argument in parse order. When the arguments are missing or
    // used up, the error is deferred and the argument index does not advance.
    if (!arguments_ || nextArgument_ >= arguments_->count())
      return argumentFault<Error::TooFewArguments>(format_->UTF8String());
    NSObject* argument = arguments_->objectAtIndex(nextArgument_++);
    // Dispatches on the placeholder's letter, the first character of the token text, as the cases
    // show.
    switch (token.text[0]) {
      case u'@':
        // For %@, a predicate argument is refused, an expression is inserted as it is, and any
        // other object becomes a constant.
        if (dynamic_cast<NSPredicate*>(argument)) return argumentFault<Error::PredicateArgument>(argument);
        if (auto* expression = dynamic_cast<NSExpression*>(argument)) return expression;
        return NSExpression::expressionForConstantValue(argument);
      case u'K': {
        auto* key = as<NSString>(argument);
        if (!key) return argumentFault<Error::KeyNotString>(argument);
        // A %K key with an empty key fails here at once, at the placeholder, not through the
        // deferred fault.
        keyPathText(key->characters(), token);
        return NSExpression::expressionForKeyPath(key);
      }
      case u's':
      case u'S':
      case u'c':
      case u'C':
        // For %s, %S, %c and %C, a string stays as it is; any other object contributes its
        // description.
        return NSExpression::expressionForConstantValue(as<NSString>(argument) ? argument : argument->description());
      case u'f':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        // The floating-point letters take the argument's double value; every other letter, such as
        // d, takes its long long value.
        return NSExpression::expressionForConstantValue(NSNumber::numberWithDouble(numberOf(argument, token).second));
      default:
        return NSExpression::expressionForConstantValue(NSNumber::numberWithLongLong(numberOf(argument, token).first));
    }
  }

  std::pair<long long, double> numberOf(NSObject* argument, const Token& token) const {
    // Only numbers and strings convert; any other argument fails immediately at the placeholder.
    if (auto* number = as<NSNumber>(argument)) return {number->longLongValue(), number->doubleValue()};
    if (auto* string = as<NSString>(argument)) return {string->longLongValue(), string->doubleValue()};
    failAt(token);
  }

  // Kept for error text; every parse error is located in this format.
  NSString* format_;
  // May be null, which makes every placeholder a deferred TooFewArguments fault.
  NSArray* arguments_;
  // The last token is always the End token, which peek and take rely on.
  std::vector<Token> tokens_;
  // Parallel to tokens_: for each "(", the index of its ")" or of the last token.
  std::vector<size_t> matching_;
  // The index of the current token, never past the last one.
  size_t position_ = 0;
  // The index of the argument the next placeholder takes.
  NSUInteger nextArgument_ = 0;
  // The number of Nesting levels currently entered.
  int depth_ = 0;
  // Empty until the first argument fault, which raiseArgumentFault raises after a successful
  // parse.
  std::function<void()> argumentFault_;
};

}  // namespace

// Each call builds a fresh Parser, so no state carries over from one parse to the next.
NSPredicate* parsePredicate(NSString* format, NSArray* arguments) { return Parser(format, arguments).predicateOnly(); }
NSExpression* parseExpression(NSString* format, NSArray* arguments) {
  return Parser(format, arguments).expressionOnly();
}

}  // namespace zvk::predicate

NSPredicate* NSPredicate::predicateWithFormat(NSString* format, NSArray* arguments) {
  return zvk::predicate::parsePredicate(format, arguments);
}

NSExpression* NSExpression::expressionWithFormat(NSString* format, NSArray* arguments) {
  return zvk::predicate::parseExpression(format, arguments);
}

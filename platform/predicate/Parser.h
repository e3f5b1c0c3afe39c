// The parser: format text and argument array to a predicate or expression tree.
#pragma once

#include "platform/predicate/Internal.h"
#include "platform/predicate/NSPredicate.h"

namespace zvk::predicate {

// Brackets, NOT, unary operators and function calls nested deeper than this are refused, so no
// input can recurse without bound; and so is any tree deeper than kMaxTreeDepth, however flat
// its text (a + a + a ...: a chain of N operands is N levels deep). Either refusal is the parse
// error, with the limit passed in its userInfo under "detail". The printed form of a tree nests at most two of these
// per level of the tree (NOT and a parenthesis), so whatever parses also parses again from its print.
constexpr int kMaxNesting = 2 * static_cast<int>(kMaxTreeDepth);

// Autoreleased results; raise NSInvalidArgumentException for bad formats and arguments.
NSPredicate* parsePredicate(NSString* format, NSArray* arguments);
NSExpression* parseExpression(NSString* format, NSArray* arguments);

}  // namespace zvk::predicate

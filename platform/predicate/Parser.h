// The parser: format text and argument array to a predicate or expression tree.
#pragma once

#include "platform/predicate/NSPredicate.h"

namespace zvk::predicate {

// Nesting deeper than this (parentheses, NOT, unary operators, function arguments) is refused,
// so no input can recurse without bound.
constexpr int kMaxNesting = 200;

// Autoreleased results; raise NSInvalidArgumentException for bad formats and arguments.
NSPredicate* parsePredicate(NSString* format, NSArray* arguments);
NSExpression* parseExpression(NSString* format, NSArray* arguments);

}  // namespace zvk::predicate

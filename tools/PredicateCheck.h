// What the command checks in a predicate before it searches with it, so that a mistake fails
// loudly instead of matching nothing: keys outside the attribute catalogue (a warning with the
// names the user may have meant), constants of the wrong type for their attribute and regular
// expressions that do not compile (errors: they hold for every file). And the text of a parse
// error, with a caret under the place the parser stopped.
#pragma once

#include <string>
#include <vector>

class NSException;
class NSPredicate;

namespace zvk::tool {

struct PredicateFindings {
  std::vector<std::string> errors;    // the search cannot give a meaningful answer
  std::vector<std::string> warnings;  // it can, but probably not the one meant
};

// PREDICATE: a tree made by the platform's predicate engine.
PredicateFindings checkPredicate(const NSPredicate* predicate);

// "NAME is not an attribute the search knows (did you mean ...?)".
std::string unknownAttributeText(const std::string& name);

// Lines describing why FORMAT did not parse: one line of reason and, when the exception's
// userInfo carries the position ("position": UTF-16 offset into the format, "token": the text
// found there), the format and a caret line under that place. A limit the format passed ("detail")
// follows the reason in parentheses. Each line ends in '\n'.
std::string parseErrorText(const std::string& format, const NSException* exception);

}  // namespace zvk::tool

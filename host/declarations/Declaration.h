// Parsed host-language declarations of members, events and constants, as class records carry them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvk::host {

// A type as written: a name ("Integer", "NSPredicateZVK", "folderitem") and whether it is an array.
struct TypeName {
  std::string name;
  bool isArray = false;
  bool operator==(const TypeName&) const = default;
};

struct Parameter {
  std::string name;
  TypeName type;
  bool byRef = false;
  bool assigns = false;                     // "Assigns v as T": the assigned value, always the last parameter
  std::optional<std::string> defaultValue;  // "x as Integer = 5" gives "5"
};

// "name(params) as Type", "name as Type", "name", "name()"; events have the same shape.
struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  std::optional<TypeName> result;
  bool hasParentheses = false;

  // Name, parameter modifiers and types, result type, lower-cased; parameter names and default
  // values are left out, so two spellings of one member compare equal.
  std::string signature() const;
  // How many arguments a call may pass: [required, all].
  size_t requiredParameterCount() const;
};

// "kAnd = 1", "kName as String = \"x\"": the value text as written (quotes kept off for strings).
struct ConstantDeclaration {
  std::string name;
  std::optional<TypeName> type;
  std::string value;
  bool quoted = false;
};

// Each gives nullopt and fills error with why the text is not a declaration.
std::optional<Declaration> parseDeclaration(std::string_view text, std::string& error);
std::optional<ConstantDeclaration> parseConstant(std::string_view text, std::string& error);
// The signature of a written declaration, or "" when it does not parse.
std::string signatureOf(std::string_view text);

// Names fold ASCII letters only, as the C locale's tolower() does: one byte's folded value (as
// unsigned, so that folded bytes order as bytes do).
inline unsigned char foldedByte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string lowercased(std::string_view text);

}  // namespace zvk::host

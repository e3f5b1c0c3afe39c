// Parser of member, event and constant declarations: a small hand-written scanner, keywords
// case-insensitive, any spacing.
#include "host/declarations/Declaration.h"

#include <cctype>

namespace zvk::host {

namespace {

// An identifier starts with a letter or underscore. Later characters may include dots, so a dotted
// name such as a.b scans as one identifier.
bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Walks the text by position. peek, accept, atEnd, identifier and rawUntil skip whitespace first,
// which is what lets spacing vary freely.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool atEnd() {
    skipSpace();
    return pos_ >= text_.size();
  }
  // Does not consume; accept consumes only on a match.
  bool peek(char c) {
    skipSpace();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  bool accept(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  // Returns nullopt when no identifier starts here, having moved past nothing but whitespace.
  std::optional<std::string> identifier() {
    skipSpace();
    if (pos_ >= text_.size() || !isIdentifierStart(text_[pos_])) return std::nullopt;
    size_t start = pos_;
    while (pos_ < text_.size() && isIdentifierPart(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }
  // Accepts the keyword only when a whole identifier spells it.
  bool acceptKeyword(std::string_view keyword) {
    size_t saved = pos_;
    auto word = identifier();
    // The whole identifier must match. "assigns" matches "Assigns", but "AsX" is read whole and
    // rejected, so "As" never matches a prefix. On failure the saved position is restored,
    // including any skipped space.
    if (word && equalsIgnoringCase(*word, keyword)) return true;
    pos_ = saved;
    return false;
  }
  // The raw text up to (not including) the first of stops outside quotes, trimmed.
  std::string rawUntil(std::string_view stops) {
    skipSpace();
    size_t start = pos_;
    bool quoted = false;
    // A quote toggles quoting, so a stop character inside "..." does not end the value. With stops
    // ",)", the text "a,b", x yields "a,b" with its quotes. With empty stops, the rest of the text
    // is taken.
    while (pos_ < text_.size() && (quoted || stops.find(text_[pos_]) == std::string_view::npos)) {
      if (text_[pos_] == '"') quoted = !quoted;
      ++pos_;
    }
    std::string raw(text_.substr(start, pos_ - start));
    while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back()))) raw.pop_back();
    return raw;
  }
  std::string_view rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Consumes "(" even when ")" does not follow. Callers then report an error, so the position no
// longer matters.
bool acceptEmptyParentheses(Scanner& scanner) {
  if (!scanner.accept('(')) return false;
  return scanner.accept(')');
}

std::optional<TypeName> parseType(Scanner& scanner, std::string& error) {
  auto name = scanner.identifier();
  if (!name) {
    error = "a type name is missing after \"as\"";
    return std::nullopt;
  }
  TypeName type{*name, false};
  // A following "(" must be "()" to mark an array; "(3)" is an error.
  if (scanner.peek('(')) {
    if (!acceptEmptyParentheses(scanner)) {
      error = "an array type is written \"T()\"";
      return std::nullopt;
    }
    type.isArray = true;
  }
  return type;
}

std::optional<Parameter> parseParameter(Scanner& scanner, std::string& error) {
  Parameter parameter;
  // Modifiers may repeat in any order, and a later ByVal overrides an earlier ByRef.
  for (;;) {
    if (scanner.acceptKeyword("ByRef"))
      parameter.byRef = true;
    else if (scanner.acceptKeyword("ByVal"))
      parameter.byRef = false;
    else if (scanner.acceptKeyword("Assigns"))
      parameter.assigns = true;
    else
      break;
  }
  auto name = scanner.identifier();
  if (!name) {
    error = "a parameter name is missing";
    return std::nullopt;
  }
  parameter.name = *name;
  bool arrayName = false;
  if (scanner.peek('(')) {
    if (!acceptEmptyParentheses(scanner)) {
      error = "parameter \"" + parameter.name + "\": an array parameter is written \"x() as T\"";
      return std::nullopt;
    }
    arrayName = true;
  }
  if (!scanner.acceptKeyword("As")) {
    error = "parameter \"" + parameter.name + "\" has no type (\"as T\")";
    return std::nullopt;
  }
  auto type = parseType(scanner, error);
  if (!type) return std::nullopt;
  parameter.type = *type;
  // The array mark may sit on the name ("x() As T") or on the type ("x As T()"); either one sets
  // isArray.
  parameter.type.isArray = parameter.type.isArray || arrayName;
  if (scanner.accept('=')) {
    // The default is kept as raw text up to the next comma or closing parenthesis outside quotes.
    std::string value = scanner.rawUntil(",)");
    if (value.empty()) {
      error = "parameter \"" + parameter.name + "\" has an empty default value";
      return std::nullopt;
    }
    parameter.defaultValue = value;
  }
  return parameter;
}

}  // namespace

// Member and type names are compared on every call: ASCII folding inline, as the C locale's
// tolower() folds, without a library call per byte.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Strings of different lengths never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Bytes are folded only when they differ, so equal bytes skip the fold.
    if (a[i] != b[i] && foldedByte(a[i]) != foldedByte(b[i])) return false;
  }
  return true;
}

std::string lowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Builds a lowercased key from the name, parameter modifiers and types, leaving out parameter
// names and defaults. For example, "Foo(ByRef x As Integer, y() As String) As Boolean" gives
// "foo(byref integer,string()) as boolean".
std::string Declaration::signature() const {
  std::string out = lowercased(name) + "(";
  for (size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& p = parameters[i];
    if (i > 0) out += ",";
    if (p.byRef) out += "byref ";
    if (p.assigns) out += "assigns ";
    out += lowercased(p.type.name);
    if (p.type.isArray) out += "()";
  }
  out += ")";
  if (result) out += " as " + lowercased(result->name) + (result->isArray ? "()" : "");
  return out;
}

size_t Declaration::requiredParameterCount() const {
  size_t required = 0;
  for (size_t i = 0; i < parameters.size(); ++i) {
    // Counts up to the last parameter without a default. (a, b = 1) gives 1. (a, b = 1, Assigns c)
    // gives 3, because the trailing Assigns parameter has no default.
    if (!parameters[i].defaultValue) required = i + 1;
  }
  return required;
}

std::optional<Declaration> parseDeclaration(std::string_view text, std::string& error) {
  Scanner scanner(text);
  Declaration declaration;
  auto name = scanner.identifier();
  if (!name) {
    error = "a declaration starts with a name";
    return std::nullopt;
  }
  declaration.name = *name;
  // hasParentheses tells "Name()" apart from a bare "Name", though both have no parameters.
  if (scanner.accept('(')) {
    declaration.hasParentheses = true;
    if (!scanner.accept(')')) {
      for (;;) {
        auto parameter = parseParameter(scanner, error);
        if (!parameter) return std::nullopt;
        declaration.parameters.push_back(std::move(*parameter));
        if (scanner.accept(')')) break;
        if (!scanner.accept(',')) {
          error = "expected \",\" or \")\" after parameter \"" + declaration.parameters.back().name + "\"";
          return std::nullopt;
        }
      }
    }
  }
  // The keyword "As" after the name or the parameter list introduces the result type.
  if (scanner.acceptKeyword("As")) {
    auto type = parseType(scanner, error);
    if (!type) return std::nullopt;
    declaration.result = *type;
  }
  // Any text left over, for example a stray comma, fails the whole declaration.
  if (!scanner.atEnd()) {
    error = "unexpected text \"" + std::string(scanner.rest()) + "\"";
    return std::nullopt;
  }
  for (size_t i = 0; i < declaration.parameters.size(); ++i) {
    const Parameter& p = declaration.parameters[i];
    if (p.assigns && i + 1 != declaration.parameters.size()) {
      error = "only the last parameter may be \"Assigns\" (\"" + p.name + "\")";
      return std::nullopt;
    }
    // Once a default appears, every later parameter needs one, except the Assigns parameter, which
    // may follow optional ones.
    if (!p.defaultValue && i > 0 && declaration.parameters[i - 1].defaultValue && !p.assigns) {
      error = "parameter \"" + p.name + "\" follows an optional parameter but has no default";
      return std::nullopt;
    }
  }
  return declaration;
}

std::optional<ConstantDeclaration> parseConstant(std::string_view text, std::string& error) {
  Scanner scanner(text);
  ConstantDeclaration constant;
  auto name = scanner.identifier();
  if (!name) {
    error = "a constant starts with a name";
    return std::nullopt;
  }
  constant.name = *name;
  if (scanner.acceptKeyword("As")) {
    auto type = parseType(scanner, error);
    if (!type) return std::nullopt;
    constant.type = *type;
  }
  if (!scanner.accept('=')) {
    error = "constant \"" + constant.name + "\" has no value (\"= value\")";
    return std::nullopt;
  }
  // Empty stops take the rest of the text as the value, quotes included.
  std::string value = scanner.rawUntil("");
  if (value.empty()) {
    error = "constant \"" + constant.name + "\" has an empty value";
    return std::nullopt;
  }
  // A value that starts with a quote must end with one. Its outer quotes are stripped and quoted
  // is set, so = "hi" gives the value hi. Any inner quotes are kept as written.
  if (value.front() == '"') {
    if (value.size() < 2 || value.back() != '"') {
      error = "constant \"" + constant.name + "\" has an unterminated string";
      return std::nullopt;
    }
    constant.value = value.substr(1, value.size() - 2);
    constant.quoted = true;
  } else {
    constant.value = value;
  }
  return constant;
}

// Gives "" for text that does not parse, and the parse error is discarded.
std::string signatureOf(std::string_view text) {
  std::string error;
  auto declaration = parseDeclaration(text, error);
  return declaration ? declaration->signature() : std::string();
}

}  // namespace zvk::host

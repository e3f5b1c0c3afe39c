// The host's declaration parser: any text as a member declaration and as a constant. What parses
// is written back in canonical form, which must parse to the same declaration; what does not
// parse must say why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "host/declarations/Declaration.h"
#include "host/declarations/ValueType.h"

using namespace zvk::host;

namespace {

// An array type is written as its element name followed by "()".
std::string typeText(const TypeName& type) { return type.name + (type.isArray ? "()" : ""); }

// Rebuilds the text the parser should accept: the name, and parentheses only when the original had
// them, so "F" and "F()" stay distinct. Each parameter is written as ByRef, then Assigns, then
// "name As type" and an optional " = default". The result type comes last.
std::string canonicalText(const Declaration& declaration) {
  std::string text = declaration.name;
  if (declaration.hasParentheses) {
    text += "(";
    for (size_t i = 0; i < declaration.parameters.size(); ++i) {
      const Parameter& parameter = declaration.parameters[i];
      if (i) text += ", ";
      if (parameter.byRef) text += "ByRef ";
      if (parameter.assigns) text += "Assigns ";
      text += parameter.name + " As " + typeText(parameter.type);
      if (parameter.defaultValue) text += " = " + *parameter.defaultValue;
    }
    text += ")";
  }
  if (declaration.result) text += " As " + typeText(*declaration.result);
  return text;
}

// Compares field by field rather than by canonical text, so two declarations that print alike but
// parse apart are still caught.
bool same(const Declaration& a, const Declaration& b) {
  if (a.name != b.name || a.result != b.result || a.hasParentheses != b.hasParentheses ||
      a.parameters.size() != b.parameters.size())
    return false;
  for (size_t i = 0; i < a.parameters.size(); ++i) {
    const Parameter &p = a.parameters[i], &q = b.parameters[i];
    if (p.name != q.name || p.type != q.type || p.byRef != q.byRef || p.assigns != q.assigns ||
        p.defaultValue != q.defaultValue)
      return false;
  }
  return true;
}

void checkDeclaration(std::string_view text) {
  std::string error;
  auto declaration = parseDeclaration(text, error);
  std::string source(text);
  if (!declaration) {
    // A refusal must carry a reason, and signatureOf must agree that the text is not a
    // declaration.
    if (error.empty()) zvk::fuzz::fail("a declaration is refused without a reason: " + source);
    if (!signatureOf(text).empty()) zvk::fuzz::fail("a refused declaration has a signature: " + source);
    return;
  }
  if (declaration->name.empty()) zvk::fuzz::fail("a declaration without a name parses: " + source);
  // signatureOf on the raw text must give the same signature as the parsed declaration.
  if (signatureOf(text) != declaration->signature()) zvk::fuzz::fail("signatureOf disagrees: " + source);
  if (declaration->requiredParameterCount() > declaration->parameters.size())
    zvk::fuzz::fail("more parameters required than declared: " + source);
  // The results are discarded. The calls run only so that any crash or abort inside the type
  // mapping, for any type the parser accepts, surfaces as a fuzzer finding.
  valueTypeOf(declaration->result);
  for (const Parameter& parameter : declaration->parameters) ffiTypeOf(valueTypeOf(parameter.type));

  std::string canonical = canonicalText(*declaration), canonicalError;
  // The canonical form is parsed again and must succeed and match the first parse in every field.
  auto again = parseDeclaration(canonical, canonicalError);
  if (!again)
    zvk::fuzz::fail("the canonical form does not parse (" + canonicalError + "): " + source + " -> " + canonical);
  if (!same(*declaration, *again))
    zvk::fuzz::fail("the canonical form parses differently: " + source + " -> " + canonical);
}

void checkConstant(std::string_view text) {
  std::string error;
  auto constant = parseConstant(text, error);
  std::string source(text);
  if (!constant) {
    if (error.empty()) zvk::fuzz::fail("a constant is refused without a reason: " + source);
    return;
  }
  if (constant->type) valueTypeOf(*constant->type);
  std::string canonical = constant->name;
  if (constant->type) canonical += " As " + typeText(*constant->type);
  // A value that was quoted is written back inside double quotes, so the reparsed constant keeps
  // its quoted flag.
  canonical += " = " + (constant->quoted ? "\"" + constant->value + "\"" : constant->value);
  std::string canonicalError;
  auto again = parseConstant(canonical, canonicalError);
  if (!again) zvk::fuzz::fail("the canonical constant does not parse (" + canonicalError + "): " + source);
  if (again->name != constant->name || again->type != constant->type || again->value != constant->value ||
      again->quoted != constant->quoted)
    zvk::fuzz::fail("the canonical constant parses differently: " + source + " -> " + canonical);
}

}  // namespace

// Every input is tried both as a declaration and as a constant. Failures abort inside the checks,
// so the return value is always 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  checkDeclaration(text);
  checkConstant(text);
  return 0;
}

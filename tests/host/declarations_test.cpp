// The declaration parser: members, events, constants and their signatures.
#include <ffi.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "host/declarations/Declaration.h"
#include "host/declarations/ValueType.h"

using namespace zvk::host;

namespace {

// One member declaration as the plug-in would write it, the normalized signature the parser must
// produce from it, and how many parameters a call must supply.
struct MemberCase {
  const char* text;
  const char* signature;  // "" when the text must be refused
  size_t required;
};

// The signature lowercases the name and types, drops parameter names and defaults, keeps "byref"
// and "assigns" but not ByVal, marks arrays with "()", and adds "as type" only when a result is
// declared. The required count stops at the first default, so "sum(a, b = 10)" gives 1, and an
// Assigns parameter still counts. The refused rows cover a missing name, a missing or empty type,
// an unclosed list, Assigns before the last parameter, a default followed by a parameter without
// one, trailing text, and an array with a bound.
const MemberCase kMembers[] = {
    {"isStarted as boolean", "isstarted() as boolean", 0},
    {"stopQuery", "stopquery()", 0},
    {"Constructor(predicateFormat as string, arguments() as variant)", "constructor(string,variant())", 2},
    {"searchScopes as string()", "searchscopes() as string()", 0},
    {"LenB( s as string ) as integer", "lenb(string) as integer", 1},
    {"VarType(value As Variant) As Int32", "vartype(variant) as int32", 1},
    {"Value(key As Variant, Assigns _value As Variant)", "value(variant,assigns variant)", 2},
    {"Swap(ByRef a as Integer, ByVal b as Integer)", "swap(byref integer,integer)", 2},
    {"sum(a as Integer, b as Integer = 10) as Integer", "sum(integer,integer) as integer", 1},
    {"f(s as String = \"a, b\") as Integer", "f(string) as integer", 0},
    {"  spaced  (  x   AS  Double  )  AS  Single ", "spaced(double) as single", 1},
    {"DidUpdate(n as NSNotificationZVK)", "didupdate(nsnotificationzvk)", 1},
    {"x() as T", "x() as t", 0},
    // refused
    {"", "", 0},
    {"(a as Integer)", "", 0},
    {"f(a)", "", 0},
    {"f(a as)", "", 0},
    {"f(a as Integer", "", 0},
    {"f(Assigns a as Integer, b as Integer)", "", 0},
    {"f(a as Integer = 1, b as Integer)", "", 0},
    {"f as Integer extra", "", 0},
    {"f(a as Integer(1))", "", 0},
};

// A refusal must give both a null result and a non-empty error. A success prints the parser's
// error if it is unexpectedly null.
TEST(Declarations, MembersParseToTheirSignatures) {
  for (const MemberCase& c : kMembers) {
    std::string error;
    auto declaration = parseDeclaration(c.text, error);
    if (c.signature[0] == '\0') {
      EXPECT_FALSE(declaration) << c.text;
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    ASSERT_TRUE(declaration) << c.text << ": " << error;
    EXPECT_EQ(declaration->signature(), c.signature) << c.text;
    EXPECT_EQ(declaration->requiredParameterCount(), c.required) << c.text;
  }
}

// Parameters keep their names in the original case and their default text verbatim, "-5" included.
// "paths() as string" is an array whatever its element type, and a declaration without "as" has no
// result.
TEST(Declarations, ParametersKeepNamesModifiersAndDefaults) {
  std::string error;
  auto d = parseDeclaration("setSearchScopes(paths() as string, ByRef n As Int32 = -5)", error);
  ASSERT_TRUE(d) << error;
  ASSERT_EQ(d->parameters.size(), 2u);
  EXPECT_EQ(d->parameters[0].name, "paths");
  EXPECT_TRUE(d->parameters[0].type.isArray);
  EXPECT_EQ(valueTypeOf(d->parameters[0].type), ValueType::Array);
  EXPECT_TRUE(d->parameters[1].byRef);
  EXPECT_EQ(d->parameters[1].defaultValue, "-5");
  EXPECT_EQ(valueTypeOf(d->parameters[1].type), ValueType::Int32);
  EXPECT_FALSE(d->result);
}

// A quoted constant's value is stored without its quotes and with quoted set. A type is recorded
// only when "as" is given. "kRatio As Double=2.5" shows that '=' needs no spaces around it.
TEST(Declarations, ConstantsCarryTheirValues) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
    bool quoted;
    const char* type;
  } cases[] = {
      {"kAnd = 1", "kAnd", "1", false, ""},
      {"kName as String = \"x y\"", "kName", "x y", true, "String"},
      {"kRatio As Double=2.5", "kRatio", "2.5", false, "Double"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto constant = parseConstant(c.text, error);
    ASSERT_TRUE(constant) << c.text << ": " << error;
    EXPECT_EQ(constant->name, c.name);
    EXPECT_EQ(constant->value, c.value);
    EXPECT_EQ(constant->quoted, c.quoted);
    // An absent type is compared as the empty name, so the untyped row can expect "".
    EXPECT_EQ(constant->type ? constant->type->name : "", c.type);
  }
  // Rejected: no '=', nothing after '=', no name, and a string that is never closed.
  for (const char* bad : {"kAnd", "kAnd =", "= 1", "kName = \"open"}) {
    std::string error;
    EXPECT_FALSE(parseConstant(bad, error)) << bad;
  }
}

// Names match in any case, Byte maps to UInt8, and Variant or any unknown class name, such as
// folderitem, maps to Object. The array flag turns any element type into Array.
TEST(Declarations, TypeNamesMapToCValueKinds) {
  struct Case {
    const char* name;
    bool array;
    ValueType type;
  } cases[] = {
      {"Integer", false, ValueType::Integer},   {"int32", false, ValueType::Int32},
      {"UInt32", false, ValueType::UInt32},     {"Int64", false, ValueType::Int64},
      {"Byte", false, ValueType::UInt8},        {"single", false, ValueType::Single},
      {"Double", false, ValueType::Double},     {"boolean", false, ValueType::Boolean},
      {"String", false, ValueType::String},     {"Text", false, ValueType::Text},
      {"Ptr", false, ValueType::Ptr},           {"Variant", false, ValueType::Object},
      {"folderitem", false, ValueType::Object}, {"String", true, ValueType::Array},
      {"UInt64", false, ValueType::UInt64},
  };
  for (const Case& c : cases) EXPECT_EQ(valueTypeOf(TypeName{c.name, c.array}), c.type) << c.name;
}

// Integer and UInteger are the machine's word; every other kind has its own width. The size a
// value takes in instance data and arrays is the size libffi passes it at, on every build.
TEST(Declarations, ValueKindsHaveTheirMachineWidths) {
  // String, Text, Ptr and Variant all travel as one pointer, and Boolean takes a single byte.
  struct Case {
    const char* name;
    size_t bytes;
  } cases[] = {
      {"Integer", sizeof(intptr_t)},
      {"UInteger", sizeof(uintptr_t)},
      {"Int8", 1},
      {"UInt8", 1},
      {"Int16", 2},
      {"UInt16", 2},
      {"Int32", 4},
      {"UInt32", 4},
      {"Int64", 8},
      {"UInt64", 8},
      {"Single", 4},
      {"Double", 8},
      {"Boolean", 1},
      {"String", sizeof(void*)},
      {"Text", sizeof(void*)},
      {"Ptr", sizeof(void*)},
      {"Variant", sizeof(void*)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueType type = valueTypeOf(TypeName{c.name, false});
    EXPECT_EQ(valueSize(type), c.bytes);
    // Both the host's own size and libffi's ffi_type size are checked, so instance layout and call
    // marshalling cannot disagree.
    EXPECT_EQ(ffiTypeOf(type)->size, c.bytes);
  }
  // An array of any element kind is passed as a single pointer.
  EXPECT_EQ(ffiTypeOf(valueTypeOf(TypeName{"Integer", true}))->size, sizeof(void*)) << "arrays";
}

}  // namespace

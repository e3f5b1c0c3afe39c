// "Variant": a type code and one value; the "...ToVariant" and "VariantTo..." host functions and
// the properties old hosts' plug-ins read instead.
#include "host/builtins/Variant.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include "host/Format.h"

#include "host/arrays/HostArray.h"
#include "host/builtins/Builtins.h"
#include "host/builtins/Records.h"
#include "host/objects/HostObject.h"
#include "host/objects/Runtime.h"
#include "host/strings/HostString.h"
#include "host/strings/HostText.h"

namespace zvk::host {

namespace {

// Instance data of a "Variant": a kind plus 8 raw bytes. RawValue::load and store move a value in
// and out of these bytes. For String, Text and Array the bytes hold a pointer whose reference
// newVariant took and destructVariant gives back.
struct VariantData {
  ValueType type;
  uint64_t bits;
};

// Looks the class up by name in the current runtime on every call. Without a runtime it gives
// null, and variantData is then null too.
const HostClass* variantClass() {
  Runtime* runtime = currentRuntime();
  return runtime ? runtime->classes.find("Variant") : nullptr;
}

// Null for anything that is not a "Variant" instance, arrays and plain objects included.
VariantData* variantData(REALobject object) {
  const HostClass* cls = variantClass();
  return cls && objectIsA(object, cls) ? static_cast<VariantData*>(instanceData(object, cls)) : nullptr;
}

// The reference a variant holds on a string, text or array it carries.
void lockHeld(const RawValue& value) {
  // Only String, Text and Array values carry references; every other kind is plain bits and needs
  // no lock.
  switch (value.type) {
    case ValueType::String: lockString(static_cast<REALstring>(value.p)); break;
    case ValueType::Text: lockText(static_cast<RuntimeText>(value.p)); break;
    case ValueType::Array: lockArray(static_cast<REALarray>(value.p)); break;
    default: break;
  }
}
void unlockHeld(const RawValue& value) {
  switch (value.type) {
    case ValueType::String: unlockString(static_cast<REALstring>(value.p)); break;
    case ValueType::Text: unlockText(static_cast<RuntimeText>(value.p)); break;
    case ValueType::Array: unlockArray(static_cast<REALarray>(value.p)); break;
    default: break;
  }
}

// Releases the held reference, then marks the data Void, so a later read through valueOf sees Void
// and not a released pointer.
void destructVariant(REALobject self) {
  VariantData* data = variantData(self);
  if (!data) return;
  unlockHeld(RawValue::load(data->type, &data->bits));
  data->type = ValueType::Void;
}

// An array's type code: 0x1000 plus its element's code. Byte arrays have no code of their own in
// this host; they report 0x1001, a code that names no kind.
int32_t arrayTypeCode(REALarray array) {
  // Example: an array of Double gives 0x1000 + 5 = 0x1005.
  switch (arrayElementType(array)) {
    case ArrayElementType::Int32: return kTypeArray + kTypeInt32;
    case ArrayElementType::Int64: return kTypeArray + kTypeInt64;
    case ArrayElementType::Single: return kTypeArray + kTypeSingle;
    case ArrayElementType::Double: return kTypeArray + kTypeDouble;
    case ArrayElementType::Date: return kTypeArray + kTypeDate;
    case ArrayElementType::String: return kTypeArray + kTypeString;
    case ArrayElementType::Object: return kTypeArray + kTypeObject;
    case ArrayElementType::Boolean: return kTypeArray + kTypeBoolean;
    case ArrayElementType::Text: return kTypeArray + kTypeText;
    case ArrayElementType::UInt8: return kTypeArray + 1;
  }
  // Reached only for an element type outside the cases listed above.
  return kTypeArray + 1;
}

// References in the returned value are borrowed from the variant. Non-variants give a Void value.
RawValue valueOf(REALobject variant) {
  VariantData* data = variantData(variant);
  if (!data) return RawValue();
  return RawValue::load(data->type, &data->bits);
}

// Skips leading spaces (spaces only), then hands the rest to strtod. It is true when at least one
// character was parsed. For example, "  12abc" gives 12 and true; "abc" gives false with out set
// to 0.
bool parseNumber(const std::string& text, double& out) {
  const char* begin = text.data();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  out = std::strtod(begin, &end);
  return end != begin;
}

REALstring toString(REALobject variant) {
  RawValue value = valueOf(variant);
  switch (value.type) {
    case ValueType::Void: return nullptr;
    // The held string is locked once more before it is returned, so releasing the result does not
    // release the variant's own reference.
    case ValueType::String: lockString(static_cast<REALstring>(value.p)); return static_cast<REALstring>(value.p);
    case ValueType::Text: return newHostString(textUTF8(static_cast<RuntimeText>(value.p)));
    // A Void or Array value has no string form and gives null.
    case ValueType::Array: return nullptr;
    case ValueType::Boolean: return newHostString(value.b ? "True" : "False");
    // Unsigned kinds print through the u member, so values above the signed range keep their
    // unsigned digits. The default case prints Int32 and Int64 through i.
    case ValueType::UInt32:
    case ValueType::UInt64: return newHostString(std::to_string(value.u));
    case ValueType::Single: return newHostString(format("{}", value.f));
    case ValueType::Double: return newHostString(format("{}", value.d));
    default: return newHostString(std::to_string(value.i));
  }
}

// A string is parsed as a double and then truncated toward zero: "3.9" gives 3 and "-2.5" gives
// -2. An unparsable string gives 0. Other kinds go through RawValue::toInt64.
int64_t toInt64(REALobject variant) {
  RawValue value = valueOf(variant);
  if (value.type == ValueType::String) {
    double number = 0;
    return parseNumber(hostStringUTF8(static_cast<REALstring>(value.p)), number) ? static_cast<int64_t>(number) : 0;
  }
  int64_t number = 0;
  value.toInt64(number);
  return number;
}

double toDouble(REALobject variant) {
  RawValue value = valueOf(variant);
  double number = 0;
  // When a string does not parse, parseNumber has already set number to 0, so the return value can
  // be ignored here.
  if (value.type == ValueType::String)
    parseNumber(hostStringUTF8(static_cast<REALstring>(value.p)), number);
  else
    value.toDouble(number);
  return number;
}

// Narrows the 64-bit result, so values outside the Int32 range keep only their low 32 bits.
int32_t toInt32(REALobject variant) { return static_cast<int32_t>(toInt64(variant)); }
float toSingle(REALobject variant) { return static_cast<float>(toDouble(variant)); }
// The getter behind "DateValue": it ignores the object and always gives null.
REALobject nothing(REALobject) { return nullptr; }

// Used for the unsigned kinds: the value is widened to 64 bits, then loaded as that kind from the
// raw bits.
REALobject make(ValueType type, uint64_t bits) {
  RawValue value = RawValue::load(type, &bits);
  return newVariant(value);
}
// A null string is accepted here; newVariant treats it as the empty string.
REALobject stringToVariant(REALstring value) { return newVariant(RawValue::ofPointer(ValueType::String, value)); }
REALobject int32ToVariant(int32_t value) { return newVariant(RawValue::ofInt(ValueType::Int32, value)); }
REALobject uint32ToVariant(uint32_t value) { return make(ValueType::UInt32, value); }
REALobject int64ToVariant(int64_t value) { return newVariant(RawValue::ofInt(ValueType::Int64, value)); }
REALobject uint64ToVariant(uint64_t value) { return make(ValueType::UInt64, value); }
REALobject singleToVariant(float value) {
  RawValue raw;
  raw.type = ValueType::Single;
  raw.f = value;
  return newVariant(raw);
}
REALobject doubleToVariant(double value) {
  RawValue raw;
  raw.type = ValueType::Double;
  raw.d = value;
  return newVariant(raw);
}
REALobject textToVariant(RuntimeText value) {
  // Null text gives null, not a variant. The const_cast is there because RawValue holds a
  // non-const pointer.
  return value ? newVariant(RawValue::ofPointer(ValueType::Text, const_cast<RuntimeTextStruct*>(value))) : nullptr;
}
REALobject booleanToVariant(bool value) {
  RawValue raw;
  raw.type = ValueType::Boolean;
  raw.b = value;
  return newVariant(raw);
}

// Maps each plug-in host function name to the converter above that serves it.
const HostFunctionEntry kVariantFunctions[] = {
    ZVK_HOST_FUNCTION(StringToVariant, &stringToVariant),
    ZVK_HOST_FUNCTION(Int32ToVariant, &int32ToVariant),
    ZVK_HOST_FUNCTION(UInt32ToVariant, &uint32ToVariant),
    ZVK_HOST_FUNCTION(Int64ToVariant, &int64ToVariant),
    ZVK_HOST_FUNCTION(UInt64ToVariant, &uint64ToVariant),
    ZVK_HOST_FUNCTION(SingleToVariant, &singleToVariant),
    ZVK_HOST_FUNCTION(DoubleToVariant, &doubleToVariant),
    ZVK_HOST_FUNCTION(BooleanToVariant, &booleanToVariant),
    ZVK_HOST_FUNCTION(PluginNewVariantText, &textToVariant),
    ZVK_HOST_FUNCTION(VariantToString, &toString),
    ZVK_HOST_FUNCTION(VariantToInt32, &toInt32),
    ZVK_HOST_FUNCTION(VariantToInt64, &toInt64),
    ZVK_HOST_FUNCTION(VariantToDouble, &toDouble),
    ZVK_HOST_FUNCTION(VariantToSingle, &toSingle),
};

}  // namespace

// Scalar kinds and String fall through to build a new instance. Text must be non-null. Array
// returns the array itself. Any other kind gives null.
REALobject newVariant(const RawValue& value) {
  switch (value.type) {
    case ValueType::Int32:
    case ValueType::UInt32:
    case ValueType::Int64:
    case ValueType::UInt64:
    case ValueType::Single:
    case ValueType::Double:
    case ValueType::Boolean:
    case ValueType::String: break;  // a null string is the empty string
    case ValueType::Text:
      if (!value.p) return nullptr;
      break;
    case ValueType::Array:
      // An array is its own variant, as an object is: the reference is the array's, one more lock.
      if (!value.p) return nullptr;
      lockArray(static_cast<REALarray>(value.p));
      return static_cast<REALobject>(value.p);
    default: return nullptr;
  }
  REALobject variant = newObject(variantClass());
  if (!variant) return nullptr;
  VariantData* data = variantData(variant);
  data->type = value.type;
  value.store(&data->bits);
  // The lock comes after the store, so the variant owns its own reference while the caller's
  // reference stays borrowed, as the header describes.
  lockHeld(value);
  return variant;
}

RawValue variantValue(REALobject object) {
  // Arrays are checked first: they are their own variants and have no VariantData to read.
  if (isLiveArray(object)) return RawValue::ofPointer(ValueType::Array, object);
  return valueOf(object);
}
bool isVariant(REALobject object) { return variantData(object) != nullptr; }

// Checks in this order: null object, array, "Variant" instance, then Date versus any other object.
// For example, a Variant holding a UInt32 reports 3 (kTypeInt64).
int32_t variantTypeCode(REALobject object) {
  if (!object) return kTypeNil;
  if (isLiveArray(object)) return arrayTypeCode(reinterpret_cast<REALarray>(object));
  if (VariantData* data = variantData(object)) {
    switch (data->type) {
      case ValueType::Int32: return kTypeInt32;
      case ValueType::UInt32:
      case ValueType::Int64:
      case ValueType::UInt64: return kTypeInt64;
      case ValueType::Single: return kTypeSingle;
      case ValueType::Double: return kTypeDouble;
      case ValueType::Boolean: return kTypeBoolean;
      case ValueType::String: return kTypeString;
      case ValueType::Text: return kTypeText;
      // For an Array kind, the stored bits are read as the array pointer itself.
      case ValueType::Array: return arrayTypeCode(reinterpret_cast<REALarray>(data->bits));
      default: return kTypeNil;
    }
  }
  Runtime* runtime = currentRuntime();
  const HostClass* date = runtime ? runtime->classes.find("Date") : nullptr;
  // Any other object reports kTypeDate (7) when it is a "Date" or a subclass of it, and
  // kTypeObject (9) otherwise.
  return objectIsA(object, date) ? kTypeDate : kTypeObject;
}

void registerVariantClass(ClassRegistry& classes) {
  // These properties read through the same converters as the host functions, so "Int32Value" and
  // VariantToInt32 always agree.
  static REALproperty properties[] = {
      accessorProperty("Type", "Int32", &variantTypeCode),  accessorProperty("StringValue", "String", &toString),
      accessorProperty("Int32Value", "Int32", &toInt32),    accessorProperty("LongValue", "Int64", &toInt64),
      accessorProperty("DoubleValue", "Double", &toDouble), accessorProperty("SingleValue", "Single", &toSingle),
      accessorProperty("DateValue", "Date", &nothing),
  };
  static REALclassDefinition* record = builtinRecord({"Variant", nullptr, sizeof(VariantData), nullptr,
                                                      reinterpret_cast<zvk::abi::Proc>(&destructVariant), properties});
  registerBuiltinRecord(classes, *record);
}

std::span<const HostFunctionEntry> variantFunctions() { return kVariantFunctions; }

}  // namespace zvk::host

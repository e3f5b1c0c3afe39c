// The C value kinds of declared types and their libffi descriptions.
#include "host/declarations/ValueType.h"

#include <ffi.h>

#include <cstring>

namespace zvk::host {

namespace {

// UInteger is the unsigned integer of the machine's word, as Integer is the signed one.
constexpr ValueType kUInteger = sizeof(uintptr_t) == 8 ? ValueType::UInt64 : ValueType::UInt32;

struct NamedType {
  std::string_view name;
  ValueType type;
};

// Names are matched case-insensitively, so "INTEGER" and "Integer" both give Integer; "byte" is
// another name for UInt8, and "uinteger" follows the machine word width.
constexpr NamedType kScalarNames[] = {
    {"integer", ValueType::Integer}, {"int8", ValueType::Int8},       {"uint8", ValueType::UInt8},
    {"byte", ValueType::UInt8},      {"int16", ValueType::Int16},     {"uint16", ValueType::UInt16},
    {"int32", ValueType::Int32},     {"uint32", ValueType::UInt32},   {"int64", ValueType::Int64},
    {"uint64", ValueType::UInt64},   {"uinteger", kUInteger},         {"single", ValueType::Single},
    {"double", ValueType::Double},   {"boolean", ValueType::Boolean}, {"string", ValueType::String},
    {"text", ValueType::Text},       {"ptr", ValueType::Ptr},
};

}  // namespace

// Any array is Array, whatever its element type: {"Int32", true} gives Array. Any name not in the
// table is Object: {"FolderItem", false} gives Object, while {"Double", false} gives Double.
ValueType valueTypeOf(const TypeName& type) {
  if (type.isArray) return ValueType::Array;
  for (const NamedType& named : kScalarNames) {
    if (equalsIgnoringCase(named.name, type.name)) return named.type;
  }
  return ValueType::Object;
}

// Integer, String, Text, Ptr, Array and Object fall to the default, and each takes sizeof(void*)
// bytes.
size_t valueSize(ValueType type) {
  switch (type) {
    case ValueType::Void: return 0;
    case ValueType::Int8:
    case ValueType::UInt8:
    case ValueType::Boolean: return 1;
    case ValueType::Int16:
    case ValueType::UInt16: return 2;
    case ValueType::Int32:
    case ValueType::UInt32:
    case ValueType::Single: return 4;
    case ValueType::Int64:
    case ValueType::UInt64:
    case ValueType::Double: return 8;
    default: return sizeof(void*);
  }
}

// Relies on Integer through UInt64 being declared next to each other in the enum; a kind inserted
// between them would count as an integer. Boolean lies outside the range.
bool isIntegerType(ValueType type) { return type >= ValueType::Integer && type <= ValueType::UInt64; }
bool isNumericType(ValueType type) {
  return isIntegerType(type) || type == ValueType::Single || type == ValueType::Double;
}
bool isReferenceType(ValueType type) {
  return type == ValueType::String || type == ValueType::Text || type == ValueType::Array || type == ValueType::Object;
}

// Integer picks a 32- or 64-bit signed type by the width of intptr_t. Ptr and every reference kind
// pass as a plain pointer.
ffi_type* ffiTypeOf(ValueType type) {
  switch (type) {
    case ValueType::Void: return &ffi_type_void;
    case ValueType::Integer: return sizeof(intptr_t) == 8 ? &ffi_type_sint64 : &ffi_type_sint32;
    case ValueType::Int8: return &ffi_type_sint8;
    case ValueType::UInt8:
    case ValueType::Boolean: return &ffi_type_uint8;
    case ValueType::Int16: return &ffi_type_sint16;
    case ValueType::UInt16: return &ffi_type_uint16;
    case ValueType::Int32: return &ffi_type_sint32;
    case ValueType::UInt32: return &ffi_type_uint32;
    case ValueType::Int64: return &ffi_type_sint64;
    case ValueType::UInt64: return &ffi_type_uint64;
    case ValueType::Single: return &ffi_type_float;
    case ValueType::Double: return &ffi_type_double;
    default: return &ffi_type_pointer;
  }
}

const char* valueTypeName(ValueType type) {
  static constexpr const char* kNames[] = {"Void",    "Integer", "Int8",  "UInt8",  "Int16",  "UInt16",
                                           "Int32",   "UInt32",  "Int64", "UInt64", "Single", "Double",
                                           "Boolean", "String",  "Text",  "Ptr",    "Array",  "Object"};
  // Indexed by the enum's value, so the 18 names must stay in the enum's declaration order.
  return kNames[static_cast<size_t>(type)];
}

// Writes exactly the bytes of the value's kind, from the low bits of u for narrow integers. A
// signed and an unsigned kind of one width share a path because their low bits are the same: Int8
// -1 and UInt8 255 both store 0xFF.
void RawValue::store(void* at) const {
  switch (type) {
    case ValueType::Void: break;
    case ValueType::Int8:
    case ValueType::UInt8: {
      uint8_t v = static_cast<uint8_t>(u);
      std::memcpy(at, &v, 1);
      break;
    }
    case ValueType::Boolean: {
      // Booleans are read from b, the only member that load sets for them.
      bool v = b;
      std::memcpy(at, &v, 1);
      break;
    }
    case ValueType::Int16:
    case ValueType::UInt16: {
      uint16_t v = static_cast<uint16_t>(u);
      std::memcpy(at, &v, 2);
      break;
    }
    case ValueType::Int32:
    case ValueType::UInt32: {
      uint32_t v = static_cast<uint32_t>(u);
      std::memcpy(at, &v, 4);
      break;
    }
    case ValueType::Integer: {
      // Integer is written at the width of intptr_t, not at 8 bytes.
      intptr_t v = static_cast<intptr_t>(i);
      std::memcpy(at, &v, sizeof v);
      break;
    }
    case ValueType::Int64:
    case ValueType::UInt64: std::memcpy(at, &u, 8); break;
    case ValueType::Single: std::memcpy(at, &f, 4); break;
    case ValueType::Double: std::memcpy(at, &d, 8); break;
    default: std::memcpy(at, &p, sizeof p); break;
  }
}

// Widens to 64 bits. Signed kinds sign-extend into i and unsigned kinds zero-extend into u, so i
// and u then agree on the value. For example, bytes 0xFFFF load as -1 for Int16 and as 65535 for
// UInt16.
RawValue RawValue::load(ValueType type, const void* at) {
  RawValue v;
  v.type = type;
  switch (type) {
    case ValueType::Void: break;
    case ValueType::Int8: {
      int8_t x;
      std::memcpy(&x, at, 1);
      v.i = x;  // NOLINT(bugprone-signed-char-misuse): sign-extended, the host's 8-bit integer is signed
      break;
    }
    case ValueType::UInt8: {
      uint8_t x;
      std::memcpy(&x, at, 1);
      v.u = x;
      break;
    }
    case ValueType::Boolean: {
      uint8_t x;
      std::memcpy(&x, at, 1);
      // Leaves every byte of the union other than b at zero.
      v.u = 0;
      v.b = x != 0;
      break;
    }
    case ValueType::Int16: {
      int16_t x;
      std::memcpy(&x, at, 2);
      v.i = x;
      break;
    }
    case ValueType::UInt16: {
      uint16_t x;
      std::memcpy(&x, at, 2);
      v.u = x;
      break;
    }
    case ValueType::Int32: {
      int32_t x;
      std::memcpy(&x, at, 4);
      v.i = x;
      break;
    }
    case ValueType::UInt32: {
      uint32_t x;
      std::memcpy(&x, at, 4);
      v.u = x;
      break;
    }
    case ValueType::Integer: {
      intptr_t x;
      std::memcpy(&x, at, sizeof x);
      v.i = x;
      break;
    }
    case ValueType::Int64:
    case ValueType::UInt64: std::memcpy(&v.u, at, 8); break;
    case ValueType::Single: std::memcpy(&v.f, at, 4); break;
    case ValueType::Double: std::memcpy(&v.d, at, 8); break;
    default: std::memcpy(&v.p, at, sizeof v.p); break;
  }
  return v;
}

// Every integer kind is read through i. A UInt64 above INT64_MAX therefore comes out negative:
// 2^64-1 gives -1. Floating values truncate toward zero, so 2.9 gives 2 and -2.9 gives -2.
bool RawValue::toInt64(int64_t& out) const {
  if (type == ValueType::Boolean) {
    out = b ? 1 : 0;
    return true;
  }
  if (isIntegerType(type)) {
    out = i;
    return true;
  }
  if (type == ValueType::Single) {
    out = static_cast<int64_t>(f);
    return true;
  }
  if (type == ValueType::Double) {
    out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

bool RawValue::toDouble(double& out) const {
  if (type == ValueType::Boolean) {
    out = b ? 1 : 0;
    return true;
  }
  // Checked before the general integer case so large unsigned values stay positive: 2^63 gives
  // 9.223372036854775808e18, not a negative number.
  if (type == ValueType::UInt64) {
    out = static_cast<double>(u);
    return true;
  }
  if (isIntegerType(type)) {
    out = static_cast<double>(i);
    return true;
  }
  if (type == ValueType::Single) {
    out = f;
    return true;
  }
  if (type == ValueType::Double) {
    out = d;
    return true;
  }
  return false;
}

// Floating and Boolean targets go through a double. Integer targets go through an int64 and are
// then cut to the target's width. Any nonzero source makes a Boolean true.
RawValue RawValue::convertNumber(ValueType to, const RawValue& from) {
  RawValue out;
  out.type = to;
  if (to == ValueType::Single || to == ValueType::Double) {
    double value = 0;
    // Reference kinds are refused here, so value stays 0 and the result is zero or false.
    from.toDouble(value);
    if (to == ValueType::Single)
      out.f = static_cast<float>(value);
    else
      out.d = value;
    return out;
  }
  if (to == ValueType::Boolean) {
    double value = 0;
    from.toDouble(value);
    out.b = value != 0;
    return out;
  }
  // Example: converting Int32 300 to UInt8 writes the low byte 44 into out.u and loads back 44.
  // Converting UInt8 200 to Int8 stores byte 0xC8, and the load sign-extends it to -56.
  int64_t value = 0;
  from.toInt64(value);
  // Truncate to the target's width so stored and passed values agree.
  RawValue::ofInt(to, value).store(&out.u);
  // Reading the value back through load sets i and u consistently for the narrowed value, as the
  // load of any stored value would.
  out = RawValue::load(to, &out.u);
  return out;
}

}  // namespace zvk::host

// How a declared type crosses as a C value: the kinds of machine values members take and give.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/declarations/Declaration.h"

typedef struct _ffi_type ffi_type;

namespace zvk::host {

enum class ValueType : uint8_t {
  Void,
  Integer,  // intptr_t
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Single,
  Double,
  Boolean,
  String,  // REALstring
  Text,    // RuntimeText
  Ptr,     // void*
  Array,   // REALarray
  Object,  // REALobject: Variant, Object and every class
};

// The kind of a declared type; class names (anything not a scalar name) are objects.
ValueType valueTypeOf(const TypeName& type);
inline ValueType valueTypeOf(const std::optional<TypeName>& type) {
  return type ? valueTypeOf(*type) : ValueType::Void;
}
// The size in bytes a value of this kind takes (direct-access properties, array elements).
size_t valueSize(ValueType type);
bool isIntegerType(ValueType type);    // Integer, Int8..UInt64
bool isNumericType(ValueType type);    // integers, Single, Double
bool isReferenceType(ValueType type);  // String, Text, Array, Object
ffi_type* ffiTypeOf(ValueType type);
const char* valueTypeName(ValueType type);

// One C value of any kind; references are borrowed unless a caller says otherwise.
struct RawValue {
  ValueType type = ValueType::Void;
  union {
    int64_t i;
    uint64_t u;
    double d;
    float f;
    bool b;
    void* p;
  };
  RawValue() : u(0) {}
  static RawValue ofInt(ValueType type, int64_t value) {
    RawValue v;
    v.type = type;
    v.i = value;
    return v;
  }
  static RawValue ofPointer(ValueType type, void* value) {
    RawValue v;
    v.type = type;
    v.p = value;
    return v;
  }

  // Reads and writes the value at its natural C size (direct property storage, ffi buffers).
  void store(void* at) const;
  static RawValue load(ValueType type, const void* at);
  // Numeric conversions for integer-like and floating kinds (false for references).
  bool toInt64(int64_t& out) const;
  bool toDouble(double& out) const;
  // A value of another numeric kind, converted as C converts.
  static RawValue convertNumber(ValueType to, const RawValue& from);
};

}  // namespace zvk::host

// Conversions between HostValue and C values by declared type.
#include "host/calls/Conversions.h"

#include "host/arrays/HostArray.h"
#include "host/builtins/Variant.h"
#include "host/objects/HostObject.h"
#include "host/objects/Runtime.h"
#include "host/strings/HostString.h"

namespace zvk::host {

using Kind = HostValue::Kind;

namespace {

// Maps a value kind to the value type with the same C representation. Int64 and Integer both
// become Int64. Nil, Object and Array carry no number and fall to Void.
ValueType valueTypeOfKind(Kind kind) {
  switch (kind) {
    case Kind::Boolean: return ValueType::Boolean;
    case Kind::Int32: return ValueType::Int32;
    case Kind::UInt32: return ValueType::UInt32;
    case Kind::Int64:
    case Kind::Integer: return ValueType::Int64;
    case Kind::UInt64: return ValueType::UInt64;
    case Kind::Single: return ValueType::Single;
    case Kind::Double: return ValueType::Double;
    case Kind::String: return ValueType::String;
    default: return ValueType::Void;
  }
}

// Packs a number or boolean into a RawValue tagged with its own kind's type, and fills the union
// member that type reads. For a String, Nil, Object or Array the type is Void and the integer slot
// takes toInt64(), which is 0 for them. For example, Single 1.5 gives type Single with f = 1.5f.
RawValue numberRaw(const HostValue& value) {
  RawValue raw;
  raw.type = valueTypeOfKind(value.kind());
  if (raw.type == ValueType::Single)
    raw.f = static_cast<float>(value.toDouble());
  else if (raw.type == ValueType::Double)
    raw.d = value.toDouble();
  else if (raw.type == ValueType::Boolean)
    raw.b = value.toBool();
  else
    raw.i = value.toInt64();
  return raw;
}

// Type names are compared case-insensitively, so "variant" and "OBJECT" both count as a boxing
// parameter.
bool isVariantOrObjectType(const TypeName& type) {
  return equalsIgnoringCase(type.name, "Variant") || equalsIgnoringCase(type.name, "Object");
}

// Unlike valueTypeOfKind, this keeps Integer apart from Int64, so an Integer value scores an exact
// match only against an Integer parameter.
ValueType exactTypeOf(Kind kind) { return kind == Kind::Integer ? ValueType::Integer : valueTypeOfKind(kind); }

// Arrays do not convert: an array of strings never fits a parameter of objects (a folder item
// array, say), nor objects strings. Other element kinds are left to the callee, closer ones first.
int arrayFitness(REALarray array, const TypeName& type) {
  // The element type is the declared name read without its array mark, so "String()" is compared
  // as String.
  ValueType declared = valueTypeOf(TypeName{type.name, false});
  ArrayElementType held = arrayElementType(array);
  bool heldStrings = held == ArrayElementType::String || held == ArrayElementType::Text;
  bool heldObjects = held == ArrayElementType::Object || held == ArrayElementType::Date;
  bool wantStrings = declared == ValueType::String || declared == ValueType::Text;
  bool wantObjects = declared == ValueType::Object;
  // For example, a Date array (counted as objects) passed to a String() parameter gives -1, and an
  // Int32 array passed to String() gives 2.
  if ((heldStrings && wantObjects) || (heldObjects && wantStrings)) return -1;
  return (heldStrings && wantStrings) || (heldObjects && wantObjects) ? 3 : 2;
}

}  // namespace

// Releases every raw value kept during the call.
Temporaries::~Temporaries() {
  for (const RawValue& value : owned_) releaseValue(value);
}

// Scores are 3 for exact, 2 for a conversion within the same family, 1 for boxing into
// Variant/Object or an integer into a real, 0 for a real into an integer, and -1 for no fit. The
// caller compares these across overloads.
int fitness(const HostValue& value, const TypeName& type) {
  ValueType target = valueTypeOf(type);
  switch (value.kind()) {
    // Nil fits any reference type or pointer parameter at 2, and nothing else.
    case Kind::Nil: return isReferenceType(target) || target == ValueType::Ptr ? 2 : -1;
    case Kind::Boolean:
      if (target == ValueType::Boolean) return 3;
      return target == ValueType::Object && isVariantOrObjectType(type) ? 1 : -1;
    case Kind::String:
      if (target == ValueType::String) return 3;
      return target == ValueType::Object && isVariantOrObjectType(type) ? 1 : -1;
    case Kind::Object: {
      if (target != ValueType::Object) return -1;
      // Any object fits a Variant or Object parameter at 2. A named class scores 3 only when a
      // current runtime knows the class and the object is an instance of it; otherwise, including
      // when no runtime is current, it scores -1.
      if (isVariantOrObjectType(type)) return 2;
      Runtime* runtime = currentRuntime();
      const HostClass* cls = runtime ? runtime->classes.find(type.name) : nullptr;
      return cls && objectIsA(value.object(), cls) ? 3 : -1;
    }
    case Kind::Array: return target == ValueType::Array ? arrayFitness(value.array(), type) : -1;
    default:  // numbers
      // Trace for Int32 5: against Int32 it scores 3, Int64 2, Double 1, a Variant 1. For Double
      // 2.5: against Int32 it scores 0, against String -1.
      if (target == exactTypeOf(value.kind())) return 3;
      if (value.isInteger() && isIntegerType(target)) return 2;
      if (!value.isInteger() && (target == ValueType::Single || target == ValueType::Double)) return 2;
      if (value.isInteger() && (target == ValueType::Single || target == ValueType::Double)) return 1;
      if (target == ValueType::Object && isVariantOrObjectType(type)) return 1;
      if (!value.isInteger() && isIntegerType(target)) return 0;
      return -1;
  }
}

// Nil, Object and Array are chosen by the value's kind, not by the target, so they pass as
// pointers whatever the declared type. The header expects fitness >= 0 before this call.
RawValue toRaw(const HostValue& value, const TypeName& type, Temporaries& temporaries) {
  ValueType target = valueTypeOf(type);
  switch (value.kind()) {
    // Nil becomes a null pointer tagged with the declared target type.
    case Kind::Nil: return RawValue::ofPointer(target, nullptr);
    case Kind::Object: return RawValue::ofPointer(ValueType::Object, value.object());
    case Kind::Array: return RawValue::ofPointer(ValueType::Array, value.array());
    case Kind::String:
      if (target == ValueType::String) {
        // A new host string made for this call. It is kept so Temporaries releases it after the
        // call, and the callee only borrows it.
        RawValue string = RawValue::ofPointer(ValueType::String, newHostString(value.string()));
        temporaries.keep(string);
        return string;
      }
      // By fitness, a String aimed at a non-String target can only be a Variant/Object parameter,
      // so it joins the boxing path below.
      [[fallthrough]];
    default:
      if (target == ValueType::Object) {  // a Variant parameter: box the value
        // numberRaw gives Void for a String, so a string's inner value is replaced below by a new
        // host string, kept apart from the variant that holds it.
        RawValue inner = numberRaw(value);
        if (value.kind() == Kind::String) {
          inner = RawValue::ofPointer(ValueType::String, newHostString(value.string()));
          temporaries.keep(inner);
        }
        RawValue variant = RawValue::ofPointer(ValueType::Object, newVariant(inner));
        temporaries.keep(variant);
        return variant;
      }
      // Otherwise the number is converted from its own type to the target; for example, Int32 5 to
      // a Double parameter gives 5.0.
      return RawValue::convertNumber(target, numberRaw(value));
  }
}

// The temporaries are destroyed at return and release their references. The extra retain on the
// result is what leaves the receiver holding one reference, for example to a boxed variant or a
// new string.
RawValue toOwnedRaw(const HostValue& value, const TypeName& type) {
  Temporaries temporaries;
  RawValue raw = toRaw(value, type, temporaries);
  retainValue(raw);
  return raw;
}

HostValue unwrapVariant(ObjectRef object) {
  // A live array that arrives as an object reference is rewrapped as an array. The existing
  // reference is handed on through release rather than locked again.
  if (isLiveArray(object.get())) return HostValue(ArrayRef::adopt(reinterpret_cast<REALarray>(object.release())));
  if (!isVariant(object.get())) return HostValue(std::move(object));
  // For a variant, the held value is read borrowed and gets its own reference. The variant's
  // reference is dropped when `object` goes out of scope.
  return fromBorrowedRaw(variantValue(object.get()));
}

// Consumes the reference the raw value carries. Strings are copied to UTF-8 and released, arrays
// and objects are adopted, and numbers carry none.
HostValue fromOwnedRaw(const RawValue& value) {
  switch (value.type) {
    case ValueType::Void: return HostValue();
    case ValueType::Boolean: return HostValue(value.b);
    // Integer keeps its own kind. The narrower signed and unsigned types widen into the Int32 or
    // UInt32 kinds.
    case ValueType::Integer: return HostValue::integer(static_cast<intptr_t>(value.i));
    case ValueType::Int8:
    case ValueType::Int16:
    case ValueType::Int32: return HostValue::int32(static_cast<int32_t>(value.i));
    case ValueType::UInt8:
    case ValueType::UInt16:
    case ValueType::UInt32: return HostValue::uint32(static_cast<uint32_t>(value.u));
    case ValueType::Int64: return HostValue::int64(value.i);
    case ValueType::UInt64: return HostValue::uint64(value.u);
    case ValueType::Single: return HostValue::single(value.f);
    case ValueType::Double: return HostValue(value.d);
    // A pointer comes back as its address in an Integer value.
    case ValueType::Ptr: return HostValue::integer(reinterpret_cast<intptr_t>(value.p));
    case ValueType::String: {
      std::string text = hostStringUTF8(static_cast<REALstring>(value.p));  // a null string is empty
      releaseValue(value);
      return HostValue(std::move(text));
    }
    case ValueType::Array: return HostValue(ArrayRef::adopt(static_cast<REALarray>(value.p)));
    case ValueType::Object: return unwrapVariant(ObjectRef::adopt(static_cast<REALobject>(value.p)));
    // Text yields nil, after its reference is released.
    case ValueType::Text: releaseValue(value); return HostValue();
  }
  return HostValue();
}

// Adds a reference first, so fromOwnedRaw can consume one while the caller keeps its own.
HostValue fromBorrowedRaw(const RawValue& value) {
  retainValue(value);
  return fromOwnedRaw(value);
}

}  // namespace zvk::host

// HostValue: a host value as C++ host programs hold it, with RAII owners of host references.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

#include "include/zvk/host_functions.h"

namespace zvk::host {

// How a host program's references take and drop a lock, one pair per kind of host value.
template <class Value>
struct HostReferences;
template <>
struct HostReferences<REALobject> {
  static void lock(REALobject object);
  static void unlock(REALobject object);
};
template <>
struct HostReferences<REALarray> {
  static void lock(REALarray array);
  static void unlock(REALarray array);
};

// The name of the object's host class; "" for none.
std::string classNameOf(REALobject object);

// One reference to a host value: locked while held. Copying locks once more; assignment takes the
// new reference before it drops the old one, since an unlock can run a destructor.
template <class Value>
class HostReference {
 public:
  HostReference() = default;
  // Takes over a reference the caller owns.
  static HostReference adopt(Value value) {
    HostReference reference;
    reference.value_ = value;
    return reference;
  }
  // Adds one.
  static HostReference retain(Value value) {
    if (value != nullptr) HostReferences<Value>::lock(value);
    return adopt(value);
  }
  HostReference(const HostReference& other) : value_(other.value_) {
    if (value_ != nullptr) HostReferences<Value>::lock(value_);
  }
  HostReference(HostReference&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  HostReference& operator=(HostReference other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~HostReference() {
    if (value_ != nullptr) HostReferences<Value>::unlock(value_);
  }

  Value get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  // Hands the reference on to the caller.
  Value release() {
    Value value = value_;
    value_ = nullptr;
    return value;
  }
  // The host class's name; "" for none.
  std::string className() const requires std::same_as<Value, REALobject> { return classNameOf(value_); }

 private:
  Value value_ = nullptr;
};

using ObjectRef = HostReference<REALobject>;
using ArrayRef = HostReference<REALarray>;

class HostValue {
 public:
  enum class Kind { Nil, Boolean, Int32, UInt32, Int64, UInt64, Integer, Single, Double, String, Object, Array };

  HostValue() = default;
  HostValue(std::nullptr_t) {}
  HostValue(bool value) : kind_(Kind::Boolean), integer_(value ? 1 : 0) {}
  HostValue(int value) : kind_(Kind::Integer), integer_(value) {}  // a literal is an Integer
  HostValue(double value) : kind_(Kind::Double), real_(value) {}
  HostValue(const char* utf8) : kind_(Kind::String), text_(utf8) {}
  HostValue(std::string utf8) : kind_(Kind::String), text_(std::move(utf8)) {}
  HostValue(ObjectRef object);  // nil when empty
  HostValue(ArrayRef array);    // nil when empty
  static HostValue int32(int32_t value) { return HostValue(Kind::Int32, value); }
  static HostValue uint32(uint32_t value) { return HostValue(Kind::UInt32, value); }
  static HostValue int64(int64_t value) { return HostValue(Kind::Int64, value); }
  static HostValue uint64(uint64_t value) { return HostValue(Kind::UInt64, static_cast<int64_t>(value)); }
  static HostValue integer(intptr_t value) { return HostValue(Kind::Integer, value); }
  static HostValue single(float value) {
    HostValue v;
    v.kind_ = Kind::Single;
    v.real_ = value;
    return v;
  }

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::Nil; }
  bool isInteger() const;  // any integer kind
  bool isNumber() const;   // integers, Single, Double
  // Numbers (and booleans as 0/1) as C converts them; 0 for others.
  int64_t toInt64() const;
  uint64_t toUInt64() const;
  double toDouble() const;
  bool toBool() const { return toInt64() != 0; }
  const std::string& string() const { return text_; }  // "" unless a String
  REALobject object() const { return object_.get(); }
  const ObjectRef& objectRef() const { return object_; }
  REALarray array() const { return array_.get(); }
  const ArrayRef& arrayRef() const { return array_; }
  // For messages and tools: "Int32 5", "String \"x\"", "Object NSPredicateZVK".
  std::string describe() const;
  static const char* kindName(Kind kind);

 private:
  HostValue(Kind kind, int64_t value) : kind_(kind), integer_(value) {}
  Kind kind_ = Kind::Nil;
  int64_t integer_ = 0;
  double real_ = 0;
  std::string text_;
  ObjectRef object_;
  ArrayRef array_;
};

}  // namespace zvk::host

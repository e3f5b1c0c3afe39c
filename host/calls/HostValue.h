// HostValue: a host value as C++ host programs hold it, with RAII owners of host references.
#pragma once

#include <cstdint>
#include <string>

#include "include/zvk/host_functions.h"

namespace zvk::host {

// One reference to a host object: locked while held.
class ObjectRef {
 public:
  ObjectRef() = default;
  static ObjectRef adopt(REALobject object);  // takes over a reference the caller owns
  static ObjectRef retain(REALobject object); // adds one
  ObjectRef(const ObjectRef& other);
  ObjectRef(ObjectRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ObjectRef& operator=(ObjectRef other) noexcept;
  ~ObjectRef();
  REALobject get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  REALobject release() { REALobject object = object_; object_ = nullptr; return object; }
  std::string className() const;  // "" for none

 private:
  REALobject object_ = nullptr;
};

// One reference to a host array.
class ArrayRef {
 public:
  ArrayRef() = default;
  static ArrayRef adopt(REALarray array);
  static ArrayRef retain(REALarray array);
  ArrayRef(const ArrayRef& other);
  ArrayRef(ArrayRef&& other) noexcept : array_(other.array_) { other.array_ = nullptr; }
  ArrayRef& operator=(ArrayRef other) noexcept;
  ~ArrayRef();
  REALarray get() const { return array_; }
  explicit operator bool() const { return array_ != nullptr; }

 private:
  REALarray array_ = nullptr;
};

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
  static HostValue single(float value) { HostValue v; v.kind_ = Kind::Single; v.real_ = value; return v; }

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

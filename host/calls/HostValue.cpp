// HostValue, and the lock and unlock of the references host programs hold.
#include "host/calls/HostValue.h"

#include "host/Format.h"

#include "host/HostFunctionTable.h"
#include "host/arrays/HostArray.h"
#include "host/objects/HostObject.h"
#include "host/strings/HostString.h"

namespace zvk::host {

// Each lock and unlock pair maps to the host's call for that kind. HostReference calls them only
// for non-null values.
void HostReferences<REALobject>::lock(REALobject object) { lockObject(object); }
void HostReferences<REALobject>::unlock(REALobject object) { unlockObject(object); }
void HostReferences<REALarray>::lock(REALarray array) { lockArray(array); }
void HostReferences<REALarray>::unlock(REALarray array) { unlockArray(array); }

// Gives "" when classOf reports no class for the object.
std::string classNameOf(REALobject object) {
  const HostClass* cls = classOf(object);
  return cls ? cls->name : std::string();
}

// An empty reference leaves the value nil, so Kind::Object never holds a null object.
HostValue::HostValue(ObjectRef object) {
  if (object) {
    kind_ = Kind::Object;
    object_ = std::move(object);
  }
}
HostValue::HostValue(ArrayRef array) {
  if (array) {
    kind_ = Kind::Array;
    array_ = std::move(array);
  }
}

bool HostValue::isInteger() const {
  switch (kind_) {
    case Kind::Int32:
    case Kind::UInt32:
    case Kind::Int64:
    case Kind::UInt64:
    case Kind::Integer: return true;
    default: return false;
  }
}
bool HostValue::isNumber() const { return isInteger() || kind_ == Kind::Single || kind_ == Kind::Double; }

// Reals truncate toward zero as a C cast does, so 2.9 gives 2. Booleans read as 0 or 1. Strings,
// objects, arrays and nil give 0.
int64_t HostValue::toInt64() const {
  if (kind_ == Kind::Single || kind_ == Kind::Double) return static_cast<int64_t>(real_);
  return kind_ == Kind::Boolean || isInteger() ? integer_ : 0;
}
uint64_t HostValue::toUInt64() const { return static_cast<uint64_t>(toInt64()); }
double HostValue::toDouble() const {
  if (kind_ == Kind::Single || kind_ == Kind::Double) return real_;
  // UInt64 is stored as its bit pattern in the signed integer_, so it is reinterpreted as unsigned
  // first. Otherwise values of 2^63 and above would come out negative through toInt64.
  if (kind_ == Kind::UInt64) return static_cast<double>(static_cast<uint64_t>(integer_));
  return static_cast<double>(toInt64());
}

const char* HostValue::kindName(Kind kind) {
  static constexpr const char* kNames[] = {"Nil",     "Boolean", "Int32",  "UInt32", "Int64",  "UInt64",
                                           "Integer", "Single",  "Double", "String", "Object", "Array"};
  // Indexed by the enum's position, so this list must keep the order of Kind.
  return kNames[static_cast<size_t>(kind)];
}

std::string HostValue::describe() const {
  switch (kind_) {
    case Kind::Nil: return "Nil";
    // Booleans print as words rather than 0 or 1.
    case Kind::Boolean: return integer_ ? "Boolean True" : "Boolean False";
    case Kind::UInt32:
    case Kind::UInt64: return format("{} {}", kindName(kind_), toUInt64());
    case Kind::Single:
    case Kind::Double: return format("{} {}", kindName(kind_), real_);
    case Kind::String: return format("String \"{}\"", text_);
    case Kind::Object: return "Object " + object_.className();
    case Kind::Array: return "Array";
    default: return format("{} {}", kindName(kind_), integer_);
  }
}

}  // namespace zvk::host

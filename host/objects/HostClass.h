// A registered host class: what its record said, parsed and checked, with lookups along the chain.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/declarations/Declaration.h"
#include "host/declarations/ValueType.h"
#include "include/zvk/host_functions.h"

namespace zvk::host {

struct HostClass;

struct PropertyInfo {
  std::string name;
  TypeName type;
  ValueType valueType = ValueType::Void;
  zvk::abi::Word flags = 0;
  zvk::abi::Proc getter = nullptr;  // directAccess(), a function, or null (write-only)
  zvk::abi::Proc setter = nullptr;  // directAccess(), a function, or null (read-only)
  size_t dataOffset = 0;            // direct access: byte offset inside the declaring class's data
  bool shared = false;
  const HostClass* owner = nullptr;
};

struct MethodInfo {
  std::string text;  // the declaration as registered
  Declaration declaration;
  std::string signature;                   // Declaration::signature()
  std::string setterSignature;             // with a setter function: the signature of its "Assigns" form
  ValueType resultType = ValueType::Void;  // the declaration's result, read once: every call needs it
  zvk::abi::Proc function = nullptr;
  zvk::abi::Proc setter = nullptr;
  zvk::abi::Word flags = 0;
  bool shared = false;
  const HostClass* owner = nullptr;
};

struct EventInfo {
  std::string text;
  Declaration declaration;
  zvk::abi::Word identifier = 0;
  const HostClass* owner = nullptr;
};

struct ConstantInfo {
  std::string text;
  ConstantDeclaration declaration;
};

struct HostClass {
  std::string name;
  const HostClass* superclass = nullptr;
  REALclassDefinition* record = nullptr;  // the record the class was registered from
  int32_t layoutVersion = 0;
  bool builtIn = false;
  zvk::abi::Word flags = 0;
  size_t dataSize = 0;      // this class's own instance data, as registered
  size_t dataOffset = 0;    // byte offset of this class's own data inside every instance
  size_t instanceSize = 0;  // header plus the data of the whole chain
  zvk::abi::Proc constructor = nullptr;
  zvk::abi::Proc destructor = nullptr;
  std::vector<PropertyInfo> properties, sharedProperties;
  std::vector<MethodInfo> methods, sharedMethods;
  std::vector<EventInfo> events;
  std::vector<ConstantInfo> constants;

  bool isSubclassOf(const HostClass* other) const {
    for (const HostClass* c = this; c; c = c->superclass) {
      if (c == other) return true;
    }
    return false;
  }
  // Lookups by name (case-insensitive) along the chain, most derived first.
  const PropertyInfo* findProperty(std::string_view propertyName, bool shared = false) const;
  const EventInfo* findEvent(std::string_view eventName) const;
  const ConstantInfo* findConstant(std::string_view constantName) const;
  // Every method named so (overloads), most derived first; shared ones of this class only.
  std::vector<const MethodInfo*> findMethods(std::string_view methodName, bool shared = false) const;
  // The same methods handed to `visit` in that order, without gathering them: calls look members
  // up by name every time.
  template <class Visit>
  void eachMethod(std::string_view methodName, bool shared, Visit&& visit) const {
    for (const HostClass* c = this; c; c = shared ? nullptr : c->superclass) {
      for (const MethodInfo& method : shared ? c->sharedMethods : c->methods) {
        if (equalsIgnoringCase(method.declaration.name, methodName)) visit(method);
      }
    }
  }
};

inline REALclassRef classRefOf(const HostClass* cls) {
  return reinterpret_cast<REALclassRef>(const_cast<HostClass*>(cls));
}
inline const HostClass* classOfRef(REALclassRef ref) { return reinterpret_cast<const HostClass*>(ref); }

}  // namespace zvk::host

// Helpers for writing the built-in classes' records as data.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>

#include "host/objects/ClassRegistry.h"

namespace zvk::host {

inline REALproperty directProperty(const char* name, const char* type, size_t offset) {
  return REALproperty{nullptr, name, type, 0, zvk::abi::directAccess(), zvk::abi::directAccess(), offset, {}};
}
template <class Getter>
REALproperty accessorProperty(const char* name, const char* type, Getter getter) {
  return REALproperty{nullptr, name, type, 0, reinterpret_cast<zvk::abi::Proc>(getter), nullptr, 0, {}};
}
template <class Function>
REALmethodDefinition method(const char* declaration, Function function) {
  return REALmethodDefinition{reinterpret_cast<zvk::abi::Proc>(function), nullptr, declaration, 0, {}};
}

struct BuiltinClass {
  const char* name;
  const char* superName = nullptr;
  size_t dataSize = 0;
  zvk::abi::Proc constructor = nullptr;
  zvk::abi::Proc destructor = nullptr;
  std::span<REALproperty> properties = {};
  std::span<REALmethodDefinition> methods = {};
};

// A class record (kept for the life of the process, as the host keeps plug-ins' records).
REALclassDefinition* builtinRecord(const BuiltinClass& description);
void registerBuiltinRecord(ClassRegistry& classes, REALclassDefinition& record);

// A new exception of the class (a "RuntimeException" or subclass) raised when the current
// plug-in function returns.
void raiseHostException(const char* className, std::string_view message);

}  // namespace zvk::host

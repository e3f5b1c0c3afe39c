// The host's functions by the names plug-ins look them up under. Each part of the host lists its
// own; the resolver of a Host answers from the union, less the names that host is told it lacks.
#pragma once

#include <span>

#include "host/HostVersion.h"
#include "include/zvk/host_functions.h"

namespace zvk::host {

struct HostFunctionEntry {
  const char* name;
  void* address;
};

// Lists a host function with its checked signature: hostFunction<HostFunctions::Name>("Name", &impl).
template <class Signature>
const HostFunctionEntry hostFunction(const char* name, Signature implementation) {
  return {name, reinterpret_cast<void*>(implementation)};
}
#define ZVK_HOST_FUNCTION(name, implementation) \
  ::zvk::host::hostFunction<::zvk::abi::HostFunctions::name>(#name, implementation)

// Strings and texts (host/strings/).
std::span<const HostFunctionEntry> stringFunctions();
// Arrays (host/arrays/).
std::span<const HostFunctionEntry> arrayFunctions();
// Objects, classes, exceptions, variants, memory blocks, folder items, registration, events
// (host/objects/ and the built-in classes).
std::span<const HostFunctionEntry> objectFunctions();

// Host object references, for the parts that hold objects (arrays of objects, variants).
void lockObject(REALobject object);
void unlockObject(REALobject object);

}  // namespace zvk::host

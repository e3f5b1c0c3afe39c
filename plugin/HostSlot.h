// The one shape of every host function wrapper: look the function up on first use, cache it, and
// give the empty value of its result while the host lacks it.
#pragma once

#include <type_traits>

#include "include/zvk/host_functions.h"

namespace zvk::plugin {

// The host function's address by name through the resolver REALPluginMain stored; null when the
// host has no such function or no resolver was stored yet.
void* resolveHostFunction(const char* name);

// A cache slot for one host function of type Function, found by `name` through Lookup. A failed
// lookup is retried at the next call; a found address is kept for the life of the process. Slots
// are plain globals on purpose: all plug-in code runs on the host's main thread, and two racing
// lookups of one name would store the same address anyway.
template <class Function, void* (*Lookup)(const char*) = resolveHostFunction>
class HostSlot;

template <class Result, class... Params, void* (*Lookup)(const char*)>
class HostSlot<Result (*)(Params...), Lookup> {
 public:
  using Function = Result (*)(Params...);

  explicit constexpr HostSlot(const char* name) : name_(name) {}

  // The host function, or null while the host lacks it.
  Function function() {
    if (function_ == nullptr) function_ = reinterpret_cast<Function>(Lookup(name_));
    return function_;
  }

  // Calls the host function; without it, nothing happens and the result is the empty value
  // (null, 0, false), which is what every caller takes a missing host function to mean.
  template <class... Args>
  Result operator()(Args&&... args) {
    Function host = function();
    if (host == nullptr) {
      if constexpr (std::is_void_v<Result>) {
        return;
      } else {
        return Result{};
      }
    }
    return host(static_cast<Args&&>(args)...);
  }

  const char* name() const { return name_; }

 private:
  const char* name_;
  Function function_ = nullptr;
};

}  // namespace zvk::plugin

// A slot whose type and looked-up name cannot disagree: ZVK_HOST_SLOT(PluginNewInstance).
#define ZVK_HOST_SLOT(hostName) \
  ::zvk::plugin::HostSlot<::zvk::abi::HostFunctions::hostName> { #hostName }

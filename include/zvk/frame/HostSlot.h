// The one shape of every host function wrapper in a plug-in of the family: look the function up
// on first use, keep it, and give the empty value of its result while the host lacks it. Each
// plug-in binds the slots to its own lookup (the resolver its REALPluginMain was handed).
#pragma once

#include <type_traits>

#include "include/zvk/host_functions.h"

namespace zvk::frame {

// A function's address by name, or null.
using Lookup = void* (*)(const char* name);

// A cache slot for one host function of type Function, found by `name` through `lookup`. A failed
// lookup is retried at the next call; a found address is kept for the life of the process. Slots
// are plain globals on purpose: all plug-in code runs on the host's main thread, and two racing
// lookups of one name would store the same address anyway.
template <class Function, Lookup lookup>
class HostSlot;

template <class Result, class... Params, Lookup lookup>
class HostSlot<Result (*)(Params...), lookup> {
 public:
  using Function = Result (*)(Params...);

  explicit constexpr HostSlot(const char* name) : name_(name) {}

  // The host function, or null while the host lacks it.
  Function function() {
    if (function_ == nullptr) function_ = reinterpret_cast<Function>(lookup(name_));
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

}  // namespace zvk::frame

// A slot whose type and looked-up name cannot disagree: ZVK_HOST_SLOT(PluginNewInstance). It is a
// `HostSlot<Function>` of the namespace it is used in, which each plug-in binds to its resolver.
#define ZVK_HOST_SLOT(hostName) \
  HostSlot<::zvk::abi::HostFunctions::hostName> { #hostName }

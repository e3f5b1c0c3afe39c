// The plug-in's host function slots (include/zvk/frame/HostSlot.h), bound to the resolver its
// REALPluginMain stored.
#pragma once

#include "include/zvk/frame/HostSlot.h"

namespace zvk::plugin {

// The host function's address by name through the stored resolver; null when the host has no
// such function or no resolver was stored yet.
void* resolveHostFunction(const char* name);

template <class Function>
using HostSlot = frame::HostSlot<Function, &resolveHostFunction>;

// A framework method in a slot of its own, looked up by declaration ("REALLoadGlobalMethod") like
// a host function by name.
void* loadFrameworkMethod(const char* declaration);
template <class Function>
using FrameworkMethodSlot = frame::HostSlot<Function, &loadFrameworkMethod>;

}  // namespace zvk::plugin

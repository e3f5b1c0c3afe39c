// The plug-in's one exported symbol.
#pragma once

#include "include/zvk/host_functions.h"

// Called once by the host after loading the library, with the resolver through which the plug-in
// finds every host function. Registers the plug-in's seven classes; a later call does nothing.
extern "C" __attribute__((visibility("default"))) void REALPluginMain(zvk::abi::Resolver resolver) noexcept;

namespace zvk::plugin {
// The entry's work, every time it is called: tests that restore the class records in between
// run it once per host they play.
void startPlugin(abi::Resolver resolver) noexcept;
}  // namespace zvk::plugin

// The plug-in's one entry point: learn the host, choose the record layout, register the classes.
#include "plugin/PluginMain.h"

#include "plugin/ClassRecords.h"
#include "plugin/ClassRegistration.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin {
namespace {

template <class Function>
Function lookUpDirectly(abi::Resolver resolver, const char* name) {
  return resolver != nullptr ? reinterpret_cast<Function>(resolver(name)) : nullptr;
}

void registerWithHost(abi::Resolver resolver) {
  setHostResolver(resolver);

  if (auto getVersion = lookUpDirectly<abi::HostFunctions::REALGetRBVersion>(resolver,
                                                                               "REALGetRBVersion")) {
    hostVersion = getVersion();
  }

  // A host that cannot be told a layout predates layouts being told at all, so it reads only the
  // older one; the newest records would have it misread every member table. The version word of
  // each record says 9 as well.
  auto registerVersion =
      lookUpDirectly<abi::HostFunctions::RegisterPluginVersion>(resolver, "RegisterPluginVersion");
  CurrentREALControlVersion =
      registerVersion != nullptr ? layoutVersionForHost(hostVersion) : abi::kOldestLayoutVersion;
  if (registerVersion != nullptr) registerVersion(CurrentREALControlVersion);

  for (REALclassDefinition* definition : kClassesInRegistrationOrder) {
    // One class that cannot be registered does not keep the others from the host.
    try {
      MyREALRegisterClass(definition);
    } catch (...) {
    }
  }
}

}  // namespace

// Nothing may unwind into the host, which has no way to catch it.
void startPlugin(abi::Resolver resolver) noexcept {
  try {
    registerWithHost(resolver);
  } catch (...) {
  }
}

}  // namespace zvk::plugin

// The entry runs once per process: registration rewrites the class records in place (sizes, and
// the whole record in the older layout), so a second run would register records already
// converted for the first host.
void REALPluginMain(zvk::abi::Resolver resolver) noexcept {
  static bool started = false;
  if (started) return;
  started = true;
  zvk::plugin::startPlugin(resolver);
}

// The plug-in's one entry point: learn the host, choose the record layout, register the classes.
#include "plugin/PluginMain.h"

#include "include/zvk/frame/Registration.h"
#include "plugin/ClassRecords.h"
#include "plugin/ClassRegistration.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin {
namespace {

void registerWithHost(abi::Resolver resolver) {
  setHostResolver(resolver);
  const frame::HostLayout chosen = frame::chooseLayout(resolver);
  hostVersion = chosen.release;
  CurrentREALControlVersion = chosen.layout;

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

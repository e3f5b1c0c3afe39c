// The sibling plug-in's one entry point: learn the host, choose the record layout, register the
// classes by the family's rules (include/zvk/frame/Registration.h), and add its services to
// NSException.
#include "include/zvk/frame/Registration.h"
#include "include/zvk/host_functions.h"
#include "sibling/ExceptionServices.h"
#include "sibling/SiblingClasses.h"
#include "sibling/SiblingHost.h"

extern "C" __attribute__((visibility("default"))) void REALPluginMain(zvk::abi::Resolver resolver) noexcept;

namespace {

void startSibling(zvk::abi::Resolver resolver) {
  using namespace zvk::sibling;
  setHostResolver(resolver);
  const int32_t layout = zvk::frame::chooseLayout(resolver).layout;
  // Superclasses before subclasses; the exception classes need the host's "RuntimeException".
  for (auto group :
       {wrapperClassRecords(), geometryClassRecords(), coreFoundationClassRecords(), exceptionClassRecords()}) {
    for (REALclassDefinition* definition : group) {
      // One class that cannot be registered does not keep the others from the host.
      try {
        zvk::frame::registerClass(*definition, layout, &registerHostClass);
      } catch (...) {
      }
    }
  }
  installExceptionServices();
}

}  // namespace

// Runs once per process: registration rewrites the records in place for the host it serves.
// Nothing may unwind into the host, which has no way to catch it.
void REALPluginMain(zvk::abi::Resolver resolver) noexcept {
  static bool started = false;
  if (started) return;
  started = true;
  try {
    startSibling(resolver);
  } catch (...) {
  }
}

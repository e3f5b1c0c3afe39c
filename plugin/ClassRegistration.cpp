// The plug-in's class registration: the family's rules applied with the layout the entry chose.
#include "plugin/ClassRegistration.h"

#include "include/zvk/frame/Registration.h"
#include "plugin/ClassRecords.h"
#include "plugin/HostEntryTable.h"

namespace zvk::plugin {

// Starts at the newest layout, so records registered before REALPluginMain chooses use that
// layout.
int32_t CurrentREALControlVersion = abi::kNewestLayoutVersion;
double hostVersion = 0;

void MyREALRegisterClass(REALclassDefinition* definition) {
  // Passes the host's registration function to the family's rules together with the layout chosen
  // here.
  frame::registerClass(*definition, CurrentREALControlVersion, &REALRegisterClass);
}

REALproperty* FixProperties(const REALproperty* properties, int32_t count) {
  return frame::olderPropertyRecords(properties, count);
}

Word registeredEventIdentifier(const REALevent& ownRecord) {
  // Needs the current layout because, with the older one, the identifier lives in the copy and not
  // in the record itself.
  return frame::registeredEventIdentifier(ownRecord, CurrentREALControlVersion);
}

Word NSMetadataQueryZVKEventIdentifier(size_t index) {
  // `index` is a QueryEvent value, which selects the matching record in the plug-in's event table.
  return registeredEventIdentifier(NSMetadataQueryZVKEvents[index]);
}

}  // namespace zvk::plugin

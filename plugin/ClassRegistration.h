// Registering the plug-in's class records with the host in the layout the host understands, by
// the family's rules (include/zvk/frame/Registration.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/zvk/plugin_records.h"

namespace zvk::plugin {

// The layout version in force: 13 until REALPluginMain chooses, then 9 to 13.
extern int32_t CurrentREALControlVersion;
// The host's release number (e.g. 2013.04); 0 when the host does not report one.
extern double hostVersion;

// Rounds the data size up to 16 and hands the record to the host in the current layout. With the
// older layout the record is rewritten in place (frame::registerClass).
void MyREALRegisterClass(REALclassDefinition* definition);

// A new array of `count` older-layout (10-word) property records copied from `properties`; null
// for no properties, or when memory runs out.
REALproperty* FixProperties(const REALproperty* properties, int32_t count);

// The identifier the host wrote for one of the plug-in's own event records at registration, to
// pass to REALGetEventInstance. With the older layout the host wrote it into the copy that the
// record's word 1 now points to; 0 when that class was not registered.
abi::Word registeredEventIdentifier(const REALevent& ownRecord);

// The identifier of the query class's event `index` (0 to 3).
abi::Word NSMetadataQueryZVKEventIdentifier(size_t index);

}  // namespace zvk::plugin

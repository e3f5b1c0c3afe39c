// Registering the sibling's class records in the layout the host reads, chosen as the plug-in
// chooses it, so two plug-ins of the family in one host always announce the same layout.
#pragma once

#include <cstdint>

#include "include/zvk/host_functions.h"

namespace zvk::sibling {

// The newest layout a host of this release reads (9 for 0: a host too old to say). The bounds
// are the plug-in's (plugin/ClassRegistration.cpp); keep the two in step.
int32_t layoutVersionForHost(double version);

// Learns the host's release, announces the layout when the host can be told one, and keeps it
// for registerClass: the newest layout the release reads, else the older one.
void chooseLayout(abi::Resolver resolver);

// Rounds the data size up to 16 and hands the record to the host in the chosen layout. With the
// older layout the record is rewritten in place into its first 25 words and its member tables
// are copied into older-layout arrays that the host keeps for the life of the process.
void registerClass(REALclassDefinition* definition);

}  // namespace zvk::sibling

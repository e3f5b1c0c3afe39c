// Host arrays to platform arrays for method arguments, and platform string arrays into host
// string arrays for method results.
#pragma once

#include <cstdint>

#include "include/zvk/host_functions.h"
#include "platform/collections/NSArray.h"

namespace zvk::plugin {

// The results are autoreleased NSMutableArrays, nil for a null host array. Elements are read in
// index order; those that cannot be read or converted are left out (later ones move up) unless
// said otherwise.

// A host array of variants, each converted by GetVariantAsNSObject. An element that converts to
// nothing (a nil variant among them) becomes NSNull, so every element keeps its position: format
// arguments are substituted by position. When `nilWhenEmpty` is set, an empty array gives nil.
NSMutableArray* CreateVariantArray(REALarray array, uint8_t nilWhenEmpty);
// A host array of wrapper instances: the platform object each one wraps (its Handle). The
// elements' class is not checked; nil elements and nil handles are left out.
NSMutableArray* CreateNSObjectArray(REALarray array);
// A host array of strings as platform strings; null strings are left out.
NSMutableArray* CreateNSStringArray(REALarray array);
// A host array of folder items as their POSIX paths (also for items that do not exist yet).
NSMutableArray* CreatePathesArray(REALarray array);
// Search scopes from the host, for a query: path strings with their exact bytes (NewNSStringForPath)
// and folder items as their paths. Null elements, and folder items that name no place (no path:
// their folder does not exist), are left out as above; an empty string raises
// NSInvalidArgumentException. A list that had elements may come out empty: the caller must not
// take that for "no limit". Nil for a nil array.
NSMutableArray* CreateScopePathsArray(REALarray array);
NSMutableArray* CreateScopeFoldersArray(REALarray array);

// Inserts each string of `strings` into the host string array at its own index (an empty string
// as a null host string, so the lengths match). Does nothing for a null array or nil strings.
void FillStringArray(REALarray array, NSArray* strings);

}  // namespace zvk::plugin

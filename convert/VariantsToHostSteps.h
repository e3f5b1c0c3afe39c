// The steps of NewVariantFromNSObject that wrap objects as instances of host classes found by
// name: path controls, the wrapper table for objects of other roots, classes the platform may lack,
// geometry and time values, and CoreFoundation wrappers. Each step answers nullopt when its test
// does not match (the chain goes on) and a variant or null when it does (the chain stops there).
#pragma once

#include <cstddef>
#include <optional>

#include "include/zvk/frame/WrapperLayout.h"
#include "include/zvk/host_functions.h"
#include "platform/runtime/NSObject.h"

namespace zvk::plugin {

using VariantStep = std::optional<REALobject>;

// NSPathComponentCell, NSPathCell, NSPathControl (looked up by name; absent classes are passed
// over): a wrapper of the class's name plus "ZVK".
VariantStep PathControlVariant(NSObject* object);

// The wrapper table: a hundred platform classes, by name, in a fixed order; the first the object is
// a kind of decides how it is wrapped.
VariantStep WrapperTableVariant(NSObject* object);

// NSDraggingImageComponent and QuartzFilter (wrappers of their names plus "ZVK"), then
// ZVKREALobjectWrapper, whose `unwrap` answer is the variant as it comes.
VariantStep NamedClassVariant(NSObject* object);

// NSValue by its type encoding: the four geometry structs as new "NSRectZVK", "NSSizeZVK",
// "NSRangeZVK", "NSPointZVK" instances with the fields written into their instance data (32 bits
// each, in declaration order), the five time encodings through the selectors the sibling plug-in
// adds to NSValue (null when it did not), anything else null.
VariantStep ValueVariant(NSObject* object);

// Objects answering _cfTypeID with a type: a new CoreFoundation wrapper of the host class for that
// type ("CFObjectZVK" for other types or when the host lacks the class), holding a CFRetain on the
// object in data word 0; null when the instance lacks the tag in data word 2. Nullopt for a type of
// 0 and when a platform exception is raised meanwhile, so the chain's last step takes the object.
VariantStep CFObjectVariant(NSObject* object);

// The CoreFoundation wrappers' instance data (include/zvk/frame/WrapperLayout.h).
using frame::kCFObjectWord;
using frame::kCFTagWord;
using frame::kCFWrapperTag;

}  // namespace zvk::plugin

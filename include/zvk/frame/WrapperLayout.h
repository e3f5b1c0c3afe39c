// The instance data of the CoreFoundation wrapper classes ("CFObjectZVK" and its per-type
// subclasses): the sibling plug-in makes them, the plug-in recognises them in host values it is
// handed, so both read the layout from here. In words from the start of the instance data.
#pragma once

#include <cstddef>

#include "include/zvk/plugin_records.h"

namespace zvk::frame {

// The CoreFoundation object, with one CFRetain held by the wrapper.
constexpr size_t kCFObjectWord = 0;
// The tag every live wrapper carries, by which a host object is known to be one.
constexpr size_t kCFTagWord = 2;
constexpr abi::Word kCFWrapperTag = 0x52424346;
// On 32-bit words the object is at byte 0 and the tag at byte 8, as the classes declare them.
static_assert(!abi::kThirtyTwoBitWords ||
              (kCFObjectWord * sizeof(abi::Word) == 0 && kCFTagWord * sizeof(abi::Word) == 8));

}  // namespace zvk::frame

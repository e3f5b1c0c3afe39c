// Calls a plug-in or host function through libffi with arguments and result of any value kind.
#pragma once

#include <span>

#include "host/declarations/ValueType.h"
#include "include/zvk/plugin_records.h"

namespace zvk::host {

// Each argument passes as its own type; the result comes back as `result` (Void: none).
RawValue invoke(zvk::abi::Proc function, ValueType result, std::span<const RawValue> arguments);

}  // namespace zvk::host

// printf-style formatting with the platform's %@ conversion (an object's description, "(null)"
// for nil). The result is UTF-8.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/runtime/objc.h"

namespace zvk {
ZVK_EXPORT std::string formatWithObjects(const char* format, va_list args);
}

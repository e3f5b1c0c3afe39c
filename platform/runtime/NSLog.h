// The platform log: "date time process[pid:tid] message" on standard error, through a sink that
// tests can replace. Formats take printf's conversions plus %@ (the object's description).
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/objc.h"

// Defined with the formats they need, in platform/text/LogFormat.cpp.
ZVK_EXPORT void NSLog(const char* format, ...);
ZVK_EXPORT void NSLogv(const char* format, va_list args);

namespace zvk {
// Receives each log line (without its final newline). Returns the sink it replaces; an empty sink
// restores standard error.
using LogSink = std::function<void(std::string_view line)>;
ZVK_EXPORT LogSink setLogSink(LogSink sink);
// Writes one formatted message (its final newlines dropped) to the sink, or to standard error
// after the date, process and thread.
ZVK_EXPORT void writeLogMessage(std::string message);
}  // namespace zvk

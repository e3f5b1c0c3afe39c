// NSLog's formatting: printf's conversions plus %@ (an object's description), which needs strings;
// the line itself is written by the runtime's log (NSLog.h).
#include <string>

#include "platform/runtime/NSLog.h"
#include "platform/text/format.h"

void NSLogv(const char* format, va_list args) { zvk::writeLogMessage(zvk::formatWithObjects(format, args)); }

void NSLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSLogv(format, args);
  va_end(args);
}

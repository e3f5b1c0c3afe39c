// Internal: ICU Gregorian calendars by zone ID, cached per thread, and the conversions between
// instants and wall-clock fields that NSDate, NSTimeZone and NSCalendarDate share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/ucal.h>

#include "platform/time/NSDate.h"

namespace zvk::time {

// The wall clock of one instant in one zone.
struct WallClock {
  int32_t year;           // astronomical: 1 BCE is 0
  int32_t month;          // 1...12
  int32_t day;            // 1...31
  int32_t hour;           // 0...23
  int32_t minute;         // 0...59
  int32_t second;         // 0...59, the instant's fraction dropped
  int32_t weekday;        // 0 Sunday ... 6 Saturday
  int32_t dayOfYear;      // 1...366
  int32_t offsetFromGMT;  // seconds, daylight saving included
  bool daylightSaving;
};

// "2026-03-29 03:30:00 +0200", as the platform prints dates; the year has at least four digits.
std::string formatWallClock(const WallClock& clock);

// A lenient Gregorian calendar (ICU's: Julian before 1582-10-15) in the zone with this ICU ID,
// from this thread's cache; null when ICU does not know the zone. Borrowed: valid until the next
// call on this thread. Callers set its time or fields before every use.
UCalendar* zoneCalendar(std::u16string_view zoneID);
inline bool isKnownZone(std::u16string_view zoneID) { return zoneCalendar(zoneID) != nullptr; }

// Fields of an instant; nullopt for an unknown zone or an instant outside the calendar's range.
std::optional<WallClock> wallClockAt(std::u16string_view zoneID, NSTimeInterval sinceReferenceDate);

// The instant of a wall-clock time. Out-of-range fields carry over (month 13 is January of the
// next year). A time skipped by a forward transition is read with the offset in force before it
// (02:30 in a one-hour gap is 03:30 after it); a time repeated by a backward transition is its
// later occurrence. nullopt for an unknown zone or a result outside the calendar's range.
std::optional<NSTimeInterval> instantOfWallClock(std::u16string_view zoneID, int64_t year, int64_t month, int64_t day,
                                                 int64_t hour, int64_t minute, int64_t second);

}  // namespace zvk::time

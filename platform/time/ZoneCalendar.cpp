// ICU calendars by zone ID, cached per thread, and the instant <-> wall-clock conversions.
#include "platform/time/ZoneCalendar.h"

#include <unicode/ucal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace zvk::time {
namespace {

// ucal_open loads zone rules and locale data: far too slow for every date a search worker makes
// from a file time. A few zones are in use at once, so a small most-recently-used list suffices.
constexpr size_t kCachedCalendars = 8;
// Inside ICU's own limits (about +-5.8 million years), which lenient calendars clamp to silently.
constexpr double kMaxMillis = 1.8e17;
constexpr double kMaxYears = 5.8e6;
constexpr std::u16string_view kUnknownZone = u"Etc/Unknown";

struct CachedCalendar {
  std::u16string zoneID;
  UCalendar* calendar;
};

class CalendarCache {
 public:
  CalendarCache() = default;
  CalendarCache(const CalendarCache&) = delete;
  CalendarCache& operator=(const CalendarCache&) = delete;
  ~CalendarCache() {
    for (auto& entry : entries_) ucal_close(entry.calendar);
  }

  UCalendar* find(std::u16string_view zoneID) {
    auto hit = std::find_if(entries_.begin(), entries_.end(),
                            [&](const CachedCalendar& entry) { return entry.zoneID == zoneID; });
    if (hit != entries_.end()) {
      std::rotate(entries_.begin(), hit, hit + 1);
      return entries_.front().calendar;
    }
    if (zoneID.empty() || zoneID == lastUnknown_) return nullptr;
    UCalendar* calendar = open(zoneID);
    if (!calendar) {
      lastUnknown_ = zoneID;  // a bad TZ is asked about on every call: don't reopen it each time
      return nullptr;
    }
    if (entries_.size() == kCachedCalendars) {
      ucal_close(entries_.back().calendar);
      entries_.pop_back();
    }
    entries_.insert(entries_.begin(), CachedCalendar{std::u16string(zoneID), calendar});
    return calendar;
  }

 private:
  static UCalendar* open(std::u16string_view zoneID) {
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* calendar =
        ucal_open(zoneID.data(), static_cast<int32_t>(zoneID.size()), "en_US_POSIX", UCAL_GREGORIAN, &status);
    if (U_FAILURE(status)) {
      if (calendar) ucal_close(calendar);
      return nullptr;
    }
    // ICU quietly substitutes a GMT zone named "Etc/Unknown" for an ID it does not know.
    UChar resolved[64];
    int32_t length = ucal_getTimeZoneID(calendar, resolved, 64, &status);
    if (U_FAILURE(status) || std::u16string_view(resolved, std::min(length, 64)) == kUnknownZone) {
      ucal_close(calendar);
      return nullptr;
    }
    // Both are ICU's defaults already; set so that the resolution of gaps and overlaps is ours.
    ucal_setAttribute(calendar, UCAL_LENIENT, 1);
    ucal_setAttribute(calendar, UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_LAST);
    ucal_setAttribute(calendar, UCAL_REPEATED_WALL_TIME, UCAL_WALLTIME_LAST);
    return calendar;
  }

  std::vector<CachedCalendar> entries_;
  std::u16string lastUnknown_;
};

thread_local CalendarCache calendars;

bool fitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

UCalendar* zoneCalendar(std::u16string_view zoneID) { return calendars.find(zoneID); }

std::string formatWallClock(const WallClock& clock) {
  int32_t offsetMinutes = std::abs(clock.offsetFromGMT) / 60;
  int64_t year = clock.year;
  char text[80];
  snprintf(text, sizeof text, "%s%04lld-%02d-%02d %02d:%02d:%02d %c%02d%02d", year < 0 ? "-" : "",
           static_cast<long long>(year < 0 ? -year : year), clock.month, clock.day, clock.hour, clock.minute,
           clock.second, clock.offsetFromGMT < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

std::optional<WallClock> wallClockAt(std::u16string_view zoneID, NSTimeInterval sinceReferenceDate) {
  // Whole seconds: the fields never round a fraction up into the next second.
  double millis = (std::floor(sinceReferenceDate) + NSTimeIntervalSince1970) * 1000.0;
  if (!std::isfinite(millis) || std::fabs(millis) > kMaxMillis) return std::nullopt;
  UCalendar* calendar = zoneCalendar(zoneID);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  ucal_setMillis(calendar, millis, &status);
  auto field = [&](UCalendarDateFields which) { return ucal_get(calendar, which, &status); };
  WallClock clock{};
  clock.year = field(UCAL_EXTENDED_YEAR);
  clock.month = field(UCAL_MONTH) + 1;
  clock.day = field(UCAL_DATE);
  clock.hour = field(UCAL_HOUR_OF_DAY);
  clock.minute = field(UCAL_MINUTE);
  clock.second = field(UCAL_SECOND);
  clock.weekday = field(UCAL_DAY_OF_WEEK) - UCAL_SUNDAY;
  clock.dayOfYear = field(UCAL_DAY_OF_YEAR);
  int32_t daylight = field(UCAL_DST_OFFSET);
  clock.offsetFromGMT = (field(UCAL_ZONE_OFFSET) + daylight) / 1000;
  clock.daylightSaving = daylight != 0;
  if (U_FAILURE(status)) return std::nullopt;
  return clock;
}

std::optional<NSTimeInterval> instantOfWallClock(std::u16string_view zoneID, int64_t year, int64_t month, int64_t day,
                                                 int64_t hour, int64_t minute, int64_t second) {
  month -= 1;  // ICU counts months from 0
  for (int64_t value : {year, month, day, hour, minute, second}) {
    if (!fitsInt32(value)) return std::nullopt;
  }
  // ICU's day arithmetic wraps (no error) for years far past its limits, e.g. the largest 32-bit
  // year; no field can carry such a year back into range.
  if (std::fabs(static_cast<double>(year)) > kMaxYears) return std::nullopt;
  UCalendar* calendar = zoneCalendar(zoneID);
  if (!calendar) return std::nullopt;
  ucal_clear(calendar);
  // The extended year counts 1 BCE as 0, as yearOfCommonEra does; YEAR would need an era.
  ucal_set(calendar, UCAL_EXTENDED_YEAR, static_cast<int32_t>(year));
  ucal_set(calendar, UCAL_MONTH, static_cast<int32_t>(month));
  ucal_set(calendar, UCAL_DATE, static_cast<int32_t>(day));
  ucal_set(calendar, UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
  ucal_set(calendar, UCAL_MINUTE, static_cast<int32_t>(minute));
  ucal_set(calendar, UCAL_SECOND, static_cast<int32_t>(second));
  ucal_set(calendar, UCAL_MILLISECOND, 0);
  UErrorCode status = U_ZERO_ERROR;
  UDate millis = ucal_getMillis(calendar, &status);
  if (U_FAILURE(status) || !std::isfinite(millis) || std::fabs(millis) > kMaxMillis) return std::nullopt;
  return millis / 1000.0 - NSTimeIntervalSince1970;
}

}  // namespace zvk::time

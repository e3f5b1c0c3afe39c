// Host dates to calendar dates and back, through the host's Int32 properties.
#include "convert/DatesBothWays.h"

#include <array>
#include <cstdint>

#include "plugin/HostEntryTable.h"

namespace zvk::plugin {

namespace {

// The host date's properties, in the order they are read and written.
constexpr std::array<const char*, 6> kFieldNames = {"Year", "Month", "Day", "Hour", "Minute", "Second"};

}  // namespace

NSCalendarDate* NewNSDate(REALobject hostDate) {
  if (!hostDate) return nullptr;
  std::array<int32_t, 6> fields{};
  for (size_t i = 0; i < kFieldNames.size(); ++i) {
    // A missing host function reads as a failure too: a date with a field guessed is worse than none.
    if (!REALGetPropValueInt32(hostDate, kFieldNames[i], &fields[i])) return nullptr;
  }
  // The unsigned parameters take negative fields as their large values, as the message would.
  return NSCalendarDate::dateWithYear(fields[0], static_cast<NSUInteger>(fields[1]), static_cast<NSUInteger>(fields[2]),
                                      static_cast<NSUInteger>(fields[3]), static_cast<NSUInteger>(fields[4]),
                                      static_cast<NSUInteger>(fields[5]), NSTimeZone::localTimeZone());
}

REALobject NSDateRB(const NSDate* date) {
  if (!date) return nullptr;
  // A calendar date of the same instant in the local zone, whatever kind of date came in.
  Ref<NSCalendarDate> local = adopt(new NSCalendarDate(date->timeIntervalSinceReferenceDate()));
  const std::array<NSInteger, 6> fields = {local->yearOfCommonEra(), local->monthOfYear(),  local->dayOfMonth(),
                                           local->hourOfDay(),       local->minuteOfHour(), local->secondOfMinute()};
  REALobject hostDate = REALnewInstance("Date");
  if (!hostDate) return nullptr;
  for (size_t i = 0; i < kFieldNames.size(); ++i) {
    REALSetPropValueInt32(hostDate, kFieldNames[i], static_cast<int32_t>(fields[i]));
  }
  return hostDate;
}

}  // namespace zvk::plugin

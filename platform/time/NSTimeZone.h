// Time zones: named zones of the zone database (through ICU), fixed offsets from GMT, and the
// local zone as the TZ environment variable and /etc/localtime name it at the moment of asking.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/Ref.h"
#include "platform/text/NSString.h"

class NSDate;

class ZVK_EXPORT NSTimeZone : public NSObject {
  ZVK_CLASS(NSTimeZone, NSObject)
 public:
  // Autoreleased. nil for a name the zone database does not know ("Europe/Berlin", "UTC",
  // "EST5EDT" and "GMT+01:00" are known).
  static NSTimeZone* timeZoneWithName(NSString* name);
  // Autoreleased, named "GMT" or "GMT+hhmm" / "GMT-hhmm"; nil beyond 18 hours either way.
  static NSTimeZone* timeZoneForSecondsFromGMT(NSInteger seconds);
  // Autoreleased, read afresh on every call: TZ (":Europe/Berlin", "Europe/Berlin", a path below
  // a "zoneinfo/" folder, "EST5EDT", "UTC"); when TZ is unset or empty, the zone /etc/localtime
  // links to, else the one /etc/timezone names, else UTC. A TZ naming no known zone gives UTC.
  static NSTimeZone* localTimeZone();
  static NSTimeZone* systemTimeZone();
  // The local time zone, +1: for owners that must not depend on an autorelease pool.
  static NSTimeZone* newLocalTimeZone();

  NSString* name() const { return name_.get(); }
  NSInteger secondsFromGMT() const;  // now
  // A nil date is the reference date, as a message to nil gives 0.
  NSInteger secondsFromGMTForDate(const NSDate* date) const;
  bool isDaylightSavingTimeForDate(const NSDate* date) const;
  // The zone's short name at that date, as ICU's English names give it: "EST", "EDT", "GMT+1".
  NSString* abbreviationForDate(const NSDate* date) const;
  bool isEqualToTimeZone(const NSTimeZone* other) const;

  // The ID through which ICU knows this zone (the name, or "GMT+01:00" for a fixed offset).
  const std::u16string& calendarZoneID() const { return calendarZoneID_; }

  NSString* description() const override;  // the name
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  uintptr_t _cfTypeID() const override;

 protected:
  ~NSTimeZone() override = default;

 private:
  NSTimeZone(Ref<NSString> name, std::u16string calendarZoneID);
  static NSTimeZone* newWithKnownID(std::u16string_view zoneID);

  Ref<NSString> name_;
  std::u16string calendarZoneID_;
};

namespace zvk::time {
// The zone name the local zone comes from, given the TZ value (null when unset) and the two
// files consulted without it; empty when none names a zone ICU knows. For tests of the fallbacks.
ZVK_EXPORT std::u16string localZoneName(const char* tz, const char* localtimePath, const char* timezonePath);
}  // namespace zvk::time

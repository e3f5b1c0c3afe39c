// Calendar dates: an instant together with the time zone its calendar fields are read in.
#pragma once

#include "platform/runtime/Ref.h"
#include "platform/time/NSDate.h"
#include "platform/time/NSTimeZone.h"
#include "platform/time/ZoneCalendar.h"

// Fields come from ICU's Gregorian calendar with its default switch-over: dates before
// 1582-10-15 are Julian. Years count astronomically (1 BCE is year 0). Fields of an instant outside
// the calendar's range (beyond about five million years, or not finite) read as 0.
class ZVK_EXPORT NSCalendarDate : public NSDate {
  ZVK_CLASS(NSCalendarDate, NSDate)
 public:
  // +1 through new. A nil zone is the local time zone at this moment.
  explicit NSCalendarDate(NSTimeInterval sinceReferenceDate, NSTimeZone* zone = nullptr);

  // Autoreleased factories, in the local time zone.
  static NSCalendarDate* calendarDate();  // now
  static NSCalendarDate* dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  static NSCalendarDate* dateWithTimeIntervalSince1970(NSTimeInterval seconds);
  // Autoreleased; a nil zone is the local one. Fields beyond their range carry over leniently
  // (month 13 is January of the next year, second 60 the next minute). A wall-clock time skipped
  // by a forward transition is read with the offset before it (Berlin's 2026-03-29 02:30 is
  // 03:30 +0200); one repeated by a backward transition is its later occurrence (2026-10-25
  // 02:30 is 02:30 +0100). nil when the result lies outside the calendar's range.
  static NSCalendarDate* dateWithYear(NSInteger year, NSUInteger month, NSUInteger day, NSUInteger hour,
                                      NSUInteger minute, NSUInteger second, NSTimeZone* zone);

  // In the date's zone.
  NSInteger yearOfCommonEra() const { return fields_.year; }
  NSInteger monthOfYear() const { return fields_.month; }      // 1...12
  NSInteger dayOfMonth() const { return fields_.day; }         // 1...31
  NSInteger hourOfDay() const { return fields_.hour; }         // 0...23
  NSInteger minuteOfHour() const { return fields_.minute; }    // 0...59
  NSInteger secondOfMinute() const { return fields_.second; }  // 0...59, whole
  NSInteger dayOfWeek() const { return fields_.weekday; }      // 0 is Sunday
  NSInteger dayOfYear() const { return fields_.dayOfYear; }    // 1...366

  NSTimeZone* timeZone() const { return zone_.get(); }
  // Moves the fields to another zone; the instant stays. A nil zone is the local one.
  void setTimeZone(NSTimeZone* zone);

  // "2026-03-29 03:30:00 +0200": the fields and offset in the date's zone.
  NSString* description() const override;
  // A new calendar date (+1): this one's zone can be changed.
  NSObject* copy() const override;

 protected:
  ~NSCalendarDate() override = default;

 private:
  void readFields();

  Ref<NSTimeZone> zone_;
  // Read whenever the zone is set, so that reading fields costs nothing and needs no locking.
  zvk::time::WallClock fields_{};
};

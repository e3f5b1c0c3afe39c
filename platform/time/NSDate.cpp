/*
 * Holds one double, seconds from the reference date, and builds factories, arithmetic and
 * comparisons directly on it, converting from 1970 or from now by the fixed
 * NSTimeIntervalSince1970 offset. Only description and dateWithString reach a calendar, both
 * through ZoneCalendar's UTC wall clock, so printing and parsing share one lenient ICU calendar.
 */
#include "platform/time/NSDate.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/corefoundation/CFBase.h"
#include "platform/runtime/KeyValueAccessors.h"
#include "platform/time/ZoneCalendar.h"

namespace {
// The runtime's compare: entry point; an argument that is not an NSDate casts to null, which
// compare orders as descending.
NSComparisonResult compareDates(NSObject* self, NSObject* other) {
  return static_cast<NSDate*>(self)->compare(dynamic_cast<NSDate*>(other));
}
}  // namespace

ZVK_DEFINE_CLASS_WITH(NSDate, NSObject, [](Class cls) {
  zvk::runtime::registerBridgedClass(cls);
  class_addMethod(cls, "compare:", &compareDates);
  using zvk::runtime::accessorOf;
  zvk::runtime::registerKeyValueAccessors(
      cls, {{"timeIntervalSinceReferenceDate", &accessorOf<&NSDate::timeIntervalSinceReferenceDate>},
            {"timeIntervalSince1970", &accessorOf<&NSDate::timeIntervalSince1970>}});
});

NSTimeInterval NSDate::timeIntervalSinceReferenceDateNow() {
  using namespace std::chrono;
  // system_clock counts from 1970-01-01 UTC, so the fractional seconds since then, less the
  // reference-date offset, give the reference-date form.
  auto sinceEpoch = duration<double>(system_clock::now().time_since_epoch()).count();
  return sinceEpoch - NSTimeIntervalSince1970;
}

NSDate* NSDate::date() { return autoreleased(new NSDate(timeIntervalSinceReferenceDateNow())); }
NSDate* NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
  return autoreleased(new NSDate(timeIntervalSinceReferenceDateNow() + seconds));
}
NSDate* NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  return autoreleased(new NSDate(seconds));
}
NSDate* NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
  return autoreleased(new NSDate(seconds - NSTimeIntervalSince1970));
}
// The platform's distant dates: year 4001 and year 1 (BCE 1 in the Julian calendar).
NSDate* NSDate::distantFuture() { return dateWithTimeIntervalSinceReferenceDate(63113904000.0); }
NSDate* NSDate::distantPast() { return dateWithTimeIntervalSinceReferenceDate(-63114076800.0); }

NSTimeInterval NSDate::timeIntervalSinceNow() const {
  return sinceReferenceDate_ - timeIntervalSinceReferenceDateNow();
}
NSTimeInterval NSDate::timeIntervalSinceDate(const NSDate* other) const {
  return other ? sinceReferenceDate_ - other->sinceReferenceDate_ : 0.0;
}
NSDate* NSDate::dateByAddingTimeInterval(NSTimeInterval seconds) const {
  return dateWithTimeIntervalSinceReferenceDate(sinceReferenceDate_ + seconds);
}

NSComparisonResult NSDate::compare(const NSDate* other) const {
  if (!other) return NSOrderedDescending;
  if (sinceReferenceDate_ < other->sinceReferenceDate_) return NSOrderedAscending;
  if (sinceReferenceDate_ > other->sinceReferenceDate_) return NSOrderedDescending;
  return NSOrderedSame;
}

bool NSDate::isEqualToDate(const NSDate* other) const {
  // Exact double equality: dates that differ by any fraction of a second are unequal.
  return other && other->sinceReferenceDate_ == sinceReferenceDate_;
}
bool NSDate::isEqual(const NSObject* other) const { return isEqualToDate(dynamic_cast<const NSDate*>(other)); }
NSUInteger NSDate::hash() const { return std::hash<double>{}(sinceReferenceDate_); }
uintptr_t NSDate::_cfTypeID() const { return CFDateGetTypeID(); }

NSDate* NSDate::earlierDate(NSDate* other) const {
  // The const_cast lets the receiver be returned through the same mutable pointer type as other.
  auto* self = const_cast<NSDate*>(this);
  return other && other->sinceReferenceDate_ < sinceReferenceDate_ ? other : self;
}
NSDate* NSDate::laterDate(NSDate* other) const {
  auto* self = const_cast<NSDate*>(this);
  return other && other->sinceReferenceDate_ > sinceReferenceDate_ ? other : self;
}

NSString* NSDate::description() const {
  // An instant outside the calendar's range gives no clock, and the zero-filled WallClock then
  // prints as zeros in every field, "0000-00-00 00:00:00 +0000".
  auto clock = zvk::time::wallClockAt(u"UTC", sinceReferenceDate_);
  return NSString::stringWithUTF8(zvk::time::formatWallClock(clock.value_or(zvk::time::WallClock{})));
}

NSDate* NSDate::dateWithString(NSString* text) {
  if (!text) return nullptr;
  long long year;
  int month, day, hour, minute, second, offset, consumed = -1;
  char sign;
  // The widths cap each field, %c takes the sign so %4d reads only the offset's digits, and %n
  // records how many characters the whole pattern used.
  int matched = sscanf(text->UTF8String(), "%5lld-%2d-%2d %2d:%2d:%2d %c%4d%n", &year, &month, &day, &hour, &minute,
                       &second, &sign, &offset, &consumed);
  // Requiring consumed to equal the full length rejects trailing text; consumed stays -1 when
  // matching stopped early.
  if (matched != 8 || consumed != static_cast<int>(strlen(text->UTF8String())) || (sign != '+' && sign != '-')) {
    return nullptr;
  }
  auto instant = zvk::time::instantOfWallClock(u"UTC", year, month, day, hour, minute, second);
  if (!instant) return nullptr;
  // The offset is hhmm read as one number: "+0530" reads 530, giving 5 * 3600 + 30 * 60 = 19800
  // seconds, and subtracting it moves the local time back to UTC.
  NSTimeInterval offsetSeconds = (offset / 100 * 3600 + offset % 100 * 60) * (sign == '-' ? -1 : 1);
  return dateWithTimeIntervalSinceReferenceDate(*instant - offsetSeconds);
}

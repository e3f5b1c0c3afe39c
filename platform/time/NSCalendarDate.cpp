// Calendar dates: fields of an instant in its zone, and instants of wall-clock fields, via ICU.
#include "platform/time/NSCalendarDate.h"

#include "platform/time/ZoneCalendar.h"

ZVK_DEFINE_CLASS(NSCalendarDate, NSDate);

// setTimeZone also computes the fields, so a new date's fields always match its instant and zone.
NSCalendarDate::NSCalendarDate(NSTimeInterval sinceReferenceDate, NSTimeZone* zone) : NSDate(sinceReferenceDate) {
  setTimeZone(zone);
}

NSCalendarDate* NSCalendarDate::calendarDate() {
  return autoreleased(new NSCalendarDate(timeIntervalSinceReferenceDateNow()));
}
NSCalendarDate* NSCalendarDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  return autoreleased(new NSCalendarDate(seconds));
}
NSCalendarDate* NSCalendarDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
  // The 1970-based count becomes a reference-date count by subtracting the distance between the
  // two epochs.
  return autoreleased(new NSCalendarDate(seconds - NSTimeIntervalSince1970));
}

NSCalendarDate* NSCalendarDate::dateWithYear(NSInteger year, NSUInteger month, NSUInteger day, NSUInteger hour,
                                             NSUInteger minute, NSUInteger second, NSTimeZone* zone) {
  // local keeps the adopted local zone alive while zone points into it; the new date retains its
  // own reference.
  Ref<NSTimeZone> local;
  if (!zone) {
    local = adopt(NSTimeZone::newLocalTimeZone());
    zone = local.get();
  }
  // Unsigned fields beyond the signed range cannot carry over to any representable date.
  for (NSUInteger field : {month, day, hour, minute, second}) {
    if (field > static_cast<NSUInteger>(NSIntegerMax)) return nullptr;
  }
  auto instant = zvk::time::instantOfWallClock(zone->calendarZoneID(), year, static_cast<int64_t>(month),
                                               static_cast<int64_t>(day), static_cast<int64_t>(hour),
                                               static_cast<int64_t>(minute), static_cast<int64_t>(second));
  if (!instant) return nullptr;
  return autoreleased(new NSCalendarDate(*instant, zone));
}

void NSCalendarDate::setTimeZone(NSTimeZone* zone) {
  // A passed zone is retained, and a missing one is replaced by a fresh local zone whose reference
  // is adopted.
  zone_ = zone ? retained(zone) : adopt(NSTimeZone::newLocalTimeZone());
  readFields();
}

void NSCalendarDate::readFields() {
  // When wallClockAt fails, the fields fall back to a default WallClock.
  fields_ = zvk::time::wallClockAt(zone_->calendarZoneID(), timeIntervalSinceReferenceDate())
                .value_or(zvk::time::WallClock{});
}

NSString* NSCalendarDate::description() const { return NSString::stringWithUTF8(zvk::time::formatWallClock(fields_)); }

// The copy shares the same zone object and computes its fields again.
NSObject* NSCalendarDate::copy() const { return new NSCalendarDate(timeIntervalSinceReferenceDate(), zone_.get()); }

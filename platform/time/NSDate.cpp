#include "platform/time/NSDate.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>

#include "platform/corefoundation/CFBase.h"

namespace {
NSComparisonResult compareDates(NSObject* self, NSObject* other) {
  return static_cast<NSDate*>(self)->compare(dynamic_cast<NSDate*>(other));
}
}  // namespace

ZVK_DEFINE_CLASS_WITH(NSDate, NSObject, [](Class cls) {
  zvk::runtime::registerBridgedClass(cls);
  class_addMethod(cls, "compare:", &compareDates);
});

NSTimeInterval NSDate::timeIntervalSinceReferenceDateNow() {
  using namespace std::chrono;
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

NSTimeInterval NSDate::timeIntervalSinceNow() const { return sinceReferenceDate_ - timeIntervalSinceReferenceDateNow(); }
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
  return other && other->sinceReferenceDate_ == sinceReferenceDate_;
}
bool NSDate::isEqual(const NSObject* other) const { return isEqualToDate(dynamic_cast<const NSDate*>(other)); }
NSUInteger NSDate::hash() const { return std::hash<double>{}(sinceReferenceDate_); }
uintptr_t NSDate::_cfTypeID() const { return CFDateGetTypeID(); }

NSString* NSDate::description() const {
  std::time_t seconds = static_cast<std::time_t>(std::floor(timeIntervalSince1970()));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return NSString::stringWithUTF8String(text);
}

// Points in time: seconds since the reference date 2001-01-01 00:00:00 UTC, with fractions.
#pragma once

#include "platform/text/NSString.h"

using NSTimeInterval = double;
// Seconds from 1970-01-01 00:00:00 UTC to the reference date.
constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

class ZVK_EXPORT NSDate : public NSObject {
  ZVK_CLASS(NSDate, NSObject)
 public:
  explicit NSDate(NSTimeInterval sinceReferenceDate = 0) : sinceReferenceDate_(sinceReferenceDate) {}

  // Autoreleased factories.
  static NSDate* date();  // now
  static NSDate* dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
  static NSDate* dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  static NSDate* dateWithTimeIntervalSince1970(NSTimeInterval seconds);
  static NSDate* distantFuture();
  static NSDate* distantPast();
  static NSTimeInterval timeIntervalSinceReferenceDateNow();
  // Reads the form description prints, "2001-01-01 00:00:00 +0000" with any offset; nil for
  // other text. Fields carry over as a calendar date's do.
  static NSDate* dateWithString(NSString* text);

  NSTimeInterval timeIntervalSinceReferenceDate() const { return sinceReferenceDate_; }
  NSTimeInterval timeIntervalSince1970() const { return sinceReferenceDate_ + NSTimeIntervalSince1970; }
  NSTimeInterval timeIntervalSinceNow() const;
  NSTimeInterval timeIntervalSinceDate(const NSDate* other) const;
  NSDate* dateByAddingTimeInterval(NSTimeInterval seconds) const;
  NSComparisonResult compare(const NSDate* other) const;
  // The receiver or other, whichever is earlier (later); the receiver on a tie or for nil.
  NSDate* earlierDate(NSDate* other) const;
  NSDate* laterDate(NSDate* other) const;
  bool isEqualToDate(const NSDate* other) const;

  // "2001-01-01 00:00:00 +0000": UTC, as the platform prints dates, in its calendar (Julian
  // before 1582-10-15, so distantPast is "0001-01-01 00:00:00 +0000"). The fraction is dropped.
  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  uintptr_t _cfTypeID() const override;

 private:
  NSTimeInterval sinceReferenceDate_;
};

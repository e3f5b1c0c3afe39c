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

  NSTimeInterval timeIntervalSinceReferenceDate() const { return sinceReferenceDate_; }
  NSTimeInterval timeIntervalSince1970() const { return sinceReferenceDate_ + NSTimeIntervalSince1970; }
  NSTimeInterval timeIntervalSinceNow() const;
  NSTimeInterval timeIntervalSinceDate(const NSDate* other) const;
  NSDate* dateByAddingTimeInterval(NSTimeInterval seconds) const;
  NSComparisonResult compare(const NSDate* other) const;
  bool isEqualToDate(const NSDate* other) const;

  // "2001-01-01 00:00:00 +0000": UTC, as the platform prints dates.
  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  uintptr_t _cfTypeID() const override;

 private:
  NSTimeInterval sinceReferenceDate_;
};

/*
 * Turns ISO 8601 extended date and time text into seconds since the reference date. Reader is a
 * forward-only cursor over the UTF-16 text. parseISO8601 reads the date, an optional time,
 * seconds, fraction and zone in that fixed order, rejecting any field out of range. The fields
 * then become an instant through instantOfWallClock in UTC; the fraction is added and the zone
 * offset subtracted. Text left over after the last field fails the whole parse.
 */
#include "platform/time/ISO8601.h"

#include <cmath>

#include "platform/time/ZoneCalendar.h"

namespace zvk::time {

namespace {

class Reader {
 public:
  explicit Reader(std::u16string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }
  bool take(char16_t c) {
    // The cursor moves only on a match, so a failed take can be followed by a take of another
    // character.
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  // Exactly `count` decimal digits.
  std::optional<int> digits(int count) {
    int value = 0;
    // The cursor has already moved on a failed read; callers abandon the parse then, so the
    // position is never used again.
    for (int i = 0; i < count; ++i, ++at_) {
      if (at_ >= text_.size() || text_[at_] < u'0' || text_[at_] > u'9') return std::nullopt;
      value = value * 10 + (text_[at_] - u'0');
    }
    return value;
  }
  // One or more digits after the decimal mark, as a fraction of one.
  std::optional<double> fraction() {
    double value = 0, scale = 0.1;
    size_t start = at_;
    // Each digit is worth a tenth of the one before, so "25" gives 0.2 + 0.05 = 0.25.
    for (; at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'9'; ++at_, scale /= 10)
      value += (text_[at_] - u'0') * scale;
    if (at_ == start) return std::nullopt;
    return value;
  }

 private:
  std::u16string_view text_;
  size_t at_ = 0;
};

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be in 1 to 12, which parseISO8601 checks before calling. February has
  // 29 days in 2016 but 28 in 1900, which is divisible by 100 but not by 400.
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// "Z", "+HH:MM", "+HHMM" or "+HH" (or "-"): seconds east of UTC.
std::optional<int> zoneOffset(Reader& in) {
  if (in.take(u'Z') || in.take(u'z')) return 0;
  int sign = in.take(u'+') ? 1 : in.take(u'-') ? -1 : 0;
  if (!sign) return std::nullopt;
  auto hours = in.digits(2);
  if (!hours || *hours > 23) return std::nullopt;
  int minutes = 0;
  // Minutes are optional only when the text ends after the hours, and the colon is optional. "+02"
  // gives 7200, and "-0530" gives -(5 * 3600 + 30 * 60) = -19800.
  if (!in.atEnd()) {
    in.take(u':');
    auto read = in.digits(2);
    if (!read || *read > 59) return std::nullopt;
    minutes = *read;
  }
  return sign * (*hours * 3600 + minutes * 60);
}

}  // namespace

std::optional<NSTimeInterval> parseISO8601(std::u16string_view text) {
  Reader in(text);
  auto year = in.digits(4);
  if (!year || !in.take(u'-')) return std::nullopt;
  auto month = in.digits(2);
  if (!month || *month < 1 || *month > 12 || !in.take(u'-')) return std::nullopt;
  auto day = in.digits(2);
  if (!day || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
  int hour = 0, minute = 0, second = 0, offset = 0;
  double fraction = 0;
  // A zone is allowed only after a time, and seconds and the fraction are optional.
  if (in.take(u'T') || in.take(u't')) {
    auto h = in.digits(2);
    if (!h || *h > 23 || !in.take(u':')) return std::nullopt;
    auto m = in.digits(2);
    if (!m || *m > 59) return std::nullopt;
    hour = *h, minute = *m;
    if (in.take(u':')) {
      auto s = in.digits(2);
      if (!s || *s > 59) return std::nullopt;
      second = *s;
      if (in.take(u'.') || in.take(u',')) {
        auto f = in.fraction();
        if (!f) return std::nullopt;
        fraction = *f;
      }
    }
    if (!in.atEnd()) {
      auto zone = zoneOffset(in);
      if (!zone) return std::nullopt;
      offset = *zone;
    }
  }
  if (!in.atEnd()) return std::nullopt;
  auto instant = instantOfWallClock(u"UTC", *year, *month, *day, hour, minute, second);
  if (!instant) return std::nullopt;
  // For example, "2016-01-02T03:04:05+02:00" gives the UTC instant for 03:04:05 minus 7200
  // seconds, which is 01:04:05 UTC.
  return *instant + fraction - offset;
}

}  // namespace zvk::time

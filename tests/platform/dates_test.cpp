// Dates, time zones and calendar dates: zone names, offsets and daylight saving, the local zone
// from TZ and /etc, calendar fields in zones with transitions, gaps and overlaps, leniency.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/corefoundation/CFBase.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/Ref.h"
#include "platform/time/NSCalendarDate.h"
#include "platform/time/NSDate.h"
#include "platform/time/NSTimeZone.h"

namespace {

// A nil string prints as "(nil)", so expectations on absent names still print something.
std::string utf8(NSString* text) { return text ? text->utf8() : std::string("(nil)"); }
NSString* str(const char* text) { return NSString::stringWithUTF8String(text); }

// Sets TZ for the scope and puts back whatever was there.
class ScopedTZ {
 public:
  // The old value is copied into a std::string before setenv, which may invalidate the pointer
  // getenv returned. A null value means TZ is unset for the scope.
  explicit ScopedTZ(const char* value) {
    if (const char* old = getenv("TZ")) saved_ = old;
    if (value) {
      setenv("TZ", value, 1);
    } else {
      unsetenv("TZ");
    }
  }
  // If TZ was unset on entry, it is unset again instead of being left empty.
  ~ScopedTZ() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  // Copying is blocked because two copies would both restore TZ.
  ScopedTZ(const ScopedTZ&) = delete;
  ScopedTZ& operator=(const ScopedTZ&) = delete;

 private:
  // nullopt records that TZ was absent, which is different from TZ set to an empty string.
  std::optional<std::string> saved_;
};

// Instants used below, in seconds since 2001-01-01 00:00:00 UTC.
constexpr NSTimeInterval kWinter = 790171200;           // 2026-01-15 12:00:00 UTC
constexpr NSTimeInterval kSummer = 804882645;           // 2026-07-04 18:30:45 UTC
constexpr NSTimeInterval kBerlinSpring = 796440600;     // 2026-03-29 01:30:00 UTC, just after Berlin's change
constexpr NSTimeInterval kBerlinFallFirst = 814581000;  // 2026-10-25 00:30:00 UTC: 02:30 +0200
constexpr NSTimeInterval kBerlinFallLater = 814584600;  // 2026-10-25 01:30:00 UTC: 02:30 +0100

TEST(TimeZones, NamesTheZoneDatabaseKnowsAndNoOthers) {
  AutoreleasePool pool;
  // The count is taken inside the outer pool and checked after the inner pool drains, so only
  // zones made in the inner scope must be freed.
  long before = NSObject::liveObjectCount();
  struct Case {
    const char* name;
    bool known;
  };
  // Names must match the zone database exactly: a trailing space, a non-ASCII letter, or an empty
  // name is refused. Aliases and "GMT+01:00" are accepted.
  const Case cases[] = {
      {"Europe/Berlin", true},
      {"America/New_York", true},
      {"UTC", true},
      {"GMT", true},
      {"EST5EDT", true},
      {"US/Pacific", true},
      {"GMT+01:00", true},
      {"Nowhere/Land", false},
      {"Etc/Unknown", false},
      {"", false},
      {"Europe/Berlin ", false},
      {"Bérlin", false},
  };
  {
    AutoreleasePool inner;
    for (const Case& c : cases) {
      NSTimeZone* zone = NSTimeZone::timeZoneWithName(str(c.name));
      EXPECT_EQ(zone != nullptr, c.known) << c.name;
      if (zone) {
        // The name and the description give back exactly the spelling asked for; US/Pacific is not
        // rewritten to another name.
        EXPECT_EQ(utf8(zone->name()), c.name);
        EXPECT_EQ(utf8(zone->description()), c.name);
      }
    }
    // A nil name returns nil instead of raising.
    EXPECT_EQ(NSTimeZone::timeZoneWithName(nullptr), nullptr);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(TimeZones, OffsetsAndDaylightSavingFollowTheDate) {
  AutoreleasePool pool;
  struct Case {
    const char* zone;
    NSTimeInterval at;
    NSInteger offset;
    bool daylight;
    const char* abbreviation;
  };
  // Berlin's two boundary cases sit one second apart: the earlier one is still winter at 3600, the
  // later one has the summer offset. Where a zone has no named abbreviation, the abbreviation is
  // written as an offset, and Kolkata's is GMT+5:30.
  const Case cases[] = {
      {"Europe/Berlin", kWinter, 3600, false, "GMT+1"},
      {"Europe/Berlin", kSummer, 7200, true, "GMT+2"},
      {"Europe/Berlin", kBerlinSpring - 1801, 3600, false, "GMT+1"},  // 00:59:59 UTC
      {"Europe/Berlin", kBerlinSpring - 1800, 7200, true, "GMT+2"},   // 01:00 UTC: the change itself
      {"America/New_York", kWinter, -18000, false, "EST"},
      {"America/New_York", kSummer, -14400, true, "EDT"},
      {"UTC", kSummer, 0, false, "UTC"},
      {"Asia/Kolkata", kSummer, 19800, false, "GMT+5:30"},
  };
  for (const Case& c : cases) {
    NSTimeZone* zone = NSTimeZone::timeZoneWithName(str(c.zone));
    ASSERT_NE(zone, nullptr) << c.zone;
    NSDate* date = NSDate::dateWithTimeIntervalSinceReferenceDate(c.at);
    EXPECT_EQ(zone->secondsFromGMTForDate(date), c.offset) << c.zone << " " << c.at;
    EXPECT_EQ(zone->isDaylightSavingTimeForDate(date), c.daylight) << c.zone << " " << c.at;
    EXPECT_EQ(utf8(zone->abbreviationForDate(date)), c.abbreviation) << c.zone << " " << c.at;
  }
  // A nil date is the reference date: Berlin's winter.
  EXPECT_EQ(NSTimeZone::timeZoneWithName(str("Europe/Berlin"))->secondsFromGMTForDate(nullptr), 3600);
}

TEST(TimeZones, FixedOffsetsAreNamedInHoursAndMinutes) {
  AutoreleasePool pool;
  struct Case {
    NSInteger seconds;
    const char* name;  // null: refused
  };
  // Fixed offsets are named GMT followed by a sign and HHMM; zero is plain "GMT". Offsets up to 18
  // hours either way are accepted, and one second more returns nil.
  const Case cases[] = {
      {0, "GMT"},
      {3600, "GMT+0100"},
      {-(5 * 3600 + 30 * 60), "GMT-0530"},
      {18 * 3600, "GMT+1800"},
      {-18 * 3600, "GMT-1800"},
      {18 * 3600 + 1, nullptr},
      {-19 * 3600, nullptr},
  };
  for (const Case& c : cases) {
    NSTimeZone* zone = NSTimeZone::timeZoneForSecondsFromGMT(c.seconds);
    if (!c.name) {
      EXPECT_EQ(zone, nullptr) << c.seconds;
      continue;
    }
    ASSERT_NE(zone, nullptr) << c.seconds;
    EXPECT_EQ(utf8(zone->name()), c.name);
    // A fixed offset gives the same offset and no daylight saving in both winter and summer.
    for (NSTimeInterval at : {kWinter, kSummer}) {
      NSDate* date = NSDate::dateWithTimeIntervalSinceReferenceDate(at);
      EXPECT_EQ(zone->secondsFromGMTForDate(date), c.seconds) << c.name;
      EXPECT_FALSE(zone->isDaylightSavingTimeForDate(date)) << c.name;
    }
  }
  // Odd seconds survive in the offset though the name shows hours and minutes.
  EXPECT_EQ(NSTimeZone::timeZoneForSecondsFromGMT(3630)->secondsFromGMTForDate(nullptr), 3630);
}

TEST(TimeZones, EqualityHashAndBridging) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool inner;
    NSTimeZone* berlin = NSTimeZone::timeZoneWithName(str("Europe/Berlin"));
    NSTimeZone* again = NSTimeZone::timeZoneWithName(str("Europe/Berlin"));
    NSTimeZone* paris = NSTimeZone::timeZoneWithName(str("Europe/Paris"));
    // Each lookup returns a new zone object, yet the two are equal by name and hash alike.
    EXPECT_NE(berlin, again);
    EXPECT_TRUE(berlin->isEqual(again));
    EXPECT_EQ(berlin->hash(), again->hash());
    EXPECT_FALSE(berlin->isEqual(paris));
    // A zone is never equal to a string of its name.
    EXPECT_FALSE(berlin->isEqual(str("Europe/Berlin")));
    EXPECT_TRUE(NSTimeZone::timeZoneForSecondsFromGMT(3600)->isEqual(NSTimeZone::timeZoneForSecondsFromGMT(3600)));
    // 3600 and 3630 both round to the name GMT+0100 but are unequal, so equality does not go by
    // name alone.
    EXPECT_FALSE(NSTimeZone::timeZoneForSecondsFromGMT(3600)->isEqual(NSTimeZone::timeZoneForSecondsFromGMT(3630)));
    EXPECT_EQ(CFGetTypeID(berlin), CFTimeZoneGetTypeID());
    EXPECT_TRUE(berlin->respondsToSelector("_cfTypeID"));
    // A lookup of the class by its string name returns the same class object.
    EXPECT_EQ(NSClassFromName("NSTimeZone"), NSTimeZone::classObject());
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(TimeZones, LocalZoneReadsTZAtEachCall) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  struct Case {
    const char* tz;
    const char* name;
  };
  // One after another in a single process: each call must see the value set just before it.
  const Case cases[] = {
      {":Europe/Berlin", "Europe/Berlin"},
      {"America/New_York", "America/New_York"},
      {"Europe/Berlin", "Europe/Berlin"},
      {"EST5EDT", "EST5EDT"},
      {"UTC", "UTC"},
      {"GMT", "GMT"},
      {":/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
      {"/usr/share/zoneinfo/posix/Europe/Paris", "Europe/Paris"},
      {"Nowhere/Land", "UTC"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC"},
  };
  {
    AutoreleasePool inner;
    for (const Case& c : cases) {
      // The scope ends at each iteration, so every case starts from the TZ the test began with.
      ScopedTZ tz(c.tz);
      EXPECT_EQ(utf8(NSTimeZone::localTimeZone()->name()), c.name) << c.tz;
      // The system zone follows TZ the same way the local zone does.
      EXPECT_EQ(utf8(NSTimeZone::systemTimeZone()->name()), c.name) << c.tz;
    }
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

// The fallbacks without TZ, on files of our own instead of the machine's.
class LocalZoneFiles : public ::testing::Test {
 protected:
  // ZVK_TEST_TMP can move the folder away from /tmp. The process id keeps parallel runs apart, and
  // removing first clears anything left by a crashed run.
  void SetUp() override {
    const char* tmp = getenv("ZVK_TEST_TMP");
    folder_ = std::filesystem::path(tmp ? tmp : "/tmp") / ("dates_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const char* name) const { return (folder_ / name).string(); }
  // Creates a symbolic link named localtime in the folder, pointing at target.
  void link(const char* target) const { std::filesystem::create_symlink(target, folder_ / "localtime"); }
  // The temporary stream is flushed and closed at the end of the statement, before any read.
  void write(const char* name, const char* text) const { std::ofstream(folder_ / name) << text; }
  // Passes TZ and the two file paths to the lookup. Each UTF-16 unit is narrowed into a char,
  // which keeps ASCII zone names intact.
  std::string localZone(const char* tz = nullptr) const {
    std::u16string name = zvk::time::localZoneName(tz, path("localtime").c_str(), path("timezone").c_str());
    return std::string(name.begin(), name.end());
  }

  std::filesystem::path folder_;
};

TEST_F(LocalZoneFiles, LinkTargetBelowZoneinfoWins) {
  link("../usr/share/zoneinfo/Asia/Tokyo");  // need not exist: only its name is read
  write("timezone", "America/Chicago\n");
  // TZ comes first, then the link target, then the timezone file; here the link outranks the file.
  EXPECT_EQ(localZone(), "Asia/Tokyo");
  EXPECT_EQ(localZone(""), "Asia/Tokyo");  // empty TZ counts as unset
  EXPECT_EQ(localZone("Europe/Berlin"), "Europe/Berlin");
}

TEST_F(LocalZoneFiles, PosixTreeNamesTheSameZone) {
  link("/usr/share/zoneinfo/posix/Europe/Paris");
  EXPECT_EQ(localZone(), "Europe/Paris");
}

TEST_F(LocalZoneFiles, TimezoneFileWhenTheLinkNamesNoZone) {
  // The path contains zoneinfo but names no known zone, so the timezone file is used. Its
  // surrounding spaces and newline are trimmed.
  link("/nowhere/zoneinfo/Not/AZone");
  write("timezone", "  America/Chicago \n");
  EXPECT_EQ(localZone(), "America/Chicago");
}

TEST_F(LocalZoneFiles, TimezoneFileWhenLocaltimeIsACopy) {
  // A regular file instead of a link gives no name, so the timezone file decides.
  write("localtime", "TZif");
  write("timezone", "Australia/Sydney\n");
  EXPECT_EQ(localZone(), "Australia/Sydney");
}

TEST_F(LocalZoneFiles, NothingUsableGivesNoName) {
  // With neither file present the lookup gives an empty name, and a file naming an unknown zone
  // also gives an empty name.
  EXPECT_EQ(localZone(), "");
  write("timezone", "Nowhere/Land\n");
  EXPECT_EQ(localZone(), "");
  EXPECT_EQ(localZone("Nowhere/Land"), "");  // a bad TZ does not fall through to the files
}

// As the cases show, dayOfWeek counts a Saturday as 6 and a Thursday as 4 (Sunday is 0), and
// dayOfYear starts at 1.
struct Fields {
  NSInteger year, month, day, hour, minute, second, weekday, dayOfYear;
  const char* description;
};

// where labels every failed expectation with the case's zone and instant.
void expectFields(const NSCalendarDate* date, const Fields& f, const std::string& where) {
  EXPECT_EQ(date->yearOfCommonEra(), f.year) << where;
  EXPECT_EQ(date->monthOfYear(), f.month) << where;
  EXPECT_EQ(date->dayOfMonth(), f.day) << where;
  EXPECT_EQ(date->hourOfDay(), f.hour) << where;
  EXPECT_EQ(date->minuteOfHour(), f.minute) << where;
  EXPECT_EQ(date->secondOfMinute(), f.second) << where;
  EXPECT_EQ(date->dayOfWeek(), f.weekday) << where;
  EXPECT_EQ(date->dayOfYear(), f.dayOfYear) << where;
  EXPECT_EQ(utf8(date->description()), f.description) << where;
}

TEST(CalendarDates, FieldsOfKnownInstantsInTheLocalZone) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  struct Case {
    const char* tz;
    NSTimeInterval at;
    Fields fields;
  };
  const Case cases[] = {
      {"Europe/Berlin", kWinter, {2026, 1, 15, 13, 0, 0, 4, 15, "2026-01-15 13:00:00 +0100"}},
      {"Europe/Berlin", kSummer, {2026, 7, 4, 20, 30, 45, 6, 185, "2026-07-04 20:30:45 +0200"}},
      {"Europe/Berlin", 730943999, {2024, 3, 1, 0, 59, 59, 5, 61, "2024-03-01 00:59:59 +0100"}},
      {"Europe/Berlin", -31626000, {2000, 1, 1, 0, 0, 0, 6, 1, "2000-01-01 00:00:00 +0100"}},
      {"America/New_York", kWinter, {2026, 1, 15, 7, 0, 0, 4, 15, "2026-01-15 07:00:00 -0500"}},
      {"America/New_York", kSummer, {2026, 7, 4, 14, 30, 45, 6, 185, "2026-07-04 14:30:45 -0400"}},
      {"America/New_York", 730943999, {2024, 2, 29, 18, 59, 59, 4, 60, "2024-02-29 18:59:59 -0500"}},
      {"America/New_York", -31626000, {1999, 12, 31, 18, 0, 0, 5, 365, "1999-12-31 18:00:00 -0500"}},
  };
  {
    AutoreleasePool inner;
    for (const Case& c : cases) {
      ScopedTZ tz(c.tz);
      NSCalendarDate* date = NSCalendarDate::dateWithTimeIntervalSinceReferenceDate(c.at);
      // A date made without a zone takes the local zone named by TZ.
      EXPECT_EQ(utf8(date->timeZone()->name()), c.tz);
      expectFields(date, c.fields, std::string(c.tz) + " " + std::to_string(c.at));
    }
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(CalendarDates, ExistingWallClockTimesRoundTrip) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  struct Case {
    NSInteger year;
    NSUInteger month, day, hour, minute, second;
  };
  // The cases include the last second before Berlin's spring change and the first wall time after
  // it, a leap day, and years far from the present.
  const Case cases[] = {
      {2026, 1, 15, 13, 0, 0}, {2026, 7, 4, 20, 30, 45},   {2026, 3, 29, 1, 59, 59}, {2026, 3, 29, 3, 0, 0},
      {2026, 10, 25, 3, 0, 0}, {2024, 2, 29, 23, 59, 59},  {1970, 1, 1, 0, 0, 0},    {2038, 1, 19, 3, 14, 8},
      {1900, 6, 30, 12, 0, 0}, {2100, 12, 31, 23, 59, 59},
  };
  for (const char* zoneName : {"Europe/Berlin", "America/New_York"}) {
    // The pool is declared after tz, so it drains before TZ is restored.
    ScopedTZ tz(zoneName);
    AutoreleasePool inner;
    for (const Case& c : cases) {
      std::string where = std::string(zoneName) + " " + std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                          std::to_string(c.day) + " " + std::to_string(c.hour) + ":" + std::to_string(c.minute);
      // A nil zone means the local zone from TZ.
      NSCalendarDate* made = NSCalendarDate::dateWithYear(c.year, c.month, c.day, c.hour, c.minute, c.second, nullptr);
      ASSERT_NE(made, nullptr) << where;
      // Read back through a fresh date from the bare instant, not the fields just set.
      Ref<NSCalendarDate> reread = adopt(new NSCalendarDate(made->timeIntervalSinceReferenceDate()));
      EXPECT_EQ(reread->yearOfCommonEra(), c.year) << where;
      EXPECT_EQ(reread->monthOfYear(), static_cast<NSInteger>(c.month)) << where;
      EXPECT_EQ(reread->dayOfMonth(), static_cast<NSInteger>(c.day)) << where;
      EXPECT_EQ(reread->hourOfDay(), static_cast<NSInteger>(c.hour)) << where;
      EXPECT_EQ(reread->minuteOfHour(), static_cast<NSInteger>(c.minute)) << where;
      EXPECT_EQ(reread->secondOfMinute(), static_cast<NSInteger>(c.second)) << where;
    }
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

// Skipped times read with the offset before the change; repeated times are the later occurrence.
TEST(CalendarDates, GapsAndOverlapsResolveDeterministically) {
  AutoreleasePool pool;
  struct Case {
    const char* zone;
    NSUInteger month, day, hour, minute;
    NSTimeInterval instant;
    const char* description;
  };
  const Case cases[] = {
      {"Europe/Berlin", 3, 29, 2, 30, kBerlinSpring, "2026-03-29 03:30:00 +0200"},
      {"Europe/Berlin", 10, 25, 2, 30, kBerlinFallLater, "2026-10-25 02:30:00 +0100"},
      {"America/New_York", 3, 8, 2, 30, 794647800, "2026-03-08 03:30:00 -0400"},
      {"America/New_York", 11, 1, 1, 30, 815207400, "2026-11-01 01:30:00 -0500"},
  };
  for (const Case& c : cases) {
    NSTimeZone* zone = NSTimeZone::timeZoneWithName(str(c.zone));
    NSCalendarDate* date = NSCalendarDate::dateWithYear(2026, c.month, c.day, c.hour, c.minute, 0, zone);
    ASSERT_NE(date, nullptr) << c.description;
    // The exact instant is checked, not just the printed fields.
    EXPECT_EQ(date->timeIntervalSinceReferenceDate(), c.instant) << c.description;
    EXPECT_EQ(utf8(date->description()), c.description);
    // The date keeps the very zone object it was given.
    EXPECT_EQ(date->timeZone(), zone);
  }
  // The earlier occurrence of Berlin's repeated hour is still reachable from its instant.
  NSTimeZone* berlin = NSTimeZone::timeZoneWithName(str("Europe/Berlin"));
  // Made directly from the instant of the first 02:30, this date keeps the +0200 offset that
  // building from fields cannot give.
  Ref<NSCalendarDate> first = adopt(new NSCalendarDate(kBerlinFallFirst, berlin));
  EXPECT_EQ(utf8(first->description()), "2026-10-25 02:30:00 +0200");
}

TEST(CalendarDates, OutOfRangeFieldsCarryOver) {
  AutoreleasePool pool;
  struct Case {
    NSInteger year;
    NSUInteger month, day, hour, minute, second;
    const char* description;
  };
  // Fields past their range roll into the next unit: month 13 becomes January of the next year,
  // day 32 of January becomes 1 February, second 60 becomes the next minute and hour 24 the next
  // day. Day 0 and month 0 step back into the month and year before.
  const Case cases[] = {
      {2025, 13, 1, 0, 0, 0, "2026-01-01 00:00:00 +0000"}, {2026, 1, 32, 0, 0, 0, "2026-02-01 00:00:00 +0000"},
      {2026, 2, 29, 0, 0, 0, "2026-03-01 00:00:00 +0000"}, {2025, 12, 31, 23, 59, 60, "2026-01-01 00:00:00 +0000"},
      {2026, 1, 1, 24, 0, 0, "2026-01-02 00:00:00 +0000"}, {2026, 1, 0, 0, 0, 0, "2025-12-31 00:00:00 +0000"},
      {2026, 0, 1, 0, 0, 0, "2025-12-01 00:00:00 +0000"},
  };
  NSTimeZone* utc = NSTimeZone::timeZoneWithName(str("UTC"));
  for (const Case& c : cases) {
    NSCalendarDate* date = NSCalendarDate::dateWithYear(c.year, c.month, c.day, c.hour, c.minute, c.second, utc);
    ASSERT_NE(date, nullptr) << c.description;
    EXPECT_EQ(utf8(date->description()), c.description);
  }
  // Beyond any representable date: refused, not wrapped.
  EXPECT_EQ(NSCalendarDate::dateWithYear(2026, NSUInteger(-1), 1, 0, 0, 0, utc), nullptr);
  // A year of NSIntegerMax is refused the same way instead of overflowing.
  EXPECT_EQ(NSCalendarDate::dateWithYear(NSIntegerMax, 1, 1, 0, 0, 0, utc), nullptr);
}

TEST(CalendarDates, FractionsStayInTheInstantButNotInTheSecond) {
  AutoreleasePool pool;
  NSTimeZone* utc = NSTimeZone::timeZoneWithName(str("UTC"));
  struct Case {
    NSTimeInterval at;
    NSInteger second;
    const char* description;
  };
  const Case cases[] = {
      {kSummer + 0.75, 45, "2026-07-04 18:30:45 +0000"},
      {kSummer + 14.999, 59, "2026-07-04 18:30:59 +0000"},  // never rounded into the next minute
      {-0.25, 59, "2000-12-31 23:59:59 +0000"},             // before the reference date, down not toward zero
  };
  for (const Case& c : cases) {
    Ref<NSCalendarDate> date = adopt(new NSCalendarDate(c.at, utc));
    // The fractional instant itself is kept exactly.
    EXPECT_EQ(date->timeIntervalSinceReferenceDate(), c.at);
    EXPECT_EQ(date->secondOfMinute(), c.second) << c.at;
    EXPECT_EQ(utf8(date->description()), c.description);
    // A plain NSDate prints by the same truncation rule.
    EXPECT_EQ(utf8(NSDate::dateWithTimeIntervalSinceReferenceDate(c.at)->description()), c.description);
  }
}

TEST(CalendarDates, ChangingTheZoneMovesFieldsNotTheInstant) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool inner;
    NSTimeZone* berlin = NSTimeZone::timeZoneWithName(str("Europe/Berlin"));
    NSTimeZone* newYork = NSTimeZone::timeZoneWithName(str("America/New_York"));
    NSCalendarDate* date = NSCalendarDate::dateWithYear(2026, 7, 4, 20, 30, 45, berlin);
    // The copy is taken before the zone change.
    Ref<NSCalendarDate> copy = adopt(static_cast<NSCalendarDate*>(date->copy()));
    // Changing the zone moves the fields from 20:30:45 to 14:30:45 while the instant stays at
    // kSummer.
    date->setTimeZone(newYork);
    EXPECT_EQ(date->timeIntervalSinceReferenceDate(), kSummer);
    EXPECT_EQ(date->hourOfDay(), 14);
    EXPECT_EQ(utf8(date->description()), "2026-07-04 14:30:45 -0400");
    // The copy is a date of its own, still in Berlin, and equal as an instant.
    EXPECT_NE(copy.get(), date);
    EXPECT_EQ(copy->timeZone(), berlin);
    EXPECT_EQ(copy->hourOfDay(), 20);
    // Equality and hash go by the instant alone, across zones and against a plain NSDate.
    EXPECT_TRUE(copy->isEqual(date));
    EXPECT_TRUE(date->isEqual(NSDate::dateWithTimeIntervalSinceReferenceDate(kSummer)));
    EXPECT_EQ(copy->hash(), NSDate::dateWithTimeIntervalSinceReferenceDate(kSummer)->hash());
    EXPECT_TRUE(date->isKindOfClass(NSDate::classObject()));
    EXPECT_EQ(CFGetTypeID(date), CFDateGetTypeID());
    // A date takes the zone in force when it is made; later TZ changes leave it alone.
    ScopedTZ tz("Asia/Tokyo");
    Ref<NSCalendarDate> tokyo = adopt(new NSCalendarDate(kSummer));
    // TZ is changed directly; tz's destructor restores it at the end of the scope.
    setenv("TZ", "Europe/Berlin", 1);
    EXPECT_EQ(utf8(tokyo->timeZone()->name()), "Asia/Tokyo");
    // A nil zone reads the local zone again at this call, so it now picks up the changed TZ.
    tokyo->setTimeZone(nullptr);
    EXPECT_EQ(utf8(tokyo->timeZone()->name()), "Europe/Berlin");
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(CalendarDates, YearsBeforeTheGregorianReformAreJulian) {
  AutoreleasePool pool;
  NSTimeZone* utc = NSTimeZone::timeZoneWithName(str("UTC"));
  struct Case {
    NSTimeInterval at;
    NSInteger year;
    const char* description;
  };
  // The first Gregorian day, less 86400 seconds, reads as the 4th of the same month in the Julian
  // calendar, ten days earlier by the calendar. distantPast falls in year 1, the day before it in
  // year 0, and distantFuture in year 4001.
  const Case cases[] = {
      {-13197600000.0, 1582, "1582-10-15 00:00:00 +0000"},
      {-13197600000.0 - 86400, 1582, "1582-10-04 00:00:00 +0000"},
      {NSDate::distantPast()->timeIntervalSinceReferenceDate(), 1, "0001-01-01 00:00:00 +0000"},
      {NSDate::distantPast()->timeIntervalSinceReferenceDate() - 86400, 0, "0000-12-31 00:00:00 +0000"},
      {NSDate::distantFuture()->timeIntervalSinceReferenceDate(), 4001, "4001-01-01 00:00:00 +0000"},
  };
  for (const Case& c : cases) {
    Ref<NSCalendarDate> date = adopt(new NSCalendarDate(c.at, utc));
    EXPECT_EQ(date->yearOfCommonEra(), c.year) << c.description;
    EXPECT_EQ(utf8(date->description()), c.description);
    // Building the date back from its own fields must give the same instant, so both calendars
    // convert the same way in each direction.
    NSCalendarDate* made =
        NSCalendarDate::dateWithYear(date->yearOfCommonEra(), date->monthOfYear(), date->dayOfMonth(), 0, 0, 0, utc);
    EXPECT_EQ(made->timeIntervalSinceReferenceDate(), c.at) << c.description;
  }
}

TEST(Dates, DescriptionsAndParsingAgree) {
  AutoreleasePool pool;
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool inner;
    EXPECT_EQ(utf8(NSDate::dateWithTimeIntervalSinceReferenceDate(0)->description()), "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(utf8(NSDate::dateWithTimeIntervalSince1970(0)->description()), "1970-01-01 00:00:00 +0000");
    // Not a time: printed without undefined conversions.
    EXPECT_EQ(utf8(NSDate::dateWithTimeIntervalSinceReferenceDate(NAN)->description()), "0000-00-00 00:00:00 +0000");
    struct Case {
      const char* text;
      std::optional<NSTimeInterval> instant;
    };
    // Only the exact form "YYYY-MM-DD HH:MM:SS" followed by a numeric offset parses. A missing
    // offset, a T separator, trailing text or a word returns nil, and any offset is resolved to
    // the same instant.
    const Case cases[] = {
        {"2026-07-04 18:30:45 +0000", kSummer},
        {"2026-07-04 20:30:45 +0200", kSummer},
        {"2026-07-04 14:30:45 -0400", kSummer},
        {"2000-12-31 23:59:59 +0000", -1},
        {"2026-07-04 18:30:45", std::nullopt},
        {"2026-07-04T18:30:45 +0000", std::nullopt},
        {"2026-07-04 18:30:45 +0000 trailing", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
      NSDate* date = NSDate::dateWithString(str(c.text));
      EXPECT_EQ(date != nullptr, c.instant.has_value()) << c.text;
      if (date && c.instant) {
        EXPECT_EQ(date->timeIntervalSinceReferenceDate(), *c.instant) << c.text;
      }
    }
    NSDate* summer = NSDate::dateWithTimeIntervalSinceReferenceDate(kSummer);
    // The description round-trips through the parser to an equal date.
    EXPECT_TRUE(NSDate::dateWithString(summer->description())->isEqualToDate(summer));
    NSDate* winter = NSDate::dateWithTimeIntervalSinceReferenceDate(kWinter);
    EXPECT_EQ(summer->earlierDate(winter), winter);
    EXPECT_EQ(summer->laterDate(winter), summer);
    // A nil argument returns the receiver.
    EXPECT_EQ(summer->earlierDate(nullptr), summer);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

// More zones than a thread's calendar cache holds, on several threads at once: every answer must
// come from the right zone however the cache turns over.
TEST(CalendarDates, ManyZonesOnManyThreads) {
  struct Expected {
    const char* zone;
    NSInteger hour;  // at kSummer
  };
  const Expected zones[] = {
      {"Europe/Berlin", 20},   {"America/New_York", 14},  {"Asia/Tokyo", 3},       {"UTC", 18},
      {"Asia/Kolkata", 0},     {"Australia/Sydney", 4},   {"America/Chicago", 13}, {"Europe/London", 19},
      {"Pacific/Auckland", 6}, {"America/Sao_Paulo", 15}, {"Africa/Nairobi", 21},
  };
  long before = NSObject::liveObjectCount();
  std::vector<std::thread> workers;
  // Each worker writes only its own counter, so the counters need no atomics.
  std::vector<int> failures(4, 0);
  for (size_t w = 0; w < failures.size(); ++w) {
    workers.emplace_back([&, w] {
      AutoreleasePool pool;
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < std::size(zones); ++i) {
          // Offsetting by w starts each thread on a different zone, so the threads ask for
          // different zones at the same time.
          const Expected& e = zones[(i + w) % std::size(zones)];
          NSTimeZone* zone = NSTimeZone::timeZoneWithName(str(e.zone));
          Ref<NSCalendarDate> date = adopt(new NSCalendarDate(kSummer, zone));
          if (date->hourOfDay() != e.hour) ++failures[w];
        }
        // Draining each round frees that round's zones and strings.
        pool.drain();
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (int count : failures) EXPECT_EQ(count, 0);
  // The leak check runs after every worker has joined, once each thread's pool has been destroyed.
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

}  // namespace

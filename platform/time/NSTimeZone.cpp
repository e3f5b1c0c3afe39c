// Time zones through ICU's zone database; the local zone read from TZ and /etc at each call.
#include "platform/time/NSTimeZone.h"

#include <unicode/ucal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/corefoundation/CFBase.h"
#include "platform/time/NSDate.h"
#include "platform/time/ZoneCalendar.h"

ZVK_DEFINE_CLASS_WITH(NSTimeZone, NSObject, [](Class cls) { zvk::runtime::registerBridgedClass(cls); });

namespace {

constexpr NSInteger kMaxOffsetFromGMT = 18 * 3600;

// Zone IDs are ASCII; anything else cannot name a zone.
std::u16string zoneIDFromBytes(std::string_view bytes) {
  std::u16string id;
  id.reserve(bytes.size());
  for (char c : bytes) {
    // A space, control byte, DEL or non-ASCII byte empties the whole ID; the calendar cache
    // returns null for an empty ID, so isKnownZone rejects it.
    if (static_cast<unsigned char>(c) > 0x7e || static_cast<unsigned char>(c) < 0x21) return {};
    id.push_back(static_cast<char16_t>(c));
  }
  return id;
}

// "/usr/share/zoneinfo/Europe/Berlin" -> "Europe/Berlin"; the posix/ and right/ trees hold the
// same zones under the same names.
std::string_view zoneNameInPath(std::string_view path) {
  constexpr std::string_view folder = "zoneinfo/";
  // The last "zoneinfo/" counts, so "/usr/share/zoneinfo/posix/Europe/Berlin" gives
  // "posix/Europe/Berlin", which the loop trims to "Europe/Berlin"; a path without the folder
  // gives an empty name.
  size_t at = path.rfind(folder);
  if (at == std::string_view::npos) return {};
  std::string_view name = path.substr(at + folder.size());
  for (std::string_view tree : {"posix/", "right/"}) {
    if (name.starts_with(tree)) name.remove_prefix(tree.size());
  }
  return name;
}

std::u16string knownZone(std::string_view name) {
  std::u16string id = zoneIDFromBytes(name);
  return zvk::time::isKnownZone(id) ? id : std::u16string();
}

// A zone file named by a path: the link's own text first (the name the administrator chose,
// perhaps an alias), then the fully resolved file.
std::u16string zoneOfFile(const char* path) {
  char target[PATH_MAX];
  // readlink writes no terminator, so its returned length bounds the view; it is -1 for a path
  // that is not a symbolic link, and a relative target still works since only the text after
  // "zoneinfo/" is used.
  ssize_t length = readlink(path, target, sizeof target - 1);
  if (length > 0) {
    std::u16string id = knownZone(zoneNameInPath(std::string_view(target, static_cast<size_t>(length))));
    if (!id.empty()) return id;
  }
  char resolved[PATH_MAX];
  // realpath follows every link to the final file, whose name may differ from the alias the link
  // itself named.
  if (realpath(path, resolved)) return knownZone(zoneNameInPath(resolved));
  return {};
}

std::u16string zoneNamedInFile(const char* path) {
  std::ifstream file(path);
  std::string line;
  // Only the first line counts; a missing, unreadable or empty file gives no zone.
  if (!file || !std::getline(file, line)) return {};
  size_t first = line.find_first_not_of(" \t\r");
  size_t last = line.find_last_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return knownZone(std::string_view(line).substr(first, last - first + 1));
}

// "GMT", or "GMT+hhmm" with the seconds of an odd offset appended.
std::string fixedZoneName(NSInteger seconds, bool forICU) {
  // Example: 19800 seconds gives hours 5, minutes 30 and no rest, so "GMT+05:30" for ICU and
  // "GMT+0530" as the name; -3661 gives "GMT-01:01:01" and "GMT-010101".
  if (seconds == 0) return "GMT";
  NSInteger magnitude = seconds < 0 ? -seconds : seconds;
  int hours = static_cast<int>(magnitude / 3600), minutes = static_cast<int>(magnitude / 60 % 60),
      rest = static_cast<int>(magnitude % 60);
  char text[32];
  const char* format =
      forICU ? (rest ? "GMT%c%02d:%02d:%02d" : "GMT%c%02d:%02d") : (rest ? "GMT%c%02d%02d%02d" : "GMT%c%02d%02d");
  snprintf(text, sizeof text, format, seconds < 0 ? '-' : '+', hours, minutes, rest);
  return text;
}

NSTimeInterval instantOf(const NSDate* date) { return date ? date->timeIntervalSinceReferenceDate() : 0.0; }

}  // namespace

namespace zvk::time {
std::u16string localZoneName(const char* tz, const char* localtimePath, const char* timezonePath) {
  // A set but empty TZ falls through to the files just as an unset one does; a non-empty TZ never
  // consults them.
  if (tz && *tz) {
    std::string_view value(tz);
    if (value.starts_with(':')) value.remove_prefix(1);
    if (value.starts_with('/')) {
      std::u16string id = knownZone(zoneNameInPath(value));
      // An absolute path is tried first by its name below "zoneinfo/", and only then followed as a
      // link or file.
      return id.empty() ? zoneOfFile(std::string(value).c_str()) : id;
    }
    // Any other value must itself be an ID ICU knows, else the result is empty.
    return knownZone(value);
  }
  std::u16string id = zoneOfFile(localtimePath);
  return id.empty() ? zoneNamedInFile(timezonePath) : id;
}
}  // namespace zvk::time

// name_ is what callers see, hash and compare; calendarZoneID_ is what ICU is asked with, and the
// two differ only for nonzero fixed offsets.
NSTimeZone::NSTimeZone(Ref<NSString> name, std::u16string calendarZoneID)
    : name_(std::move(name)), calendarZoneID_(std::move(calendarZoneID)) {}

NSTimeZone* NSTimeZone::newWithKnownID(std::u16string_view zoneID) {
  return new NSTimeZone(adopt(new NSString(std::u16string(zoneID))), std::u16string(zoneID));
}

NSTimeZone* NSTimeZone::timeZoneWithName(NSString* name) {
  if (!name || !zvk::time::isKnownZone(name->characters())) return nullptr;
  return autoreleased(new NSTimeZone(adopt(static_cast<NSString*>(name->copy())), name->characters()));
}

NSTimeZone* NSTimeZone::timeZoneForSecondsFromGMT(NSInteger seconds) {
  if (seconds < -kMaxOffsetFromGMT || seconds > kMaxOffsetFromGMT) return nullptr;
  std::u16string id = zoneIDFromBytes(fixedZoneName(seconds, true));
  // The colon form must still resolve in ICU; the form without colons is the one stored as the
  // name.
  if (!zvk::time::isKnownZone(id)) return nullptr;
  auto name = adopt(new NSString(zoneIDFromBytes(fixedZoneName(seconds, false))));
  return autoreleased(new NSTimeZone(std::move(name), std::move(id)));
}

NSTimeZone* NSTimeZone::newLocalTimeZone() {
  // TZ and both files are read on every call, so a changed environment or link shows at the next
  // call.
  std::u16string id = zvk::time::localZoneName(getenv("TZ"), "/etc/localtime", "/etc/timezone");
  return newWithKnownID(id.empty() ? std::u16string_view(u"UTC") : std::u16string_view(id));
}
NSTimeZone* NSTimeZone::localTimeZone() { return autoreleased(newLocalTimeZone()); }
NSTimeZone* NSTimeZone::systemTimeZone() { return localTimeZone(); }

NSInteger NSTimeZone::secondsFromGMT() const {
  auto clock = zvk::time::wallClockAt(calendarZoneID_, NSDate::timeIntervalSinceReferenceDateNow());
  return clock ? clock->offsetFromGMT : 0;
}

NSInteger NSTimeZone::secondsFromGMTForDate(const NSDate* date) const {
  auto clock = zvk::time::wallClockAt(calendarZoneID_, instantOf(date));
  return clock ? clock->offsetFromGMT : 0;
}

bool NSTimeZone::isDaylightSavingTimeForDate(const NSDate* date) const {
  auto clock = zvk::time::wallClockAt(calendarZoneID_, instantOf(date));
  return clock && clock->daylightSaving;
}

NSString* NSTimeZone::abbreviationForDate(const NSDate* date) const {
  auto clock = zvk::time::wallClockAt(calendarZoneID_, instantOf(date));
  // Fetched after wallClockAt, so no other cache lookup runs between getting this borrowed pointer
  // and using it.
  UCalendar* calendar = zvk::time::zoneCalendar(calendarZoneID_);
  if (!clock || !calendar) return nullptr;
  UChar text[64];
  UErrorCode status = U_ZERO_ERROR;
  // The daylight or standard name is chosen from the instant's own daylight flag; a name longer
  // than the 64-unit buffer makes ICU report a failure, giving nil.
  int32_t length = ucal_getTimeZoneDisplayName(calendar, clock->daylightSaving ? UCAL_SHORT_DST : UCAL_SHORT_STANDARD,
                                               "en_US", text, 64, &status);
  if (U_FAILURE(status)) return nullptr;
  return NSString::stringWithCharacters(text, static_cast<NSUInteger>(length));
}

bool NSTimeZone::isEqualToTimeZone(const NSTimeZone* other) const {
  // Both the ICU ID and the name must match, so timeZoneForSecondsFromGMT(3600), named "GMT+0100",
  // is not equal to a zone from timeZoneWithName with "GMT+01:00", whose name keeps the colon.
  return other && other->calendarZoneID_ == calendarZoneID_ && other->name_->isEqualToString(name_.get());
}
bool NSTimeZone::isEqual(const NSObject* other) const {
  return isEqualToTimeZone(dynamic_cast<const NSTimeZone*>(other));
}
// Hashing only the name stays consistent with equality, which requires equal names.
NSUInteger NSTimeZone::hash() const { return name_->hash(); }
NSString* NSTimeZone::description() const { return name_.get(); }
uintptr_t NSTimeZone::_cfTypeID() const { return CFTimeZoneGetTypeID(); }

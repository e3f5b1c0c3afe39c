// zvk query's option parsing: single-dash options as desktop search tools take them, one predicate.
#include "tools/QueryOptions.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <ctime>

#include "tools/AttributeCatalogue.h"
#include "tools/OptionTable.h"
#include "tools/PredicateCheck.h"

namespace zvk::tool {
namespace {

// Returns an empty string when KEY names a known attribute, or otherwise the error to print,
// prefixed with the option so the user sees which option was wrong.
std::string checkAttribute(const std::string& option, const std::string& key) {
  if (key.empty()) return option + " needs an attribute name";
  if (!isAttributeName(key)) return option + ": " + unknownAttributeText(key);
  return "";
}

// Without a colon the whole value is the attribute and the order is ascending. With a colon, the
// text after the last colon must be asc or desc, so "kind:desc" gives attribute "kind",
// descending, and "a:b" is an error.
std::string readSortKey(const std::string& value, QueryRequest& request) {
  SortKey key{value, true};
  if (size_t colon = value.rfind(':'); colon != std::string::npos) {
    std::string order = value.substr(colon + 1);
    if (order != "desc" && order != "asc") return "-sort takes KEY, KEY:asc or KEY:desc; not '" + value + "'";
    key = SortKey{value.substr(0, colon), order == "asc"};
  }
  if (std::string error = checkAttribute("-sort", key.attribute); !error.empty()) return error;
  // Keys are appended, so repeated -sort options keep the order they were typed in.
  request.sortKeys.push_back(key);
  return "";
}

// Accepts only text that from_chars consumes entirely as a finite double, so empty text, trailing
// characters as in "5s", and infinities or NaN all yield nothing.
std::optional<double> readNumber(const std::string& text) {
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
    return std::nullopt;
  return number;
}

std::string readInterval(const std::string& value, QueryRequest& request) {
  std::optional<double> seconds = readNumber(value);
  if (!seconds || *seconds < 0) return "-interval takes a number of seconds, 0 or more; not '" + value + "'";
  request.interval = *seconds;
  return "";
}

// "7d": a number and a unit; the start of that span before NOW.
std::string readAge(const std::string& value, QueryRequest& request, double now) {
  static constexpr struct {
    char unit;
    double seconds;
  } kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 7 * 86400}};
  // The last character picks the unit and the rest must be a non-negative number, so "7d" counts
  // back 7 × 86400 = 604800 seconds from NOW; a lone unit or an unknown suffix falls through to
  // the error.
  if (value.size() >= 2)
    for (const auto& unit : kUnits)
      if (value.back() == unit.unit)
        if (std::optional<double> count = readNumber(value.substr(0, value.size() - 1)); count && *count >= 0) {
          // Taking the maximum with any earlier -newer or -changed-within bound keeps the latest
          // one, so several such options must all hold.
          request.modifiedAfter = std::max(request.modifiedAfter.value_or(-INFINITY), now - *count * unit.seconds);
          return "";
        }
  return "-changed-within takes a number and a unit (s, m, h, d or w), e.g. 7d; not '" + value + "'";
}

// A calendar date (midnight, local time), a date and time (ISO 8601; UTC unless it gives an
// offset), or the path of a file whose modification time is the date.
std::string readNewer(const std::string& value, QueryRequest& request) {
  std::tm fields{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  char zone[8] = {};
  std::optional<double> when;
  // A date alone must fill the whole argument, which %n checks. It becomes local midnight, and
  // tm_isdst -1 lets the zone decide daylight saving.
  if (std::sscanf(value.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) == 3 &&
      static_cast<size_t>(used) == value.size()) {
    fields = std::tm{0, 0, 0, day, month - 1, year - 1900, 0, 0, -1, 0, nullptr};
    std::time_t local = std::mktime(&fields);
    // mktime normalises out-of-range fields, so 2024-02-30 rolls into March and its day no longer
    // matches; that mismatch rejects the date.
    if (local != -1 && fields.tm_mday == day) when = static_cast<double>(local);
  } else if (std::sscanf(value.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n%7s", &year, &month, &day, &hour, &minute, &second,
                         &used, zone) >= 6) {
    std::string offset = static_cast<size_t>(used) < value.size() ? value.substr(used) : "";
    int sign = 0, offsetHours = 0, offsetMinutes = 0;
    if (offset.empty() || offset == "Z") {
      sign = 1;
    } else if ((offset[0] == '+' || offset[0] == '-') &&
               std::sscanf(offset.c_str() + 1, "%2d:%2d", &offsetHours, &offsetMinutes) == 2 && offset.size() == 6) {
      // An offset east of UTC is subtracted, so 12:00:00+01:00 is 11:00:00Z and sign is -1 for
      // '+'. A malformed offset leaves sign at 0, and the value is rejected.
      sign = offset[0] == '+' ? -1 : 1;
    }
    fields = std::tm{second, minute, hour, day, month - 1, year - 1900, 0, 0, 0, 0, nullptr};
    std::time_t utc = timegm(&fields);
    if (sign != 0 && utc != -1 && fields.tm_mday == day)
      when = static_cast<double>(utc) + sign * (offsetHours * 3600.0 + offsetMinutes * 60.0);
  } else if (struct stat status{}; ::stat(value.c_str(), &status) == 0) {
    // Anything that is not a date is tried as a path, and its modification time keeps the
    // nanoseconds as a fraction of a second.
    when = static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec * 1e-9;
  }
  if (!when)
    return "-newer takes a date (2024-01-31 or 2024-01-31T12:00:00Z) or the path of a file; not '" + value + "'";
  request.modifiedAfter = std::max(request.modifiedAfter.value_or(-INFINITY), *when);
  return "";
}

}  // namespace

// Whitespace or any of the listed operator, quote and bracket characters makes the argument a
// predicate format rather than a word; the empty string is never a word.
bool isBareWord(const std::string& argument) {
  if (argument.empty()) return false;
  for (unsigned char c : argument)
    if (std::isspace(c) || std::string_view("=<>!'\"()[]{}%$#@&|*+/,").find(static_cast<char>(c)) != std::string::npos)
      return false;
  return true;
}

// A value option takes the next argument even if it starts with '-'. The predicate is the first
// argument not starting with '-', or a lone "-", or anything after "--"; a second such argument is
// an error.
std::string parseQueryRequest(const Arguments& arguments, QueryRequest& request, double now) {
  const CommandEntry& entry = *commandEntry("query");
  bool optionsOver = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    if (optionsOver || argument.size() < 2 || argument[0] != '-') {
      if (request.predicate) return "give one predicate (quote it as one argument)";
      request.predicate = argument;
      continue;
    }
    if (argument == "--") {
      optionsOver = true;
      continue;
    }
    if (isHelpRequest(argument)) {
      request.help = true;
      continue;
    }
    if (argument.starts_with("--")) argument.erase(0, 1);  // --json as well as -json
    const OptionEntry* option = optionEntry(entry, argument);
    if (!option) return "unknown option '" + arguments[i] + "'";
    if (option->value == ValueKind::None) {
      if (argument == "-live") request.live = true;
      if (argument == "-count") request.count = true;
      if (argument == "-json") request.json = true;
      if (argument == "-0") request.nulTerminated = true;
      if (argument == "-fail-on-empty") request.failOnEmpty = true;
      if (argument == "-localtime") request.localTime = true;
      continue;
    }
    if (i + 1 >= arguments.size()) return argument + " needs a value";
    const std::string& value = arguments[++i];
    // At most one test below matches. ERROR stays empty for options that cannot fail and for
    // values that pass their check.
    std::string error;
    if (argument == "-onlyin") request.scopes.push_back(value);
    if (argument == "-name") request.names.push_back(value);
    if (argument == "-attr" && (error = checkAttribute(argument, value)).empty()) request.attributes.push_back(value);
    if (argument == "-group" && (error = checkAttribute(argument, value)).empty()) request.groups.push_back(value);
    if (argument == "-arg") request.arguments.push_back(value);
    if (argument == "-sort") error = readSortKey(value, request);
    if (argument == "-interval") error = readInterval(value, request);
    if (argument == "-newer") error = readNewer(value, request);
    if (argument == "-changed-within") error = readAge(value, request, now);
    if (!error.empty()) return error;
  }
  // When help is asked for, the checks below are skipped, so an incomplete command line still
  // shows help.
  if (request.help) return "";
  if (!request.predicate && request.names.empty() && !request.modifiedAfter)
    return "a predicate, a word, -name, -newer or -changed-within is needed";
  if (request.predicate && request.predicate->empty()) return "the predicate is empty";
  // -arg values fill %@ placeholders, so they need a predicate that is not a bare word.
  if (!request.arguments.empty() && (!request.predicate || isBareWord(*request.predicate)))
    return "-arg gives a value to a %@ of the predicate; there is no predicate format to take it";
  if (request.nulTerminated && (request.json || !request.groups.empty()))
    return "-0 ends paths with NUL; it does not combine with -json or -group";
  return "";
}

}  // namespace zvk::tool

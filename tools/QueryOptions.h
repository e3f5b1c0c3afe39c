// The options of zvk query, read from its arguments (names from the option table).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/Commands.h"

namespace zvk::tool {

struct SortKey {
  std::string attribute;
  bool ascending = true;
};

struct QueryRequest {
  std::vector<std::string> scopes;       // -onlyin; none: the current folder
  std::vector<std::string> names;        // -name (each): the file name contains it, ignoring case
  std::optional<std::string> predicate;  // the predicate format, or a bare word (see bareWord)
  std::vector<std::string> arguments;    // -arg (each): the format's %@ arguments, as typed
  std::vector<std::string> attributes;   // -attr, printed after the path
  std::vector<SortKey> sortKeys;         // -sort KEY[:desc]
  std::vector<std::string> groups;       // -group (each): groups, then subgroups
  std::optional<double> interval;        // -interval: notification batching, seconds
  std::optional<double> modifiedAfter;   // -newer / -changed-within: seconds since 1970
  bool live = false;
  bool count = false;
  bool json = false;
  bool nulTerminated = false;  // -0
  bool localTime = false;      // -localtime: dates in the local zone
  bool failOnEmpty = false;
  bool help = false;
};

// Reads the request; returns an error message, empty when all is well. NOW (seconds since 1970)
// is what -changed-within counts back from.
std::string parseQueryRequest(const Arguments& arguments, QueryRequest& request, double now);

// Whether a predicate argument is a bare word to search names for: no operator, no quote, no
// parenthesis, nothing a predicate needs.
bool isBareWord(const std::string& argument);

}  // namespace zvk::tool

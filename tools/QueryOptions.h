// The options of zvk query, read from its arguments.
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
  std::vector<std::string> scopes;        // -onlyin; none: the current folder
  std::optional<std::string> name;        // -name: the file name contains it, ignoring case
  std::optional<std::string> predicate;   // the predicate format
  std::vector<std::string> attributes;    // -attr, printed after the path
  std::vector<SortKey> sortKeys;          // -sort KEY[:desc]
  std::optional<std::string> group;       // -group
  std::optional<double> interval;         // -interval: notification batching, seconds (none: 0)
  bool live = false;
  bool count = false;
  bool json = false;
};

// Reads the request; returns an error message, empty when all is well.
std::string parseQueryRequest(const Arguments& arguments, QueryRequest& request);

extern const char* const kQueryUsage;

}  // namespace zvk::tool

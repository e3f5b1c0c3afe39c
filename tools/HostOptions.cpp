/*
 * Splits the arguments into host options, which are applied to OPTIONS, and all others, which are
 * kept in order in REMAINING. A later --host-version replaces an earlier one, and every --missing
 * adds to the set. The first bad option stops the scan and its message is returned, leaving
 * OPTIONS and REMAINING partly filled.
 */
#include "tools/HostOptions.h"

#include <charconv>
#include <sstream>

namespace zvk::tool {

std::string parseHostOptions(const Arguments& arguments, HostOptions& options, Arguments& remaining) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument != "--host-version" && argument != "--missing") {
      remaining.push_back(argument);
      continue;
    }
    if (i + 1 >= arguments.size()) return argument + " needs a value";
    const std::string& value = arguments[++i];
    if (argument == "--host-version") {
      if (value == "none") {
        options.version.reset();
        continue;
      }
      double version = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), version);
      // from_chars must use up the whole text, so "2013.04x" fails; "-1" parses but is refused as
      // negative.
      if (error != std::errc() || end != value.data() + value.size() || version < 0)
        return "--host-version takes a release number such as 2013.04, or none; not '" + value + "'";
      options.version = version;
    } else {
      std::stringstream names(value);
      std::string name;
      // Empty names are skipped, so "a,,b," adds only a and b.
      while (std::getline(names, name, ','))
        if (!name.empty()) options.missing.insert(name);
    }
  }
  return "";
}

}  // namespace zvk::tool

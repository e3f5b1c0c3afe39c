// zvk query's option parsing: single-dash options as desktop search tools take them, one predicate.
#include "tools/QueryOptions.h"

#include <charconv>
#include <cmath>

namespace zvk::tool {

const char* const kQueryUsage =
    "usage: zvk query [-onlyin DIR]... [-name TEXT] [-live] [-count] [-attr KEY]... [-sort KEY[:desc]]...\n"
    "                 [-group KEY] [-json] [-interval SECONDS] [PREDICATE]\n";

namespace {

std::string readSortKey(const std::string& value, QueryRequest& request) {
  SortKey key{value, true};
  if (size_t colon = value.rfind(':'); colon != std::string::npos) {
    std::string order = value.substr(colon + 1);
    if (order != "desc" && order != "asc") return "-sort takes KEY, KEY:asc or KEY:desc; not '" + value + "'";
    key = SortKey{value.substr(0, colon), order == "asc"};
  }
  if (key.attribute.empty()) return "-sort needs an attribute name";
  request.sortKeys.push_back(key);
  return "";
}

std::string readInterval(const std::string& value, QueryRequest& request) {
  double seconds = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() || !std::isfinite(seconds) ||
      seconds < 0)
    return "-interval takes a number of seconds, 0 or more; not '" + value + "'";
  request.interval = seconds;
  return "";
}

}  // namespace

std::string parseQueryRequest(const Arguments& arguments, QueryRequest& request) {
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
    if (argument.starts_with("--")) argument.erase(0, 1);  // --json as well as -json
    if (argument == "-live") { request.live = true; continue; }
    if (argument == "-count") { request.count = true; continue; }
    if (argument == "-json") { request.json = true; continue; }
    if (argument != "-onlyin" && argument != "-name" && argument != "-attr" && argument != "-sort" &&
        argument != "-group" && argument != "-interval")
      return "unknown option '" + arguments[i] + "'";
    if (i + 1 >= arguments.size()) return argument + " needs a value";
    const std::string& value = arguments[++i];
    std::string error;
    if (argument == "-onlyin") request.scopes.push_back(value);
    if (argument == "-name") request.name = value;
    if (argument == "-attr") request.attributes.push_back(value);
    if (argument == "-group") request.group = value;
    if (argument == "-sort") error = readSortKey(value, request);
    if (argument == "-interval") error = readInterval(value, request);
    if (!error.empty()) return error;
  }
  if (!request.predicate && !request.name) return "a predicate or -name is needed";
  if (request.predicate && request.predicate->empty()) return "the predicate is empty";
  return "";
}

}  // namespace zvk::tool

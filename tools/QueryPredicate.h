// The predicate of zvk query, made through the plug-in's NSPredicateZVK as a host program makes it
// from the format, its -arg values, the -name words and -newer, and checked before the search:
// unknown keys are warned about, mistakes that hold for every file are failures (QueryFailure).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "tools/QueryOptions.h"

class NSPredicate;

namespace zvk::tool {

class QueryPredicateBuilder {
 public:
  QueryPredicateBuilder(zvk::host::Host& host, const QueryRequest& request) : host_(host), request_(request) {}
  // The predicate object (one reference); raises QueryFailure.
  zvk::host::ObjectRef build();

 private:
  void reportFindings(const NSPredicate* parsed);
  std::optional<std::string> checkFormat(const std::string& format);
  zvk::host::ObjectRef predicateFromFormat(const std::string& format, std::vector<zvk::host::HostValue> arguments);
  zvk::host::ObjectRef predicateWithArguments(const std::string& format);

  zvk::host::Host& host_;
  const QueryRequest& request_;
};

}  // namespace zvk::tool

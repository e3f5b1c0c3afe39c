// Search results read the way any host program reads them: through the plug-in's members and the
// host's own values, never through the platform objects behind them.
//
// Where the host's form of a value loses something, the host's other values make up for it:
// - paths: an item's Path holds U+FFFD for bytes that are not UTF-8, so such a path (and any
//   name taken from it) is read again from the item's File, a host folder item with the exact bytes;
// - dates: host dates are local wall-clock fields to the second, turned back into an instant
//   through the local zone (in the hour a clock goes back, the zone picks one of the two);
// - URLs: a URL value comes as a folder item, printed as its file URL.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "tools/QueryOutput.h"

namespace zvk::tool {

// A search scope as the user typed it and as the search names what it finds there (symbolic
// links resolved): printed paths keep what was typed.
struct ScopePath {
  std::string typed;
  std::string resolved;
};

class ResultReader {
 public:
  ResultReader(zvk::host::Host& host, std::vector<ScopePath> scopes);

  // The item's path, exact bytes, under the scope as typed.
  std::string path(const zvk::host::ObjectRef& item);
  // The item's value for KEY; PATH is the item's path as `path` gave it.
  AttributeValue attribute(const zvk::host::ObjectRef& item, const std::string& key, const std::string& path);
  // A value as the plug-in hands it over (a variant's content, or a host object).
  AttributeValue value(const zvk::host::HostValue& value);
  // A result group's value for ATTRIBUTE; a name or path whose bytes the host lost is read from
  // the group's first result, which has that value.
  AttributeValue groupValue(const zvk::host::ObjectRef& group, const std::string& attribute);
  // A path the search names (links resolved) under the first scope typed that holds it, named as
  // typed; a scope folder itself is named as typed.
  std::string typedPath(std::string path) const;

 private:
  zvk::host::Host& host_;
  std::vector<ScopePath> scopes_;  // in the order typed
};

}  // namespace zvk::tool

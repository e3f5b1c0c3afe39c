// The lines zvk query prints for its results: a path and its attribute values, plain or JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/QueryOptions.h"
#include "tools/QueryOutput.h"

namespace zvk::tool {

// One result as read: its path (bytes) and the values of the attributes asked for, in order.
struct ResultRecord {
  std::string path;
  std::vector<AttributeValue> values;
};

class ResultLines {
 public:
  // ESCAPECONTROLS: the output is a terminal, where control characters in names are shown escaped.
  ResultLines(const QueryRequest& request, bool escapeControls);

  // Text for a terminal: control characters in a name would move the cursor or pass for another
  // line, so they are shown escaped (\n, \t, \xNN). Piped output keeps the bytes.
  std::string shown(std::string text) const;
  // The record's line (ended by a newline, or NUL with -0) after PREFIX; CHANGE names a live
  // change in JSON ("added", ...).
  std::string line(const ResultRecord& record, std::string_view prefix = "", std::string_view change = "") const;
  // A value as a group heading shows it: "(none)" when missing.
  std::string groupValue(const AttributeValue& value) const;
  DateZone zone() const { return zone_; }

 private:
  const QueryRequest& request_;
  const bool escapeControls_;
  const DateZone zone_;
};

}  // namespace zvk::tool

// Result lines of zvk query.
#include "tools/ResultLines.h"

#include <cstdio>

namespace zvk::tool {

ResultLines::ResultLines(const QueryRequest& request, bool escapeControls)
    : request_(request), escapeControls_(escapeControls), zone_(request.localTime ? DateZone::Local : DateZone::UTC) {}

// Only bytes below 0x20 and DEL are escaped. Newline and tab keep their short forms, others become
// \xHH (for example \x1B), and bytes from 0x80 up pass through untouched.
std::string ResultLines::shown(std::string text) const {
  if (!escapeControls_) return text;
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F)
      out += static_cast<char>(c);
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out;
}

std::string ResultLines::line(const ResultRecord& record, std::string_view prefix, std::string_view change) const {
  std::string out(prefix);
  if (request_.json) {
    out += '{';
    if (!change.empty()) {
      out += "\"change\":";
      appendJSONString(out, change);
      out += ',';
    }
    out += "\"path\":";
    appendJSONString(out, record.path);
    // Values pair by index with the request's -attr names, which become the JSON keys.
    for (size_t i = 0; i < record.values.size(); ++i) {
      out += ',';
      appendJSONString(out, request_.attributes[i]);
      out += ':';
      appendJSON(out, record.values[i], zone_);
    }
    out += '}';
  } else {
    out += shown(record.path);
    // Plain lines are tab-separated: the path, then each value's plain text.
    for (const AttributeValue& value : record.values) out += '\t' + shown(plainText(value, zone_));
  }
  // With -0, each line ends with NUL instead of a newline.
  out += request_.nulTerminated ? '\0' : '\n';
  return out;
}

std::string ResultLines::groupValue(const AttributeValue& value) const {
  // A missing value shows as (none), so it differs from an empty text value.
  return value.kind == AttributeValue::Kind::Missing ? "(none)" : shown(plainText(value, zone_));
}

}  // namespace zvk::tool

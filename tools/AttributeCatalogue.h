// The attributes a search knows (the search's own table), as the command describes them: type, meaning, and whether the
// search decides a comparison from the folder listing and the file's status alone (without opening
// the file or reading its extended attributes). Also the names a user may mean when a key is not
// in the catalogue.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/search/AttributeTable.h"

namespace zvk::tool {

using AttributeType = zvk::search::AttributeType;

// The command's view of a row of the search's attribute table.
struct AttributeInfo {
  std::string_view name;
  AttributeType type = AttributeType::String;
  bool decidedWithoutReading = false;  // from the listing and status: no open, no extended attribute
  std::string_view description;
  std::string_view kinds;  // the kinds of file that have it
};

std::span<const AttributeInfo> attributeCatalogue();
const AttributeInfo* attributeInfo(std::string_view name);
std::string_view typeName(AttributeType type);

// Keys of the platform's attribute vocabulary that these machines never fill (content importers,
// classic file system data, cloud state): a predicate may name them, they just never match.
bool isKnownAbsentAttribute(std::string_view name);
// A name a search may meet: the catalogue's, the known absent ones, or another importer's
// reverse-DNS attribute with underscores (com_example_rating).
bool isAttributeName(std::string_view name);

// Up to three catalogue names closest to KEY (ignoring case), nearest first; none when nothing is
// close enough to be a likely misspelling.
std::vector<std::string_view> nearestAttributeNames(std::string_view key);

}  // namespace zvk::tool

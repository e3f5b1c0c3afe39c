// The command's view of the search's attribute table, and the names a user may mean.
#include "tools/AttributeCatalogue.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zvk::tool {
namespace {

using enum AttributeType;

// Built at compile time with one entry per row of the search's table, in the same order; a row
// whose source is the name or the status counts as decided without reading.
constexpr std::array<AttributeInfo, zvk::search::kAttributeCount> kCatalogue = [] {
  using zvk::search::AttributeSource;
  std::array<AttributeInfo, zvk::search::kAttributeCount> infos{};
  for (size_t i = 0; i < infos.size(); ++i) {
    const zvk::search::AttributeDescription& row = zvk::search::kAttributeTable[i];
    bool cheap = row.source == AttributeSource::Name || row.source == AttributeSource::Status;
    infos[i] = {row.key, row.type, cheap, row.description, row.kinds};
  }
  return infos;
}();
// Keys that isAttributeName accepts even though the catalogue has no row for them.
constexpr std::string_view kKnownAbsent[] = {
    "kMDItemFSTypeCode",
    "kMDItemFSCreatorCode",
    "kMDItemFSFinderFlags",
    "kMDItemFSHasCustomIcon",
    "kMDItemFSIsStationery",
    "kMDItemFSExists",
    "kMDItemFSIsReadable",
    "kMDItemFSIsWriteable",
    "kMDItemLastUsedDate",
    "kMDItemAuthors",
    "kMDItemTitle",
    "kMDItemKeywords",
    "kMDItemComment",
    "kMDItemCreator",
    "kMDItemNumberOfPages",
    "kMDItemPixelWidth",
    "kMDItemPixelHeight",
    "kMDItemDurationSeconds",
    "kMDQueryResultContentRelevance",
};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Edit distance ignoring case, with a swap of two neighbours counted as one edit.
size_t distance(std::string_view a, std::string_view b) {
  // d[i][j] holds the distance between the first i letters of a and the first j letters of b. The
  // first row and column count pure insertions or deletions. The table's size grows with the
  // product of the two lengths.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swapped pair counts as one edit: "ab" against "ba" takes d[0][0] + 1 = 1 instead of the
      // 2 that two substitutions would cost.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The part a user types after the common prefix: "kMDItemFSSize" is "FSSize".
std::string_view stem(std::string_view key) { return key.starts_with("kMDItem") ? key.substr(7) : key; }

}  // namespace

std::span<const AttributeInfo> attributeCatalogue() { return kCatalogue; }

// A linear scan with an exact, case-sensitive match; null when no row has the name.
const AttributeInfo* attributeInfo(std::string_view name) {
  for (const AttributeInfo& info : kCatalogue)
    if (info.name == name) return &info;
  return nullptr;
}

std::string_view typeName(AttributeType type) {
  switch (type) {
    case String: return "string";
    case Number: return "number";
    case Boolean: return "boolean";
    case Date: return "date";
    case Strings: return "strings";
    case URL: return "url";
  }
  // Reached only when type holds a value outside the listed enumerators.
  return "?";
}

bool isKnownAbsentAttribute(std::string_view name) {
  return std::find(std::begin(kKnownAbsent), std::end(kKnownAbsent), name) != std::end(kKnownAbsent);
}

bool isAttributeName(std::string_view name) {
  if (attributeInfo(name) || isKnownAbsentAttribute(name)) return true;
  // Unknown names need an underscore and no dot: "com_example_rating" passes, while
  // "com.example.rating" and "FSSize" do not.
  return name.find('_') != std::string_view::npos && name.find('.') == std::string_view::npos;
}

std::vector<std::string_view> nearestAttributeNames(std::string_view key) {
  std::string_view typed = stem(key);
  // A misspelling changes a few letters of the part after the prefix, not most of it.
  size_t limit = std::max<size_t>(2, typed.size() / 3);
  std::vector<std::pair<size_t, std::string_view>> near;
  for (const AttributeInfo& info : kCatalogue) {
    // The better of the whole-key and stem comparisons is kept, so "FSSize" typed without the
    // prefix still scores 0 against "kMDItemFSSize".
    size_t d = std::min(distance(key, info.name), distance(typed, stem(info.name)));
    if (d <= limit) near.emplace_back(d, info.name);
  }
  // stable_sort keeps catalogue order among equal distances, so ties go to the earlier row.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string_view> names;
  // At most the three nearest names are kept; the result is empty when nothing is within the
  // limit.
  for (size_t i = 0; i < near.size() && i < 3; ++i) names.push_back(near[i].second);
  return names;
}

}  // namespace zvk::tool

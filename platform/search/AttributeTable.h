// The one table of the attributes a search knows: each attribute's key, the type of its values,
// where its value comes from, the kinds of file that have it and what it means. The search, its
// items, the zvk command's listing, help, manual page and completions all read it.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace zvk::search {

// The type of an attribute's values as host programs and predicates see them.
enum class AttributeType : std::uint8_t {
  String,   // NSString
  Number,   // NSNumber
  Boolean,  // NSNumber holding a boolean
  Date,     // NSDate
  Strings,  // NSArray of NSString
  URL,      // NSURL
};

// Where a value is read from; the first two cost no more than the walk's listing and status read.
enum class AttributeSource : std::uint8_t {
  Name,               // the entry's name, path and listed type
  Status,             // the entry's status (statx): sizes, dates, owner, permissions
  Contents,           // opening the entry: a folder's listing, a file's text
  ExtendedAttribute,  // an extended attribute of the entry
};

// X(name, key, type, source, kinds of file, description), in the order items list them.
#define ZVK_SEARCH_ATTRIBUTES(X)                                                                                    \
  X(FSName, "kMDItemFSName", String, Name, "all", "file name")                                                      \
  X(DisplayName, "kMDItemDisplayName", String, Name, "all", "name as shown (the file name)")                        \
  X(Path, "kMDItemPath", String, Name, "all", "absolute path")                                                      \
  X(URL, "kMDItemURL", URL, Name, "all", "file URL of the item")                                                    \
  X(FSSize, "kMDItemFSSize", Number, Status, "files and links", "size in bytes (not for folders)")                  \
  X(FSCreationDate, "kMDItemFSCreationDate", Date, Status, "all",                                                   \
    "creation date (birth time, else last modification)")                                                           \
  X(FSContentChangeDate, "kMDItemFSContentChangeDate", Date, Status, "all", "last modification of the content")     \
  X(FSOwnerUserID, "kMDItemFSOwnerUserID", Number, Status, "all", "owner's user ID")                                \
  X(FSOwnerGroupID, "kMDItemFSOwnerGroupID", Number, Status, "all", "owner's group ID")                             \
  X(FSNodeCount, "kMDItemFSNodeCount", Number, Contents, "folders", "number of entries in a folder (folders only)") \
  X(FSInvisible, "kMDItemFSInvisible", Boolean, Name, "all", "true when the name starts with a dot")                \
  X(FSIsExtensionHidden, "kMDItemFSIsExtensionHidden", Boolean, Name, "all", "extension hidden (always false)")     \
  X(FSLabel, "kMDItemFSLabel", Number, Name, "all", "label index 0 to 7 (always 0)")                                \
  X(ContentType, "kMDItemContentType", String, Status, "all", "content type identifier, e.g. public.plain-text")    \
  X(ContentTypeTree, "kMDItemContentTypeTree", Strings, Status, "all",                                              \
    "the content type and the types it conforms to")                                                                \
  X(Kind, "kMDItemKind", String, Status, "all", "kind of document, in words")                                       \
  X(ContentCreationDate, "kMDItemContentCreationDate", Date, Status, "all",                                         \
    "content creation date (as kMDItemFSCreationDate)")                                                             \
  X(ContentModificationDate, "kMDItemContentModificationDate", Date, Status, "all", "content modification date")    \
  X(AttributeChangeDate, "kMDItemAttributeChangeDate", Date, Status, "all", "last change of the file's metadata")   \
  X(FinderComment, "kMDItemFinderComment", String, ExtendedAttribute, "all",                                        \
    "comment (extended attribute user.xdg.comment)")                                                                \
  X(WhereFroms, "kMDItemWhereFroms", Strings, ExtendedAttribute, "all",                                             \
    "where it was downloaded from (user.xdg.origin.url)")                                                           \
  X(UserTags, "kMDItemUserTags", Strings, ExtendedAttribute, "all", "tags (user.xdg.tags, comma-separated)")        \
  X(TextContent, "kMDItemTextContent", String, Contents, "text files",                                              \
    "the text of a text file; searchable, never printed")

enum class Attribute : std::uint8_t {
#define ZVK_SEARCH_ATTRIBUTE_NAME(name, key, type, source, kinds, description) name,
  ZVK_SEARCH_ATTRIBUTES(ZVK_SEARCH_ATTRIBUTE_NAME)
#undef ZVK_SEARCH_ATTRIBUTE_NAME
};

struct AttributeDescription {
  Attribute attribute;
  std::string_view key;
  AttributeType type;
  AttributeSource source;
  std::string_view kinds;  // the kinds of file that have it
  std::string_view description;
};

// In enum order.
inline constexpr AttributeDescription kAttributeTable[] = {
#define ZVK_SEARCH_ATTRIBUTE_ROW(name, key, type, source, kinds, description) \
  {Attribute::name, key, AttributeType::type, AttributeSource::source, kinds, description},
    ZVK_SEARCH_ATTRIBUTES(ZVK_SEARCH_ATTRIBUTE_ROW)
#undef ZVK_SEARCH_ATTRIBUTE_ROW
};
inline constexpr size_t kAttributeCount = std::size(kAttributeTable);

constexpr const AttributeDescription& describe(Attribute attribute) {
  return kAttributeTable[static_cast<size_t>(attribute)];
}

}  // namespace zvk::search

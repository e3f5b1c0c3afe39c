// Content types of found items: file name and entry kind to a type identifier, its conformance tree
// and its kind text, from one fixed table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/runtime/objc.h"

namespace zvk::search {

// What an entry is on disk; only files are typed by their name.
enum class EntryKind : std::uint8_t { File, Directory, Symlink, Other };

// The content type identifier (kMDItemContentType) of an entry. Folders give "public.folder",
// symbolic links "public.symlink". Files are typed by the bytes after the last dot of their name,
// compared ASCII case-insensitively; a name whose only dot is its first byte (".bashrc") or that
// ends in a dot has no extension. A file without an extension gives "public.unix-executable" when
// `executable` (any execute permission bit) is set. Anything not in the table, and every entry of
// kind Other (pipes, sockets, devices: never read as content), gives "public.data".
// The result views static storage.
ZVK_EXPORT std::string_view contentTypeForName(std::string_view fileNameBytes, EntryKind kind, bool executable = false);
// Whether the name and kind give the content type whatever the permissions: a file without a
// known extension is typed by its execute permission too.
ZVK_EXPORT bool contentTypeSettledByName(std::string_view fileNameBytes, EntryKind kind);

// The type followed by its supertypes, most specific first (kMDItemContentTypeTree). Known for
// every type in the table and every supertype named in it (a supertype's tree is the rest of the
// chain it appears in); empty for identifiers the table does not know. Identifiers compare ASCII
// case-insensitively; the result views static storage in the table's spelling.
ZVK_EXPORT std::span<const std::string_view> contentTypeTree(std::string_view uti);

// True when `parent` is in the tree of `uti`; every identifier conforms to itself, even unknown
// ones (compared ASCII case-insensitively).
ZVK_EXPORT bool contentTypeConformsTo(std::string_view uti, std::string_view parent);

// The English kind text (kMDItemKind) of a type an entry can have ("Folder", "JPEG image", ...);
// empty for identifiers that only occur as supertypes or are unknown.
ZVK_EXPORT std::string_view contentTypeKind(std::string_view uti);

}  // namespace zvk::search

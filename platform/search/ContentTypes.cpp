// The content type table and its lookups: extension to type, type to tree and kind.
#include "platform/search/ContentTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>

namespace zvk::search {
namespace {

using Tree = std::initializer_list<std::string_view>;

// One table row: the extensions that select it (none for rows chosen by entry kind), the tree
// (the type itself first) and the kind text.
struct Row {
  // Matched against the bytes after a name's last dot, with ASCII case folded; when two rows list
  // the same extension, the first row keeps it, because Index adds extensions with emplace.
  Tree extensions;
  // The first entry becomes the row's key in Index::byType. The entries after it are supertypes,
  // and each one gets its own entry there unless some row already has it as its first entry.
  Tree tree;
  std::string_view kind;
};

// contentTypeForName returns these four without any lookup. Each is also the first tree entry of a
// row, so contentTypeTree and contentTypeKind still find a tree and a kind for them.
constexpr std::string_view kFolder = "public.folder";
constexpr std::string_view kSymlink = "public.symlink";
constexpr std::string_view kUnixExecutable = "public.unix-executable";
constexpr std::string_view kData = "public.data";

// Extensions are written in lower case. The initializer lists' arrays live as long as the table
// (static storage), so spans into them stay valid. A function-local static so that lookups made
// while other files are statically initialised still find the table built.
std::span<const Row> tableRows() {
  // Row order matters to Index: a later row with the same first type replaces an earlier one, the
  // first row listing an extension keeps it, and a supertype without its own row takes its chain
  // from the first row that names it.
  static const Row rows[] = {
      {{}, {kFolder, "public.directory", "public.item"}, "Folder"},
      {{}, {kSymlink, "public.item"}, "Alias"},
      {{"txt", "text"},
       {"public.plain-text", "public.text", "public.data", "public.item", "public.content"},
       "Plain Text"},
      {{"md", "markdown"},
       {"net.daringfireball.markdown", "public.plain-text", "public.text", "public.data", "public.item",
        "public.content"},
       "Markdown"},
      {{"csv"},
       {"public.comma-separated-values-text", "public.delimited-values-text", "public.text", "public.data",
        "public.item", "public.content"},
       "CSV"},
      {{"json"}, {"public.json", "public.text", "public.data", "public.item", "public.content"}, "JSON"},
      {{"xml"}, {"public.xml", "public.text", "public.data", "public.item", "public.content"}, "XML"},
      {{"html", "htm"}, {"public.html", "public.text", "public.data", "public.item", "public.content"}, "HTML"},
      {{"rtf"}, {"public.rtf", "public.text", "public.data", "public.item", "public.content"}, "RTF"},
      {{"c"},
       {"public.c-source", "public.source-code", "public.text", "public.data", "public.item", "public.content"},
       "Source"},
      {{"h"},
       {"public.c-header", "public.source-code", "public.text", "public.data", "public.item", "public.content"},
       "Source"},
      {{"cpp"},
       {"public.c-plus-plus-source", "public.source-code", "public.text", "public.data", "public.item",
        "public.content"},
       "Source"},
      {{"hpp"},
       {"public.c-plus-plus-header", "public.source-code", "public.text", "public.data", "public.item",
        "public.content"},
       "Source"},
      {{"py"},
       {"public.python-script", "public.script", "public.text", "public.data", "public.item", "public.content"},
       "Source"},
      {{"sh"},
       {"public.shell-script", "public.script", "public.text", "public.data", "public.item", "public.content"},
       "Source"},
      {{"pdf"},
       {"com.adobe.pdf", "public.data", "public.item", "public.composite-content", "public.content"},
       "PDF document"},
      {{"jpg", "jpeg"}, {"public.jpeg", "public.image", "public.data", "public.item", "public.content"}, "JPEG image"},
      {{"png"}, {"public.png", "public.image", "public.data", "public.item", "public.content"}, "PNG image"},
      {{"gif"}, {"com.compuserve.gif", "public.image", "public.data", "public.item", "public.content"}, "GIF image"},
      {{"tif", "tiff"}, {"public.tiff", "public.image", "public.data", "public.item", "public.content"}, "TIFF image"},
      {{"heic"}, {"public.heic", "public.image", "public.data", "public.item", "public.content"}, "HEIC image"},
      {{"mp3"},
       {"public.mp3", "public.audio", "public.audiovisual-content", "public.data", "public.item", "public.content"},
       "MP3 audio"},
      {{"wav"},
       {"com.microsoft.waveform-audio", "public.audio", "public.audiovisual-content", "public.data", "public.item",
        "public.content"},
       "WAV audio"},
      {{"mp4", "m4v"},
       {"public.mpeg-4", "public.movie", "public.audiovisual-content", "public.data", "public.item", "public.content"},
       "MPEG-4 movie"},
      {{"mov"},
       {"com.apple.quicktime-movie", "public.movie", "public.audiovisual-content", "public.data", "public.item",
        "public.content"},
       "QuickTime movie"},
      {{"zip"}, {"public.zip-archive", "public.archive", "public.data", "public.item"}, "ZIP archive"},
      {{"gz", "tgz"}, {"org.gnu.gnu-zip-archive", "public.archive", "public.data", "public.item"}, "gzip archive"},
      {{"tar"}, {"public.tar-archive", "public.archive", "public.data", "public.item"}, "tar archive"},
      {{"docx"},
       {"org.openxmlformats.wordprocessingml.document", "public.zip-archive", "public.data", "public.item",
        "public.composite-content", "public.content"},
       "Word document"},
      {{"xlsx"},
       {"org.openxmlformats.spreadsheetml.sheet", "public.zip-archive", "public.data", "public.item",
        "public.composite-content", "public.content"},
       "Excel document"},
      {{"pptx"},
       {"org.openxmlformats.presentationml.presentation", "public.zip-archive", "public.data", "public.item",
        "public.composite-content", "public.content"},
       "PowerPoint document"},
      {{}, {kUnixExecutable, "public.executable", "public.data", "public.item"}, "Unix executable"},
      {{}, {kData, "public.item"}, "Document"},
  };
  // The span covers the static array, so it and the string_views Index keeps from it stay valid
  // for the rest of the program.
  return rows;
}

// Only 'A' to 'Z' change, by 32, so 'A' (65) becomes 'a' (97). Bytes of 0x80 and above fall
// outside the range whether char is signed or not, so they pass through unchanged.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Identifiers and extensions are ASCII; bytes outside it compare exactly.
struct FoldedHash {
  // The hash folds each byte with asciiLower, just as FoldedEqual does, so "PDF" and "pdf" land in
  // the same bucket and compare equal.
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a, 64-bit on every build; size_t keeps what fits
    for (char c : s) h = (h ^ static_cast<unsigned char>(asciiLower(c))) * 1099511628211ull;
    // Where size_t is 32 bits, the cast keeps only the low half of the 64-bit result.
    return static_cast<std::size_t>(h);
  }
};

struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    // Folding never changes a length, so strings of different sizes can be rejected before
    // comparing any bytes.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
  }
};

// tree is a span into a row's tree that starts at this type itself. For a type without a row of
// its own, it is the rest of the first chain that names it.
struct TypeInfo {
  std::span<const std::string_view> tree;
  std::string_view kind;  // empty for types that are only supertypes
};

// The maps' keys are string_views into the static table, so building them copies no text.
// longestExtension lets a lookup reject a long suffix without hashing it.
struct Index {
  std::unordered_map<std::string_view, std::string_view, FoldedHash, FoldedEqual> byExtension;
  std::unordered_map<std::string_view, TypeInfo, FoldedHash, FoldedEqual> byType;
  std::size_t longestExtension = 0;

  Index() {
    for (const Row& row : tableRows()) {
      std::span<const std::string_view> tree(row.tree.begin(), row.tree.size());
      // insert_or_assign means that when two rows start with the same type, the later row's tree
      // and kind win.
      byType.insert_or_assign(tree.front(), TypeInfo{tree, row.kind});
      for (std::string_view ext : row.extensions) {
        // emplace means the first row that lists an extension keeps it.
        byExtension.emplace(ext, tree.front());
        longestExtension = std::max(longestExtension, ext.size());
      }
    }
    // A supertype without a row of its own takes the rest of the first chain naming it.
    for (const Row& row : tableRows()) {
      std::span<const std::string_view> tree(row.tree.begin(), row.tree.size());
      // emplace never replaces a row's own type or a chain recorded earlier. For example,
      // "public.text" first appears in the plain-text row, so its tree is "public.text",
      // "public.data", "public.item", "public.content", and its kind is empty.
      for (std::size_t i = 1; i < tree.size(); ++i) byType.emplace(tree[i], TypeInfo{tree.subspan(i), {}});
    }
  }
};

// Built once on first use (thread-safe static initialisation), read-only afterwards.
const Index& index() {
  // Every public lookup below goes through this, so the first call from any of them builds the
  // index.
  static const Index instance;
  return instance;
}

}  // namespace

// Folders, links and other entries are typed by their kind alone, and their names are never looked
// at.
std::string_view contentTypeForName(std::string_view fileNameBytes, EntryKind kind, bool executable) {
  switch (kind) {
    case EntryKind::Directory: return kFolder;
    case EntryKind::Symlink: return kSymlink;
    case EntryKind::Other: return kData;
    case EntryKind::File: break;
  }
  std::size_t dot = fileNameBytes.rfind('.');
  // A name with no dot ("Makefile"), with only a leading dot (".bashrc") or with a trailing dot
  // ("notes.") has no extension. In those cases only the execute permission decides the type.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == fileNameBytes.size())
    return executable ? kUnixExecutable : kData;
  std::string_view extension = fileNameBytes.substr(dot + 1);
  const Index& idx = index();
  // The longest listed extension is "markdown" (8 bytes), so any longer suffix cannot match and
  // gives public.data at once.
  if (extension.size() > idx.longestExtension) return kData;
  auto found = idx.byExtension.find(extension);
  // Once a name has an extension, the execute permission no longer counts: "run.bin" with its
  // execute bit set still gives public.data.
  return found == idx.byExtension.end() ? kData : found->second;
}

// An unknown type gives an empty span. Attributes.cpp then lists the type alone for
// kMDItemContentTypeTree.
std::span<const std::string_view> contentTypeTree(std::string_view uti) {
  const Index& idx = index();
  auto found = idx.byType.find(uti);
  return found == idx.byType.end() ? std::span<const std::string_view>{} : found->second.tree;
}

bool contentTypeConformsTo(std::string_view uti, std::string_view parent) {
  // The direct comparison lets a type conform to itself even when it has no tree. Both comparisons
  // ignore ASCII case.
  if (FoldedEqual{}(uti, parent)) return true;
  for (std::string_view type : contentTypeTree(uti))
    if (FoldedEqual{}(type, parent)) return true;
  return false;
}

// The kind is empty for unknown types and for types that only appear as supertypes, which is why
// the kMDItemKind attribute gives nil for them.
std::string_view contentTypeKind(std::string_view uti) {
  const Index& idx = index();
  auto found = idx.byType.find(uti);
  return found == idx.byType.end() ? std::string_view{} : found->second.kind;
}

// A type is settled by the name when the execute permission cannot change it. Non-files are typed
// by kind, and a file with an extension gets the same answer either way, so "notes.txt" is settled
// but "Makefile" is not.
bool contentTypeSettledByName(std::string_view fileNameBytes, EntryKind kind) {
  return kind != EntryKind::File ||
         contentTypeForName(fileNameBytes, kind, false) == contentTypeForName(fileNameBytes, kind, true);
}

}  // namespace zvk::search

// The attribute catalogue of found items: key strings, lookup by key, and each attribute's value
// read from the record, the content type table, the folder listing and extended attributes.
#include "platform/search/Attributes.h"
#include "platform/files/LongPaths.h"
#include "platform/search/EntryReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/collections/NSArray.h"
#include "platform/files/NSURL.h"
#include "platform/files/paths.h"
#include "platform/search/ContentTypes.h"
#include "platform/text/icu_call.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNumber.h"

namespace zvk::search {

namespace {

constexpr bool tableFollowsEnum() {
  for (size_t i = 0; i < kAttributeCount; ++i)
    if (static_cast<size_t>(kAttributeTable[i].attribute) != i) return false;
  return true;
}
static_assert(tableFollowsEnum(), "the attribute table lists the attributes in enum order");

// The extended attributes that hold desktop metadata on Linux.
constexpr const char* kCommentAttribute = "user.xdg.comment";
constexpr const char* kOriginAttribute = "user.xdg.origin.url";
constexpr const char* kTagsAttribute = "user.xdg.tags";

// What a text search reads of a file at most: enough for any document a person writes, bounded so
// that one huge log cannot take a search's memory.
constexpr size_t kTextContentLimit = 16 * 1024 * 1024;

// The key strings, and the same keys by their characters: keys compiled from predicates and
// passed by host programs are other objects with the same text.
struct Keys {
  std::array<NSString*, kAttributeCount> strings{};
  std::unordered_map<std::u16string_view, Attribute> byText;
  std::array<Attribute, kAttributeCount> order{};

  Keys() {
    for (size_t i = 0; i < kAttributeCount; ++i) {
      strings[i] = NSString::constant(kAttributeTable[i].key);
      byText.emplace(strings[i]->characters(), kAttributeTable[i].attribute);
      order[i] = kAttributeTable[i].attribute;
    }
  }
};

const Keys& keys() {
  static const Keys instance;
  return instance;
}

// Content type identifiers and kinds as immortal strings, one per text: items of a search share
// them, and their UTF-8 forms (used by conformance tests) are computed once.
NSString* constantFor(std::string_view text) {
  static std::mutex mutex;
  static std::unordered_map<std::string_view, NSString*>* strings = new std::unordered_map<std::string_view, NSString*>;
  std::lock_guard lock(mutex);
  auto [found, inserted] = strings->try_emplace(text, nullptr);
  if (inserted) found->second = NSString::constant(text);
  return found->second;
}

EntryKind entryKindOf(EntryType type) {
  switch (type) {
    case EntryType::File: return EntryKind::File;
    case EntryType::Directory: return EntryKind::Directory;
    case EntryType::Symlink: return EntryKind::Symlink;
    case EntryType::Other: return EntryKind::Other;
  }
  return EntryKind::Other;
}

std::string_view contentTypeOf(const ItemRecord& record) {
  return contentTypeForName(record.name(), entryKindOf(record.type), (record.mode & 0111) != 0);
}

NSDate* dateOf(Timestamp time) {
  double seconds = static_cast<double>(time.seconds) - NSTimeIntervalSince1970 + time.nanoseconds * 1e-9;
  return NSDate::dateWithTimeIntervalSinceReferenceDate(seconds);
}

// A file system that does not record birth times reports 0 (statx without STATX_BTIME, or files
// copied in without one): the creation date then falls back to the last modification.
Timestamp creationOf(const ItemRecord& record) {
  return record.birth == Timestamp{} ? record.modification : record.birth;
}

// UTF-8 that may be malformed (file content, extended attributes): bad bytes become U+FFFD.
std::u16string decodeUTF8Leniently(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::optional<std::u16string> text =
      zvk::text::callICU(bytes.size(), [&](UChar* out, int32_t capacity, UErrorCode* status) {
        int32_t length = 0;
        u_strFromUTF8WithSub(out, capacity, &length, bytes.data(), static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr,
                             status);
        return length;
      });
  return text ? std::move(*text) : std::u16string();
}

NSString* stringOf(std::u16string characters) { return autoreleased(new NSString(std::move(characters))); }

// An extended attribute of the entry itself (never of a link's target); nothing when it is absent
// or cannot be read.
std::optional<std::string> extendedAttribute(const ItemRecord& record, const char* name) {
  paths::ReachablePath reach(record.path());
  if (!reach.reachable()) return std::nullopt;
  std::string value(256, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t got = ::lgetxattr(reach.path(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      while (!value.empty() && value.back() == '\0') value.pop_back();  // some writers keep C's NUL
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
    // It grew since it was measured: measure again.
    ssize_t needed = ::lgetxattr(reach.path(), name, nullptr, 0);
    if (needed < 0) return std::nullopt;
    value.assign(static_cast<size_t>(needed) + 1, '\0');
  }
  return std::nullopt;
}

NSString* extendedAttributeString(const ItemRecord& record, const char* name) {
  std::optional<std::string> value = extendedAttribute(record, name);
  return value ? stringOf(decodeUTF8Leniently(*value)) : nullptr;
}

// A comma-separated list, each element trimmed of spaces; nil when it holds no element.
NSArray* extendedAttributeList(const ItemRecord& record, const char* name) {
  std::optional<std::string> value = extendedAttribute(record, name);
  if (!value) return nullptr;
  std::vector<NSObject*> elements;
  std::string_view rest(*value);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view element = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t first = element.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    element = element.substr(first, element.find_last_not_of(" \t") - first + 1);
    elements.push_back(stringOf(decodeUTF8Leniently(element)));
  }
  return elements.empty() ? nullptr : NSArray::arrayWithVector(elements);
}

NSArray* singletonList(NSString* element) { return element ? NSArray::arrayWithObject(element) : nullptr; }

struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Entries of a folder except "." and ".."; nothing when it cannot be listed.
std::optional<std::uint64_t> countFolderEntries(const std::string& path) {
  FileDescriptor folder{paths::openAnyLengthPatiently(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)};
  if (folder.fd < 0) return std::nullopt;
  constexpr size_t kBufferWords = 4096;  // 32 KiB, aligned for the records
  std::unique_ptr<std::uint64_t[]> buffer(new std::uint64_t[kBufferWords]);
  char* bytes = reinterpret_cast<char*>(buffer.get());
  std::uint64_t count = 0;
  for (;;) {
    long got = ::syscall(SYS_getdents64, folder.fd, bytes, kBufferWords * sizeof(std::uint64_t));
    if (got < 0) return std::nullopt;
    if (got == 0) return count;
    for (long offset = 0; offset < got;) {
      const auto* record = reinterpret_cast<const LinuxDirent64*>(bytes + offset);
      offset += record->d_reclen;
      const char* name = record->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      ++count;
    }
  }
}

// The start of a regular file's content, at most `limit` bytes; nothing when it cannot be read.
std::optional<std::string> readFileStart(const std::string& path, size_t limit) {
  // O_NONBLOCK: should the file have been replaced by a pipe since the walk, opening must not hang.
  FileDescriptor file{paths::openAnyLengthPatiently(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return std::nullopt;
  struct stat info;
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string content;
  // Compared as 64-bit sizes: a 32-bit size_t would wrap for files of 4 GiB and more.
  content.resize(static_cast<size_t>(std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(info.st_size) + 1)));
  size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (content.size() >= limit) break;
      content.resize(std::min(limit, std::max<size_t>(content.size() * 2, 4096)));
    }
    ssize_t got = ::read(file.fd, content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  content.resize(filled);
  return content;
}

NSObject* computeValue(const ItemRecord& record, Attribute attribute) {
  switch (attribute) {
    case Attribute::FSName:
    case Attribute::DisplayName: return zvk::paths::NSStringFromPathBytes(record.name());
    case Attribute::Path: return zvk::paths::NSStringFromPathBytes(record.path());
    case Attribute::URL:
      return autoreleased(NSURL::newFileURLWithPathBytes(record.path(), record.type == EntryType::Directory));
    case Attribute::FSSize:
      if (record.type != EntryType::File && record.type != EntryType::Symlink) return nullptr;
      return NSNumber::numberWithUnsignedLongLong(record.size);
    case Attribute::FSCreationDate:
    case Attribute::ContentCreationDate: return dateOf(creationOf(record));
    case Attribute::FSContentChangeDate:
    case Attribute::ContentModificationDate: return dateOf(record.modification);
    case Attribute::AttributeChangeDate: return dateOf(record.change);
    case Attribute::FSOwnerUserID: return NSNumber::numberWithUnsignedInt(record.uid);
    case Attribute::FSOwnerGroupID: return NSNumber::numberWithUnsignedInt(record.gid);
    case Attribute::FSNodeCount: {
      if (record.type != EntryType::Directory) return nullptr;
      std::optional<std::uint64_t> count = countFolderEntries(record.path());
      return count ? NSNumber::numberWithUnsignedLongLong(*count) : nullptr;
    }
    case Attribute::FSInvisible:
      return NSNumber::numberWithBool(!record.name().empty() && record.name().front() == '.');
    case Attribute::FSIsExtensionHidden: return NSNumber::numberWithBool(false);
    case Attribute::FSLabel: return NSNumber::numberWithInt(0);
    case Attribute::ContentType: return constantFor(contentTypeOf(record));
    case Attribute::ContentTypeTree: {
      std::string_view type = contentTypeOf(record);
      std::span<const std::string_view> tree = contentTypeTree(type);
      std::vector<NSObject*> elements;
      if (tree.empty()) elements.push_back(constantFor(type));
      for (std::string_view element : tree) elements.push_back(constantFor(element));
      return NSArray::arrayWithVector(elements);
    }
    case Attribute::Kind: {
      std::string_view kind = contentTypeKind(contentTypeOf(record));
      return kind.empty() ? nullptr : constantFor(kind);
    }
    case Attribute::FinderComment: return extendedAttributeString(record, kCommentAttribute);
    case Attribute::WhereFroms: return singletonList(extendedAttributeString(record, kOriginAttribute));
    case Attribute::UserTags: return extendedAttributeList(record, kTagsAttribute);
    case Attribute::TextContent: return nullptr;
  }
  return nullptr;
}

}  // namespace

std::optional<Attribute> attributeNamed(const NSString* key) {
  if (!key) return std::nullopt;
  const Keys& k = keys();
  // Most keys are the constants themselves; those need no hashing.
  for (size_t i = 0; i < kAttributeCount; ++i)
    if (k.strings[i] == key) return kAttributeTable[i].attribute;
  auto found = k.byText.find(std::u16string_view(key->characters()));
  if (found == k.byText.end()) return std::nullopt;
  return found->second;
}

NSString* attributeKey(Attribute attribute) { return keys().strings[static_cast<size_t>(attribute)]; }

std::span<const Attribute> allAttributes() { return keys().order; }

NSObject* attributeValue(const ItemRecord& record, Attribute attribute) {
  if (record.metadataUnreadable && attributeNeedsMetadata(attribute)) {
    // Only the name and type are known: a content type the name settles alone still stands.
    bool typedByName = contentTypeSettledByName(record.name(), entryKindOf(record.type));
    bool ofTheName =
        attribute == Attribute::ContentType || attribute == Attribute::ContentTypeTree || attribute == Attribute::Kind;
    if (!(ofTheName && typedByName)) return nullptr;
  }
  return computeValue(record, attribute);
}

bool attributeNeedsMetadata(Attribute attribute) { return describe(attribute).source != AttributeSource::Name; }

NSString* textContentOf(const ItemRecord& record) {
  if (record.type != EntryType::File || !contentTypeConformsTo(contentTypeOf(record), "public.text")) return nullptr;
  std::optional<std::string> content = readFileStart(record.path(), kTextContentLimit);
  if (!content) return nullptr;
  if (content->size() == kTextContentLimit) {
    // Cut at the limit: drop a character the cut split, rather than show it as a bad byte.
    int32_t length = static_cast<int32_t>(content->size());
    U8_TRUNCATE_IF_INCOMPLETE(reinterpret_cast<const uint8_t*>(content->data()), 0, length);
    content->resize(static_cast<size_t>(length));
  }
  return stringOf(decodeUTF8Leniently(*content));
}

}  // namespace zvk::search

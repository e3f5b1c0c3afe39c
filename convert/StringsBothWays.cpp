// Host strings from platform strings, and platform strings from host strings.
#include "convert/StringsBothWays.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/files/paths.h"
#include "platform/runtime/Ref.h"
#include "platform/text/CFString.h"
#include "platform/text/NSString.h"
#include "plugin/ClassRegistration.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"

namespace zvk::plugin {
namespace {

using namespace encodings;

// The bytes a host string stores, in its own encoding; false when the host cannot give them.
bool storedBytes(REALstring string, std::string& out) {
  if (hostKeepsOldStrings()) {
    // Only a reference the host took is given back.
    const auto locked = HostRef<REALstring>::retain(string);
    const auto* record = reinterpret_cast<const REALstringRecord*>(string);
    out.assign(record->storage + 1, record->length);
    return true;
  }
  REALstringData data{};
  if (!REALGetStringData(string, kNone, &data)) return false;
  struct Disposal {
    REALstringData& data;
    ~Disposal() { REALDisposeStringData(&data); }
  } disposal{data};
  out.assign(static_cast<const char*>(data.data), data.length);
  return true;
}

// A unit UTF-8 cannot carry reaches the host as this.
constexpr char16_t kReplacementCharacter = 0xFFFD;

// UTF-8 takes at most three bytes for a UTF-16 unit (four for the two units of a pair).
constexpr CFIndex kUTF8BytesPerUnit = 3;
// CFString2RBString converts text of up to this many UTF-16 units (paths, nearly all of them) on
// the stack: a result's path is read in a loop, and the heap would cost more than the copy.
constexpr CFIndex kStackUnits = 1024;

// The UTF-8 form of `length` units into `out` (room for kUTF8BytesPerUnit a unit); -1 when they
// hold a lone surrogate, which UTF-8 cannot carry.
int32_t utf8FromUnits(const UniChar* units, int32_t length, char* out) {
  int32_t written = 0;
  for (int32_t i = 0; i < length;) {
    UChar32 character;
    U16_NEXT(units, i, length, character);
    if (U_IS_SURROGATE(character)) return -1;
    U8_APPEND_UNSAFE(out, written, character);
  }
  return written;
}

}  // namespace

REALstring CFString2RBString(CFStringRef string) {
  if (string == nullptr) return nullptr;
  const CFIndex length = CFStringGetLength(string);
  if (length <= 0 || length > std::numeric_limits<int32_t>::max() / kUTF8BytesPerUnit) return nullptr;

  UniChar stackUnits[kStackUnits];
  char stackBytes[kStackUnits * kUTF8BytesPerUnit];
  MallocBuffer heapUnits, heapBytes;
  UniChar* units = stackUnits;
  char* bytes = stackBytes;
  if (length > kStackUnits) {
    heapUnits.reset(static_cast<char*>(std::malloc(static_cast<size_t>(length) * sizeof(UniChar))));
    heapBytes.reset(static_cast<char*>(std::malloc(static_cast<size_t>(length) * kUTF8BytesPerUnit)));
    if (!heapUnits || !heapBytes) return nullptr;
    units = reinterpret_cast<UniChar*>(heapUnits.get());
    bytes = heapBytes.get();
  }
  CFStringGetCharacters(string, CFRangeMake(0, length), units);
  // The byte count comes from the conversion itself, so text after an embedded NUL is kept.
  const int32_t used = utf8FromUnits(units, static_cast<int32_t>(length), bytes);
  if (used < 0) return nullptr;
  return REALBuildUnicodeString(bytes, used, kUTF8);
}

REALstring CFString2RBStringReadable(CFStringRef string) {
  if (REALstring converted = CFString2RBString(string)) return converted;
  if (string == nullptr) return nullptr;
  const CFIndex length = CFStringGetLength(string);
  if (length <= 0) return nullptr;
  std::u16string units(static_cast<size_t>(length), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(units.data()));
  for (size_t i = 0; i < units.size(); ++i) {
    if (!U16_IS_SURROGATE(units[i])) continue;
    if (U16_IS_SURROGATE_LEAD(units[i]) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) {
      ++i;  // a well-formed pair
      continue;
    }
    units[i] = kReplacementCharacter;
  }
  Ref<NSString> readable = adopt(new NSString(std::move(units)));
  return CFString2RBString(readable.get());
}

NSString* NewNSStringForPath(REALstring string) {
  if (NSString* text = NewNSString(string)) return text;
  if (string == nullptr || REALGetStringEncoding(string) != kUTF8) return nullptr;
  std::string bytes;
  if (!storedBytes(string, bytes)) return nullptr;
  return paths::NSStringFromPathBytes(bytes);
}

NSString* NewNSString(REALstring string) {
  if (string == nullptr) return nullptr;
  if (CFStringRef ready = REALGetStringCFString(string, 0)) {
    return static_cast<NSString*>(const_cast<NSString*>(ready)->autorelease());
  }

  uint32_t encoding = REALGetStringEncoding(string);
  if (encoding == kNone) encoding = kMacRoman;

  std::string stored;
  if (!storedBytes(string, stored)) return nullptr;
  const char* bytes = stored.data();
  size_t length = stored.size();

  CFStringRef created = nullptr;
  if (encoding == kUTF16) {
    // The bytes need not be aligned for UTF-16 units; an odd last byte is dropped.
    std::u16string units(length / 2, u'\0');
    std::memcpy(units.data(), bytes, units.size() * sizeof(char16_t));
    created = CFStringCreateWithCharacters(nullptr, units.data(), static_cast<CFIndex>(units.size()));
  } else {
    created = CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(bytes), static_cast<CFIndex>(length),
                                      encoding, false);
  }
  if (created == nullptr) return nullptr;
  return static_cast<NSString*>(const_cast<NSString*>(created)->autorelease());
}

}  // namespace zvk::plugin

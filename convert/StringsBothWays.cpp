// Host strings from bytes and platform strings, platform strings from host strings, and string
// data for hosts that cannot hand it out themselves.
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
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"
#include "plugin/HostSlot.h"

namespace zvk::plugin {
namespace {

using namespace encodings;

bool isOldHost() { return hostVersion < kFirstHostWithEncodedStrings; }

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};
using MallocBuffer = std::unique_ptr<char, FreeDeleter>;

// Tags a string just built from bytes and hands it on; null stays null.
REALstring tagged(REALstring string, uint32_t encoding) {
  if (string != nullptr) REALSetStringEncoding(string, encoding);
  return string;
}

// The UTF-8 copy of an intermediate string, which is then dropped.
REALstring convertedToUTF8(REALstring intermediate) {
  if (intermediate == nullptr) return nullptr;
  const auto dropped = HostRef<REALstring>::adopt(intermediate);
  return REALConvertString(intermediate, kUTF8);
}

bool isSevenBit(const char* bytes, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// Old hosts cannot build UTF-32 text, so it goes to them as UTF-16: one unit per character up to
// U+FFFF, a surrogate pair above. A value beyond Unicode's range becomes U+FFFD rather than some
// unrelated character.
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr char16_t kReplacementCharacter = 0xFFFD;

uint32_t codeUnitAt(const char* bytes, size_t index) {
  uint32_t unit;
  std::memcpy(&unit, bytes + index * sizeof unit, sizeof unit);  // machine order, any alignment
  return unit;
}

size_t utf16UnitsFor(uint32_t character) { return character > 0xFFFF && character <= kLastCodePoint ? 2 : 1; }

char16_t* appendUTF16(uint32_t character, char16_t* out) {
  if (character > kLastCodePoint) {
    *out++ = kReplacementCharacter;
  } else if (character > 0xFFFF) {
    character -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (character >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (character & 0x3FF));
  } else {
    *out++ = static_cast<char16_t>(character);
  }
  return out;
}

// Short text (up to 199 UTF-16 units) is converted on the stack.
constexpr size_t kFixedUTF16Units = 200;

REALstring buildUTF32OnOldHost(const char* bytes, int32_t length) {
  const size_t characters = static_cast<size_t>(length) / 4;  // a partial last unit is ignored
  size_t units = 0;
  for (size_t i = 0; i < characters; ++i) units += utf16UnitsFor(codeUnitAt(bytes, i));

  char16_t fixed[kFixedUTF16Units] = {};
  MallocBuffer heap;
  char16_t* buffer = fixed;
  if (units >= kFixedUTF16Units) {
    heap.reset(static_cast<char*>(std::calloc(2 * units + 4, 1)));
    if (!heap) return nullptr;
    buffer = reinterpret_cast<char16_t*>(heap.get());
  }
  char16_t* end = buffer;
  for (size_t i = 0; i < characters; ++i) end = appendUTF16(codeUnitAt(bytes, i), end);

  REALstring utf16 = originalREALBuildString(reinterpret_cast<const char*>(buffer), static_cast<int32_t>(2 * units));
  return convertedToUTF8(tagged(utf16, kUTF16));
}

REALstring buildConvertedToUTF8(const char* bytes, int32_t length, uint32_t encoding) {
  if (isOldHost()) return convertedToUTF8(tagged(originalREALBuildString(bytes, length), encoding));
  return convertedToUTF8(REALBuildStringWithEncoding(bytes, length, encoding));
}

REALstring build(const char* bytes, int32_t length, uint32_t encoding) {
  switch (encoding) {
    case kUTF16: return buildConvertedToUTF8(bytes, length, kUTF16);
    case kUTF32: return isOldHost() ? buildUTF32OnOldHost(bytes, length) : buildConvertedToUTF8(bytes, length, kUTF32);
    case kMacRoman:
    case kWindowsLatin1:
    case kNone:
      if (isSevenBit(bytes, length)) encoding = kASCII;
      break;
    default: break;
  }
  return tagged(originalREALBuildString(bytes, length), encoding);
}

// The bytes a host string stores, in its own encoding; false when the host cannot give them.
bool storedBytes(REALstring string, std::string& out) {
  if (isOldHost()) {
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

REALstring REALBuildUnicodeString(const void* bytes, int64_t length, uint32_t encoding) {
  if (bytes == nullptr || length <= 0 || length > std::numeric_limits<int32_t>::max()) return nullptr;
  try {
    return build(static_cast<const char*>(bytes), static_cast<int32_t>(length), encoding);
  } catch (const std::bad_alloc&) {
    RaiseException(kStringOutOfMemory);
    return nullptr;
  }
}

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

namespace {

// A copy of `string`'s stored bytes with four zero bytes after them, tagged `encoding`.
bool copyStoredBytes(REALstring string, uint32_t encoding, REALstringData* out) {
  static constinit FrameworkMethodSlot<abi::FrameworkMethods::LenB> lenB{abi::FrameworkMethods::kLenB};
  auto byteLength = lenB.function();
  if (byteLength == nullptr) return false;
  const char* bytes = REALStringGetCString(string);
  if (bytes == nullptr) return false;
  const intptr_t count = byteLength(string);
  if (count < 0 || static_cast<uintmax_t>(count) > std::numeric_limits<uint32_t>::max()) return false;
  auto* copy = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 4));
  if (copy == nullptr) return false;
  std::memcpy(copy, bytes, static_cast<size_t>(count));
  std::memset(copy + count, 0, 4);
  *out = {copy, static_cast<uint32_t>(count), encoding};
  return true;
}

}  // namespace

bool FillStringDataByHand(REALstring string, uint32_t encoding, REALstringData* out) {
  if (string == nullptr || out == nullptr) return false;
  if (encoding == kNone || encoding == REALGetStringEncoding(string)) {
    return copyStoredBytes(string, encoding, out);
  }
  const auto converted = HostRef<REALstring>::adopt(REALConvertString(string, encoding));
  if (!converted) return false;
  return copyStoredBytes(converted.get(), encoding, out);
}

}  // namespace zvk::plugin

// Host strings from bytes in any encoding, built the way the host's version allows.
#include "plugin/HostStrings.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "plugin/ClassRegistration.h"
#include "plugin/Exceptions.h"
#include "plugin/HostEntryTable.h"
#include "plugin/HostRef.h"

namespace zvk::plugin {
namespace {

using namespace encodings;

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
  if (hostKeepsOldStrings()) return convertedToUTF8(tagged(originalREALBuildString(bytes, length), encoding));
  return convertedToUTF8(REALBuildStringWithEncoding(bytes, length, encoding));
}

REALstring build(const char* bytes, int32_t length, uint32_t encoding) {
  switch (encoding) {
    case kUTF16: return buildConvertedToUTF8(bytes, length, kUTF16);
    case kUTF32:
      return hostKeepsOldStrings() ? buildUTF32OnOldHost(bytes, length) : buildConvertedToUTF8(bytes, length, kUTF32);
    case kMacRoman:
    case kWindowsLatin1:
    case kNone:
      if (isSevenBit(bytes, length)) encoding = kASCII;
      break;
    default: break;
  }
  return tagged(originalREALBuildString(bytes, length), encoding);
}

}  // namespace

bool hostKeepsOldStrings() { return hostVersion < kFirstHostWithEncodedStrings; }

REALstring REALBuildUnicodeString(const void* bytes, int64_t length, uint32_t encoding) {
  if (bytes == nullptr || length <= 0 || length > std::numeric_limits<int32_t>::max()) return nullptr;
  try {
    return build(static_cast<const char*>(bytes), static_cast<int32_t>(length), encoding);
  } catch (const std::bad_alloc&) {
    RaiseException(kStringOutOfMemory);
    return nullptr;
  }
}

}  // namespace zvk::plugin

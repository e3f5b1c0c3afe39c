// Host strings: storage laid out for old hosts' string record, encoding tags, conversions through
// the platform's ICU converters, and the string host functions.
#include "host/strings/HostString.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include <unicode/utf8.h>

#include "host/strings/HostText.h"
#include "host/strings/LiveValues.h"
#include "platform/text/CFString.h"
#include "platform/text/encodings.h"

// The record comes first, so a string is its record; the storage is [length byte][text][0 0 0 0].
struct REALstringStruct {
  REALstringRecord record;
  uint32_t encoding;
};
static_assert(offsetof(REALstringStruct, record) == 0);
static_assert(offsetof(REALstringRecord, storage) == 1 * sizeof(zvk::abi::Word));
static_assert(offsetof(REALstringRecord, length) == 3 * sizeof(zvk::abi::Word));

namespace zvk::host {
namespace {

// Zero bytes after every text: the terminator plus room for readers of wider units.
constexpr size_t kZeroTail = 4;

LiveValues& liveStrings() {
  static LiveValues* values = new LiveValues;  // never destroyed: strings may die during exit
  return *values;
}

REALstring makeString(const void* bytes, size_t length, uint32_t encoding) {
  if (!bytes && length) return nullptr;
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  auto* storage = static_cast<char*>(std::malloc(1 + length + kZeroTail));
  if (!storage) return nullptr;
  auto* string = new (std::nothrow) REALstringStruct{};
  if (!string) {
    std::free(storage);
    return nullptr;
  }
  // The byte before the text holds the length where it fits, as a counted string would.
  storage[0] = static_cast<char>(length < 256 ? length : 255);
  if (length) std::memcpy(storage + 1, bytes, length);
  std::memset(storage + 1 + length, 0, kZeroTail);
  string->record.storage = storage;
  string->record.length = length;
  string->encoding = encoding;
  liveStrings().add(string);
  return string;
}

void freeString(REALstring string) {
  std::free(const_cast<char*>(string->record.storage));
  delete string;
}

const uint8_t* bytesOf(REALstring string) { return reinterpret_cast<const uint8_t*>(string->record.storage + 1); }

// What the platform's UTF-8 decoder accepts: no overlong forms, surrogates or values past U+10FFFF.
bool isWellFormedUTF8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Untagged bytes read as MacRoman, where every byte is a character.
uint32_t readingEncoding(uint32_t tag) { return tag == kNoEncoding ? kCFStringEncodingMacRoman : tag; }

bool charactersOf(REALstring string, std::u16string& characters) {
  return zvk::text::decode(bytesOf(string), string->record.length, readingEncoding(string->encoding), false,
                           characters);
}

// The string's text in `encoding` (kNoEncoding: as stored); false when it cannot be converted.
bool bytesIn(REALstring string, uint32_t encoding, std::string& out) {
  if (encoding == kNoEncoding || encoding == string->encoding) {
    out.assign(reinterpret_cast<const char*>(bytesOf(string)), string->record.length);
    return true;
  }
  std::u16string characters;
  return charactersOf(string, characters) && zvk::text::encode(characters, encoding, out);
}

// ---- host functions ----

REALstring buildString(const char* bytes, int32_t length) {
  if (length < 0) return nullptr;
  return makeString(bytes, static_cast<size_t>(length), kNoEncoding);
}

REALstring buildStringWithEncoding(const char* bytes, int32_t length, uint32_t encoding) {
  if (length < 0) return nullptr;
  return makeString(bytes, static_cast<size_t>(length), encoding);
}

void setStringEncoding(REALstring string, uint32_t encoding) {
  if (string) string->encoding = encoding;
}

REALstring convertString(REALstring string, uint32_t encoding) {
  if (!string) return nullptr;
  std::string bytes;
  if (!bytesIn(string, encoding, bytes)) return nullptr;
  return makeString(bytes.data(), bytes.size(), encoding == kNoEncoding ? string->encoding : encoding);
}

uint32_t getStringEncoding(REALstring string) { return hostStringEncoding(string); }

CFStringRef getStringCFString(REALstring string, uint8_t /*flag: no effect here*/) {
  if (!string) return nullptr;
  std::u16string characters;
  if (!charactersOf(string, characters)) return nullptr;
  return CFStringCreateWithCharacters(nullptr, characters.data(), static_cast<CFIndex>(characters.size()));
}

bool getStringData(REALstring string, uint32_t encoding, REALstringData* out) {
  if (!string || !out) return false;
  std::string bytes;
  if (!bytesIn(string, encoding, bytes) || bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
  auto* copy = static_cast<char*>(std::malloc(bytes.size() + kZeroTail));
  if (!copy) return false;
  // The zero tail written next ends the copy.
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());  // NOLINT(bugprone-not-null-terminated-result)
  std::memset(copy + bytes.size(), 0, kZeroTail);
  *out = {copy, static_cast<uint32_t>(bytes.size()), encoding == kNoEncoding ? string->encoding : encoding};
  return true;
}

void disposeStringData(REALstringData* data) {
  if (!data) return;
  std::free(const_cast<void*>(data->data));
  *data = {nullptr, 0, data->encoding};
}

const char* stringGetCString(REALstring string) { return string ? string->record.storage + 1 : nullptr; }

}  // namespace

REALstring newHostString(std::string_view utf8) { return makeString(utf8.data(), utf8.size(), kCFStringEncodingUTF8); }

REALstring newHostStringWithBytes(std::string_view bytes, uint32_t encoding) {
  return makeString(bytes.data(), bytes.size(), encoding);
}

std::string hostStringUTF8(REALstring string) {
  if (!string) return {};
  // Bytes already tagged UTF-8 come out as stored (the common case, checked in place); they must
  // still be valid UTF-8.
  if (string->encoding == kCFStringEncodingUTF8) {
    std::string_view bytes(reinterpret_cast<const char*>(bytesOf(string)), string->record.length);
    return isWellFormedUTF8(bytes) ? std::string(bytes) : std::string();
  }
  std::string utf8;
  if (!bytesIn(string, kCFStringEncodingUTF8, utf8)) return {};
  return utf8;
}

std::string_view hostStringBytes(REALstring string) {
  if (!string) return {};
  return {string->record.storage + 1, string->record.length};
}

uint32_t hostStringEncoding(REALstring string) { return string ? string->encoding : kNoEncoding; }

void lockString(REALstring string) {
  if (string && !liveStrings().retain(string)) reportHostValueMisuse("REALLockString", string);
}

void unlockString(REALstring string) {
  if (!string) return;
  switch (liveStrings().release(string)) {
    case LiveValues::Release::kept: return;
    case LiveValues::Release::last: freeString(string); return;
    case LiveValues::Release::notAlive: reportHostValueMisuse("REALUnlockString", string); return;
  }
}

intptr_t stringByteLength(REALstring string) { return string ? static_cast<intptr_t>(string->record.length) : 0; }

long liveHostStringCount() { return static_cast<long>(liveStrings().size()); }

intptr_t hostStringReferences(REALstring string) { return liveStrings().references(string); }

std::span<const HostFunctionEntry> stringFunctions() {
  static const HostFunctionEntry functions[] = {
      ZVK_HOST_FUNCTION(REALBuildString, &buildString),
      ZVK_HOST_FUNCTION(REALBuildStringWithEncoding, &buildStringWithEncoding),
      ZVK_HOST_FUNCTION(REALSetStringEncoding, &setStringEncoding),
      ZVK_HOST_FUNCTION(REALConvertString, &convertString),
      ZVK_HOST_FUNCTION(REALGetStringEncoding, &getStringEncoding),
      ZVK_HOST_FUNCTION(REALGetStringCFString, &getStringCFString),
      ZVK_HOST_FUNCTION(REALLockString, &lockString),
      ZVK_HOST_FUNCTION(REALUnlockString, &unlockString),
      ZVK_HOST_FUNCTION(PluginGetStringData, &getStringData),
      ZVK_HOST_FUNCTION(PluginDisposeStringData, &disposeStringData),
      ZVK_HOST_FUNCTION(StringGetCString, &stringGetCString),
      ZVK_HOST_FUNCTION(REALLockText, &lockText),
      ZVK_HOST_FUNCTION(REALUnlockText, &unlockText),
      ZVK_HOST_FUNCTION(PluginCopyTextCFString, &copyTextCFString),
  };
  return functions;
}

}  // namespace zvk::host

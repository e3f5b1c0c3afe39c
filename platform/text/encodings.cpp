// String encodings through ICU converters with stop callbacks: nothing is ever replaced silently.
#include "platform/text/encodings.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <array>
#include <bit>
#include <cstring>

namespace {

// Decides which physical byte order Order::host means; it picks the UTF-32 converter name below
// and drives swapsUnits.
constexpr bool hostIsBigEndian = std::endian::native == std::endian::big;

// Form chooses the conversion path: utf16 is a plain unit copy with optional byte swapping, and
// every other form goes through an ICU converter.
enum class Form { eightBit, utf8, utf16, utf32 };
enum class Order { host, big, little };

// One row of the table links a CoreFoundation number to its Foundation number. A row's position in
// the encodings array is also its slot in the per-thread converter cache.
struct Encoding {
  CFStringEncoding cf;
  NSStringEncoding ns;
  Form form;
  Order order;
  const char* converterName;  // ICU's; null where the units are copied (UTF-16)
};

constexpr const char* utf32HostName = hostIsBigEndian ? "UTF-32BE" : "UTF-32LE";

// converterFor finds its cache slot from each row's index here, so callers must pass references
// into this array, not copies. The UTF-16 rows have no converter name. kCFStringEncodingUnicode
// and NSUnicodeStringEncoding share their numbers with the UTF-16 row, so they find that row.
constexpr std::array encodings{
    Encoding{kCFStringEncodingMacRoman, NSMacOSRomanStringEncoding, Form::eightBit, Order::host, "macintosh"},
    Encoding{kCFStringEncodingWindowsLatin1, NSWindowsCP1252StringEncoding, Form::eightBit, Order::host,
             "windows-1252"},
    Encoding{kCFStringEncodingISOLatin1, NSISOLatin1StringEncoding, Form::eightBit, Order::host, "ISO-8859-1"},
    Encoding{kCFStringEncodingASCII, NSASCIIStringEncoding, Form::eightBit, Order::host, "US-ASCII"},
    Encoding{kCFStringEncodingUTF8, NSUTF8StringEncoding, Form::utf8, Order::host, "UTF-8"},
    Encoding{kCFStringEncodingUTF16, NSUTF16StringEncoding, Form::utf16, Order::host, nullptr},
    Encoding{kCFStringEncodingUTF16BE, NSUTF16BigEndianStringEncoding, Form::utf16, Order::big, nullptr},
    Encoding{kCFStringEncodingUTF16LE, NSUTF16LittleEndianStringEncoding, Form::utf16, Order::little, nullptr},
    Encoding{kCFStringEncodingUTF32, NSUTF32StringEncoding, Form::utf32, Order::host, utf32HostName},
    Encoding{kCFStringEncodingUTF32BE, NSUTF32BigEndianStringEncoding, Form::utf32, Order::big, "UTF-32BE"},
    Encoding{kCFStringEncodingUTF32LE, NSUTF32LittleEndianStringEncoding, Form::utf32, Order::little, "UTF-32LE"},
};

// Linear search by CoreFoundation number. Unknown numbers give nullptr, and every public function
// turns that into false, 0 or kCFStringEncodingInvalidId.
const Encoding* find(CFStringEncoding cf) {
  for (const Encoding& encoding : encodings)
    if (encoding.cf == cf) return &encoding;
  return nullptr;
}

// Host order never swaps. Big-endian swaps only on a little-endian host: (order == big) is true,
// hostIsBigEndian is false, so the result is true. Little-endian swaps only on a big-endian host.
bool swapsUnits(Order order) { return order == Order::host ? false : (order == Order::big) != hostIsBigEndian; }

// Stops at every character the encoding lacks. ICU's own stop callback lets default-ignorable
// characters (U+FEFF, U+200B, ...) through by dropping them, which would lose them silently.
void stopAtUnconvertible(const void*, UConverterFromUnicodeArgs*, const UChar*, int32_t, UChar32,
                         UConverterCallbackReason, UErrorCode*) {}

// Converters hold conversion state, so each thread keeps its own, opened on first use.
struct ConverterCache {
  // Holds one slot per table row, null until first use; the destructor closes whatever was opened
  // when the thread ends.
  std::array<UConverter*, encodings.size()> converters{};
  ConverterCache() = default;
  // Copying is deleted so two caches can never both close the same converter.
  ConverterCache(const ConverterCache&) = delete;
  ConverterCache& operator=(const ConverterCache&) = delete;
  ~ConverterCache() {
    for (UConverter* converter : converters)
      if (converter) ucnv_close(converter);
  }
};

// Gives nullptr for the UTF-16 rows and whenever ICU cannot open the converter or install the
// callbacks. A failed open is not stored, so the next call tries again.
UConverter* converterFor(const Encoding& encoding) {
  if (!encoding.converterName) return nullptr;
  thread_local ConverterCache cache;
  UConverter*& slot = cache.converters[static_cast<size_t>(&encoding - encodings.data())];
  if (slot) {
    // A cached converter may still hold state from an earlier conversion that stopped partway; the
    // reset clears it before reuse.
    ucnv_reset(slot);
    return slot;
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(encoding.converterName, &status);
  if (U_FAILURE(status)) return nullptr;
  ucnv_setFromUCallBack(converter, stopAtUnconvertible, nullptr, nullptr, nullptr, &status);
  // Because status carries over, a failure in the first setter makes ICU skip the second, and the
  // single check below catches either. The stop callback on decoding makes an invalid byte fail
  // the conversion instead of being substituted.
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) {
    ucnv_close(converter);
    return nullptr;
  }
  return slot = converter;
}

// Exchanges the two bytes of a unit, e.g. 0x12AB becomes 0xAB12; the cast drops the bits shifted
// above 16.
char16_t swapped(char16_t unit) { return static_cast<char16_t>((unit << 8) | (unit >> 8)); }

// Odd byte counts are rejected. Only an external, host-order input looks for a mark, reading its
// first unit in host order: 0xFEFF means the data is already in host order, and 0xFFFE means it is
// reversed and must be swapped. The mark is dropped. Explicit BE and LE input keeps a leading
// U+FEFF as text.
bool decodeUTF16(const uint8_t* bytes, size_t count, Order order, bool external, std::u16string& out) {
  if (count % 2) return false;
  bool swap = swapsUnits(order);
  if (external && order == Order::host && count >= 2) {
    char16_t first;
    std::memcpy(&first, bytes, 2);
    if (first == 0xFEFF || first == 0xFFFE) {
      swap = first == 0xFFFE;
      bytes += 2;
      count -= 2;
    }
  }
  // Every unit sequence is a string here, lone surrogates included: the units are the text.
  out.resize(count / 2);
  // memcpy rather than a cast, because the byte pointer need not be aligned for char16_t.
  std::memcpy(out.data(), bytes, count);
  if (swap)
    for (char16_t& unit : out) unit = swapped(unit);
  return true;
}

// The caller guarantees at least 4 bytes. The rows returned come from the table, so converterFor
// can index its cache with them. With no mark it gives nullptr and the host-order row stays in
// use.
const Encoding* utf32InOrderOfMark(const uint8_t* bytes) {
  static const uint8_t big[4] = {0, 0, 0xFE, 0xFF}, little[4] = {0xFF, 0xFE, 0, 0};
  if (std::memcmp(bytes, big, 4) == 0) return find(kCFStringEncodingUTF32BE);
  if (std::memcmp(bytes, little, 4) == 0) return find(kCFStringEncodingUTF32LE);
  return nullptr;
}

}  // namespace

// NSUnicodeStringEncoding equals NSUTF16StringEncoding, so both map to kCFStringEncodingUTF16.
CFStringEncoding CFStringConvertNSStringEncodingToEncoding(NSStringEncoding ns) {
  for (const Encoding& encoding : encodings)
    if (encoding.ns == ns) return encoding.cf;
  return kCFStringEncodingInvalidId;
}

NSStringEncoding CFStringConvertEncodingToNSStringEncoding(CFStringEncoding cf) {
  const Encoding* encoding = find(cf);
  return encoding ? encoding->ns : 0;
}

// UTF-16 needs no converter. For the others, availability means a converter opens, which as a side
// effect caches it for the calling thread.
bool CFStringIsEncodingAvailable(CFStringEncoding cf) {
  const Encoding* encoding = find(cf);
  return encoding && (encoding->form == Form::utf16 || converterFor(*encoding));
}

namespace zvk::text {

// A count of units never needs more than count times this many bytes. In UTF-32 a surrogate pair's
// 4 bytes also come to 2 per unit.
size_t maximumBytesPerUnit(CFStringEncoding cf) {
  const Encoding* encoding = find(cf);
  if (!encoding) return 0;
  switch (encoding->form) {
    case Form::eightBit: return 1;
    case Form::utf8: return 3;  // a surrogate pair's 4 bytes are 2 per unit
    case Form::utf16: return 2;
    case Form::utf32: return 4;
  }
  return 0;
}

size_t codeUnitSize(CFStringEncoding cf) {
  const Encoding* encoding = find(cf);
  if (!encoding) return 0;
  return encoding->form == Form::utf16 ? 2 : encoding->form == Form::utf32 ? 4 : 1;
}

// The mark is the raw bytes of a host-order value, because the unmarked UTF-16 and UTF-32
// encodings are host order. On a little-endian host UTF-16 gives FF FE. UTF-8 and the 8-bit
// encodings get no mark.
std::string byteOrderMark(CFStringEncoding cf) {
  if (cf == kCFStringEncodingUTF16) {
    char16_t mark = 0xFEFF;
    return std::string(reinterpret_cast<const char*>(&mark), sizeof mark);
  }
  if (cf == kCFStringEncodingUTF32) {
    char32_t mark = 0xFEFF;
    return std::string(reinterpret_cast<const char*>(&mark), sizeof mark);
  }
  return {};
}

// out is cleared first and is empty after every false return. A null pointer is accepted only with
// a count of zero.
bool decode(const uint8_t* bytes, size_t count, CFStringEncoding cf, bool external, std::u16string& out) {
  out.clear();
  const Encoding* encoding = find(cf);
  if (!encoding || (!bytes && count)) return false;
  if (encoding->form == Form::utf16) return decodeUTF16(bytes, count, encoding->order, external, out);
  // A UTF-8 mark is stripped only from external input; otherwise EF BB BF decodes to U+FEFF.
  if (external && encoding->form == Form::utf8 && count >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
    bytes += 3;
    count -= 3;
  }
  // Only unmarked UTF-32 honours a mark, and a found mark replaces the row used for decoding with
  // the explicitly ordered one.
  if (external && cf == kCFStringEncodingUTF32 && count >= 4) {
    if (const Encoding* marked = utf32InOrderOfMark(bytes)) {
      encoding = marked;
      bytes += 4;
      count -= 4;
    }
  }
  // Empty input succeeds before any converter is needed, so it decodes even for an encoding whose
  // converter cannot open.
  if (count == 0) return true;
  UConverter* converter = converterFor(*encoding);
  if (!converter) return false;
  // No encoding here makes more UTF-16 units than it has bytes.
  out.resize(count);
  UChar* target = out.data();
  const char* source = reinterpret_cast<const char*>(bytes);
  UErrorCode status = U_ZERO_ERROR;
  // The whole input goes in one call with flush set to true, so a multibyte sequence cut off at
  // the end fails just as an invalid byte does.
  ucnv_toUnicode(converter, &target, out.data() + out.size(), &source, source + count, nullptr, true, &status);
  if (U_FAILURE(status)) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(target - out.data()));
  return true;
}

// Appends to out without clearing it. The UTF-16 path copies every unit, lone surrogates included,
// and so always reports all count units converted.
size_t encodePrefix(const char16_t* characters, size_t count, CFStringEncoding cf, std::string& out,
                    std::vector<size_t>* byteOwners, size_t base) {
  const Encoding* encoding = find(cf);
  if (!encoding || count == 0) return 0;
  if (encoding->form == Form::utf16) {
    size_t start = out.size();
    out.resize(start + 2 * count);
    char16_t* units = reinterpret_cast<char16_t*>(out.data() + start);
    std::memcpy(units, characters, 2 * count);
    if (swapsUnits(encoding->order))
      for (size_t i = 0; i < count; ++i) units[i] = swapped(units[i]);
    if (byteOwners)
      for (size_t i = 0; i < count; ++i) byteOwners->insert(byteOwners->end(), 2, base + i);
    return count;
  }
  UConverter* converter = converterFor(*encoding);
  if (!converter) return 0;
  // ICU's worst-case size means the output never runs out of room, so any failure comes from a
  // refused character.
  size_t capacity = static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(count, ucnv_getMaxCharSize(converter)));
  size_t start = out.size();
  out.resize(start + capacity);
  // ICU stores, for each output byte, the index within characters of the unit its character starts
  // at. A negative entry is clamped to 0 below.
  std::vector<int32_t> offsets(byteOwners ? capacity : 0);
  char* begin = out.data() + start;
  char* target = begin;
  const UChar* source = characters;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(converter, &target, begin + capacity, &source, characters + count,
                   byteOwners ? offsets.data() : nullptr, true, &status);
  size_t written = static_cast<size_t>(target - begin);
  // Bytes written before the refused character are kept in out.
  out.resize(start + written);
  size_t consumed = static_cast<size_t>(source - characters);
  if (U_FAILURE(status)) {
    // The source has moved past the refused character; step back to where it starts.
    UChar invalid[8];
    int8_t invalidLength = sizeof invalid / sizeof invalid[0];
    UErrorCode ignored = U_ZERO_ERROR;
    // ICU reports the units of the refused character, and these are subtracted from the source
    // position. For example, encoding "ab€" to ASCII moves the source to 3; the invalid length is
    // 1, so 2 is returned. If the query fails or reports more units than were consumed, 0 is
    // returned instead.
    ucnv_getInvalidUChars(converter, invalid, &invalidLength, &ignored);
    consumed = U_SUCCESS(ignored) && static_cast<size_t>(invalidLength) <= consumed
                   ? consumed - static_cast<size_t>(invalidLength)
                   : 0;
    // A refused trail surrogate may follow a lead that ICU held back; never split a pair.
    if (consumed && U16_IS_LEAD(characters[consumed - 1]) && consumed < count && U16_IS_TRAIL(characters[consumed]))
      --consumed;
  }
  // Owners are recorded only for the bytes actually kept.
  if (byteOwners)
    for (size_t i = 0; i < written; ++i)
      byteOwners->push_back(base + static_cast<size_t>(offsets[i] >= 0 ? offsets[i] : 0));
  return consumed;
}

// True only when every unit was converted. Empty text gives true with empty out, since 0 units
// converted equals the size.
bool encode(const std::u16string& characters, CFStringEncoding cf, std::string& out) {
  out.clear();
  if (!find(cf)) return false;
  return encodePrefix(characters.data(), characters.size(), cf, out) == characters.size();
}

}  // namespace zvk::text

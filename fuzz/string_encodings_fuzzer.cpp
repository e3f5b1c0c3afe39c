// The string conversions, both ways, in every encoding: any bytes decoded (plain and as an
// external representation) and encoded back; the input's units as a string (lone surrogates
// included) encoded, measured, cut to small buffers and read as numbers; comparisons.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/text/CFString.h"

using namespace zvk::fuzz;

namespace {

// Each input runs through all twelve entries in order. The last is a raw value with no named
// constant, so the conversions are also handed an encoding number outside the named ones.
constexpr CFStringEncoding kEncodings[] = {
    kCFStringEncodingMacRoman, kCFStringEncodingWindowsLatin1, kCFStringEncodingISOLatin1, kCFStringEncodingASCII,
    kCFStringEncodingUTF8,     kCFStringEncodingUTF16,         kCFStringEncodingUTF16BE,   kCFStringEncodingUTF16LE,
    kCFStringEncodingUTF32,    kCFStringEncodingUTF32BE,       kCFStringEncodingUTF32LE,   0x0C02 /* unknown */,
};

// Two lowercase hex digits per byte, high nibble first, in memory order. For example, the bytes
// 0x0A 0xF3 give "0af3", and a size of 0 gives an empty string.
std::string hex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = static_cast<const uint8_t*>(data)[i];
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// Appended to every failure message so the failing case can be replayed. The encoding is printed
// as its raw bytes in memory order (on a little-endian machine the digits come out byte-reversed),
// followed by the whole input.
std::string where(CFStringEncoding encoding, const void* data, size_t size) {
  return " (encoding 0x" + hex(&encoding, sizeof encoding) + ", input " + hex(data, size) + ")";
}

// Bytes to text and back.
void decodeAndEncode(const uint8_t* data, size_t size, CFStringEncoding encoding) {
  // The same bytes are decoded twice: as plain bytes and as an external representation. The flag
  // goes to both decode and CFStringCreateWithBytes, so the two stay comparable.
  for (bool external : {false, true}) {
    std::u16string text;
    bool decoded = zvk::text::decode(data, size, encoding, external, text);
    CFStringRef string =
        CFStringCreateWithBytes(kCFAllocatorDefault, data, static_cast<CFIndex>(size), encoding, external);
    // CFStringCreateWithBytes must succeed exactly when decode does, and must hold the same UTF-16
    // units; decode is the reference.
    if (decoded != (string != nullptr))
      fail("CFStringCreateWithBytes disagrees with decode" + where(encoding, data, size));
    if (string) {
      if (string->characters() != text) fail("CFStringCreateWithBytes made other text" + where(encoding, data, size));
      CFRelease(string);
    }
    // A failed decode leaves no text to encode back, so the round trip is skipped for that pass.
    if (!decoded) continue;
    std::string bytes;
    if (!zvk::text::encode(text, encoding, bytes))
      fail("decoded text does not encode back" + where(encoding, data, size));
    // Only the plain pass must reproduce the input bytes exactly. The external pass is held only
    // to the text round trip below.
    if (!external && (bytes.size() != size || std::memcmp(bytes.data(), data, size) != 0))
      fail("decode then encode changes the bytes" + where(encoding, data, size));
    // The encoded bytes are decoded again in plain mode and must give back exactly the text they
    // came from.
    std::u16string again;
    if (!zvk::text::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding, false, again) ||
        again != text)
      fail("encoded text does not decode to itself" + where(encoding, data, size));
  }
}

// Units to bytes: the prefix up to the first character the encoding lacks.
void encodeUnits(const std::u16string& units, CFStringEncoding encoding, const uint8_t* data, size_t size) {
  std::string bytes;
  // Filled by encodePrefix with one entry per output byte: the index of the unit that produced
  // that byte.
  std::vector<size_t> owners;
  // Returns how many units were converted before the first one the encoding cannot represent.
  // bytes holds the encoding of just that prefix.
  size_t converted = zvk::text::encodePrefix(units.data(), units.size(), encoding, bytes, &owners);
  if (converted > units.size()) fail("encodePrefix converted more than it was given" + where(encoding, data, size));
  if (owners.size() != bytes.size()) fail("a byte without an owner" + where(encoding, data, size));
  // Every byte must come from a converted unit. For example, with converted == 3 the only allowed
  // owners are 0, 1 and 2.
  for (size_t owner : owners)
    if (owner >= converted) fail("a byte owned by an unconverted unit" + where(encoding, data, size));
  // Stopping early is only justified by an unencodable character. Encoding the remainder must
  // therefore convert zero units, or encodePrefix stopped too soon.
  if (converted < units.size()) {
    std::string rest;
    if (zvk::text::encodePrefix(units.data() + converted, units.size() - converted, encoding, rest) != 0)
      fail("encodePrefix stopped before a character it can convert" + where(encoding, data, size));
  }
  // For an encoding whose code unit size is reported as 0, the decode check of the prefix is
  // skipped.
  if (zvk::text::codeUnitSize(encoding) == 0) return;
  std::u16string back;
  if (!zvk::text::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding, false, back) ||
      back != units.substr(0, converted))
    fail("an encoded prefix does not decode to itself" + where(encoding, data, size));
}

// The CoreFoundation and Foundation conversions of one string in one encoding.
void convertString(NSString* string, CFStringEncoding encoding, const uint8_t* data, size_t size) {
  // The length in UTF-16 units, which is what CFRange and the conversion counts below are measured
  // in.
  auto length = static_cast<CFIndex>(string->length());
  CFRange all = CFRangeMake(0, length);
  // A negative maximum turns off every check below that depends on a size bound, including the
  // C-string checks.
  CFIndex maximum = CFStringGetMaximumSizeForEncoding(length, encoding);
  std::string whole;
  // Whether the whole string encodes, and to which bytes, is the reference that the CoreFoundation
  // and Foundation results are held to.
  bool encodable = zvk::text::encode(string->characters(), encoding, whole);
  // A zero here means no Foundation counterpart exists, and the two Foundation checks are skipped.
  NSStringEncoding ns = CFStringConvertEncodingToNSStringEncoding(encoding);
  // A string that does not encode must report 0 bytes; an encodable one must report exactly the
  // length of the reference bytes.
  if (ns && string->lengthOfBytesUsingEncoding(ns) != (encodable ? whole.size() : 0))
    fail("lengthOfBytesUsingEncoding disagrees with encode" + where(encoding, data, size));
  if (ns && (string->cStringUsingEncoding(ns) != nullptr) != encodable)
    fail("cStringUsingEncoding disagrees with encode" + where(encoding, data, size));

  // A loss byte of 0 means no substitution. '?' replaces anything the encoding lacks, so every
  // unit must then convert.
  for (uint8_t lossByte : {uint8_t(0), uint8_t('?')}) {
    for (Boolean external : {false, true}) {
      // Starts at -1, so an out value the call never sets is caught as negative.
      CFIndex used = -1;
      // A null buffer with length 0 only measures: converted counts units and used counts bytes.
      CFIndex converted = CFStringGetBytes(string, all, encoding, lossByte, external, nullptr, 0, &used);
      if (converted < 0 || converted > length || used < 0)
        fail("CFStringGetBytes measures nonsense" + where(encoding, data, size));
      if (maximum < 0) continue;
      // The bound allows four bytes above the reported maximum.
      if (used > maximum + 4) fail("CFStringGetBytes needs more than the maximum size" + where(encoding, data, size));
      if (lossByte && converted != length) fail("a loss byte did not convert everything" + where(encoding, data, size));
      if (!lossByte && encodable && converted != length)
        fail("an encodable string did not convert" + where(encoding, data, size));
      // Into buffers that are exactly big enough and too small: nothing is written past them.
      for (CFIndex room : {used, used / 2, used - 1, CFIndex(1)}) {
        // Skips the negative room that used - 1 gives when used is 0. For used == 0 the rooms are
        // 0, 0, -1 and 1, and only -1 is skipped.
        if (room < 0) continue;
        // Never null (a null buffer only measures), and exactly room bytes for the sanitizer to guard.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(room)]);
        CFIndex written = -1;
        // A buffer smaller than measured may convert fewer units, never more. The bytes written
        // must fit in room.
        CFIndex fitted = CFStringGetBytes(string, all, encoding, lossByte, external, buffer.get(), room, &written);
        if (fitted > converted || written > room || written < 0)
          fail("CFStringGetBytes converts more into a buffer of " + std::to_string(room) + " bytes (" +
               std::to_string(fitted) + " units, " + std::to_string(written) + " bytes) than it measured (" +
               std::to_string(converted) + " units, " + std::to_string(used) + " bytes), loss byte " +
               std::to_string(lossByte) + ", external " + std::to_string(external) + where(encoding, data, size));
      }
    }
  }

  if (maximum < 0) return;
  // Room for the longest encoding, plus four bytes of slack that covers the terminator.
  std::vector<char> cString(static_cast<size_t>(maximum) + 4);
  Boolean fits = CFStringGetCString(string, cString.data(), static_cast<CFIndex>(cString.size()), encoding);
  if (fits != encodable) fail("CFStringGetCString disagrees with encode" + where(encoding, data, size));
  // A buffer exactly the size of the encoded bytes leaves no room for the terminator, so
  // CFStringGetCString must refuse it.
  if (encodable && whole.size() > 0) {
    std::vector<char> small(whole.size());  // no room for the terminator
    if (CFStringGetCString(string, small.data(), static_cast<CFIndex>(small.size()), encoding))
      fail("CFStringGetCString wrote past a small buffer" + where(encoding, data, size));
  }
}

void compareStrings(NSString* a, NSString* b) {
  // Each of seven flag sets is checked for reflexivity and antisymmetry.
  for (CFStringCompareFlags flags : {0ul, 1ul, 16ul, 64ul, 128ul, 1ul | 128ul | 256ul, 1ul | 16ul | 64ul | 128ul}) {
    if (CFStringCompare(a, a, flags) != kCFCompareEqualTo) fail("a string is not equal to itself");
    // The results are compared as signed values, so a "less than" one way must be a "greater than"
    // the other way, and equal must stay equal.
    if (CFStringCompare(a, b, flags) != -CFStringCompare(b, a, flags)) fail("comparison is not antisymmetric");
  }
  // The folding, normalizing, affix and case calls below discard their results; they run only to
  // be exercised on arbitrary strings. The mutable copy is released after use.
  CFMutableStringRef folded = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, a);
  CFStringFold(folded, kCFCompareCaseInsensitive | kCFCompareDiacriticInsensitive | kCFCompareWidthInsensitive,
               nullptr);
  CFStringNormalize(folded, kCFStringNormalizationFormKC);
  CFRelease(folded);
  a->hasPrefix(b);
  a->hasSuffix(b);
  a->lowercaseString();
  a->uppercaseString();
  a->decomposedStringWithCanonicalMapping();
}

// The parsed numbers are discarded; these calls run only to be exercised on arbitrary text.
void readNumbers(NSString* string) {
  string->intValue();
  string->integerValue();
  string->longLongValue();
  string->doubleValue();
  string->floatValue();
  string->boolValue();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  try {
    // Reinterprets the input as native-order UTF-16 units and drops an odd trailing byte. For
    // example, 5 bytes give 2 units taken from the first 4 bytes.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    // Built from the raw units, so it can hold lone surrogates.
    NSString* fromUnits = NSString::stringWithCharacters(units.data(), units.size());
    NSString* fromBytes = stringFromBytes(data, size);
    // Even with lone surrogates in the string, UTF8String must return non-null text that parses
    // back as UTF-8.
    if (fromUnits->UTF8String() == nullptr || !NSString::stringWithUTF8String(fromUnits->UTF8String()))
      fail("UTF8String is not UTF-8");
    for (CFStringEncoding encoding : kEncodings) {
      decodeAndEncode(data, size, encoding);
      encodeUnits(units, encoding, data, size);
      convertString(fromUnits, encoding, data, size);
    }
    compareStrings(fromUnits, fromBytes);
    readNumbers(fromBytes);
    readNumbers(fromUnits);
  } catch (NSException* exception) {
    fail("a string conversion raised: " + utf8Of(exception->reason()));
  }
  return 0;
}

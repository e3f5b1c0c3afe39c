// CoreFoundation's string functions: access, conversion, creation, normalisation, folding and
// comparison, with ICU doing the Unicode work.
#include "platform/text/CFString.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/runtime/NSException.h"
#include "platform/text/icu_call.h"

namespace {

using zvk::text::callICU;
using zvk::text::codeUnitSize;

// Raises NSRangeException unless location and length are non-negative and their sum is within the
// length. The sum is taken in size_t after the sign checks. With length 5, {3,2} passes and {3,3}
// raises.
void checkRange(CFStringRef string, CFRange range, const char* function) {
  if (range.location < 0 || range.length < 0 ||
      static_cast<size_t>(range.location) + static_cast<size_t>(range.length) > string->length())
    NSException::raise(NSRangeException, "%s: range {%ld, %ld} out of bounds; string length %lu", function,
                       static_cast<long>(range.location), static_cast<long>(range.length),
                       static_cast<unsigned long>(string->length()));
}

// Returns ICU's shared normalizer instances, which are never freed here. A form outside the four,
// or an ICU error, gives nullptr, and normalizedBy then leaves the text unchanged.
const UNormalizer2* normalizerFor(CFStringNormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = nullptr;
  switch (form) {
    case kCFStringNormalizationFormD: normalizer = unorm2_getNFDInstance(&status); break;
    case kCFStringNormalizationFormKD: normalizer = unorm2_getNFKDInstance(&status); break;
    case kCFStringNormalizationFormC: normalizer = unorm2_getNFCInstance(&status); break;
    case kCFStringNormalizationFormKC: normalizer = unorm2_getNFKCInstance(&status); break;
  }
  return U_SUCCESS(status) ? normalizer : nullptr;
}

std::u16string normalizedBy(const UNormalizer2* normalizer, const std::u16string& text) {
  if (!normalizer) return text;
  UErrorCode status = U_ZERO_ERROR;
  auto length = static_cast<int32_t>(text.size());
  // If the quick-check span covers the whole text, it is already in this form and is returned as
  // is.
  if (unorm2_spanQuickCheckYes(normalizer, text.data(), length, &status) == length && U_SUCCESS(status)) return text;
  // Starts with a buffer of size+8 units. If callICU yields no value, the input is returned
  // unnormalized.
  return callICU(text.size() + 8,
                 [&](UChar* dest, int32_t capacity, UErrorCode* error) {
                   return unorm2_normalize(normalizer, text.data(), length, dest, capacity, error);
                 })
      .value_or(text);
}

std::u16string caseFolded(const std::u16string& text) {
  // Locale-independent default folding. It falls back to the input in the same way as
  // normalizedBy.
  return callICU(text.size() + 8,
                 [&](UChar* dest, int32_t capacity, UErrorCode* error) {
                   return u_strFoldCase(dest, capacity, text.data(), static_cast<int32_t>(text.size()),
                                        U_FOLD_CASE_DEFAULT, error);
                 })
      .value_or(text);
}

// Drops the non-spacing marks of a decomposed text: what is left are the base letters.
std::u16string withoutMarks(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    UChar32 c;
    // U16_NEXT reads a surrogate pair as one code point, so the pair is judged and copied whole.
    U16_NEXT(text.data(), i, text.size(), c);
    // Only category Mn is dropped; spacing and enclosing marks stay. A precomposed U+00E9 is a
    // letter and stays, so callers decompose to NFD first.
    if (u_charType(c) != U_NON_SPACING_MARK) out.append(text, start, i - start);
  }
  return out;
}

// Full-width and half-width forms (and the ideographic space) become their ordinary forms.
bool isWidthVariant(char16_t unit) { return unit == 0x3000 || (unit >= 0xFF01 && unit <= 0xFFEE); }

// Only runs of width variants go through NFKC. Other text is copied unchanged, so NFKC's other
// mappings never apply. Example: "ＡＢc" becomes "ABc".
std::u16string widthFolded(const std::u16string& text) {
  const UNormalizer2* compatibility = normalizerFor(kCFStringNormalizationFormKC);
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    while (end < text.size() && isWidthVariant(text[end])) ++end;
    if (end == i) {
      out += text[i++];
      continue;
    }
    out += normalizedBy(compatibility, text.substr(i, end - i));
    i = end;
  }
  return out;
}

// The final true requests code point order, so surrogate pairs sort above U+E000..U+FFFF rather
// than by UTF-16 unit value.
int literalOrder(const std::u16string& a, const std::u16string& b) {
  return u_strCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), true);
}

// The decimal digits of the run at i (advanced past it), without leading zeros.
std::vector<int8_t> digitRun(const std::u16string& text, size_t& i) {
  // Any Unicode decimal digit counts. Leading zeros are skipped, so "007" gives {7}, and a run of
  // only zeros gives an empty vector.
  std::vector<int8_t> digits;
  while (i < text.size()) {
    size_t next = i;
    UChar32 c;
    U16_NEXT(text.data(), next, text.size(), c);
    int32_t value = u_charDigitValue(c);
    if (value < 0) break;
    if (value || !digits.empty()) digits.push_back(static_cast<int8_t>(value));
    i = next;
  }
  return digits;
}

// Code point order, except that runs of decimal digits compare by their numeric value.
int numericOrder(const std::u16string& a, const std::u16string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t nextI = i, nextJ = j;
    UChar32 ca, cb;
    U16_NEXT(a.data(), nextI, a.size(), ca);
    U16_NEXT(b.data(), nextJ, b.size(), cb);
    // When both sides are at a digit, whole runs compare: the run with more significant digits is
    // larger, otherwise digit by digit. "file9" < "file10" because {9} is shorter than {1,0}. "07"
    // and "7" compare equal here.
    if (u_charDigitValue(ca) >= 0 && u_charDigitValue(cb) >= 0) {
      std::vector<int8_t> da = digitRun(a, i), db = digitRun(b, j);
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      for (size_t k = 0; k < da.size(); ++k)
        if (da[k] != db[k]) return da[k] < db[k] ? -1 : 1;
      // digitRun has already advanced i and j past both runs.
      continue;
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    i = nextI;
    j = nextJ;
  }
  // If one string is exhausted first, it is the smaller. If both end together, the result is 0.
  return (i < a.size()) - (j < b.size());
}

// Order matters: width fold, case fold, then NFD, then mark removal. NFD must come before
// withoutMarks so that accents detach: "É" folds to "é", decomposes to "e"+U+0301, and ends as
// "e".
std::u16string comparisonKey(const std::u16string& text, CFStringCompareFlags options) {
  std::u16string key = options & kCFCompareWidthInsensitive ? widthFolded(text) : text;
  if (options & kCFCompareCaseInsensitive) key = caseFolded(key);
  if (options & (kCFCompareNonliteral | kCFCompareDiacriticInsensitive))
    key = normalizedBy(normalizerFor(kCFStringNormalizationFormD), key);
  if (options & kCFCompareDiacriticInsensitive) key = withoutMarks(key);
  return key;
}

CFComparisonResult resultOf(int order) {
  return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

// The string's UTF-8 form is also its C string in every ASCII-compatible encoding, as long as
// it holds nothing that the encoding would spell differently (or a NUL that would cut it short).
bool utf8FormIsCStringIn(const std::u16string& text, CFStringEncoding encoding) {
  // For UTF-8, any text without NUL and with only paired surrogates qualifies. Other encodings
  // need one-byte code units and text below 0x80.
  bool asciiOnly = encoding != kCFStringEncodingUTF8;
  if (asciiOnly && codeUnitSize(encoding) != 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit == 0 || (asciiOnly && unit >= 0x80)) return false;
    // A lone surrogate has no UTF-8 form, so it returns false.
    if (U16_IS_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]))
      ++i;
    else if (U16_IS_SURROGATE(unit))
      return false;
  }
  return true;
}

}  // namespace

namespace zvk::text {

// An unknown form leaves the text unchanged, because normalizerFor returns nullptr.
std::u16string normalized(const std::u16string& characters, CFStringNormalizationForm form) {
  return normalizedBy(normalizerFor(form), characters);
}

// Unlike comparisonKey, diacritic removal here recomposes to NFC afterwards, so the result is
// composed text. kCFCompareNonliteral has no effect here.
std::u16string folded(const std::u16string& characters, CFOptionFlags options) {
  std::u16string text = options & kCFCompareWidthInsensitive ? widthFolded(characters) : characters;
  if (options & kCFCompareCaseInsensitive) text = caseFolded(text);
  if (options & kCFCompareDiacriticInsensitive)
    text = normalized(withoutMarks(normalized(text, kCFStringNormalizationFormD)), kCFStringNormalizationFormC);
  return text;
}

CFComparisonResult compareCharacters(const std::u16string& a, const std::u16string& b, CFStringCompareFlags options) {
  constexpr CFStringCompareFlags keyed =
      kCFCompareNonliteral | kCFCompareDiacriticInsensitive | kCFCompareWidthInsensitive | kCFCompareNumerically;
  int order;
  // With none of the flags set, this is a plain code point comparison.
  if (!(options & (keyed | kCFCompareCaseInsensitive))) {
    order = literalOrder(a, b);
  } else if (!(options & keyed)) {
    UErrorCode status = U_ZERO_ERROR;
    order = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                             U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
  } else {
    // Otherwise both strings are turned into keys, which are compared numerically when asked.
    std::u16string keyA = comparisonKey(a, options), keyB = comparisonKey(b, options);
    order = options & kCFCompareNumerically ? numericOrder(keyA, keyB) : literalOrder(keyA, keyB);
  }
  // Strings equal under the loosened options fall back to their literal order. With
  // case-insensitive and forced ordering, "a" and "A" are therefore not equal.
  if (order == 0 && (options & kCFCompareForcedOrdering)) order = literalOrder(a, b);
  return resultOf(order);
}

}  // namespace zvk::text

// A nil string has length 0.
CFIndex CFStringGetLength(CFStringRef string) { return string ? static_cast<CFIndex>(string->length()) : 0; }

UniChar CFStringGetCharacterAtIndex(CFStringRef string, CFIndex index) {
  if (!string) return 0;
  // A negative index always raises through checkRange.
  if (index < 0) checkRange(string, CFRangeMake(index, 1), "CFStringGetCharacterAtIndex");
  return string->characterAtIndex(static_cast<NSUInteger>(index));
}

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer) {
  if (!string) return;
  checkRange(string, range, "CFStringGetCharacters");
  // Raw UTF-16 units, 2 bytes each. A zero length copies nothing.
  if (range.length)
    std::memcpy(buffer, string->characters().data() + range.location, 2 * static_cast<size_t>(range.length));
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  if (!buffer || bufferSize <= 0) return false;
  // The buffer is emptied first, so a failing call leaves "".
  buffer[0] = '\0';
  std::string bytes;
  if (!string || !zvk::text::encode(string->characters(), encoding, bytes)) return false;
  // The bytes plus the NUL must fit: a bufferSize of 5 holds at most 4 bytes.
  if (bytes.size() + 1 > static_cast<size_t>(bufferSize)) return false;
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return true;
}

const char* CFStringGetCStringPtr(CFStringRef string, CFStringEncoding encoding) {
  // The pointer is given only when the UTF-8 bytes are also this encoding's bytes; otherwise it
  // returns nullptr.
  if (!string || !utf8FormIsCStringIn(string->characters(), encoding)) return nullptr;
  return string->UTF8String();
}

// Returns how many UTF-16 units were converted, and sets usedBufLen to the bytes written,
// including any BOM. A null buffer only measures: room is unlimited and nothing is copied.
CFIndex CFStringGetBytes(CFStringRef string, CFRange range, CFStringEncoding encoding, uint8_t lossByte,
                         Boolean isExternalRepresentation, uint8_t* buffer, CFIndex maxBufLen, CFIndex* usedBufLen) {
  if (usedBufLen) *usedBufLen = 0;
  if (!string) return 0;
  checkRange(string, range, "CFStringGetBytes");
  size_t unitSize = codeUnitSize(encoding);
  if (!unitSize) return 0;
  const char16_t* characters = string->characters().data() + range.location;
  size_t count = static_cast<size_t>(range.length);
  std::string mark = isExternalRepresentation ? zvk::text::byteOrderMark(encoding) : std::string();
  size_t room = buffer ? static_cast<size_t>(std::max<CFIndex>(maxBufLen, 0)) : SIZE_MAX;
  // If the BOM does not fit, the result is 0 units and 0 bytes.
  if (room < mark.size()) return 0;
  room -= mark.size();
  // Which unit each byte belongs to is needed only to cut the text at a character boundary.
  bool mayNotFit = room / zvk::text::maximumBytesPerUnit(encoding) < count;
  std::vector<size_t> owners;
  std::vector<size_t>* ownersOrNull = mayNotFit ? &owners : nullptr;

  std::string bytes;
  size_t converted = 0;
  while (converted < count) {
    converted +=
        zvk::text::encodePrefix(characters + converted, count - converted, encoding, bytes, ownersOrNull, converted);
    // With a loss byte of 0, conversion stops at the first unit the encoding cannot take, and the
    // count returned is short.
    if (converted == count || lossByte == 0) break;
    size_t before = bytes.size();
    // Single-byte encodings take the loss byte raw. Wider encodings encode it as a character so it
    // has the encoding's unit width.
    if (unitSize == 1) {
      bytes += static_cast<char>(lossByte);
    } else {
      char16_t substitute = lossByte;
      zvk::text::encodePrefix(&substitute, 1, encoding, bytes);
    }
    // The substitute's bytes belong to the unit they replace, so a cut never splits them.
    if (ownersOrNull) owners.insert(owners.end(), bytes.size() - before, converted);
    bool pair = U16_IS_LEAD(characters[converted]) && converted + 1 < count && U16_IS_TRAIL(characters[converted + 1]);
    // An unconvertible surrogate pair gets one substitute and skips both units.
    converted += pair ? 2 : 1;
  }
  // Cuts back to the start of the unit at the limit. Example: owners [0,0,1,1,1] with room 3 gives
  // firstCut 1 and fitting 2, so 2 bytes and 1 unit remain.
  if (bytes.size() > room) {
    size_t firstCut = owners[room];
    size_t fitting = room;
    while (fitting > 0 && owners[fitting - 1] == firstCut) --fitting;
    bytes.resize(fitting);
    converted = firstCut;
  }
  if (buffer) {
    std::memcpy(buffer, mark.data(), mark.size());
    std::memcpy(buffer + mark.size(), bytes.data(), bytes.size());
  }
  if (usedBufLen) *usedBufLen = static_cast<CFIndex>(mark.size() + bytes.size());
  return static_cast<CFIndex>(converted);
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  auto perUnit = static_cast<CFIndex>(zvk::text::maximumBytesPerUnit(encoding));
  // Returns -1 for an unknown encoding, a negative length, or a product that would overflow.
  if (!perUnit || length < 0 || length > INTPTR_MAX / perUnit) return -1;
  return length * perUnit;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  if (!text) return nullptr;
  std::u16string characters;
  // The allocator is ignored. A decoding failure gives nullptr.
  if (!zvk::text::decode(reinterpret_cast<const uint8_t*>(text), std::strlen(text), encoding, false, characters))
    return nullptr;
  return new NSString(std::move(characters));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const uint8_t* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) {
  // A negative byte count gives nullptr.
  if (numBytes < 0) return nullptr;
  std::u16string characters;
  if (!zvk::text::decode(bytes, static_cast<size_t>(numBytes), encoding, isExternalRepresentation, characters))
    return nullptr;
  return new NSString(std::move(characters));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* characters, CFIndex numChars) {
  // Null characters are allowed only with a count of 0, which gives an empty string.
  if (numChars < 0 || (!characters && numChars)) return nullptr;
  return new NSString(std::u16string(characters ? characters : u"", static_cast<size_t>(numChars)));
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef string, CFRange range) {
  if (!string) return nullptr;
  // Raises for a bad range.
  checkRange(string, range, "CFStringCreateWithSubstring");
  return new NSString(
      string->characters().substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef allocator, const void* formatOptions, CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  CFStringRef result = CFStringCreateWithFormatAndArguments(allocator, formatOptions, format, arguments);
  va_end(arguments);
  return result;
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, const void*, CFStringRef format, va_list arguments) {
  if (!format) return nullptr;
  // The allocator and format options are ignored; the format goes through its UTF-8 form.
  return NSString::newStringWithFormatV(format->UTF8String(), arguments);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef string) {
  return string ? static_cast<CFStringRef>(string->copy()) : nullptr;
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex maxLength) {
  auto* string = new NSMutableString();
  // maxLength is only a capacity hint; no limit is enforced.
  if (maxLength > 0) string->reserve(static_cast<NSUInteger>(maxLength));
  return string;
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef string) {
  // A nil source gives an empty mutable string.
  return new NSMutableString(string ? string->characters() : std::u16string());
}

void CFStringAppend(CFMutableStringRef string, CFStringRef appended) {
  // Does nothing when either string is nil.
  if (string && appended) string->appendCharacters(appended->characters().data(), appended->length());
}

void CFStringAppendCharacters(CFMutableStringRef string, const UniChar* characters, CFIndex numChars) {
  if (string && characters && numChars > 0) string->appendCharacters(characters, static_cast<NSUInteger>(numChars));
}

void CFStringAppendCString(CFMutableStringRef string, const char* text, CFStringEncoding encoding) {
  std::u16string characters;
  // Nothing is appended when decoding fails.
  if (string && text &&
      zvk::text::decode(reinterpret_cast<const uint8_t*>(text), std::strlen(text), encoding, false, characters))
    string->appendCharacters(characters.data(), characters.size());
}

void CFStringNormalize(CFMutableStringRef string, CFStringNormalizationForm form) {
  if (string) string->setCharacters(zvk::text::normalized(string->characters(), form));
}

// The locale is ignored; folding follows folded().
void CFStringFold(CFMutableStringRef string, CFOptionFlags options, CFLocaleRef) {
  if (string) string->setCharacters(zvk::text::folded(string->characters(), options));
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
  // nil orders before any string, and two nils are equal.
  if (!a || !b) return a == b ? kCFCompareEqualTo : !a ? kCFCompareLessThan : kCFCompareGreaterThan;
  return zvk::text::compareCharacters(a->characters(), b->characters(), options);
}

// A nil string gives false.
Boolean CFStringHasPrefix(CFStringRef string, CFStringRef prefix) { return string && string->hasPrefix(prefix); }

Boolean CFStringHasSuffix(CFStringRef string, CFStringRef suffix) { return string && string->hasSuffix(suffix); }

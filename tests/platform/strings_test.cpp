// Strings: encodings and their refusals, the CoreFoundation string functions, normalisation,
// folding and comparison, NSString's derived strings and numbers, and formatting.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"
#include "platform/text/CFString.h"

namespace {

// Takes over the single reference a CF Create or Copy call hands back, so the Ref releases it at
// scope end. The const_cast drops the const the CFStringRef argument carries.
Ref<NSString> owned(CFStringRef string) { return adopt(const_cast<NSString*>(string)); }

// The result is not adopted, so every test that calls this sets up an AutoreleasePool first.
NSString* text(const char16_t* characters) {
  // The length comes from std::u16string's scan up to the first NUL, so an embedded NUL would cut
  // the text short. Rows that need NULs build a std::u16string with an explicit count instead.
  return NSString::stringWithCharacters(characters, std::u16string(characters).size());
}

// Converts the whole string in two passes. The first passes a null buffer of size 0 and only
// measures into needed. The second fills a buffer of exactly that size. With lossByte 0 an
// unencodable character stops the conversion, so both passes yield only the convertible prefix.
// With external set, the result may also carry a byte order mark.
std::string bytesOf(CFStringRef string, CFStringEncoding encoding, uint8_t lossByte = 0, bool external = false) {
  CFIndex needed = 0;
  CFRange all = CFRangeMake(0, CFStringGetLength(string));
  CFStringGetBytes(string, all, encoding, lossByte, external, nullptr, 0, &needed);
  std::string bytes(static_cast<size_t>(needed), '\0');
  CFIndex used = 0;
  CFStringGetBytes(string, all, encoding, lossByte, external, reinterpret_cast<uint8_t*>(bytes.data()), needed, &used);
  // Both passes must report the same byte count, or the measurement cannot be used to size
  // buffers.
  EXPECT_EQ(used, needed) << "measuring and converting disagree";
  return bytes;
}

// The unmarked UTF-16 and UTF-32 rows expect host byte order, so this flag picks between the
// little- and big-endian expectations.
constexpr bool littleEndianHost = std::endian::native == std::endian::little;

// One round-trip case: these UTF-16 units must encode to exactly these bytes in this encoding and
// decode back unchanged.
struct EncodedText {
  CFStringEncoding encoding;
  std::u16string characters;
  std::string bytes;
};

// Each row is checked in both directions, so the bytes must be the complete, exact encoding with
// no byte order mark.
const EncodedText encodedTexts[] = {
    {kCFStringEncodingASCII, u"Plain text 1-2-3", "Plain text 1-2-3"},
    {kCFStringEncodingMacRoman, u"é∂π", "\x8E\xB6\xB9"},
    {kCFStringEncodingWindowsLatin1, u"é€", "\xE9\x80"},
    {kCFStringEncodingISOLatin1, u"Ünï", "\xDCn\xEF"},
    {kCFStringEncodingUTF8, u"é∂😀", "\xC3\xA9\xE2\x88\x82\xF0\x9F\x98\x80"},
    {kCFStringEncodingUTF16BE, u"é😀", std::string("\x00\xE9\xD8\x3D\xDE\x00", 6)},
    {kCFStringEncodingUTF16LE, u"é😀", std::string("\xE9\x00\x3D\xD8\x00\xDE", 6)},
    {kCFStringEncodingUTF16, u"é😀",
     littleEndianHost ? std::string("\xE9\x00\x3D\xD8\x00\xDE", 6) : std::string("\x00\xE9\xD8\x3D\xDE\x00", 6)},
    {kCFStringEncodingUTF32BE, u"é😀", std::string("\x00\x00\x00\xE9\x00\x01\xF6\x00", 8)},
    {kCFStringEncodingUTF32LE, u"é😀", std::string("\xE9\x00\x00\x00\x00\xF6\x01\x00", 8)},
    {kCFStringEncodingUTF32, u"é😀",
     littleEndianHost ? std::string("\xE9\x00\x00\x00\x00\xF6\x01\x00", 8)
                      : std::string("\x00\x00\x00\xE9\x00\x01\xF6\x00", 8)},
    // Embedded NULs are characters like any other.
    {kCFStringEncodingUTF8, std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    {kCFStringEncodingMacRoman, std::u16string(u"\0π", 2), std::string("\0\xB9", 2)},
    {kCFStringEncodingUTF16LE, std::u16string(u"\0", 1), std::string("\0\0", 2)},
};

TEST(Strings, EveryEncodingConvertsBothWaysByteForByte) {
  // Objects still alive after the pool below drains show up as a difference from this count.
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    for (const EncodedText& c : encodedTexts) {
      SCOPED_TRACE(testing::Message() << "encoding 0x" << std::hex << c.encoding);
      NSString* string = NSString::stringWithCharacters(c.characters.data(), c.characters.size());
      EXPECT_EQ(bytesOf(string, c.encoding), c.bytes);
      // The maximum size is only an upper bound, so it is compared with >= rather than for
      // equality.
      EXPECT_GE(CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), c.encoding),
                static_cast<CFIndex>(c.bytes.size()));

      // The last argument is false, so no byte order mark is looked for and the bytes decode as
      // given.
      Ref<NSString> back =
          owned(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                        static_cast<CFIndex>(c.bytes.size()), c.encoding, false));
      ASSERT_TRUE(back);
      EXPECT_EQ(back->characters(), c.characters);

      // The C-string APIs stop at the first zero byte. They are therefore tested only for rows
      // whose bytes contain none and whose encoding uses one-byte code units. The 64-byte buffer
      // holds the longest such row, 16 ASCII bytes, plus its terminator.
      if (c.bytes.find('\0') == std::string::npos && zvk::text::codeUnitSize(c.encoding) == 1) {
        char buffer[64];
        ASSERT_TRUE(CFStringGetCString(string, buffer, sizeof buffer, c.encoding));
        EXPECT_EQ(std::string(buffer), c.bytes);
        Ref<NSString> fromC = owned(CFStringCreateWithCString(kCFAllocatorDefault, buffer, c.encoding));
        ASSERT_TRUE(fromC);
        EXPECT_EQ(fromC->characters(), c.characters);
      }
    }
  }
  // This runs after the pool's scope has closed, so autoreleased strings and decoded copies must
  // all be gone by now.
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Strings, ExternalRepresentationsCarryAndHonourAByteOrderMark) {
  AutoreleasePool pool;
  NSString* a = text(u"A");
  // The byte order mark for the host's own order, which is the order the unmarked UTF-16 output is
  // written in.
  std::string mark16 = littleEndianHost ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
  // The external form is the mark followed by exactly the plain host-order bytes.
  EXPECT_EQ(bytesOf(a, kCFStringEncodingUTF16, 0, true), mark16 + bytesOf(a, kCFStringEncodingUTF16));
  // For "A" in UTF-32 the external form is 8 bytes: a 4-byte mark and one 4-byte unit.
  EXPECT_EQ(bytesOf(a, kCFStringEncodingUTF32, 0, true).size(), 8u);
  // UTF-8 gets no mark even when the external form is asked for.
  EXPECT_EQ(bytesOf(a, kCFStringEncodingUTF8, 0, true), "A");

  // Decoding with the external flag set must read and strip the mark and take the byte order from
  // it. Both orders are tried for UTF-16 and UTF-32, and the UTF-8 mark is tried too. Every case
  // must yield just "A".
  struct Marked {
    std::string bytes;
    CFStringEncoding encoding;
  } cases[] = {
      {std::string("\xFE\xFF\x00\x41", 4), kCFStringEncodingUTF16},
      {std::string("\xFF\xFE\x41\x00", 4), kCFStringEncodingUTF16},
      {std::string("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8), kCFStringEncodingUTF32},
      {std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8), kCFStringEncodingUTF32},
      {"\xEF\xBB\xBF"
       "A",
       kCFStringEncodingUTF8},
  };
  for (const Marked& c : cases) {
    Ref<NSString> decoded = owned(CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                          static_cast<CFIndex>(c.bytes.size()), c.encoding, true));
    ASSERT_TRUE(decoded) << c.encoding;
    EXPECT_EQ(decoded->characters(), u"A") << c.encoding;
  }
}

TEST(Strings, TextAnEncodingLacksIsRefusedOrReplacedByTheLossByte) {
  AutoreleasePool pool;
  struct Lossy {
    const char16_t* characters;
    CFStringEncoding encoding;
    CFIndex convertedBeforeStop;
    std::string withLossByte;
  } cases[] = {
      {u"ab😀c", kCFStringEncodingASCII, 2, "ab?c"},
      {u"π😀", kCFStringEncodingMacRoman, 1, "\xB9?"},
      {u"€😀", kCFStringEncodingWindowsLatin1, 1, "\x80?"},
      {u"é€", kCFStringEncodingISOLatin1, 1, "\xE9?"},
      {u"aé", kCFStringEncodingASCII, 1, "a?"},
      {u"x\xD800y", kCFStringEncodingUTF8, 1, "x?y"},  // a lone surrogate has no UTF-8 form
      {u"x\xD800", kCFStringEncodingUTF8, 1, "x?"},
      {u"\xDC00x", kCFStringEncodingUTF32LE, 0, std::string("?\0\0\0x\0\0\0", 8)},
      {u"a\xD800😀", kCFStringEncodingMacRoman, 1, "a??"},
      // Default-ignorable characters are refused like any other, never dropped unseen.
      {u"\uFEFFhi", kCFStringEncodingMacRoman, 0, "?hi"},
      {u"a\u200Bb", kCFStringEncodingWindowsLatin1, 1, "a?b"},
      {u"a\u2060", kCFStringEncodingASCII, 1, "a?"},
      {u"a\u00AD", kCFStringEncodingASCII, 1, "a?"},
  };
  for (const Lossy& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoding 0x" << std::hex << c.encoding);
    NSString* string = text(c.characters);
    char buffer[64];
    // When the conversion is refused, the function returns false and still leaves an empty,
    // terminated string in the buffer.
    EXPECT_FALSE(CFStringGetCString(string, buffer, sizeof buffer, c.encoding));
    EXPECT_STREQ(buffer, "");

    // The -1 only marks that no value has been written yet; it is overwritten by the call.
    CFIndex used = -1;
    uint8_t bytes[64];
    // Without a loss byte the return value is the number of units converted before the stop, not a
    // byte count.
    EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, CFStringGetLength(string)), c.encoding, 0, false, bytes,
                               sizeof bytes, &used),
              c.convertedBeforeStop);
    EXPECT_EQ(bytesOf(string, c.encoding, '?'), c.withLossByte);
    // The NSString form must refuse the same lossy conversion by returning null rather than a
    // partial string.
    EXPECT_EQ(string->cStringUsingEncoding(CFStringConvertEncodingToNSStringEncoding(c.encoding)), nullptr);
  }
}

TEST(Strings, InvalidBytesMakeNoString) {
  struct Invalid {
    std::string bytes;
    CFStringEncoding encoding;
  } cases[] = {
      {"\xC3\x28", kCFStringEncodingUTF8},      // lead byte without its continuation
      {"\xE0\x80\x80", kCFStringEncodingUTF8},  // overlong
      {"\xED\xA0\x80", kCFStringEncodingUTF8},  // an encoded surrogate
      {"ok\xE2\x82", kCFStringEncodingUTF8},    // truncated at the end
      {"\x80", kCFStringEncodingASCII},
      {std::string("\x41\x00\x42", 3), kCFStringEncodingUTF16LE},      // odd byte count
      {std::string("\x00\x00\x11\x00", 4), kCFStringEncodingUTF32LE},  // beyond U+10FFFF
      {std::string("\x00\xD8\x00\x00", 4), kCFStringEncodingUTF32LE},  // a surrogate
      {"abc", 0x7777},                                                 // unknown encoding
  };
  // No pool is active here, so any object a failed create leaves alive shows up in the count at
  // the end.
  long before = NSObject::liveObjectCount();
  for (const Invalid& c : cases) {
    EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                      static_cast<CFIndex>(c.bytes.size()), c.encoding, false),
              nullptr)
        << c.encoding;
    // The C-string form is skipped for rows with a zero byte, since c_str() would end at it and
    // test different input.
    if (c.bytes.find('\0') == std::string::npos) {
      EXPECT_EQ(CFStringCreateWithCString(nullptr, c.bytes.c_str(), c.encoding), nullptr) << c.encoding;
    }
  }
  // A null C-string pointer yields no string rather than a crash.
  EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Strings, ConversionsStopWhereTheBufferEnds) {
  AutoreleasePool pool;
  struct Fit {
    const char16_t* characters;
    CFStringEncoding encoding;
    CFIndex bufferSize;
    // bufferSize includes the terminator, so "abc" needs 4 bytes and "é" in UTF-8 needs 3.
    const char* expected;  // null: it does not fit
  } cStrings[] = {
      {u"abc", kCFStringEncodingASCII, 3, nullptr},  // no room for the terminator
      {u"abc", kCFStringEncodingASCII, 4, "abc"},   {u"é", kCFStringEncodingUTF8, 2, nullptr},
      {u"é", kCFStringEncodingUTF8, 3, "\xC3\xA9"}, {u"", kCFStringEncodingMacRoman, 1, ""},
  };
  for (const Fit& c : cStrings) {
    char buffer[8];
    // The buffer is pre-filled with 'x' so the STREQ check proves a terminator was written, even
    // in the cases that fail.
    std::memset(buffer, 'x', sizeof buffer);
    bool fits = CFStringGetCString(text(c.characters), buffer, c.bufferSize, c.encoding);
    EXPECT_EQ(fits, c.expected != nullptr) << c.bufferSize;
    EXPECT_STREQ(buffer, c.expected ? c.expected : "") << c.bufferSize;
  }

  // Only whole characters go in: the emoji's four bytes do not fit after "aé".
  NSString* string = text(u"aé😀");
  uint8_t bytes[8];
  CFIndex used = 0;
  // The range covers all 4 UTF-16 units of "aé😀". With 6 bytes, "a" (1 byte) and "é" (2 bytes)
  // fit, using 3 bytes, but the emoji's 4 bytes would need 7. So 2 units are converted and 3 bytes
  // are used.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 4), kCFStringEncodingUTF8, 0, false, bytes, 6, &used), 2);
  EXPECT_EQ(used, 3);
  // With 7 bytes everything fits. The count is 4 because the emoji's surrogate pair counts as two
  // units.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 4), kCFStringEncodingUTF8, 0, false, bytes, 7, &used), 4);
  EXPECT_EQ(used, 7);
  // Range (1,1) is just "é", whose single MacRoman byte is the one the encoding table gives for é.
  EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(1, 1), kCFStringEncodingMacRoman, 0, false, bytes, 8, &used), 1);
  EXPECT_EQ(bytes[0], 0x8E);
  // Range (2,3) ends at 5, past the length of 4. That throws even though the buffer and the count
  // pointer are both null.
  EXPECT_THROW(CFStringGetBytes(string, CFRangeMake(2, 3), kCFStringEncodingUTF8, 0, false, nullptr, 0, nullptr),
               NSException*);
}

TEST(Strings, CStringPointerIsOfferedOnlyWhereTheStoredFormIsExact) {
  AutoreleasePool pool;
  // A direct pointer is expected only when the requested single-byte encoding gives exactly these
  // bytes. "café" has one in UTF-8 but not in MacRoman. A lone surrogate has no UTF-8 form, and
  // UTF-16 never gets one.
  EXPECT_STREQ(CFStringGetCStringPtr(text(u"plain"), kCFStringEncodingASCII), "plain");
  EXPECT_STREQ(CFStringGetCStringPtr(text(u"café"), kCFStringEncodingUTF8), "café");
  EXPECT_EQ(CFStringGetCStringPtr(text(u"café"), kCFStringEncodingMacRoman), nullptr);
  EXPECT_EQ(CFStringGetCStringPtr(text(u"x\xDC00"), kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(CFStringGetCStringPtr(text(u"plain"), kCFStringEncodingUTF16), nullptr);
}

TEST(Strings, CreateCopyAndAppendOwnExactlyTheirResults) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    Ref<NSString> immutable = owned(CFStringCreateWithCharacters(nullptr, u"abc", 3));
    // Copying an immutable string returns the same object with one more reference. That makes the
    // count 2: one held by immutable and one by copy.
    Ref<NSString> copy = owned(CFStringCreateCopy(nullptr, immutable.get()));
    EXPECT_EQ(copy.get(), immutable.get());
    EXPECT_EQ(CFGetRetainCount(immutable.get()), 2);

    // CFStringCreateMutableCopy returns an NSMutableString directly, so adopt needs no cast. The 0
    // passed is its capacity argument.
    Ref<NSMutableString> mutableString = adopt(CFStringCreateMutableCopy(nullptr, 0, immutable.get()));
    CFStringAppend(mutableString.get(), text(u"·def"));
    // The byte is MacRoman's é, so the appended text is converted from that encoding, not copied
    // raw.
    CFStringAppendCString(mutableString.get(), "\x8E", kCFStringEncodingMacRoman);
    CFStringAppendCharacters(mutableString.get(), u"!", 1);
    EXPECT_EQ(mutableString->characters(), u"abc·defé!");
    EXPECT_STREQ(mutableString->UTF8String(), "abc·defé!");

    // Copying a mutable string has to make a distinct object. Otherwise the append on the next
    // line would show up in snapshot.
    Ref<NSString> snapshot = owned(CFStringCreateCopy(nullptr, mutableString.get()));
    EXPECT_NE(snapshot.get(), static_cast<NSString*>(mutableString.get()));
    CFStringAppend(mutableString.get(), text(u"?"));
    EXPECT_EQ(snapshot->characters(), u"abc·defé!");

    // Indices run a b c · d e f é !, so range (3,4) starts at the middle dot and takes "·def".
    // Index 7 is the é checked below.
    Ref<NSString> middle = owned(CFStringCreateWithSubstring(nullptr, snapshot.get(), CFRangeMake(3, 4)));
    EXPECT_EQ(middle->characters(), u"·def");
    UniChar units[2];
    CFStringGetCharacters(snapshot.get(), CFRangeMake(1, 2), units);
    EXPECT_EQ(std::u16string(units, 2), u"bc");
    EXPECT_EQ(CFStringGetCharacterAtIndex(snapshot.get(), 7), u'é');

    // 16 is only a capacity hint; the new string is still empty.
    Ref<NSMutableString> empty = adopt(CFStringCreateMutable(nullptr, 16));
    EXPECT_EQ(CFStringGetLength(empty.get()), 0);
    EXPECT_EQ(CFGetTypeID(empty.get()), CFStringGetTypeID());
    // The mutable string must answer the CF type-ID selector, so CFGetTypeID can treat it as a
    // CFString.
    EXPECT_TRUE(empty->respondsToSelector("_cfTypeID"));
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Strings, NormalizationFormsComposeAndDecompose) {
  struct Normal {
    const char16_t* input;
    CFStringNormalizationForm form;
    const char16_t* expected;
  } cases[] = {
      {u"é", kCFStringNormalizationFormD, u"e\u0301"},
      {u"e\u0301", kCFStringNormalizationFormC, u"é"},
      {u"Å", kCFStringNormalizationFormD, u"A\u030A"},
      {u"\u212B", kCFStringNormalizationFormC, u"Å"},  // the Angstrom sign is canonically Å
      {u"ﬁ²", kCFStringNormalizationFormKD, u"fi2"},
      {u"ﬁ", kCFStringNormalizationFormC, u"ﬁ"},
      {u"Å\u0327", kCFStringNormalizationFormD, u"A\u0327\u030A"},  // marks reorder canonically
      {u"A\u030A\u0327", kCFStringNormalizationFormKC, u"Å\u0327"},
  };
  long before = NSObject::liveObjectCount();
  for (const Normal& c : cases) {
    // Each string is made with new and adopted, so no pool is needed. The form is applied in
    // place.
    Ref<NSMutableString> string = adopt(new NSMutableString(c.input));
    CFStringNormalize(string.get(), c.form);
    EXPECT_EQ(string->characters(), std::u16string(c.expected)) << c.form;
  }
  {
    AutoreleasePool pool;
    // These two methods return new strings that are not adopted. The pool drains them before the
    // count is checked.
    EXPECT_EQ(text(u"Å")->decomposedStringWithCanonicalMapping()->characters(), u"A\u030A");
    EXPECT_EQ(text(u"A\u030A")->precomposedStringWithCanonicalMapping()->characters(), u"Å");
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

// Folding edits the string in place; the nullptr is the locale argument. Case folding turns ß into
// "ss" and leaves accents. Diacritic folding removes accents and keeps case, including a grave
// accent given as a separate mark. Width folding maps full-width Latin letters and digits to ASCII
// and half-width katakana to the full-width forms. No options leave the text alone.
TEST(Strings, FoldingRemovesCaseDiacriticsAndWidth) {
  struct Folding {
    const char16_t* input;
    CFOptionFlags options;
    const char16_t* expected;
  } cases[] = {
      {u"Straße ÉTÉ", kCFCompareCaseInsensitive, u"strasse été"},
      {u"Crème Brûlée", kCFCompareDiacriticInsensitive, u"Creme Brulee"},
      {u"CRE\u0300ME Å", kCFCompareCaseInsensitive | kCFCompareDiacriticInsensitive, u"creme a"},
      {u"ＡＢＣ１", kCFCompareWidthInsensitive, u"ABC1"},
      {u"ｶﾀｶﾅ", kCFCompareWidthInsensitive, u"カタカナ"},
      {u"Ünchanged", 0, u"Ünchanged"},
  };
  for (const Folding& c : cases) {
    Ref<NSMutableString> string = adopt(new NSMutableString(c.input));
    CFStringFold(string.get(), c.options, nullptr);
    EXPECT_EQ(string->characters(), std::u16string(c.expected)) << c.options;
  }
}

TEST(Strings, ComparisonHonoursEveryOption) {
  AutoreleasePool pool;
  struct Comparison {
    const char16_t* a;
    const char16_t* b;
    CFStringCompareFlags options;
    CFComparisonResult expected;
  } cases[] = {
      {u"abc", u"ABC", 0, kCFCompareGreaterThan},
      {u"abc", u"ABC", kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {u"straße", u"STRASSE", kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {u"abc", u"abd", kCFCompareCaseInsensitive, kCFCompareLessThan},
      {u"é", u"e\u0301", 0, kCFCompareGreaterThan},
      {u"é", u"e\u0301", kCFCompareNonliteral, kCFCompareEqualTo},
      {u"résumé", u"resume", kCFCompareDiacriticInsensitive, kCFCompareEqualTo},
      {u"RÉSUMÉ", u"resume", kCFCompareDiacriticInsensitive, kCFCompareLessThan},
      {u"RÉSUMÉ", u"resume", kCFCompareDiacriticInsensitive | kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {u"file10", u"file9", 0, kCFCompareLessThan},
      {u"file10", u"file9", kCFCompareNumerically, kCFCompareGreaterThan},
      {u"v2.10", u"v2.9", kCFCompareNumerically, kCFCompareGreaterThan},
      {u"file010", u"file10", kCFCompareNumerically, kCFCompareEqualTo},
      {u"file010", u"file10", kCFCompareNumerically | kCFCompareForcedOrdering, kCFCompareLessThan},
      {u"File9", u"file10", kCFCompareNumerically | kCFCompareCaseInsensitive, kCFCompareLessThan},
      {u"ＡＢＣ", u"abc", kCFCompareWidthInsensitive | kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {u"a😀", u"a\uFFFF", 0, kCFCompareGreaterThan},  // code point order, not unit order
      {u"ab", u"abc", 0, kCFCompareLessThan},
  };
  // Each pair is also compared in reverse. CFComparisonResult uses -1, 0 and 1, so negating the
  // expected value gives the reverse order.
  for (const Comparison& c : cases) {
    NSString* a = text(c.a);
    NSString* b = text(c.b);
    // Examples from the table: with no options, "file10" sorts before "file9" because '1' < '9',
    // while kCFCompareNumerically compares 10 with 9. "file010" and "file10" are numerically
    // equal, and kCFCompareForcedOrdering then breaks the tie. 😀 is a surrogate pair, whose lead
    // unit sorts below U+FFFF, but its code point sorts above it.
    EXPECT_EQ(CFStringCompare(a, b, c.options), c.expected) << a->UTF8String() << " / " << b->UTF8String();
    EXPECT_EQ(CFStringCompare(b, a, c.options), -c.expected) << b->UTF8String() << " / " << a->UTF8String();
  }
  // A null string sorts before any real one.
  EXPECT_EQ(CFStringCompare(nullptr, text(u"a"), 0), kCFCompareLessThan);

  // NSString compares canonically unless asked for literal order.
  EXPECT_EQ(text(u"é")->compareWithOptions(text(u"e\u0301"), 0), NSOrderedSame);
  EXPECT_NE(text(u"é")->compareWithOptions(text(u"e\u0301"), NSLiteralSearch), NSOrderedSame);
  EXPECT_EQ(text(u"Ab")->caseInsensitiveCompare(text(u"aB")), NSOrderedSame);
  // A nil argument makes the receiver sort after it rather than raising.
  EXPECT_EQ(text(u"b")->compareWithOptions(nullptr, 0), NSOrderedDescending);

  // Sorting code reaches it by selector.
  using Compare = NSComparisonResult(NSObject*);
  // The call goes through the selector "compare:", as sorting code would make it. An argument that
  // is not a string raises an NSException.
  EXPECT_EQ(objc_msgSend<Compare>(text(u"apple"), "compare:", text(u"banana")), NSOrderedAscending);
  EXPECT_EQ(objc_msgSend<Compare>(text(u"é"), "compare:", text(u"e\u0301")), NSOrderedSame);
  Ref<NSObject> notAString = adopt(new NSObject);
  EXPECT_THROW(objc_msgSend<Compare>(text(u"apple"), "compare:", notAString.get()), NSException*);

  // Prefix and suffix tests match literally: "re" is not a prefix of "résumé", because é is not e.
  EXPECT_TRUE(CFStringHasPrefix(text(u"résumé"), text(u"ré")));
  EXPECT_FALSE(CFStringHasPrefix(text(u"résumé"), text(u"re")));
  EXPECT_TRUE(CFStringHasSuffix(text(u"résumé"), text(u"mé")));
  // An empty prefix is expected to count as no match.
  EXPECT_FALSE(text(u"abc")->hasPrefix(text(u"")));
  EXPECT_FALSE(text(u"abc")->hasSuffix(text(u"abcd")));
}

TEST(Strings, DerivedStringsAndTheirRangeErrors) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    NSString* word = text(u"Straße");
    // Uppercasing can lengthen a string: the 6 units of "Straße" become the 7 of "STRASSE".
    // Lowercasing İ gives i plus a combining dot above.
    EXPECT_EQ(word->uppercaseString()->characters(), u"STRASSE");
    EXPECT_EQ(text(u"ÀÉÎ İ")->lowercaseString()->characters(), u"àéî i\u0307");
    EXPECT_EQ(word->stringByAppendingString(text(u"n"))->characters(), u"Straßen");
    EXPECT_EQ(word->substringFromIndex(4)->characters(), u"ße");
    EXPECT_EQ(word->substringToIndex(2)->characters(), u"St");
    EXPECT_EQ(word->substringWithRange(1, 3)->characters(), u"tra");
    // An index equal to the length, 6, is allowed and gives an empty string. Index 7 throws, as
    // below.
    EXPECT_EQ(word->substringFromIndex(6)->length(), 0u);
    EXPECT_THROW(word->substringFromIndex(7), NSException*);
    EXPECT_THROW(word->substringToIndex(7), NSException*);
    // Range (4,3) would end at 7, past the length of 6.
    EXPECT_THROW(word->substringWithRange(4, 3), NSException*);
    // 1 plus the largest NSUInteger wraps around, and the range must still be rejected rather than
    // read as short.
    EXPECT_THROW(word->substringWithRange(1, std::numeric_limits<NSUInteger>::max()), NSException*);
    EXPECT_THROW(word->stringByAppendingString(nullptr), NSException*);

    NSString* roman = NSString::stringWithCString("\x8E\xB6", NSMacOSRomanStringEncoding);
    ASSERT_NE(roman, nullptr);
    EXPECT_EQ(roman->characters(), u"é∂");
    EXPECT_STREQ(roman->cStringUsingEncoding(NSMacOSRomanStringEncoding), "\x8E\xB6");
    // In UTF-8, é takes 2 bytes and ∂ takes 3, giving 5 in all.
    EXPECT_EQ(roman->lengthOfBytesUsingEncoding(NSUTF8StringEncoding), 5u);
    EXPECT_EQ(NSString::stringWithCString("\xFF", NSUTF8StringEncoding), nullptr);
    // Converting UTF-32 to an NSString encoding and back must give the same ID. An unknown
    // NSString encoding such as 999 maps to the invalid ID.
    EXPECT_EQ(
        CFStringConvertNSStringEncodingToEncoding(CFStringConvertEncodingToNSStringEncoding(kCFStringEncodingUTF32)),
        kCFStringEncodingUTF32);
    EXPECT_EQ(CFStringConvertNSStringEncodingToEncoding(999), kCFStringEncodingInvalidId);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Strings, NumbersAreReadFromTheStartOfTheText) {
  AutoreleasePool pool;
  struct Integer {
    const char16_t* input;
    long long value;
  } integers[] = {
      {u"42", 42},     {u" \t\n 42abc", 42},          {u"-17", -17}, {u"+8", 8}, {u"abc", 0}, {u"", 0}, {u"- 5", 0},
      {u"\u00A07", 7}, {u"2147483648", 2147483648LL},  // saturates in intValue, and in integerValue on 32-bit machines
  };
  for (const Integer& c : integers) {
    NSString* string = text(c.input);
    EXPECT_EQ(string->longLongValue(), c.value) << string->UTF8String();
    // integerValue must clamp at NSIntegerMax, so on machines with a 32-bit NSInteger, 2147483648
    // gives NSIntegerMax instead of wrapping.
    EXPECT_EQ(string->integerValue(), static_cast<NSInteger>(std::min<long long>(c.value, NSIntegerMax)))
        << string->UTF8String();
  }
  // Values out of range saturate at the type's limits rather than wrapping. The exact minimum is
  // kept as is.
  EXPECT_EQ(text(u"2147483648")->intValue(), INT_MAX);
  EXPECT_EQ(text(u"-2147483649")->intValue(), INT_MIN);
  EXPECT_EQ(text(u"-2147483648")->intValue(), INT_MIN);
  EXPECT_EQ(text(u"99999999999999999999")->longLongValue(), LLONG_MAX);
  EXPECT_EQ(text(u"-9223372036854775808")->longLongValue(), LLONG_MIN);

  struct Real {
    const char16_t* input;
    double value;
  } reals[] = {
      {u" 3.25e2x", 325.0}, {u"-.5", -0.5},         {u"7.", 7.0},
      {u"1e", 1.0},         {u"1e+", 1.0},          {u".", 0.0},
      {u"e5", 0.0},         {u"1e-400", 0.0},       {u"0.000001e-3", 1e-9},
      {u"1e400", HUGE_VAL}, {u"-1e400", -HUGE_VAL}, {u"123456789012345678901234567890", 1.2345678901234568e29},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so the rounded 30-digit case can match
  // its literal.
  for (const Real& c : reals) EXPECT_DOUBLE_EQ(text(c.input)->doubleValue(), c.value) << text(c.input)->UTF8String();
  EXPECT_FLOAT_EQ(text(u"2.5")->floatValue(), 2.5f);

  struct Truth {
    const char16_t* input;
    bool value;
  } truths[] = {
      {u"YES", true}, {u" yes", true}, {u"true", true}, {u"T", true}, {u"-007", true},   {u"1", true},
      {u"NO", false}, {u"0", false},   {u"000", false}, {u"", false}, {u"false", false}, {u"+0x1", false},
  };
  for (const Truth& c : truths) EXPECT_EQ(text(c.input)->boolValue(), c.value) << text(c.input)->UTF8String();
}

TEST(Strings, FormatConversions) {
  // Constants live for the process: made before counting.
  NSString* key = NSSTR("key");
  NSString* pi = NSSTR("π");
  // Both constants were made above this count, so their lifetime cannot show up as a difference.
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    // Compares as std::string, so a mismatch prints readable UTF-8.
    auto format = [](NSString* string) { return string->utf8(); };
    // A nil object for %@ and a null pointer for %s both print "(null)".
    EXPECT_EQ(format(NSString::stringWithFormat("[%@]", nullptr)), "[(null)]");
    EXPECT_EQ(format(NSString::stringWithFormat("[%s]", static_cast<const char*>(nullptr))), "[(null)]");
    EXPECT_EQ(format(NSString::stringWithFormat("%lld|%llu", LLONG_MIN, ULLONG_MAX)),
              "-9223372036854775808|18446744073709551615");
    EXPECT_EQ(format(NSString::stringWithFormat("[%5.2f][%-6.1e]", 3.14159, 12345.0)), "[ 3.14][1.2e+04]");
    EXPECT_EQ(format(NSString::stringWithFormat("100%% %d%%", 5)), "100% 5%");
    // Asterisks take the width and precision from the arguments: width 4 for 7, left-aligned width
    // 3 for 8, and precision 2 cuts "abc" to "ab".
    EXPECT_EQ(format(NSString::stringWithFormat("[%*d][%-*d][%.*s]", 4, 7, 3, 8, 2, "abc")), "[   7][8  ][ab]");
    // %@ pads by characters, not bytes: the two-byte é still gets three spaces to reach width 4.
    EXPECT_EQ(format(NSString::stringWithFormat("[%6@][%-4@]", text(u"ab"), text(u"é"))), "[    ab][é   ]");
    // %C takes one UTF-16 unit, passed as an int because varargs promote char16_t.
    EXPECT_EQ(format(NSString::stringWithFormat("%C%C", static_cast<int>(u'π'), static_cast<int>(u'!'))), "π!");
    EXPECT_EQ(format(NSString::stringWithFormat("%S|%S", u"Ω😀", static_cast<const char16_t*>(nullptr))), "Ω😀|(null)");
    EXPECT_EQ(format(NSString::stringWithFormat("%ls %lc", L"wide", static_cast<wint_t>(L'é'))), "wide é");
    // %D, %U and %O act as the long forms of d, u and o, so octal 8 prints as "10".
    EXPECT_EQ(format(NSString::stringWithFormat("%D %U %O %x %c", -3, 3u, 8u, 255u, 'z')), "-3 3 10 ff z");
    // The h and hh modifiers truncate: 257 as a char and 65537 as a short both print 1. %qd reads
    // a long long.
    EXPECT_EQ(format(NSString::stringWithFormat("%hhd %hd %zu %qd", 257, 65537, size_t{9}, 10LL)), "1 1 9 10");
    EXPECT_EQ(format(NSString::stringWithFormat("%@ %@", key, NSString::stringWithUTF8String("π"))), "key π");
    // A byte that is not UTF-8 reads as Latin-1 without spoiling the rest of the text.
    EXPECT_EQ(format(NSString::stringWithFormat("%@ %s", pi, "\xE9")), "π é");

    // The CF form takes its format as a CFString; the first nullptr is the allocator and the
    // second the format options.
    Ref<NSString> created = owned(CFStringCreateWithFormat(nullptr, nullptr, text(u"%d-%@"), 4, key));
    EXPECT_EQ(created->utf8(), "4-key");
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Strings, ConvertersWorkFromManyThreadsAtOnce) {
  const std::u16string sample = u"Grüße ∂π — 😀";
  std::vector<std::thread> workers;
  // Workers only count failures. The single check runs on the main thread after every join.
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      // Odd-numbered threads use UTF-8 and even-numbered ones UTF-32, so both converters run
      // concurrently, 500 round trips per thread.
      CFStringEncoding encoding = t % 2 ? kCFStringEncodingUTF8 : kCFStringEncodingUTF32;
      for (int i = 0; i < 500; ++i) {
        std::string bytes;
        std::u16string back;
        if (!zvk::text::encode(sample, encoding, bytes) ||
            !zvk::text::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), encoding, false, back) ||
            back != sample)
          ++failures;
        std::string roman;
        // Encoding to MacRoman must fail on every pass because the emoji has no MacRoman form. A
        // success counts as a failure.
        if (zvk::text::encode(sample, kCFStringEncodingMacRoman, roman)) ++failures;  // the emoji is not in it
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace

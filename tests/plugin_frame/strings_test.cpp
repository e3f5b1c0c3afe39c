// Host strings and platform strings converted by the plug-in inside the real host: the encoding
// rules, the fixed buffers' limits, embedded NULs, and string data for hosts that cannot give it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/StringsBothWays.h"
#include "host/strings/HostString.h"
#include "plugin/ClassRegistration.h"
#include "plugin/HostEntryTable.h"
#include "tests/plugin_frame/FrameHost.h"

namespace zvk::frame_test {
namespace {

using namespace plugin;
using namespace plugin::encodings;

// One host string reference, dropped at the end of the scope.
struct OwnedString {
  REALstring string;
  ~OwnedString() { host::unlockString(string); }
  std::string_view bytes() const { return host::hostStringBytes(string); }
  uint32_t encoding() const { return host::hostStringEncoding(string); }
};

std::string utf32(std::u32string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char32_t));
}
std::string utf16(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}
std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

class Strings : public ::testing::Test {
 protected:
  void SetUp() override { frameHost(); }
  AutoreleasePool pool;
};

struct BuildCase {
  const char* name;
  std::string bytes;
  uint32_t encoding;
  uint32_t expectedEncoding;
  std::string expectedBytes;
  // Old hosts are handed whole UTF-32 units only; new hosts get every byte and refuse a partial
  // unit as malformed text.
  bool partialUnit = false;
};

// Every row holds for old hosts (built through UTF-16) and new ones (built in the encoding).
TEST_F(Strings, BuildUnicodeStringFollowsTheEncodingRules) {
  const BuildCase cases[] = {
      {"7-bit MacRoman becomes ASCII", "plain", kMacRoman, kASCII, "plain"},
      {"7-bit WindowsLatin1 becomes ASCII", "plain", kWindowsLatin1, kASCII, "plain"},
      {"7-bit untagged becomes ASCII", "plain", kNone, kASCII, "plain"},
      {"8-bit MacRoman stays", "caf\x8E", kMacRoman, kMacRoman, "caf\x8E"},
      {"8-bit WindowsLatin1 stays", "caf\xE9", kWindowsLatin1, kWindowsLatin1, "caf\xE9"},
      {"8-bit untagged stays", "\xA0", kNone, kNone, "\xA0"},
      {"UTF-8 is kept unconverted", "caf\xC3\xA9", kUTF8, kUTF8, "caf\xC3\xA9"},
      {"ASCII is tagged ASCII even with 8-bit bytes", "\xC3", kASCII, kASCII, "\xC3"},
      {"UTF-16 becomes UTF-8", utf16(u"h\u00E9"), kUTF16, kUTF8, "h\xC3\xA9"},
      {"UTF-16 surrogate pair", utf16(u"\U0001F600"), kUTF16, kUTF8, "\xF0\x9F\x98\x80"},
      {"UTF-32 becomes UTF-8", utf32(U"h\u00E9"), kUTF32, kUTF8, "h\xC3\xA9"},
      {"UTF-32 above U+FFFF survives", utf32(U"a\U0001F600b"), kUTF32, kUTF8,
       "a\xF0\x9F\x98\x80"
       "b"},
      {"UTF-32 shorter than a unit", "\x41\x00\x00", kUTF32, kUTF8, "", true},
      {"UTF-32 partial last unit", utf32(U"ab") + "\x41", kUTF32, kUTF8, "ab", true},
      // 199 UTF-16 units still fit the old hosts' fixed buffer; 200 do not.
      {"UTF-32 to 199 UTF-16 units", utf32(U"a" + std::u32string(99, U'\U0001F600')), kUTF32, kUTF8,
       "a" + repeated("\xF0\x9F\x98\x80", 99)},
      {"UTF-32 to 200 UTF-16 units", utf32(std::u32string(100, U'\U0001F600')), kUTF32, kUTF8,
       repeated("\xF0\x9F\x98\x80", 100)},
      {"UTF-32 of 200 characters", utf32(std::u32string(200, U'\u00E9')), kUTF32, kUTF8, repeated("\xC3\xA9", 200)},
  };
  const bool oldHost = hostVersion < kFirstHostWithEncodedStrings;
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedString built{REALBuildUnicodeString(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), c.encoding)};
    if (c.partialUnit && !oldHost) {
      EXPECT_EQ(built.string, nullptr);
      continue;
    }
    ASSERT_NE(built.string, nullptr);
    EXPECT_EQ(built.encoding(), c.expectedEncoding);
    EXPECT_EQ(built.bytes(), c.expectedBytes);
  }
  EXPECT_EQ(host::liveHostStringCount(), 0);  // intermediate strings were dropped
}

TEST_F(Strings, LengthsOutsideOneToInt32MaxGiveNullWithoutAskingTheHost) {
  const char bytes[] = "text";
  int before = stringBuilderCalls().built;
  for (int64_t length : {int64_t{0}, int64_t{-1}, int64_t{0x80000000}, INT64_MIN}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(REALBuildUnicodeString(bytes, length, kUTF8), nullptr);
  }
  EXPECT_EQ(REALBuildUnicodeString(nullptr, 4, kUTF8), nullptr);
  EXPECT_EQ(stringBuilderCalls().built, before);
}

TEST_F(Strings, RunningOutOfMemoryWhileBuildingRaisesOutOfMemoryException) {
  stringBuilderCalls().failuresToThrow = 1;
  EXPECT_EQ(REALBuildUnicodeString("text", 4, kUTF16), nullptr);
  host::ObjectRef raised = takeRaisedException();
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised.className(), "OutOfMemoryException");
  EXPECT_EQ(frameHost().get(raised, "Message").string(), "Failed to allocate memory for a string.");
  EXPECT_EQ(frameHost().get(raised, "ErrorNumber").toInt64(), 0);
}

TEST_F(Strings, CFStringBecomesAUTF8HostStringWithItsWholeText) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {"embedded NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"99 units through the fixed buffer", std::u16string(99, u'\u20AC'), repeated("\xE2\x82\xAC", 99)},
      {"100 units through the heap", std::u16string(100, u'\u20AC'), repeated("\xE2\x82\xAC", 100)},
      {"surrogate pairs", std::u16string(u"\U0001F600\U0001F600"), repeated("\xF0\x9F\x98\x80", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NSString* string = NSString::stringWithCharacters(c.text.data(), c.text.size());
    OwnedString converted{CFString2RBString(string)};
    ASSERT_NE(converted.string, nullptr);
    EXPECT_EQ(converted.encoding(), kUTF8);
    EXPECT_EQ(converted.bytes(), c.expected);
  }
  EXPECT_EQ(CFString2RBString(nullptr), nullptr);
  EXPECT_EQ(CFString2RBString(NSString::string()), nullptr);  // empty gives null, not ""
  const char16_t loneSurrogate[] = {u'a', 0xD800};
  EXPECT_EQ(CFString2RBString(NSString::stringWithCharacters(loneSurrogate, 2)), nullptr);
}

TEST_F(Strings, NewNSStringReadsEveryByteInTheStringsEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t encoding;
    std::u16string expected;
  };
  const Case cases[] = {
      {"UTF-8", "h\xC3\xA9", kUTF8, u"h\u00E9"},
      {"untagged reads as MacRoman", "caf\x8E", kNone, u"caf\u00E9"},
      {"WindowsLatin1", "caf\xE9", kWindowsLatin1, u"caf\u00E9"},
      {"UTF-16", utf16(u"h\u00E9"), kUTF16, u"h\u00E9"},
      {"UTF-16 with an odd byte drops it", std::string("h\0i", 3), kUTF16, u"h"},
      {"embedded NUL", std::string("a\0b", 3), kUTF8, std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedString hostString{host::newHostStringWithBytes(c.bytes, c.encoding)};
    NSString* string = NewNSString(hostString.string);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->characters(), c.expected);
    EXPECT_EQ(host::hostStringReferences(hostString.string), 1);  // a reference taken was given back
  }
  EXPECT_EQ(NewNSString(nullptr), nullptr);
}

TEST_F(Strings, EmbeddedNulSurvivesARoundTrip) {
  const std::u16string text(u"before\0after \u00E9", 14);
  OwnedString hostString{CFString2RBString(NSString::stringWithCharacters(text.data(), text.size()))};
  NSString* back = NewNSString(hostString.string);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->characters(), text);
}

// With "PluginGetStringData" the host fills the record; without it the plug-in copies the bytes
// itself through "StringGetCString" and the framework's LenB. Either way the bytes end in four
// zero bytes and the record is released through REALDisposeStringData.
TEST_F(Strings, StringDataComesFromTheHostOrByHand) {
  const bool byHand = !hostOffers("PluginGetStringData");
  OwnedString hostString{host::newHostStringWithBytes(std::string("h\xC3\xA9l\0o", 6), kUTF8)};
  struct Case {
    uint32_t requested;
    std::string expectedBytes;
    uint32_t expectedEncoding;
  };
  const Case cases[] = {
      // As stored: the host reports the string's own tag, the copy by hand the request.
      {kNone, std::string("h\xC3\xA9l\0o", 6), byHand ? kNone : kUTF8},
      {kUTF8, std::string("h\xC3\xA9l\0o", 6), kUTF8},
      {kMacRoman, std::string("h\x8El\0o", 5), kMacRoman},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    REALstringData data{};
    ASSERT_TRUE(REALGetStringData(hostString.string, c.requested, &data));
    ASSERT_NE(data.data, nullptr);
    EXPECT_EQ(std::string_view(static_cast<const char*>(data.data), data.length), c.expectedBytes);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(data.data) + data.length, "\0\0\0\0", 4), 0);
    EXPECT_EQ(data.encoding, c.expectedEncoding);
    REALDisposeStringData(&data);
  }
  REALstringData data{};
  EXPECT_FALSE(REALGetStringData(hostString.string, kASCII, &data));  // "é" has no ASCII form
  EXPECT_FALSE(REALGetStringData(nullptr, kNone, &data));
  EXPECT_EQ(host::liveHostStringCount(), 1);  // the converted copies were dropped
}

}  // namespace
}  // namespace zvk::frame_test

// Host strings and texts: encodings through every conversion, embedded NULs, old hosts' string
// record, refusals, and reference counts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/HostFunctionTable.h"
#include "host/strings/HostString.h"
#include "host/strings/HostText.h"
#include "host/strings/LiveValues.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/text/CFString.h"

namespace {

using namespace zvk::host;
namespace Fn = zvk::abi::HostFunctions;

// A host function as a plug-in gets it: by name from the table.
template <class Signature>
Signature lookUp(const char* name) {
  // A linear scan by exact name. An unknown name records a non-fatal failure and yields nullptr.
  for (const HostFunctionEntry& entry : stringFunctions())
    if (std::strcmp(entry.name, name) == 0) return reinterpret_cast<Signature>(entry.address);
  ADD_FAILURE() << name << " is not offered";
  return nullptr;
}
// Stringizing ties the ABI typedef Fn::name to the looked-up name "name", so the signature and the
// name cannot drift apart.
#define HOST(name) lookUp<Fn::name>(#name)

// Decodes UTF-8 into UTF-16 units through the platform decoder; a failed decode fails the current
// test's expectation.
std::u16string utf16(std::string_view utf8) {
  std::u16string characters;
  EXPECT_TRUE(zvk::text::decode(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), kCFStringEncodingUTF8,
                                false, characters));
  return characters;
}

// Produces the exact bytes of the text in the target encoding by going UTF-8 to UTF-16 to the
// target; these bytes serve as the expected stored form.
std::string encoded(std::string_view utf8, uint32_t encoding) {
  std::string bytes;
  EXPECT_TRUE(zvk::text::encode(utf16(utf8), encoding, bytes)) << std::hex << encoding;
  return bytes;
}

// Takes over a +1 platform string and gives its characters.
std::u16string charactersOf(CFStringRef string) {
  // Sized by the string's UTF-16 length, then filled, then released. The caller must pass an owned
  // string, as the REALGetStringCFString and PluginCopyTextCFString results are here.
  std::u16string characters(static_cast<size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRangeMake(0, static_cast<CFIndex>(characters.size())), characters.data());
  CFRelease(string);
  return characters;
}

// Built from the pointer and length rather than as a C string, so embedded NULs count.
std::string dataBytes(const REALstringData& data) { return {static_cast<const char*>(data.data), data.length}; }

// Takes the live-count baselines when the fixture is constructed. TearDown then fails any test
// that leaks or double-frees strings, texts or platform objects, or that reports misuses it did
// not announce by raising misuses_.
class HostStrings : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(liveHostStringCount(), strings_) << "strings leaked or freed twice";
    EXPECT_EQ(liveTextCount(), texts_);
    EXPECT_EQ(hostValueMisuseCount(), misuses_);
    EXPECT_EQ(NSObject::liveObjectCount(), objects_);
  }
  long strings_ = liveHostStringCount(), texts_ = liveTextCount(), misuses_ = hostValueMisuseCount();
  long objects_ = NSObject::liveObjectCount();
};

struct EncodingCase {
  uint32_t encoding;
  const char* utf8;
};

// Every encoding the host converts, each with text that needs more than ASCII where it can.
const EncodingCase encodingCases[] = {
    {kCFStringEncodingMacRoman, "Caf\u00e9 \u2202x \u00df"},
    {kCFStringEncodingWindowsLatin1, "Caf\u00e9 \u20ac \u00ff"},
    {kCFStringEncodingISOLatin1, "Caf\u00e9 \u00ff\u00a0"},
    {kCFStringEncodingASCII, "plain text ~"},
    {kCFStringEncodingUTF8, "Gr\u00fc\u00dfe \U0001F600 \u4e2d"},
    {kCFStringEncodingUTF16, "Gr\u00fc\u00dfe \U0001F600 \u4e2d"},
    {kCFStringEncodingUTF16BE, "Gr\u00fc\u00dfe \U0001F600"},
    {kCFStringEncodingUTF16LE, "Gr\u00fc\u00dfe \U0001F600"},
    {kCFStringEncodingUTF32, "Gr\u00fc\u00dfe \U0001F600 \u4e2d"},
    {kCFStringEncodingUTF32BE, "\U0001F600 z"},
    {kCFStringEncodingUTF32LE, "\U0001F600 z"},
};

TEST_F(HostStrings, EveryEncodingRoundTripsThroughEveryConversion) {
  // Drains the platform objects autoreleased during the calls at the end of the test body, before
  // TearDown compares live object counts.
  AutoreleasePool pool;
  for (const EncodingCase& c : encodingCases) {
    SCOPED_TRACE(testing::Message() << "encoding 0x" << std::hex << c.encoding);
    std::string bytes = encoded(c.utf8, c.encoding);
    REALstring string = HOST(REALBuildStringWithEncoding)(bytes.data(), static_cast<int32_t>(bytes.size()), c.encoding);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(HOST(REALGetStringEncoding)(string), c.encoding);
    EXPECT_EQ(hostStringBytes(string), bytes) << "bytes are kept as given, also UTF-16 and UTF-32";
    EXPECT_EQ(charactersOf(HOST(REALGetStringCFString)(string, 0)), utf16(c.utf8));
    EXPECT_EQ(hostStringUTF8(string), c.utf8);

    REALstring asUTF8 = HOST(REALConvertString)(string, kCFStringEncodingUTF8);
    ASSERT_NE(asUTF8, nullptr);
    EXPECT_EQ(hostStringBytes(asUTF8), c.utf8);
    EXPECT_EQ(HOST(REALGetStringEncoding)(asUTF8), kCFStringEncodingUTF8);
    REALstring back = HOST(REALConvertString)(asUTF8, c.encoding);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(hostStringBytes(back), bytes);
    EXPECT_EQ(HOST(REALGetStringEncoding)(back), c.encoding);

    // Requests the string's own tag, UTF-8, and kNoEncoding. kNoEncoding returns the bytes as
    // stored and reports the stored tag.
    for (uint32_t requested : {c.encoding, kCFStringEncodingUTF8, kNoEncoding}) {
      REALstringData data{};
      ASSERT_TRUE(HOST(PluginGetStringData)(string, requested, &data)) << std::hex << requested;
      EXPECT_EQ(dataBytes(data), requested == kCFStringEncodingUTF8 ? std::string(c.utf8) : bytes);
      EXPECT_EQ(data.encoding, requested == kNoEncoding ? c.encoding : requested);
      // Four zero bytes follow the data, enough to end it as a C string even when it is UTF-16 or
      // UTF-32.
      EXPECT_EQ(std::memcmp(static_cast<const char*>(data.data) + data.length, "\0\0\0\0", 4), 0);
      // Disposing clears data.data, which the next loop pass relies on by starting from a fresh
      // record.
      HOST(PluginDisposeStringData)(&data);
      EXPECT_EQ(data.data, nullptr);
    }
    // Each string made by a build or convert call holds one reference, so each gets exactly one
    // unlock.
    HOST(REALUnlockString)(back);
    HOST(REALUnlockString)(asUTF8);
    HOST(REALUnlockString)(string);
  }
}

TEST_F(HostStrings, EmbeddedNULsSurviveEveryPath) {
  AutoreleasePool pool;
  // Six bytes: 'a', NUL, 'b', NUL and the two bytes of é. They make five UTF-16 units.
  const std::string utf8("a\0b\0\u00e9", 6);
  REALstring string = newHostString(utf8);
  EXPECT_EQ(stringByteLength(string), 6);
  EXPECT_EQ(charactersOf(HOST(REALGetStringCFString)(string, 0)), std::u16string(u"a\0b\0\u00e9", 5));

  REALstring wide = HOST(REALConvertString)(string, kCFStringEncodingUTF16);
  // Five UTF-16 units are 10 bytes, which shows that the conversion kept both embedded NULs.
  EXPECT_EQ(stringByteLength(wide), 10);
  EXPECT_EQ(hostStringUTF8(wide), utf8);
  REALstringData data{};
  ASSERT_TRUE(HOST(PluginGetStringData)(wide, kCFStringEncodingUTF8, &data));
  EXPECT_EQ(dataBytes(data), utf8);
  HOST(PluginDisposeStringData)(&data);
  unlockString(wide);
  unlockString(string);
}

// Plug-ins of old hosts read word 1 (storage, text one byte in) and word 3 (byte length).
TEST_F(HostStrings, EveryStringMatchesTheOldHostsRecord) {
  // The samples are empty, one byte, an embedded NUL and 300 bytes. At 300 bytes the text is
  // longer than 255, so the length can only come from word 3.
  const std::string samples[] = {"", "x", std::string("nul\0inside", 10), std::string(300, 'L')};
  for (const std::string& text : samples) {
    // The same layout is checked for each tag, including UTF-16 stored as given.
    for (uint32_t encoding : {kCFStringEncodingUTF8, kNoEncoding, kCFStringEncodingUTF16}) {
      REALstring string = newHostStringWithBytes(text, encoding);
      // Reads the string handle as an array of machine words, as old plug-ins do.
      auto* words = reinterpret_cast<const zvk::abi::Word*>(string);
      auto* storage = reinterpret_cast<const char*>(words[1]);
      ASSERT_EQ(words[3], text.size());
      EXPECT_EQ(std::string(storage + 1, words[3]), text);
      EXPECT_EQ(std::memcmp(storage + 1 + text.size(), "\0\0\0\0", 4), 0) << "NUL and zero tail after the text";
      // StringGetCString returns that very pointer into the storage, not a copy.
      EXPECT_EQ(HOST(StringGetCString)(string), storage + 1);
      EXPECT_EQ(stringByteLength(string), static_cast<intptr_t>(text.size()));
      unlockString(string);
    }
  }
}

TEST_F(HostStrings, BuiltStringsAreUntaggedUntilTaggedAndReadAsMacRomanMeanwhile) {
  AutoreleasePool pool;
  // REALBuildString sets no tag; the expected platform characters show the untagged byte being
  // read as MacRoman.
  REALstring string = HOST(REALBuildString)("Caf\x8E", 4);
  EXPECT_EQ(HOST(REALGetStringEncoding)(string), kNoEncoding);
  EXPECT_EQ(charactersOf(HOST(REALGetStringCFString)(string, 0)), u"Caf\u00e9");
  REALstringData data{};
  // With kNoEncoding the raw byte comes back unconverted.
  ASSERT_TRUE(HOST(PluginGetStringData)(string, kNoEncoding, &data));
  EXPECT_EQ(dataBytes(data), "Caf\x8E");
  HOST(PluginDisposeStringData)(&data);

  // Tagging afterwards changes only how the same stored bytes are decoded.
  HOST(REALSetStringEncoding)(string, kCFStringEncodingWindowsLatin1);
  EXPECT_EQ(HOST(REALGetStringEncoding)(string), kCFStringEncodingWindowsLatin1);
  EXPECT_EQ(hostStringUTF8(string), "Caf\u017d") << "0x8E is \u017d in Windows Latin 1";
  unlockString(string);
}

// One unconvertible string: its bytes, the tag they are stored under, and the encoding the
// conversions are asked for.
struct Refusal {
  std::string bytes;
  uint32_t tag;
  uint32_t target;  // for ConvertString and GetStringData
  bool decodable;   // as its tag says: CFString and hostStringUTF8
  const char* why;
};

TEST_F(HostStrings, TextThatCannotBeConvertedIsRefused) {
  AutoreleasePool pool;
  // The first four cases are valid text that the target cannot express or has no converter for.
  // The rest are bytes the tag itself cannot decode, except the lone surrogate, which the platform
  // string still accepts.
  const Refusal refusals[] = {
      {"caf\xC3\xA9", kCFStringEncodingUTF8, kCFStringEncodingASCII, true, "\u00e9 is not ASCII"},
      {"\xE4\xB8\xAD", kCFStringEncodingUTF8, kCFStringEncodingMacRoman, true, "no CJK in MacRoman"},
      {"\xE2\x82\xAC", kCFStringEncodingUTF8, kCFStringEncodingISOLatin1, true, "no euro in ISO Latin 1"},
      {"ok", kCFStringEncodingUTF8, 0x0A01, true, "target without a converter"},
      {"bad \xFF", kCFStringEncodingUTF8, kCFStringEncodingUTF16, false, "malformed UTF-8"},
      {"high \x80", kCFStringEncodingASCII, kCFStringEncodingUTF8, false, "8-bit byte tagged ASCII"},
      {"odd", kCFStringEncodingUTF16, kCFStringEncodingUTF8, false, "UTF-16 of odd length"},
      {std::string("\x00\xD8", 2), kCFStringEncodingUTF16LE, kCFStringEncodingUTF8, true, "lone surrogate"},
      {"ok", 0x0A01, kCFStringEncodingUTF8, false, "tag without a converter"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.why);
    // Stores the bytes under the tag as given, so malformed input reaches the conversions.
    REALstring string = newHostStringWithBytes(r.bytes, r.tag);
    EXPECT_EQ(HOST(REALConvertString)(string, r.target), nullptr);
    // Prefilled with a sentinel pointer of 1, so the check below can tell whether a refused call
    // wrote to the record.
    REALstringData data{reinterpret_cast<const void*>(1), 7, 9};
    EXPECT_FALSE(HOST(PluginGetStringData)(string, r.target, &data));
    EXPECT_EQ(data.data, reinterpret_cast<const void*>(1)) << "record left untouched";
    CFStringRef platform = HOST(REALGetStringCFString)(string, 0);
    EXPECT_EQ(platform != nullptr, r.decodable);
    if (platform) CFRelease(platform);
    // When the stored bytes do not decode under their own tag, reading as UTF-8 gives the empty
    // string.
    if (!r.decodable) {
      EXPECT_EQ(hostStringUTF8(string), "");
    }
    unlockString(string);
  }
}

// Null handles and negative lengths give nullptr, false, kNoEncoding, 0 or "", and the void
// functions return without effect.
TEST_F(HostStrings, NullAndBadArgumentsGiveEmptyResults) {
  EXPECT_EQ(HOST(REALBuildString)("x", -1), nullptr);
  EXPECT_EQ(HOST(REALBuildString)(nullptr, 3), nullptr);
  EXPECT_EQ(HOST(REALBuildStringWithEncoding)("x", -5, kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(HOST(REALConvertString)(nullptr, kCFStringEncodingUTF8), nullptr);
  EXPECT_EQ(HOST(REALGetStringCFString)(nullptr, 0), nullptr);
  EXPECT_EQ(HOST(StringGetCString)(nullptr), nullptr);
  EXPECT_EQ(HOST(REALGetStringEncoding)(nullptr), kNoEncoding);
  REALstringData data{};
  EXPECT_FALSE(HOST(PluginGetStringData)(nullptr, kNoEncoding, &data));
  HOST(PluginDisposeStringData)(nullptr);
  HOST(REALLockString)(nullptr);
  HOST(REALUnlockString)(nullptr);
  HOST(REALSetStringEncoding)(nullptr, 0);
  EXPECT_EQ(stringByteLength(nullptr), 0);
  EXPECT_EQ(hostStringUTF8(nullptr), "");

  // A null pointer with length 0 is accepted and makes an empty string, unlike the null pointer
  // with length 3 above.
  REALstring empty = HOST(REALBuildString)(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(HOST(StringGetCString)(empty), "");
  unlockString(empty);
}

// A new string starts with one reference and two locks make three; three unlocks then free it,
// bringing the live count back to its baseline.
TEST_F(HostStrings, ReferencesCountAndAnUnlockTooManyIsReportedNotFatal) {
  REALstring string = newHostString("counted");
  HOST(REALLockString)(string);
  HOST(REALLockString)(string);
  EXPECT_EQ(hostStringReferences(string), 3);
  for (int i = 0; i < 3; ++i) HOST(REALUnlockString)(string);
  EXPECT_EQ(liveHostStringCount(), strings_);

  // The string is already freed, so this unlock and lock are each reported on stderr by function
  // name and counted as a misuse.
  testing::internal::CaptureStderr();
  HOST(REALUnlockString)(string);
  HOST(REALLockString)(string);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("REALUnlockString"), std::string::npos) << report;
  EXPECT_NE(report.find("REALLockString"), std::string::npos) << report;
  EXPECT_EQ(hostValueMisuseCount(), misuses_ + 2);
  // Raising the baseline makes TearDown expect exactly these two misuses.
  misuses_ += 2;
}

TEST_F(HostStrings, TextsHoldUnicodeAndCountReferences) {
  AutoreleasePool pool;
  // A new text starts with one reference, so one lock makes two and two unlocks free it.
  RuntimeText text = newText("Text \U0001F600 \u00e9");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(textUTF8(text), "Text \U0001F600 \u00e9");
  EXPECT_EQ(charactersOf(HOST(PluginCopyTextCFString)(text)), u"Text \U0001F600 \u00e9");
  HOST(REALLockText)(text);
  EXPECT_EQ(textReferences(text), 2);
  HOST(REALUnlockText)(text);
  HOST(REALUnlockText)(text);
  EXPECT_EQ(liveTextCount(), texts_);

  // A UTF-8 sequence cut off after its lead byte makes newText refuse the text with nullptr.
  EXPECT_EQ(newText("bad \xC3"), nullptr);
  EXPECT_EQ(HOST(PluginCopyTextCFString)(nullptr), nullptr);
  // A lone surrogate is accepted as characters, but it has no UTF-8 form, so textUTF8 gives "".
  RuntimeText surrogate = newTextWithCharacters(u"\xD800");
  EXPECT_EQ(textUTF8(surrogate), "");
  testing::internal::CaptureStderr();
  // The second unlock is one too many, so it adds exactly one reported misuse.
  unlockText(surrogate);
  unlockText(surrogate);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("REALUnlockText"), std::string::npos);
  misuses_ += 1;
}

// Checks the table: every address is non-null, no name appears twice, and the names equal the
// expected set of fourteen.
TEST(HostStringFunctions, OffersEveryStringAndTextFunctionOnce) {
  std::set<std::string> names;
  for (const HostFunctionEntry& entry : stringFunctions()) {
    EXPECT_NE(entry.address, nullptr) << entry.name;
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " twice";
  }
  const std::set<std::string> expected = {"PluginGetStringData",
                                          "StringGetCString",
                                          "PluginDisposeStringData",
                                          "REALBuildString",
                                          "REALBuildStringWithEncoding",
                                          "REALSetStringEncoding",
                                          "REALConvertString",
                                          "REALGetStringEncoding",
                                          "REALGetStringCFString",
                                          "REALLockString",
                                          "REALUnlockString",
                                          "REALLockText",
                                          "REALUnlockText",
                                          "PluginCopyTextCFString"};
  EXPECT_EQ(names, expected);
}

}  // namespace

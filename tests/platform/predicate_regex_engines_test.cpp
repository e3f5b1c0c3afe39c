// MATCHES on two engines: every pattern the translation hands to RE2 decides every name exactly as
// ICU does (directly, and through a predicate), and the patterns whose meaning differs, or cannot
// be shown to agree, stay with ICU.
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <unicode/uregex.h>
#include <unicode/ustring.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/predicate/RegexTranslation.h"
#include "platform/runtime/AutoreleasePool.h"
#include "tests/platform/predicate_support.h"

using zvk::predicate::LinearPattern;
using zvk::predicate::linearPatternFor;

namespace {

// ICU's verdict, the reference: the whole text matches.
bool icuMatches(const std::u16string& pattern, bool caseInsensitive, const std::u16string& text) {
  // The status has to start as success: each ICU call returns at once when handed a failing
  // status, so a failure in uregex_open carries through setText and matches without any further
  // checks.
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  URegularExpression* regex =
      uregex_open(reinterpret_cast<const UChar*>(pattern.data()), static_cast<int32_t>(pattern.size()),
                  caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, &where, &status);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void; a failure is recorded and the later ICU calls see the failing status.
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  uregex_setText(regex, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
  // uregex_matches asks for the whole text from index 0, not a match somewhere inside it, which is
  // the verdict RE2::FullMatch gives on the other side.
  bool matched = uregex_matches(regex, 0, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  uregex_close(regex);
  return matched;
}

// Each UTF-8 byte yields at most one UTF-16 unit (a four-byte sequence yields a surrogate pair),
// so size plus one unit for the terminator is always enough; length then trims the buffer to the
// units written.
std::u16string utf16(const std::string& utf8) {
  std::u16string out(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  out.resize(static_cast<size_t>(length));
  return out;
}

// UTF-8 of text without lone surrogates; nothing otherwise.
std::optional<std::string> utf8(const std::u16string& text) {
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four bytes for two
  // units, so three bytes per unit plus a terminator always fits; a lone surrogate fails the
  // conversion.
  std::string out(text.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(text.data()),
              static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(length));
  return out;
}

// Decides whether RE2 may judge a name when the translation is marked asciiTextOnly; any unit at
// or above 0x80 rules it out.
bool isAscii(const std::u16string& text) {
  for (char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// Names with what the two engines could disagree on: letters outside ASCII (composed and not),
// case pairs with full and special foldings, digits and spaces of other scripts, line terminators,
// code points beyond the BMP, and text that is not UTF-16 at all.
const std::vector<std::u16string>& names() {
  // Built once, on the first call, and returned by reference so every test and pattern walks the
  // same list.
  static const std::vector<std::u16string> list = {
      u"",
      u"a",
      u"abc",
      u"ABC",
      u"Abc",
      u"aBc",
      u"abd",
      u"report.txt",
      u"Report.TXT",
      u"IMG_0042.jpg",
      u"img_7.JPG",
      u"R\u00E9sum\u00E9.pdf",
      u"Re\u0301sume\u0301.pdf",
      u"\u65E5\u8A18.txt",
      u"\u00DF",
      u"ss",
      u"SS",
      u"\u1E9E",
      u"K",
      u"k",
      u"\u212A",
      u"\u017F",
      u"s",
      u"S",
      u"a\nb",
      u"a\rb",
      u"a\r\nb",
      u"ab\n",
      u"ab\r",
      u"ab\r\n",
      u"a\u2028b",
      u"a\u2029b",
      u"a\u0085b",
      u"a\u000Bb",
      u"a\u000Cb",
      u"a\tb",
      u"a b",
      u"a\u00A0b",
      u"a\u3000b",
      u"a\u1680b",
      u"a\u200Bb",
      u"\u0663",
      u"\u0661\u0662\u0663",
      u"\U0001D7D8",
      u"\U0001E4F1",
      u"\U00011F51",
      u"\U0001D49C",
      u"\U0001F600",
      u"x_y",
      u"a-b",
      u"a.b",
      u"aaab",
      u"aaaaaaaaaaaad",
      u"aaaaaaaaaaaac",
      u"\u01C5",
      u"\u0130",
      u"\u0131",
      u"i",
      u"I",
      u"\u03A9",
      u"\u03C9",
      u"\u2126",
      u"\u00E9",
      u"\u00C9",
      u"$",
      u"^",
      u"[x]",
      u"a\\b",
      u"\u200C",
      u"a\u0301",
      u"_",
      u"\u203F",
      u"#",
      u"a#b",
      u"123",
      u"12a",
      u"abab",
      u"cdcd",
      u"a\u0000b",
      u"\u00AA",
      u"\u2160",
      u"\u2170",
      u"\u24B6",
      u"\u24D0",
      u"a\xD800",
      u"\xDC00"
      u"b",
      u"\xD83D",
  };
  return list;
}

// One pattern as ICU would read it, with the flag that MATCHES[c] sets; both engines and the
// predicate receive it after conversion to UTF-16.
struct EngineCase {
  const char* pattern;  // ICU syntax, UTF-8
  bool caseInsensitive;
};

// Patterns the translation must accept, and on which the engines must agree.
constexpr EngineCase kLinearCases[] = {
    // literals, dots, repetition
    {"abc", false},
    {"a.c", false},
    {".*", false},
    {".+", false},
    {".", false},
    {"a.b", false},
    {"a*b", false},
    {"a+b?", false},
    {"a{2}", false},
    {"a{1,3}b", false},
    {"a{2,}b", false},
    {"a{0}", false},
    {"a*?b", false},
    {"a+?b", false},
    {"a??b", false},
    {"(ab|cd)+", false},
    {"(?:a|b)*c", false},
    {"(a)(b)c", false},
    {"a|", false},
    {"|a", false},
    {"()a", false},
    {"((a+)+b|.*d)", false},
    {"(a|ab)(c|bcd)?d*", false},
    // anchors
    {"^abc$", false},
    {"^a.*", false},
    {".*b$", false},
    {"ab$|a", false},
    {"\\Aab\\z", false},
    // escapes and quoting
    {"a\\.b", false},
    {"\\$", false},
    {"\\^", false},
    {"\\[x\\]", false},
    {"a\\\\b", false},
    {"\\Qa.b\\E", false},
    {"a\\tb", false},
    {"a\\nb", false},
    {"a\\r\\nb", false},
    {"ab\\r", false},
    {"\\x{E9}", false},
    {"\\xE9", false},
    {"\\u00e9", false},
    {"\\U0001F600", false},
    {"R\\u00E9sum\\u00E9\\.pdf", false},
    {"\xE6\x97\xA5\xE8\xA8\x98\\.txt", false},
    {"\xC3\x9F", false},
    {"\xF0\x9F\x98\x80", false},
    {"a\\u0000b", false},
    {"#", false},
    {"a b", false},
    // classes
    {"[a-z]+", false},
    {"[^a-z]+", false},
    {"[A-Z][a-z]*", false},
    {"[\\d.]+", false},
    {"[$.]", false},
    {"[ ]", false},
    {"[^\\n]+", false},
    {"a[\\n\\r]b", false},
    {"[\\s\\S]+", false},
    {"[\\x{1F600}-\\x{1F602}]", false},
    {"[\\u200c_]", false},
    {"[\\w]+", false},
    {"[^\\w]", false},
    {"[\\p{L}\\p{Nd}]+", false},
    {"IMG_[0-9]+\\.jpg", false},
    {".*\\.txt", false},
    {"\\d+", false},
    {"\\D+", false},
    {"\\w+", false},
    {"\\W", false},
    {"\\s", false},
    {"a\\sb", false},
    {"\\S+", false},
    {"a\\Wb", false},
    {"\\p{L}+", false},
    {"\\p{Lu}", false},
    {"\\P{L}+", false},
    {"\\p{Nd}+", false},
    {"\\p{Greek}+", false},
    {"\\p{Script=Latin}+.*", false},
    {"\\p{Any}+", false},
    {"\\p{Alphabetic}", false},
    // case-insensitive: ASCII patterns only, decided by RE2 on ASCII names only
    {"abc", true},
    {"ABC", true},
    {"a.c", true},
    {"[a-z]+", true},
    {"[A-Z]+", true},
    {"[Z-a]+", true},
    {"k", true},
    {"s+", true},
    {"ss", true},
    {"i", true},
    {"report\\.txt", true},
    {"img_[0-9]+\\.JPG", true},
    {".*", true},
    {"(a|B)+", true},
    {"((a+)+b|.*d)", true},
};

// Patterns whose meaning RE2 would not give exactly (or not provably): ICU keeps them.
constexpr EngineCase kICUCases[] = {
    {"(a)\\1", false},
    {"^(a+)+\\1b$", false},
    {"a(?=b)", false},
    {"(?<=a)b", false},
    {"(?!a).*", false},
    {"a*+", false},
    {"a{2}+", false},
    {"(?>a+)", false},
    {"(?i)abc", false},
    {"(?s).*", false},
    {"(?m)a$", false},
    {"(?x)a b", false},
    {"\\bab\\b", false},
    {"a\\B", false},
    {"ab\\Z", false},
    {"\\X", false},
    {"\\R", false},
    {"\\h", false},
    {"\\N{LATIN SMALL LETTER A}", false},
    {"\\G", false},
    {"[[a-z]&&[^aeiou]]", false},
    {"[a-z--[aeiou]]", false},
    {"[[:alpha:]]", false},
    {"(?<name>a)", false},
    {"a$b", false},
    {"(ab$)", false},
    {"ab$\\n", false},
    {"a{1001}", false},
    {"\\0101", false},
    {"\\cA", false},
    {"\\pL", false},
    {"\\p{IsLatin}", false},
    {"[a-]", false},
    {"[-a]", false},
    {"[]a]", false},
    {"\\d", true},
    {"\\w+", true},
    {"\\s", true},
    {"\\p{L}", true},
    {"[^a]", true},
    {"\xC3\xA9", true},
    {"\\x{E9}", true},
    {"[\xC3\xA0-\xC3\xBF]", true},
    {"\xC3\x9F", true},
};

// Errors are not logged, so a pattern that fails to compile shows up only through engine.error()
// in the assertion message; case sensitivity follows the [c] flag, as ICU's
// UREGEX_CASE_INSENSITIVE does.
RE2::Options re2Options(bool caseInsensitive) {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(!caseInsensitive);
  return options;
}

// The pattern goes in as a %@ argument rather than as text in the format, so it reaches MATCHES
// unchanged and the predicate makes its own choice of engine; autoreleased objects need the
// caller's AutoreleasePool to be live.
NSPredicate* matchesPredicate(const std::u16string& pattern, bool caseInsensitive) {
  return predicate_test::P(caseInsensitive ? "SELF MATCHES[c] %@" : "SELF MATCHES %@",
                           NSArray::arrayWithObject(autoreleased(new NSString(pattern))));
}

// The predicate's own verdict, through whichever engine it picks; the reason when it raises.
std::string predicateVerdict(NSPredicate* predicate, const std::u16string& text) {
  NSString* subject = autoreleased(new NSString(text));
  bool verdict = false;
  // reasonOf answers "(no exception)" when the call returns normally, and that is the only case in
  // which verdict was set.
  std::string reason = predicate_test::reasonOf([&] { verdict = predicate->evaluateWithObject(subject); });
  // A raised exception yields its reason string, so the comparison with "true" or "false" fails
  // and shows why.
  return reason == "(no exception)" ? (verdict ? "true" : "false") : reason;
}

// For each linear case the translation must exist and compile, and then, on every name, both RE2
// and the predicate must give ICU's verdict.
TEST(RegexEngines, TranslatedPatternsAgreeWithICUOnEveryName) {
  AutoreleasePool pool;
  for (const EngineCase& c : kLinearCases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.caseInsensitive ? " [c]" : ""));
    std::u16string pattern = utf16(c.pattern);
    std::optional<LinearPattern> linear = linearPatternFor(pattern, c.caseInsensitive);
    ASSERT_TRUE(linear.has_value()) << "not given to RE2";
    // A case-sensitive translation may be given any text, while a case-insensitive one is limited
    // to ASCII text.
    EXPECT_EQ(linear->asciiTextOnly, c.caseInsensitive);
    RE2 engine(linear->re2, re2Options(c.caseInsensitive));
    ASSERT_TRUE(engine.ok()) << linear->re2 << ": " << engine.error();
    NSPredicate* predicate = matchesPredicate(pattern, c.caseInsensitive);
    for (const std::u16string& name : names()) {
      SCOPED_TRACE("name " + utf8(name).value_or("(not UTF-16)") + " (" + std::to_string(name.size()) + " units)");
      // ICU is run on every name, lone surrogates included, because it takes UTF-16 as it is.
      bool reference = icuMatches(pattern, c.caseInsensitive, name);
      std::optional<std::string> bytes = utf8(name);
      if (bytes && (!linear->asciiTextOnly || isAscii(name))) {
        EXPECT_EQ(RE2::FullMatch(*bytes, engine), reference) << "RE2 pattern " << linear->re2;
      }
      // The predicate is checked on every name, including those RE2 was spared, so its choice of
      // engine for such text must still reproduce ICU.
      EXPECT_EQ(predicateVerdict(predicate, name), reference ? "true" : "false");
    }
  }
}

// Every pattern in kICUCases, and a pattern holding a lone surrogate, must get no translation at
// all.
TEST(RegexEngines, PatternsRE2WouldReadOtherwiseStayWithICU) {
  AutoreleasePool pool;
  for (const EngineCase& c : kICUCases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.caseInsensitive ? " [c]" : ""));
    std::u16string pattern = utf16(c.pattern);
    EXPECT_FALSE(linearPatternFor(pattern, c.caseInsensitive).has_value());
  }
  // Lone surrogates in the pattern are not text RE2 can be given.
  EXPECT_FALSE(linearPatternFor(u"a\xD800", false).has_value());
}

// Single characters over the code space: ICU's classes as RE2 receives them are ICU's exactly.
TEST(RegexEngines, ClassesAgreeOnEveryCodePoint) {
  // Case-sensitive single-character classes, checked one code point at a time against ICU's class
  // membership.
  const char* const patterns[] = {".", "\\d", "\\D", "\\w", "\\W", "\\s", "\\S", "\\p{L}", "\\p{Lu}", "[^a-z\\p{Nd}]"};
  for (const char* text : patterns) {
    SCOPED_TRACE(text);
    std::u16string pattern = utf16(text);
    std::optional<LinearPattern> linear = linearPatternFor(pattern, false);
    ASSERT_TRUE(linear.has_value());
    RE2 engine(linear->re2, re2Options(false));
    ASSERT_TRUE(engine.ok()) << engine.error();
    // One ICU regex per pattern, reused for every code point through uregex_setText.
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    URegularExpression* regex = uregex_open(reinterpret_cast<const UChar*>(pattern.data()),
                                            static_cast<int32_t>(pattern.size()), 0, &where, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    // After five disagreements the loop stops, so a wrong class reports a few code points rather
    // than thousands.
    int disagreements = 0;
    // Every code point of the BMP, and every 31st beyond it.
    for (char32_t c = 0; c <= 0x10FFFF && disagreements < 5; c += c < 0x10000 ? 1 : 31) {
      // Surrogate code points are not scalar values: they have no UTF-8 form, and utf8 would give
      // nothing to dereference below.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::u16string one;
      if (c < 0x10000) {
        one.push_back(static_cast<char16_t>(c));
      } else {
        // 0xD7C0 + (c >> 10) equals 0xD800 + ((c - 0x10000) >> 10). For U+1F600, c >> 10 is 0x7D,
        // giving 0xD83D, and c & 0x3FF is 0x200, giving 0xDE00.
        one.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
        one.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
      }
      uregex_setText(regex, reinterpret_cast<const UChar*>(one.data()), static_cast<int32_t>(one.size()), &status);
      bool reference = uregex_matches(regex, 0, &status);
      // The dereference holds because surrogates were skipped above, so every single code point
      // here converts.
      bool linearVerdict = RE2::FullMatch(*utf8(one), engine);
      if (linearVerdict != reference) {
        ++disagreements;
        // std::hex affects only the code point; the two bools print as 0 or 1.
        ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": ICU " << reference << ", RE2 "
                      << linearVerdict;
      }
    }
    // Closed once per pattern, after its whole sweep.
    uregex_close(regex);
  }
}

}  // namespace

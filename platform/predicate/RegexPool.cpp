// MATCHES' compiled pattern: RE2 for the patterns the translation accepts (linear in the text, no
// budget needed), ICU for the rest, with every ICU match drawing on the current RegexBudget so
// that running out raises instead of answering false.
#include <re2/re2.h>
#include <unicode/uregex.h>
#include <unicode/utf16.h>
#include <unicode/utypes.h>

#include <optional>
#include <string>

#include "platform/predicate/Errors.h"
#include "platform/predicate/Evaluate.h"
#include "platform/predicate/RegexBudget.h"
#include "platform/predicate/RegexTranslation.h"
#include "platform/text/CFString.h"

namespace zvk::predicate {
namespace {

// The text as UTF-8 for RE2; false for a lone surrogate (not UTF-8 at all), and for text outside
// ASCII when the pattern may only see ASCII.
bool utf8Of(const std::u16string& text, bool asciiOnly, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (asciiOnly) return false;
    if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      c = U16_GET_SUPPLEMENTARY(c, text[++i]);
    } else if (U16_IS_SURROGATE(c)) {
      return false;
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else {
      if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      }
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return true;
}

struct TickContext {
  RegexBudget* budget;
  NSString* pattern;
};

// ICU calls this every 10,000 steps of one match; false stops the match.
UBool spendTick(const void* context, int32_t) {
  const auto* tick = static_cast<const TickContext*>(context);
  return tick->budget->spend(tick->pattern);
}

std::unique_ptr<re2::RE2> linearEngineFor(const std::u16string& pattern, bool caseInsensitive, bool& asciiOnly) {
  std::optional<LinearPattern> linear = linearPatternFor(pattern, caseInsensitive);
  if (!linear) return nullptr;
  RE2::Options options;
  options.set_log_errors(false);
  options.set_case_sensitive(!caseInsensitive);
  auto engine = std::make_unique<re2::RE2>(linear->re2, options);
  if (!engine->ok()) return nullptr;  // beyond RE2's limits: ICU decides
  asciiOnly = linear->asciiTextOnly;
  return engine;
}

}  // namespace

RegexPool::RegexPool(NSString* pattern, bool caseInsensitive, CFOptionFlags fold) : pattern_(pattern) {
  std::u16string buffer;
  const std::u16string& text = foldedText(pattern->characters(), fold & kCFCompareDiacriticInsensitive, buffer);
  // ICU refuses a pattern of length 0; the empty regular expression matches only the empty text.
  if (text.empty()) {
    master_ = nullptr;
    pattern_->retain();
    return;
  }
  // ICU compiles every pattern: it says what is invalid, and decides what RE2 may not.
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  where.offset = -1;
  master_ = uregex_open(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                        caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, &where, &status);
  if (U_FAILURE(status)) {
    if (master_) uregex_close(master_);
    std::string reason = u_errorName(status);
    if (where.offset >= 0) reason += " at offset " + std::to_string(where.offset);
    raise<Error::RegexInvalid>(pattern, reason.c_str());
  }
  linear_ = linearEngineFor(text, caseInsensitive, linearAsciiOnly_);
  pattern_->retain();
}

RegexPool::~RegexPool() {
  for (URegularExpression* regex : spare_) uregex_close(regex);
  if (master_) uregex_close(master_);
  pattern_->release();
}

bool RegexPool::decidesLinearly(const std::u16string& text) const {
  std::string utf8;
  return master_ && linear_ && utf8Of(text, linearAsciiOnly_, utf8);
}

std::optional<bool> RegexPool::matchesWholeUTF8(std::string_view utf8) const {
  if (!master_) return utf8.empty();
  if (!linear_) return std::nullopt;
  if (linearAsciiOnly_)
    for (char c : utf8)
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  return re2::RE2::FullMatch(re2::StringPiece(utf8.data(), utf8.size()), *linear_);
}

bool RegexPool::matchesWhole(const std::u16string& text) const {
  if (!master_) return text.empty();
  if (linear_) {
    thread_local std::string utf8;
    if (utf8Of(text, linearAsciiOnly_, utf8)) return re2::RE2::FullMatch(utf8, *linear_);
  }
  return matchesWithICU(text);
}

bool RegexPool::matchesWithICU(const std::u16string& text) const {
  // Outside any evaluation's or search's scope (a comparison evaluated on its own), one match has
  // a budget of its own.
  std::optional<RegexBudget> own;
  RegexBudget* budget = RegexBudgetScope::current();
  if (!budget) budget = &own.emplace(kRegexEvaluationBudget);
  if (budget->exhausted()) budget->raiseExhausted();

  URegularExpression* regex = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      regex = spare_.back();
      spare_.pop_back();
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  if (!regex) regex = uregex_clone(master_, &status);
  if (U_FAILURE(status)) raise<Error::RegexPattern>(pattern_);
  TickContext tick{budget, pattern_};
  uregex_setMatchCallback(regex, spendTick, &tick, &status);
  uregex_setText(regex, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
  bool matched = U_SUCCESS(status) && uregex_matches(regex, 0, &status);
  // Detach from the text and the budget before the clone goes back: neither outlives this call.
  UErrorCode detach = U_ZERO_ERROR;
  uregex_setText(regex, u"", 0, &detach);
  uregex_setMatchCallback(regex, nullptr, nullptr, &detach);
  {
    std::lock_guard lock(mutex_);
    spare_.push_back(regex);
  }
  if (status == U_REGEX_STOPPED_BY_CALLER) budget->raiseExhausted();
  if (status == U_REGEX_STACK_OVERFLOW) raise<Error::RegexTimeOut>(pattern_);
  if (U_FAILURE(status)) raise<Error::RegexPattern>(pattern_);
  return matched;
}

}  // namespace zvk::predicate

// The predicate language's error list: every kind has its exception name and reason, and a
// reason's conversions decide which arguments its raise takes.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/predicate/Errors.h"

namespace zvk::predicate {
namespace {

using detail::argumentsFit;

// Arguments that do not fit the reason do not compile; these are the checks raise<> makes.
static_assert(argumentsFit<Error::Parse, const char*>());
static_assert(!argumentsFit<Error::Parse, int>(), "an int for %s");
static_assert(!argumentsFit<Error::Parse>(), "too few");
static_assert(!argumentsFit<Error::Parse, const char*, const char*>(), "too many");
static_assert(argumentsFit<Error::IndexRange, unsigned long, unsigned long>());
static_assert(!argumentsFit<Error::IndexRange, unsigned long>(), "%lu twice");
static_assert(!argumentsFit<Error::IndexRange, long, unsigned long>(), "a signed value for %lu");
static_assert(argumentsFit<Error::KeyNotString, NSObject*>());
static_assert(!argumentsFit<Error::KeyNotString, const char*>(), "a C string for %@");
static_assert(argumentsFit<Error::TreeTooDeep, int>());
static_assert(argumentsFit<Error::NilFormat>());
static_assert(argumentsFit<Error::AccessorNotSupported, const char*, unsigned long>());

TEST(PredicateErrors, EveryKindHasANameAndAReason) {
  for (const ErrorText& text : kErrorTexts) {
    ASSERT_NE(text.name, nullptr);
    EXPECT_NE(*text.name, nullptr);
    ASSERT_NE(text.reason, nullptr);
    EXPECT_GT(std::strlen(text.reason), 0u);
  }
  EXPECT_STREQ(errorText(Error::MissingCustomSelector).reason, "A custom selector comparison needs its selector");
}

}  // namespace
}  // namespace zvk::predicate

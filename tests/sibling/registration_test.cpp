// The sibling's host classes as the host registered them, alone and before the plug-in, under
// every host release; and its CoreFoundation classes tagging every new instance.
#include <gtest/gtest.h>

#include "tests/support/ZvkCommand.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sibling/SiblingServices.h"
#include "tests/sibling/SharedHost.h"

namespace {

using zvk::testing::withoutIdentifiers;

using zvk::host::Host;
using zvk::sibling::test::dataWord;
using zvk::sibling::test::sharedHost;

// The sibling's wrapper classes in registration order. Each is expected under CFObjectZVK with no
// data of its own.
const std::vector<std::string> kCoreFoundationTypeClasses = {
    "CFURLZVK",        "CFDictionaryZVK", "CFStringZVK",         "CFNumberZVK", "CFArrayZVK",
    "CFBooleanZVK",    "CFBinaryDataZVK", "CFCharacterSetZVK",   "CFBundleZVK", "CFSetZVK",
    "CFBagZVK",        "CFUUIDZVK",       "CFTimeZoneZVK",       "CFDateZVK",   "CFAttributedStringZVK",
    "CFErrorZVK",      "CTFontZVK",       "CTFontCollectionZVK", "CTFrameZVK",  "CTFramesetterZVK",
    "CTGlyphInfoZVK",  "CTLineZVK",       "CTParagraphStyleZVK", "CTRunZVK",    "CTTypesetterZVK",
    "CTRunDelegateZVK"};

// The plug-in's classes, in the order they follow the sibling's.
const std::vector<std::string> kPluginClasses = {"NSMetadataItemZVK",
                                                 "NSMetadataQueryZVK",
                                                 "NSPredicateZVK",
                                                 "NSCompoundPredicateZVK",
                                                 "NSMetadataQueryResultGroupZVK",
                                                 "NSComparisonPredicateZVK",
                                                 "NSExpressionZVK"};

// One expected registration: class name, superclass name ("" for none), and instance data size in
// bytes.
struct Expected {
  std::string name, superclass;
  size_t dataSize;
};

// The CoreFoundation wrappers' three data words, rounded up to 16 bytes: 16 on 32-bit, 32 on 64-bit.
constexpr size_t kCFObjectDataSize = (3 * sizeof(void*) + 15) / 16 * 16;

// Order matters, since classes are compared position by position with what the host describes. The
// root classes here carry 16 bytes, and subclasses add none.
std::vector<Expected> expectedSiblingClasses() {
  std::vector<Expected> classes = {{"NSObjectZVK", "", 16},
                                   {"NSNotificationZVK", "NSObjectZVK", 0},
                                   {"NSSortDescriptorZVK", "NSObjectZVK", 0},
                                   {"NSRectZVK", "", 16},
                                   {"NSSizeZVK", "", 16},
                                   {"NSPointZVK", "", 16},
                                   {"NSRangeZVK", "", 16},
                                   {"CFObjectZVK", "", kCFObjectDataSize}};
  for (const std::string& name : kCoreFoundationTypeClasses) classes.push_back({name, "CFObjectZVK", 0});
  classes.push_back({"PlatformException", "RuntimeException", 16});
  // One host exception class per entry of the sibling's table, each a PlatformException subclass
  // with no data.
  for (const auto& entry : zvk::sibling::kHostExceptionClasses)
    classes.push_back({entry.hostClass, "PlatformException", 0});
  return classes;
}

TEST(SiblingInHost, RegistersItsClassesBeforeThePluginsWithTheirSupersAndSizes) {
  Host& host = sharedHost();
  EXPECT_TRUE(host.registrationErrors().empty());
  auto classes = host.describeClasses();
  auto expected = expectedSiblingClasses();
  // The total must equal both lists together, so no class may be missing or extra.
  ASSERT_EQ(classes.size(), expected.size() + kPluginClasses.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    EXPECT_EQ(classes[k].name, expected[k].name);
    EXPECT_EQ(classes[k].superclass, expected[k].superclass);
    EXPECT_EQ(classes[k].dataSize, expected[k].dataSize);
  }
  // The plug-in's classes follow the sibling's and are checked by name only.
  for (size_t k = 0; k < kPluginClasses.size(); ++k) EXPECT_EQ(classes[expected.size() + k].name, kPluginClasses[k]);

  // Handle is the first data word of the wrappers and the CoreFoundation classes, as the plug-in's.
  for (size_t k : {size_t{0}, size_t{7}}) {
    // Indexes 0 and 7 are NSObjectZVK and CFObjectZVK in the expected list. Each must have the
    // single Handle property at data offset 0.
    ASSERT_EQ(classes[k].properties.size(), 1u);
    EXPECT_EQ(classes[k].properties[0].declaration, "Handle as Integer");
    EXPECT_EQ(classes[k].properties[0].flags, 6u);
    EXPECT_EQ(classes[k].properties[0].access, "direct offset=0");
    EXPECT_EQ(classes[k].dataOffset, zvk::abi::kInstanceDataOffset);
  }
}

TEST(SiblingInHost, EveryCoreFoundationInstanceCarriesTheTagAndNoObject) {
  Host& host = sharedHost();
  // Every object made in the loop must be freed by the end, bringing the count back to this.
  long before = Host::liveObjectCount();
  std::vector<std::string> names = kCoreFoundationTypeClasses;
  // CFObjectZVK itself is checked along with its subclasses.
  names.insert(names.begin(), "CFObjectZVK");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto object = host.newInstance(name);
    // Each new instance has the tag in its tag word, 0 in its object word, and a Handle of 0.
    EXPECT_EQ(dataWord(object.get(), zvk::sibling::kCFTagWord), zvk::sibling::kCFTag);
    EXPECT_EQ(dataWord(object.get(), zvk::sibling::kCFObjectWord), 0u);
    EXPECT_EQ(host.get(object, "Handle").toInt64(), 0);
  }
  EXPECT_EQ(Host::liveObjectCount(), before);
}

// The zvk command in a process of its own; what it printed, `status` its exit status.
std::string runZvk(const std::string& arguments, int& status) {
  // Standard error is merged into the output, so error messages appear in what is compared and
  // printed on failure.
  return zvk::testing::runShell(std::string(ZVK_TOOL_PATH) + " " + arguments + " 2>&1", status);
}

std::vector<std::string> classNames(const std::string& printed) {
  std::vector<std::string> names;
  // Takes the word after each "class " that starts a line; for example, "class NSObjectZVK ..."
  // gives NSObjectZVK. The ++at moves the search past each match.
  for (size_t at = 0; (at = printed.find("class ", at)) != std::string::npos; ++at)
    if (at == 0 || printed[at - 1] == '\n') names.push_back(printed.substr(at + 6, printed.find(' ', at + 6) - at - 6));
  return names;
}

// zvk classes loads the sibling first unless told not to; both plug-ins register the same classes
// in the older layout that hosts before 2012 read, or when the host cannot be told a layout.
TEST(ZvkClassesWithSibling, ListsTheSiblingsClassesFirstUnderEveryHost) {
  int status = 0;
  // The default run is the reference that the other host settings must reproduce.
  const std::string reference = runZvk("classes", status);
  ASSERT_EQ(status, 0) << reference;
  std::vector<std::string> names;
  for (const Expected& e : expectedSiblingClasses()) names.push_back(e.name);
  names.insert(names.end(), kPluginClasses.begin(), kPluginClasses.end());
  EXPECT_EQ(classNames(reference), names);
  for (const char* options : {"--host-version 2011.0", "--host-version none", "--missing RegisterPluginVersion"}) {
    SCOPED_TRACE(options);
    // Identifiers are removed from both outputs before comparing, so everything else must match
    // under each setting.
    EXPECT_EQ(withoutIdentifiers(runZvk(std::string("classes ") + options, status)), withoutIdentifiers(reference));
    EXPECT_EQ(status, 0);
  }
  // With --no-sibling, only the plug-in's classes are listed.
  EXPECT_EQ(classNames(runZvk("classes --no-sibling", status)), kPluginClasses);
  EXPECT_EQ(status, 0);
}

}  // namespace

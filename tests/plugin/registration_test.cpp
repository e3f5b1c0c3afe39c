// The plug-in's entry point and class registration, driven by a fake host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/ClassRecords.h"
#include "plugin/ClassRegistration.h"
#include "plugin/PluginMain.h"
#include "plugin/WrapperObjects.h"
#include "tests/plugin/FakeHost.h"

namespace zvk::plugin::testing {
namespace {

// Class names in the order the plug-in registers them. Index i matches
// kClassesInRegistrationOrder[i], host.registeredWords[i] and the shapes table below.
const std::vector<std::string> kRegistrationOrder{
    "NSMetadataItemZVK",
    "NSMetadataQueryZVK",
    "NSPredicateZVK",
    "NSCompoundPredicateZVK",
    "NSMetadataQueryResultGroupZVK",
    "NSComparisonPredicateZVK",
    "NSExpressionZVK",
};

// Gives the largest double below a bound, to test just under each threshold.
double justBelow(double bound) { return std::nextafter(bound, 0.0); }

using Registration = PluginTest;

// Thresholds: from 2013.04 the layout is 13, from 2013.03 it is 12, from 2013.0 it is 11 and from
// 2012.0 it is 10. Anything lower, including 0.0 and a host that reports no version, gets 9. An
// unreported version is recorded as 0.0.
TEST_F(Registration, LayoutVersionFollowsTheHostRelease) {
  struct Case {
    std::optional<double> version;
    int32_t layout;
  };
  const Case cases[] = {
      {2013.04, 13},     {2013.05, 13},
      {2020.0, 13},      {justBelow(2013.04), 12},
      {2013.03, 12},     {justBelow(2013.03), 11},
      {2013.0, 11},      {justBelow(2013.0), 10},
      {2012.0, 10},      {justBelow(2012.0), 9},
      {2011.04, 9},      {0.0, 9},
      {std::nullopt, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version ? std::to_string(*c.version) : "not reported");
    FakeHost host;
    host.version = c.version;
    startPlugin(&FakeHost::resolve);
    EXPECT_EQ(CurrentREALControlVersion, c.layout);
    EXPECT_EQ(hostVersion, c.version.value_or(0.0));
    ASSERT_FALSE(host.log.empty());
    // The layout is announced before any class is registered, and every handed-over record carries
    // it in word 0.
    EXPECT_EQ(host.log.front(), "layout " + std::to_string(c.layout));
    ASSERT_EQ(host.registeredWords.size(), 7u);
    for (const auto& words : host.registeredWords) EXPECT_EQ(words[0], Word(c.layout));
    // Registration rewrites the records in place, so each case starts again from the saved
    // originals.
    restoreRecords();
  }
}

// The host receives the plug-in's own record addresses, not copies, after a single layout
// announcement.
TEST_F(Registration, AnnouncesTheLayoutThenRegistersTheOwnRecordsInOrder) {
  FakeHost host;
  host.version = 2013.04;
  startPlugin(&FakeHost::resolve);
  std::vector<std::string> expected{"layout 13"};
  for (const auto& name : kRegistrationOrder) expected.push_back("register " + name);
  EXPECT_EQ(host.log, expected);
  ASSERT_EQ(host.registered.size(), 7u);
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(host.registered[i], kClassesInRegistrationOrder[i]);
}

// The exported entry registers once per process: a second call would register records that the
// first one already converted for its host.
TEST_F(Registration, TheExportedEntryRunsOncePerProcess) {
  // The second entry call, made with a newer release, registers nothing more and leaves layout 9
  // from the first call.
  ZVK_IN_FRESH_PROCESS({
    FakeHost host;
    host.version = 2011.0;
    REALPluginMain(&FakeHost::resolve);
    EXPECT_EQ(host.registered.size(), 7u);
    host.version = 2013.04;
    REALPluginMain(&FakeHost::resolve);
    EXPECT_EQ(host.registered.size(), 7u);
    EXPECT_EQ(CurrentREALControlVersion, 9);
  });
}

// For layouts 10 to 13, the handed-over record equals the snapshot taken before registration
// except word 0, the layout, and word 3, the data size.
TEST_F(Registration, NewestLayoutsChangeOnlyVersionAndSize) {
  for (double release : {2012.0, 2013.0, 2013.03, 2013.04}) {
    SCOPED_TRACE(release);
    // Takes the snapshot of all 29 words before startPlugin rewrites them.
    std::vector<std::array<Word, 29>> before;
    for (REALclassDefinition* definition : kClassesInRegistrationOrder) {
      before.emplace_back();
      std::memcpy(before.back().data(), definition, sizeof(Word) * 29);
    }
    FakeHost host;
    host.version = release;
    startPlugin(&FakeHost::resolve);
    ASSERT_EQ(host.registeredWords.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
      auto expected = before[i];
      expected[0] = Word(CurrentREALControlVersion);
      // Each nonzero declared size of these classes rounds to 16, and zero stays zero.
      expected[3] = expected[3] == 0 ? 0 : 16;
      EXPECT_EQ(host.registeredWords[i], expected) << kRegistrationOrder[i];
    }
    restoreRecords();
  }
}

// MyREALRegisterClass rounds the data size up to a multiple of 16 in place. For example 1 becomes
// 16, 16 stays 16, 17 becomes 32 and 0 stays 0.
TEST_F(Registration, DataSizeIsRoundedUpToSixteen) {
  struct Case {
    Word declared, registered;
  };
  for (Case c : {Case{sizeof(void*), 16}, Case{0, 0}, Case{1, 16}, Case{16, 16}, Case{17, 32}}) {
    FakeHost host;
    REALclassDefinition definition = ClassRecord("Sized", nullptr, c.declared);
    MyREALRegisterClass(&definition);
    EXPECT_EQ(definition.dataSize, c.registered) << c.declared;
  }
}

// Shapes follow registration order. The two subclasses of NSPredicateZVK declare no data and only
// constants. Every other class has 16 bytes of data and a single Handle property.
TEST_F(Registration, ClassRecordsHoldTheirClassesShape) {
  struct Shape {
    const char* superName;
    Word dataSize, properties, events, constants;
  };
  const Shape shapes[] = {
      {nullptr, 16, 1, 0, 0}, {nullptr, 16, 1, 4, 0},          {nullptr, 16, 1, 0, 0},  {"NSPredicateZVK", 0, 0, 0, 3},
      {nullptr, 16, 1, 0, 0}, {"NSPredicateZVK", 0, 0, 0, 20}, {nullptr, 16, 1, 0, 11},
  };
  FakeHost host;
  host.version = 2013.04;
  startPlugin(&FakeHost::resolve);
  for (size_t i = 0; i < 7; ++i) {
    const REALclassDefinition& definition = *kClassesInRegistrationOrder[i];
    const Shape& shape = shapes[i];
    SCOPED_TRACE(kRegistrationOrder[i]);
    EXPECT_STREQ(definition.name, kRegistrationOrder[i].c_str());
    EXPECT_STREQ(definition.superName, shape.superName);
    EXPECT_EQ(definition.dataSize, shape.dataSize);
    EXPECT_EQ(definition.flags, 4u);
    EXPECT_EQ(definition.propertyCount, shape.properties);
    EXPECT_EQ(definition.eventCount, shape.events);
    EXPECT_EQ(definition.constantCount, shape.constants);
    EXPECT_EQ(definition.sharedPropertyCount, 0u);
    EXPECT_EQ(definition.sharedProperties, nullptr);
    // The Handle property sits at data offset 0, with flags 6 and direct-access getter and setter.
    if (shape.properties == 1) {
      const REALproperty& handle = definition.properties[0];
      EXPECT_EQ(handle.group, nullptr);
      EXPECT_STREQ(handle.name, "Handle");
      EXPECT_STREQ(handle.type, "Integer");
      EXPECT_EQ(handle.flags, 6u);
      EXPECT_TRUE(abi::isDirectAccess(handle.getter));
      EXPECT_TRUE(abi::isDirectAccess(handle.setter));
      EXPECT_EQ(handle.dataOffset, 0u);
    }
  }
  // Checks the last entry of each event or constant table, showing each table is complete up to
  // its count.
  EXPECT_STREQ(NSMetadataQueryZVKClass.events[3].declaration, "DidUpdate(n as NSNotificationZVK)");
  EXPECT_STREQ(NSComparisonPredicateZVKClass.constants[19].declaration, "NSBetweenPredicateOperatorType = 100");
  EXPECT_STREQ(NSExpressionZVKClass.constants[10].declaration, "NSBlockExpressionType = 19");
  // Only these two classes are checked for a Constructor method, with flags 0x84 and a function
  // set.
  for (const REALclassDefinition* definition : {&NSMetadataItemZVKClass, &NSMetadataQueryResultGroupZVKClass}) {
    ASSERT_GE(definition->methodCount, 1u);
    EXPECT_STREQ(definition->methods[0].declaration, "Constructor");
    EXPECT_EQ(definition->methods[0].flags, 0x84u);
    EXPECT_NE(definition->methods[0].function, nullptr);
  }
}

// A record with something in every table and in the words older hosts read differently.
struct FullRecord {
  // These arrays are declared before definition, so they already exist when its builder takes
  // their addresses.
  std::array<REALproperty, 2> properties{handlePropertyRecord(), handlePropertyRecord()};
  std::array<REALmethodDefinition, 3> methods{};
  std::array<REALevent, 2> events{eventRecord("A(n as Integer)"), eventRecord("B(n as Integer)")};
  std::array<REALconstant, 2> constants{constantRecord("kOne = 1"), constantRecord("kTwo = 2")};
  std::array<REALproperty, 1> sharedProperties{handlePropertyRecord()};
  std::array<REALmethodDefinition, 1> sharedMethods{};
  REALclassDefinition definition = ClassRecord("Full", "Base", 17)
                                       .properties(properties)
                                       .methods(methods)
                                       .events(events)
                                       .constants(constants)
                                       .sharedMethods(sharedMethods);

  // The definition points into these arrays, so values written here are what registration sees.
  // The 0xBAD words mark places the older layout should drop or zero.
  FullRecord() {
    for (size_t k = 0; k < methods.size(); ++k) {
      methods[k].function = reinterpret_cast<Proc>(0x100 + k);
      methods[k].setterFunction = reinterpret_cast<Proc>(0x200 + k);
      methods[k].declaration = "m";
      methods[k].flags = 4;
      methods[k].reserved[0] = 0xBAD;
    }
    // The shared method is a copy of method 2, so both tables are checked against the same values.
    sharedMethods[0] = methods[2];
    properties[1].dataOffset = 8;
    properties[1].reserved[3] = 0xBAD;  // word 10: dropped in the older layout
    // Shared properties are set directly on the definition rather than through the builder.
    definition.sharedProperties = sharedProperties.data();
    definition.sharedPropertyCount = sharedProperties.size();
    definition.constructor = reinterpret_cast<Proc>(0x55);
    definition.destructor = reinterpret_cast<Proc>(0x66);
    definition.reserved13[0] = 13;
    definition.reserved13[2] = 15;
    definition.reserved16[0] = 0xBAD;
    definition.reserved16[1] = 0xBAD;
    // Words 25 and 28 lie beyond the older record and must come through unchanged.
    definition.reserved25[0] = 25;
    definition.reserved25[3] = 28;
  }
};

// The copy must be a new array. Its entries lie back to back, each olderWords long, so entry k
// starts at copy + k * olderWords and must equal the first olderWords words of original k.
template <class Record>
void expectPrefixCopies(const void* copies, const Record* originals, size_t count, size_t olderWords) {
  ASSERT_NE(copies, nullptr);
  ASSERT_NE(copies, static_cast<const void*>(originals));
  const Word* copy = static_cast<const Word*>(copies);
  for (size_t k = 0; k < count; ++k) {
    EXPECT_EQ(0, std::memcmp(copy + k * olderWords, &originals[k], olderWords * sizeof(Word))) << k;
  }
}

// Sets layout 9 directly and registers one record by hand, without startPlugin.
TEST_F(Registration, OlderLayoutRewritesTheOwnRecordWithCutDownCopies) {
  FakeHost host;
  FullRecord full;
  // Needed because registration points full's tables at the copies, so the originals are compared
  // against this record.
  const FullRecord original;  // the same record, never registered
  CurrentREALControlVersion = 9;
  MyREALRegisterClass(&full.definition);

  ASSERT_EQ(host.registered, std::vector<REALclassDefinition*>{&full.definition});
  const auto& words = host.registeredWords[0];
  EXPECT_EQ(words[0], 9u);
  EXPECT_EQ(words[1], reinterpret_cast<Word>(original.definition.name));
  EXPECT_EQ(words[2], reinterpret_cast<Word>(original.definition.superName));
  // The declared size 17 is rounded up to 32.
  EXPECT_EQ(words[3], 32u);
  EXPECT_EQ(words[5], 0x55u);
  EXPECT_EQ(words[6], 0x66u);
  EXPECT_EQ(words[13], 13u);
  EXPECT_EQ(words[15], 15u);
  // Words 16 and 17, marked 0xBAD, are cleared for the older layout.
  EXPECT_EQ(words[16], 0u);
  EXPECT_EQ(words[17], 0u);
  EXPECT_EQ(words[20], 4u);
  EXPECT_EQ(words[25], 25u);  // beyond the older record: left as it was
  EXPECT_EQ(words[28], 28u);

  // Per-record word counts the older layout uses for the copies' strides.
  const auto& older = abi::kOlderLayout;
  EXPECT_EQ(full.definition.propertyCount, 2u);
  expectPrefixCopies(full.definition.properties, original.properties.data(), 2, older.property);
  EXPECT_EQ(full.definition.methodCount, 3u);
  expectPrefixCopies(full.definition.methods, original.methods.data(), 3, older.method);
  EXPECT_EQ(full.definition.constantCount, 2u);
  expectPrefixCopies(full.definition.constants, original.constants.data(), 2, older.constant);
  EXPECT_EQ(full.definition.sharedPropertyCount, 1u);
  expectPrefixCopies(full.definition.sharedProperties, original.sharedProperties.data(), 1, older.property);
  EXPECT_EQ(full.definition.sharedMethodCount, 1u);
  expectPrefixCopies(full.definition.sharedMethods, original.sharedMethods.data(), 1, older.method);

  // Each own event record now points at the copy the host wrote its identifier into.
  const Word* eventCopies = wordsOf(full.definition.events);
  ASSERT_NE(eventCopies, nullptr);
  for (size_t k = 0; k < 2; ++k) {
    // Each own event's identifier field now holds the address of its copy, and the copy's first
    // word is the declaration pointer. registeredEventIdentifier follows that address to the
    // identifier the fake host wrote.
    EXPECT_EQ(full.events[k].identifier, reinterpret_cast<Word>(eventCopies + k * older.event));
    EXPECT_EQ(eventCopies[k * older.event], reinterpret_cast<Word>(full.events[k].declaration));
    EXPECT_EQ(registeredEventIdentifier(full.events[k]), eventIdentifier(k));
  }
  // Frees the copies this registration allocated; the fixture frees only the plug-in's own seven
  // records.
  freeOlderLayoutTables(full.definition);
}

// Release 2011.0 gives layout 9, so each table is now a cut-down copy and is read word by word.
TEST_F(Registration, OlderLayoutClassesOfThePlugin) {
  FakeHost host;
  host.version = 2011.0;
  startPlugin(&FakeHost::resolve);
  ASSERT_EQ(CurrentREALControlVersion, 9);

  const REALclassDefinition& item = NSMetadataItemZVKClass;
  EXPECT_EQ(item.version, 9u);
  EXPECT_EQ(item.dataSize, 16u);
  EXPECT_EQ(item.events, nullptr);
  EXPECT_EQ(item.eventCount, 0u);
  EXPECT_EQ(item.constants, nullptr);
  EXPECT_EQ(item.constantCount, 0u);
  EXPECT_EQ(item.reserved16[0], 0u);
  EXPECT_EQ(item.reserved16[1], 0u);
  const Word* handle = wordsOf(item.properties);
  EXPECT_STREQ(reinterpret_cast<const char*>(handle[1]), "Handle");
  EXPECT_STREQ(reinterpret_cast<const char*>(handle[2]), "Integer");
  EXPECT_EQ(handle[3], 6u);
  // In the copy, the getter and setter words are all ones.
  EXPECT_EQ(handle[4], ~Word{0});
  EXPECT_EQ(handle[5], ~Word{0});
  const Word* constructor = wordsOf(item.methods);
  EXPECT_STREQ(reinterpret_cast<const char*>(constructor[2]), "Constructor");
  EXPECT_EQ(constructor[3], 0x84u);

  const REALclassDefinition& compound = NSCompoundPredicateZVKClass;
  EXPECT_EQ(compound.properties, nullptr);
  EXPECT_EQ(compound.propertyCount, 0u);
  const Word* constants = wordsOf(compound.constants);
  // The third constant record starts two strides into the copies.
  EXPECT_STREQ(reinterpret_cast<const char*>(constants[2 * abi::kOlderLayout.constant]), "kOR = 2");

  // The query's events are looked up through the copies the host was given.
  const Word* eventCopies = wordsOf(NSMetadataQueryZVKClass.events);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(NSMetadataQueryZVKEvents[k].identifier,
              reinterpret_cast<Word>(eventCopies + k * abi::kOlderLayout.event));
    EXPECT_EQ(NSMetadataQueryZVKEventIdentifier(k), eventIdentifier(k));
  }
}

// In the newest layout, the host writes identifiers straight into the plug-in's own event records.
TEST_F(Registration, NewestLayoutEventsAreLookedUpInTheOwnRecords) {
  FakeHost host;
  host.version = 2013.04;
  startPlugin(&FakeHost::resolve);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(NSMetadataQueryZVKEvents[k].identifier, eventIdentifier(k));
    EXPECT_EQ(NSMetadataQueryZVKEventIdentifier(k), eventIdentifier(k));
  }
}

// A host that cannot be told the layout gets layout 9, even at release 2013.04.
TEST_F(Registration, HostThatCannotBeToldTheLayoutGetsTheOlderOne) {
  FakeHost host;
  host.version = 2013.04;
  host.lacking = {"RegisterPluginVersion"};
  startPlugin(&FakeHost::resolve);
  EXPECT_EQ(CurrentREALControlVersion, 9);
  ASSERT_EQ(host.registeredWords.size(), 7u);
  for (const auto& words : host.registeredWords) EXPECT_EQ(words[0], 9u);
}

TEST_F(Registration, WithoutAResolverNothingIsRegistered) {
  // With no resolver, hostVersion stays 0.0 and the layout stays 9.
  ZVK_IN_FRESH_PROCESS({
    startPlugin(nullptr);
    EXPECT_EQ(hostVersion, 0.0);
    EXPECT_EQ(CurrentREALControlVersion, 9);
  });
}

// A missing PluginRegisterClass is looked up anew for each of the seven classes and none is
// registered. Each class is still converted, and the query's event identifier reads 0 because no
// host wrote one.
TEST_F(Registration, HostWithoutClassRegistrationIsAskedForEachClass) {
  ZVK_IN_FRESH_PROCESS({
    FakeHost host;
    host.version = 2011.0;
    host.lacking = {"PluginRegisterClass"};
    startPlugin(&FakeHost::resolve);
    EXPECT_EQ(host.lookupsOf("PluginRegisterClass"), 7u);
    EXPECT_TRUE(host.registered.empty());
    EXPECT_EQ(NSExpressionZVKClass.version, 9u);  // the last class was still prepared
    EXPECT_EQ(NSMetadataQueryZVKEventIdentifier(0), 0u);
  });
}

// Handle lies at the data offset the host wrote into the plug-in's registered records, whatever
// that host's object header; before any registration, where every host of the family puts it.
TEST_F(Registration, HandleLiesAtTheDataOffsetOfTheRegisteredRecords) {
  // A data offset of 0, meaning nothing was registered yet, falls back to kInstanceDataOffset. Any
  // other offset is used as written. The 12-word fake object must hold every offset tried.
  struct Case {
    Word writtenByHost, expected;
  };
  for (Case c : {Case{0, abi::kInstanceDataOffset}, Case{abi::kInstanceDataOffset, abi::kInstanceDataOffset},
                 Case{9 * sizeof(Word), 9 * sizeof(Word)}}) {
    SCOPED_TRACE(c.writtenByHost);
    NSMetadataItemZVKClass.dataOffset = c.writtenByHost;
    std::array<Word, 12> object{};
    auto* instance = reinterpret_cast<REALobject>(object.data());
    // A marker address that is only stored and compared, never dereferenced.
    auto* marker = reinterpret_cast<NSObject*>(0x5A50);
    setHandle(instance, marker);
    EXPECT_EQ(object[c.expected / sizeof(Word)], reinterpret_cast<Word>(marker));
    EXPECT_EQ(Handle(instance), marker);
    EXPECT_EQ(instanceDataOffset(), c.expected);
  }
}

}  // namespace
}  // namespace zvk::plugin::testing

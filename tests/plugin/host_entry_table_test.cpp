// The host function wrappers: lazy lookup, defaults without the host, the variant readers'
// property fallbacks and the dictionary method cache, driven by a fake host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/zvk/host_functions.h"
#include "platform/files/Files.h"
#include "plugin/HostEntryTable.h"
#include "tests/plugin/FakeHost.h"

namespace zvk::plugin::testing {
namespace {

using HostEntryTable = PluginTest;
namespace Methods = abi::FrameworkMethods;

// Runs in a fresh process because a host function, once found, is kept for the rest of the
// process. While the name is lacking, each call asks the resolver again: two calls make two
// lookups. After the name appears, the third call finds it and the fourth reuses it, so there are
// three lookups in all. The log holds only the two calls that reached the host.
TEST_F(HostEntryTable, MissingFunctionIsLookedUpAgainUntilFoundThenKept) {
  ZVK_IN_FRESH_PROCESS({
    FakeHost host;
    host.lacking = {"FolderItemFromFSSpec"};
    FSSpec fileSpec{};
    EXPECT_EQ(REALFolderItemFromFSSpec(&fileSpec), nullptr);
    EXPECT_EQ(REALFolderItemFromFSSpec(&fileSpec), nullptr);
    EXPECT_EQ(host.lookupsOf("FolderItemFromFSSpec"), 2u);
    host.lacking.clear();
    EXPECT_EQ(REALFolderItemFromFSSpec(&fileSpec), reinterpret_cast<REALfolderItem>(hostObject(77)));
    EXPECT_EQ(REALFolderItemFromFSSpec(&fileSpec), reinterpret_cast<REALfolderItem>(hostObject(77)));
    EXPECT_EQ(host.lookupsOf("FolderItemFromFSSpec"), 3u);
    EXPECT_EQ(host.log, (std::vector<std::string>{"FolderItemFromFSSpec", "FolderItemFromFSSpec"}));
  });
}

// The fake host answers none of these functions here, so each wrapper returns its empty value
// without calling the host: null, false or zero. An out-parameter keeps what the caller put there,
// and void calls do nothing, which the empty log shows.
TEST_F(HostEntryTable, MissingFunctionsGiveEmptyValues) {
  FakeHost host;
  REALobject object = hostObject(1);
  auto array = reinterpret_cast<REALarray>(hostObject(2));
  EXPECT_EQ(REALnewInstance("Dictionary"), nullptr);
  EXPECT_FALSE(REALObjectIsA(object, nullptr));
  EXPECT_EQ(REALGetArrayUBound(array), 0);
  EXPECT_EQ(REALGetStringEncoding(nullptr), 0u);
  EXPECT_EQ(REALMemoryBlockGetSize(nullptr), 0);
  REALstringData data{};
  EXPECT_FALSE(REALGetStringData(nullptr, 0x0600, &data));
  int32_t element = -7;
  REALGetArrayValue(array, 0, &element);
  EXPECT_EQ(element, -7);  // left as the caller set it
  REALLockObject(object);
  REALRaiseException(object);
  REALInsertArrayValueObject(array, 0, object);
  EXPECT_TRUE(host.log.empty());
}

// Each typed variant read falls back to reading one named property of the variant, one property
// per call, in the order logged. For example, LongValue 1e12 comes back exactly as the int64
// 1000000000000.
TEST_F(HostEntryTable, VariantReadsFallBackToTheVariantsProperties) {
  FakeHost host;
  auto text = reinterpret_cast<REALstring>(hostObject(9));
  host.properties = {{"Int32Value", -5}, {"LongValue", 1e12}, {"DoubleValue", 2.5}, {"SingleValue", 0.5}};
  host.stringProperties = {{"StringValue", text}};
  REALobject variant = hostObject(3);
  EXPECT_EQ(REALGetVariantInt32(variant), -5);
  EXPECT_EQ(REALGetVariantInt64(variant), int64_t{1000000000000});
  EXPECT_EQ(REALGetVariantDouble(variant), 2.5);
  EXPECT_EQ(REALGetVariantSingle(variant), 0.5f);
  EXPECT_EQ(REALGetVariantString(variant), text);
  EXPECT_EQ(host.log, (std::vector<std::string>{"property Int32Value", "property LongValue", "property DoubleValue",
                                                "property SingleValue", "property StringValue"}));

  // With both property maps emptied, the fallbacks find nothing and each reader gives zero or
  // null.
  host.properties.clear();
  host.stringProperties.clear();
  EXPECT_EQ(REALGetVariantInt32(variant), 0);
  EXPECT_EQ(REALGetVariantDouble(variant), 0.0);
  EXPECT_EQ(REALGetVariantString(variant), nullptr);
}

// Runs in a fresh process because a loaded VarType is kept. In the first call the loader is
// missing, so only the Type property (8) answers. In the second the load is tried, fails, and Type
// answers again. In the third the load succeeds and VarType answers 2. The fourth reuses it
// without a new load.
TEST_F(HostEntryTable, VariantTypeComesFromTheTypePropertyUntilVarTypeLoads) {
  ZVK_IN_FRESH_PROCESS({
    FakeHost host;
    host.properties = {{"Type", 8}};
    host.variantType = 2;
    REALobject variant = hostObject(4);

    host.lacking = {"REALLoadGlobalMethod"};
    EXPECT_EQ(REALGetVariantType(variant), 8);
    host.lacking.clear();
    host.lackingMethods = {Methods::kVarType};
    EXPECT_EQ(REALGetVariantType(variant), 8);
    host.lackingMethods.clear();
    EXPECT_EQ(REALGetVariantType(variant), 2);
    EXPECT_EQ(REALGetVariantType(variant), 2);
    const std::string load = std::string("load ") + Methods::kVarType;
    EXPECT_EQ(host.log, (std::vector<std::string>{"property Type", load, "property Type", load, "VarType", "VarType"}));
    host.properties.clear();
  });
}

// With neither the loader nor a Type property to answer, the type is 0.
TEST_F(HostEntryTable, VariantTypeIsZeroWhenNothingAnswers) {
  ZVK_IN_FRESH_PROCESS({
    FakeHost host;
    host.lacking = {"REALLoadGlobalMethod"};
    EXPECT_EQ(REALGetVariantType(hostObject(4)), 0);
  });
}

// The first use of a dictionary within a conversion loads all three of its methods: set, value,
// then key, whichever accessor asked. Later uses of that dictionary in the same conversion load
// nothing. Ending a conversion makes the next use load them again.
TEST_F(HostEntryTable, DictionaryMethodsAreLoadedPerDictionaryAndConversion) {
  FakeHost host;
  REALobject first = hostObject(1), second = hostObject(2), key = hostObject(50);
  // The three load entries one dictionary adds to the log, in the order they are loaded.
  auto loads = [](REALobject dictionary) {
    std::string of = " of " + std::to_string(numberOf(dictionary));
    return std::vector<std::string>{std::string("load ") + Methods::kDictionarySetValue + of,
                                    std::string("load ") + Methods::kDictionaryValue + of,
                                    std::string("load ") + Methods::kDictionaryKey + of};
  };
  std::vector<std::string> expected;
  auto append = [&](std::vector<std::string> entries) {
    expected.insert(expected.end(), entries.begin(), entries.end());
  };

  // Dictionary 1 is loaded by the value read; the key read that follows reuses those methods and
  // logs only its call.
  EXPECT_EQ(REALDictionaryValue(first, key), key);
  EXPECT_EQ(REALDictionaryKey(first, 3), hostObject(103));
  append(loads(first));
  append({"get on 1", "key on 1"});

  // Dictionary 2 is cached apart from dictionary 1, so it loads its own three methods.
  REALDictionarySetValue(second, key, key);
  append(loads(second));
  append({"set on 2"});

  // After the conversion ends, dictionary 2 is no longer cached, and the scope below loads it
  // afresh.
  EndDictionaryConversion();
  {
    DictionaryConversionScope conversion;
    REALDictionarySetValue(second, key, key);
    append(loads(second));  // the same dictionary again, in a new conversion
    append({"set on 2"});
  }
  // Once the scope ends, dictionary 2 loads again. With no key getter, the key read returns null
  // and logs no "key on" entry.
  host.lackingMethods = {Methods::kDictionaryKey};
  EXPECT_EQ(REALDictionaryKey(second, 0), nullptr);  // loaded anew; the key getter is missing
  append(loads(second));
  EXPECT_EQ(host.log, expected);
}

}  // namespace
}  // namespace zvk::plugin::testing

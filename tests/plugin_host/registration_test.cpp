// The plug-in loaded into the host, as host programs meet it: which classes it registers under
// which hosts, in which layout, and that their records hold what the host reads.
#include <gtest/gtest.h>

#include "tests/support/ZvkCommand.h"

#include <cstdio>
#include <memory>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "host/objects/HostObject.h"

namespace {

using zvk::testing::withoutIdentifiers;

using zvk::host::ArrayRef;
using zvk::host::Host;
using zvk::host::HostValue;

const std::vector<std::string> kRegistrationOrder = {"NSMetadataItemZVK",
                                                     "NSMetadataQueryZVK",
                                                     "NSPredicateZVK",
                                                     "NSCompoundPredicateZVK",
                                                     "NSMetadataQueryResultGroupZVK",
                                                     "NSComparisonPredicateZVK",
                                                     "NSExpressionZVK"};

// The zvk command loads the plug-in into a host of the given options, in a process of its own (a
// plug-in's entry runs once per process). Returns what it printed; `status` its exit status.
// These tests look at the plug-in alone, so they pass --no-sibling; tests/sibling has the two
// together.
std::string runZvk(const std::string& arguments, int& status) {
  return zvk::testing::runShell(std::string(ZVK_TOOL_PATH) + " " + arguments + " 2>/dev/null", status);
}

// Every host release the plug-in meets registers the same classes, whatever layout it is given;
// only the event identifiers, which are the host's, may differ.
TEST(PluginInHost, RegistersTheSevenClassesInOrderUnderEveryHost) {
  int status = 0;
  const std::string reference = runZvk("classes --no-sibling", status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> headers;
  for (size_t at = 0; (at = reference.find("class ", at)) != std::string::npos; ++at)
    if (at == 0 || reference[at - 1] == '\n')
      headers.push_back(reference.substr(at + 6, reference.find(' ', at + 6) - at - 6));
  EXPECT_EQ(headers, kRegistrationOrder);
  for (const char* options :
       {"--host-version none", "--host-version 2011.0", "--host-version 2012.0", "--host-version 2013.0",
        "--host-version 2013.03", "--host-version 2013.04", "--missing RegisterPluginVersion"}) {
    SCOPED_TRACE(options);
    std::string printed = runZvk(std::string("classes --no-sibling ") + options, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(withoutIdentifiers(printed), withoutIdentifiers(reference));
  }
  EXPECT_EQ(runZvk("classes --missing PluginRegisterClass", status), "");  // neither plug-in
  EXPECT_EQ(status, 0);
}

// One host for the in-process tests: the plug-in's entry runs once per process.
Host& sharedHost() {
  static Host* host = [] {
    auto* made = new Host(2019.0);
    made->load(ZVK_PLUGIN_PATH);
    return made;
  }();
  return *host;
}

TEST(PluginInHost, RecordsCarryTheHandlePropertyEventsAndConstants) {
  Host& host = sharedHost();
  EXPECT_TRUE(host.registrationErrors().empty());
  auto classes = host.describeClasses();
  ASSERT_EQ(classes.size(), 7u);
  for (const auto& c : classes) {
    SCOPED_TRACE(c.name);
    bool subclass = c.superclass == "NSPredicateZVK";
    EXPECT_EQ(c.dataSize, subclass ? 0u : 16u);
    EXPECT_EQ(c.flags, 4u);
    ASSERT_EQ(c.properties.size(), subclass ? 0u : 1u);
    if (!subclass) {
      EXPECT_EQ(c.properties[0].declaration, "Handle as Integer");
      EXPECT_EQ(c.properties[0].flags, 6u);
      EXPECT_EQ(c.properties[0].access, "direct offset=0");
    }
  }
  EXPECT_EQ(classes[1].events.size(), 4u);
  EXPECT_EQ(classes[1].events[3].declaration, "DidUpdate(n as NSNotificationZVK)");
  EXPECT_EQ(host.constant("NSCompoundPredicateZVK", "kAnd").toInt64(), 1);
  EXPECT_EQ(host.constant("NSComparisonPredicateZVK", "NSBetweenPredicateOperatorType").toInt64(), 100);
  EXPECT_EQ(host.constant("NSExpressionZVK", "NSBlockExpressionType").toInt64(), 19);
}

// "Handle" is read and written directly in the instance data, with no retain or release; the
// predicate subclasses share the data of "NSPredicateZVK".
TEST(PluginInHost, HandleIsAnIntegerPropertyInTheInstanceData) {
  Host& host = sharedHost();
  long before = Host::liveObjectCount();
  {
    auto item = host.newInstance("NSMetadataItemZVK");  // its do-nothing "Constructor"
    EXPECT_EQ(host.get(item, "Handle").toInt64(), 0);
    host.set(item, "Handle", 0x1230);
    EXPECT_EQ(host.get(item, "Handle").toInt64(), 0x1230);
    host.set(item, "Handle", 0);  // no destructor function yet: leave nothing behind
    // kAnd of no predicates; the predicate it holds is put back before the object goes.
    auto compound = host.newInstance("NSCompoundPredicateZVK", {1, ArrayRef::adopt(zvk::host::newObjectArray({}))});
    int64_t made = host.get(compound, "Handle").toInt64();
    EXPECT_NE(made, 0);
    host.set(compound, "Handle", 0x40);
    EXPECT_EQ(host.get(compound, "Handle").toInt64(), 0x40);
    host.set(compound, "Handle", HostValue::integer(static_cast<intptr_t>(made)));
  }
  EXPECT_EQ(Host::liveObjectCount(), before);
}

// The zvk command prints one stable header line per class.
TEST(ZvkClassesCommand, PrintsOneHeaderLinePerClassAndRefusesBadOptions) {
  int status = 0;
  std::string printed = runZvk("classes --no-sibling --host-version 2011.0", status);
  EXPECT_EQ(status, 0);
  // Instance data follows the host object's six-word header: byte 24 on 32-bit machines, 48 on 64-bit.
  const std::string offset = "offset=" + std::to_string(zvk::abi::kInstanceDataOffset);
  EXPECT_EQ(printed.rfind("class NSMetadataItemZVK super=- size=16 " + offset +
                              " properties=1 methods=20 events=0 "
                              "constants=0 shared=15\n  property Handle as Integer flags=0x6 access=direct offset=0\n",
                          0),
            0u)
      << printed;
  EXPECT_NE(printed.find("\nclass NSComparisonPredicateZVK super=NSPredicateZVK size=0 " + offset + " properties=0"),
            std::string::npos);
  runZvk("classes --host-version soon", status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace

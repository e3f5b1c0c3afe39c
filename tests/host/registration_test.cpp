// Class records the host refuses, each with one message naming the class and the member.
#include <gtest/gtest.h>

#include <functional>

#include "host/Host.h"
#include "include/zvk/host_functions.h"

using namespace zvk::host;
namespace F = zvk::abi::HostFunctions;

namespace {

// Only the address of this function matters here: it gives the valid method record a non-null
// function, which the "method without function" case then clears.
void noop(REALobject) {}

// Holds one valid class record whose property, method, event and constant pointers aim at this
// struct's own arrays. A copied Records would keep pointers into the original's arrays, so each
// case builds its own instead.
struct Records {
  // Direct access at offset 0 lies inside the 16 bytes of dataSize; the "direct property outside
  // data" case moves it to 16, the first byte past that data.
  REALproperty properties[1] = {
      {nullptr, "Handle", "Integer", 6, zvk::abi::directAccess(), zvk::abi::directAccess(), 0, {}}};
  REALmethodDefinition methods[1] = {{reinterpret_cast<zvk::abi::Proc>(&noop), nullptr, "go(n as Integer)", 4, {}}};
  REALevent events[1] = {{"Happened(n as Integer)", 0, {}}};
  REALconstant constants[1] = {{"kOne = 1", {}}};
  // Value-initialised, so every field not set below starts zero or null. The tests rely on
  // dataOffset starting at 0 to see whether registration wrote into the record.
  REALclassDefinition record{};
  Records() {
    // Equals the version the test announces; the "layout disagrees" case shows that any other
    // value is refused.
    record.version = 13;
    record.name = "Probe";
    record.dataSize = 16;
    record.properties = properties;
    record.propertyCount = 1;
    record.methods = methods;
    record.methodCount = 1;
    record.events = events;
    record.eventCount = 1;
    record.constants = constants;
    record.constantCount = 1;
    record.flags = 4;
  }
};

// One refusal case: a label for failure output, a change applied to a fresh valid Records, and the
// expected message without the "PluginRegisterClass: " prefix the test adds.
struct BadRecord {
  const char* what;
  std::function<void(Records&)> spoil;
  const char* message;
};

// Each case changes a single field of an otherwise valid record, so exactly one check should fire.
// The two built-in name cases show that the clash test ignores letter case.
const BadRecord kBadRecords[] = {
    {"no name", [](Records& r) { r.record.name = nullptr; }, "a class definition whose name (null) is not a name"},
    {"bad name", [](Records& r) { r.record.name = "Two words"; },
     "a class definition whose name \"Two words\" is not a name"},
    {"unknown superclass", [](Records& r) { r.record.superName = "Missing"; },
     "class \"Probe\": superclass \"Missing\" is not registered"},
    {"built-in name twice", [](Records& r) { r.record.name = "dictionary"; },
     "class \"dictionary\": is registered twice"},
    {"built-in name twice, other letters folded", [](Records& r) { r.record.name = "DICTIONARY"; },
     "class \"DICTIONARY\": is registered twice"},
    {"count without array", [](Records& r) { r.record.methods = nullptr; },
     "class \"Probe\": 1 methods but no method array"},
    {"method declaration", [](Records& r) { r.methods[0].declaration = "go(n Integer)"; },
     "class \"Probe\": method 0 (\"go(n Integer)\"): parameter \"n\" has no type (\"as T\")"},
    {"method without function", [](Records& r) { r.methods[0].function = nullptr; },
     "class \"Probe\": method 0 (\"go(n as Integer)\"): no function"},
    {"method flags", [](Records& r) { r.methods[0].flags = 0x12345678; },
     "class \"Probe\": method 0 (\"go(n as Integer)\"): flags 0x12345678 are not method flags"},
    {"property type", [](Records& r) { r.properties[0].type = "Integer("; },
     "class \"Probe\": property \"Handle\": type \"Integer(\" is not a type"},
    {"direct property outside data", [](Records& r) { r.properties[0].dataOffset = 16; },
     "class \"Probe\": property \"Handle\": direct access at offset 16 lies outside the 16 bytes of instance data"},
    {"event declaration", [](Records& r) { r.events[0].declaration = "Happened(n as Integer"; },
     "class \"Probe\": event 0 (\"Happened(n as Integer\"): expected \",\" or \")\" after parameter \"n\""},
    {"constant without value", [](Records& r) { r.constants[0].declaration = "kOne"; },
     "class \"Probe\": constant 0 (\"kOne\"): constant \"kOne\" has no value (\"= value\")"},
    {"class flags", [](Records& r) { r.record.flags = 0x1000; }, "class \"Probe\": flags 0x1000 are not class flags"},
    {"layout disagrees", [](Records& r) { r.record.version = 9; },
     "class \"Probe\": the record says layout version 9 but 13 was announced"},
};

TEST(Registration, BadRecordsAreRefusedWithOneMessage) {
  Host host;
  // The functions are fetched by name and cast to their ABI signatures, the way a plug-in receives
  // them.
  auto announce = reinterpret_cast<F::RegisterPluginVersion>(Host::resolve("RegisterPluginVersion"));
  auto registerClass = reinterpret_cast<F::PluginRegisterClass>(Host::resolve("PluginRegisterClass"));
  // The announcement must come before any registration; the second test shows a record checked
  // after a refused announcement is judged against version 0.
  announce(13);
  for (const BadRecord& bad : kBadRecords) {
    // A fresh Records on each pass keeps one case's change from leaking into the next.
    Records records;
    bad.spoil(records);
    // Counting the errors before and after proves that each refused call adds exactly one message,
    // not none and not several.
    size_t before = host.registrationErrors().size();
    registerClass(&records.record);
    ASSERT_EQ(host.registrationErrors().size(), before + 1) << bad.what;
    EXPECT_EQ(host.registrationErrors().back(), std::string("PluginRegisterClass: ") + bad.message) << bad.what;
    // dataOffset and the event identifier are filled in by a successful registration (see the good
    // record below), so zeros here show that a refusal wrote nothing back.
    EXPECT_EQ(records.record.dataOffset, 0u) << bad.what << ": nothing written into a refused record";
    EXPECT_EQ(records.events[0].identifier, 0u) << bad.what;
  }
  EXPECT_TRUE(host.describeClasses().empty());

  // Registering a valid record after all the refusals shows the refusals left no state that blocks
  // it; the host then fills dataOffset and a nonzero event identifier.
  Records good;
  registerClass(&good.record);
  EXPECT_EQ(host.describeClasses().size(), 1u);
  EXPECT_EQ(good.record.dataOffset, zvk::abi::kInstanceDataOffset);
  EXPECT_NE(good.events[0].identifier, 0u);
  // A second registration of the same record is refused by its name, "Probe", now that the class
  // exists.
  registerClass(&good.record);
  EXPECT_EQ(host.registrationErrors().back(), "PluginRegisterClass: class \"Probe\": is registered twice");
}

TEST(Registration, LayoutVersionsOutsideNineToThirteenAreRefused) {
  Host host;
  auto announce = reinterpret_cast<F::RegisterPluginVersion>(Host::resolve("RegisterPluginVersion"));
  auto registerClass = reinterpret_cast<F::PluginRegisterClass>(Host::resolve("PluginRegisterClass"));
  // 14 is one past the accepted range, so the announcement itself is refused and logged.
  announce(14);
  EXPECT_EQ(host.registrationErrors().back(), "RegisterPluginVersion: layout version 14 is not one of 9 to 13");
  Records records;
  // After the refused announcement the host compares against version 0, so even this record, which
  // says 13, is refused.
  registerClass(&records.record);
  EXPECT_EQ(host.registrationErrors().back(),
            "PluginRegisterClass: class \"Probe\": layout version 0 is not one of 9 to 13");
  EXPECT_TRUE(host.describeClasses().empty());
}

}  // namespace

// The host driving a test plug-in: registration in both layouts, calls of every value kind,
// overloads, setters, properties, constants, events, exceptions and object lifetimes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "include/zvk/host_functions.h"
#include "platform/runtime/AutoreleasePool.h"

using namespace zvk::host;
using Kind = HostValue::Kind;

namespace {

// Opened once per process. dlopen of the path the host also loads yields the same loaded image, so
// these accessors read the plug-in statics the host's calls change.
void* plugin() {
  static void* handle = dlopen(ZVK_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  return handle;
}
// Copies the plug-in's log into a std::string.
std::string pluginLog() { return reinterpret_cast<const char* (*)()>(dlsym(plugin(), "zvkTestPluginLog"))(); }
void clearPluginLog() { reinterpret_cast<void (*)()>(dlsym(plugin(), "zvkTestPluginClearLog"))(); }
REALclassDefinition* pluginRecord(int which) {
  return reinterpret_cast<REALclassDefinition* (*)(int)>(dlsym(plugin(), "zvkTestPluginRecord"))(which);
}

// Records the live-object and over-unlock counts before loading and compares them at teardown, so
// any test that leaks or releases too often fails. The log is cleared after loading so that
// registration leaves nothing in it.
class PluginCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    liveAtStart_ = Host::liveObjectCount();
    overUnlocksAtStart_ = Host::overUnlockCount();
    host_.load(ZVK_TEST_PLUGIN);
    // front() is only evaluated when the message is streamed, that is, when the list is not empty.
    ASSERT_TRUE(host_.registrationErrors().empty()) << host_.registrationErrors().front();
    clearPluginLog();
  }
  void TearDown() override {
    EXPECT_EQ(Host::liveObjectCount(), liveAtStart_) << "host objects leaked";
    EXPECT_EQ(Host::overUnlockCount(), overUnlocksAtStart_);
  }
  // Declared before host_, so the pool is created first and destroyed last, outliving the host.
  AutoreleasePool pool_;
  // 2013.04 is the lowest version for which the plug-in registers the newest layout.
  Host host_{2013.04};
  long liveAtStart_ = 0, overUnlocksAtStart_ = 0;
};

TEST_F(PluginCalls, RegistersTheNewestLayoutAndWritesOffsetsAndEventIdentifiers) {
  REALclassDefinition* widget = pluginRecord(0);
  REALclassDefinition* gadget = pluginRecord(1);
  EXPECT_EQ(widget->version, 13u);
  EXPECT_EQ(widget->dataOffset, zvk::abi::kInstanceDataOffset);
  // The subclass's own data follows its superclass's.
  EXPECT_EQ(gadget->dataOffset, zvk::abi::kInstanceDataOffset + widget->dataSize);
  EXPECT_NE(widget->events[0].identifier, 0u);
  EXPECT_NE(widget->events[0].identifier, widget->events[1].identifier);

  // Classes are listed in registration order, so TestGadget comes second.
  auto classes = host_.describeClasses();
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[1].superclass, "TestWidget");
  std::string printed = Host::formatClasses(classes);
  EXPECT_NE(printed.find("class TestGadget super=TestWidget size="), std::string::npos) << printed;
  EXPECT_NE(printed.find("\n  property Handle as Integer flags=0x6 access=direct offset=0\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("\n  shared sum(a as Integer, b as Integer = 10) as Integer"), std::string::npos) << printed;
}

// A no-argument newInstance runs the class constructors base first and then Constructor().
// Destruction runs the Destructor member and then the class destructors, most derived first. The
// log is cleared inside the scope so only the destruction log remains.
TEST_F(PluginCalls, ConstructorsRunBaseFirstAndDestructorsMostDerivedFirst) {
  {
    ObjectRef gadget = host_.newInstance("TestGadget");
    EXPECT_EQ(pluginLog(), "construct Widget;construct Gadget;Constructor();");
    EXPECT_EQ(host_.get(gadget, "serial").toInt64(), 77);
    clearPluginLog();
  }
  EXPECT_EQ(pluginLog(), "Destructor;destruct Gadget;destruct Widget;");
  ObjectRef started = host_.newInstance("TestWidget", {42});
  EXPECT_EQ(host_.get(started, "Handle").toInt64(), 42);
  // A string matches no Constructor overload, so the call is refused.
  EXPECT_THROW(host_.newInstance("TestWidget", {"no such constructor"}), HostError);
  EXPECT_THROW(host_.newInstance("NoSuchClass"), HostError);
}

// Plain C++ literals become Integer, Double, Boolean or String values, and the other widths need
// an explicit HostValue factory.
TEST_F(PluginCalls, ArgumentsAndResultsOfEveryKindCrossIntact) {
  ObjectRef w = host_.newInstance("TestWidget");
  HostValue sum = host_.call(w, "add", {HostValue::int32(-7), HostValue::int32(12)});
  EXPECT_EQ(sum.kind(), Kind::Int32);
  EXPECT_EQ(sum.toInt64(), 5);
  EXPECT_DOUBLE_EQ(host_.call(w, "scale", {1.5, HostValue::single(4.0f)}).toDouble(), 6.0);
  HostValue mixed = host_.call(w, "mix",
                               {HostValue::int32(-1), HostValue::int32(255), HostValue::int32(-300),
                                HostValue::int32(60000), HostValue::uint32(4000000000u), HostValue::int64(1LL << 40)});
  EXPECT_EQ(mixed.kind(), Kind::UInt64);
  EXPECT_EQ(mixed.toUInt64(), uint64_t(-1 + 255 - 300 + 60000 + 4000000000LL + (1LL << 40)));
  EXPECT_EQ(host_.call(w, "negate", {true}).kind(), Kind::Boolean);
  EXPECT_FALSE(host_.call(w, "negate", {true}).toBool());
  // ~0 - 1 plus one checks that the full 64-bit range crosses without truncation.
  EXPECT_EQ(host_.call(w, "bigger", {HostValue::uint64(~0ULL - 1)}).toUInt64(), ~0ULL);
  EXPECT_EQ(host_.get(w, "pointer").toInt64(), reinterpret_cast<intptr_t>(w.get()));
  EXPECT_EQ(host_.call(w, "echo", {"grüße"}).string(), "grüße");
  EXPECT_EQ(host_.call(w, "byteLength", {"grüße"}).toInt64(), 7);
  HostValue me = host_.get(w, "me");
  EXPECT_EQ(me.object(), w.get());
}

// Plain integers choose the Integer overload, text the String one, 2.5 the Double one and an
// object the TestWidget one. Two arguments match no overload and throw.
TEST_F(PluginCalls, OverloadsAreChosenByArgumentKind) {
  ObjectRef w = host_.newInstance("TestWidget");
  EXPECT_EQ(host_.call(w, "pick", {5}).toInt64(), 1);
  EXPECT_EQ(host_.call(w, "pick", {"text"}).toInt64(), 2);
  EXPECT_EQ(host_.call(w, "pick", {2.5}).toInt64(), 3);
  EXPECT_EQ(host_.call(w, "pick", {HostValue(w)}).toInt64(), 4);
  EXPECT_THROW(host_.call(w, "pick", {1, 2}), HostError);
  // Arrays by element kind, whichever overload comes first.
  EXPECT_EQ(host_.call(w, "pickArray", {HostValue(ArrayRef::adopt(newStringArray({"a"})))}).toInt64(), 5);
  EXPECT_EQ(host_.call(w, "pickArray", {HostValue(ArrayRef::adopt(newObjectArray({w.get()})))}).toInt64(), 6);
  // The default b = 10 fills the missing argument: 1 + 10 gives 11.
  EXPECT_EQ(host_.callShared("TestWidget", "sum", {1}).toInt64(), 11);
  EXPECT_EQ(host_.callShared("TestWidget", "sum", {1, 2}).toInt64(), 3);
}

// Member names match in any case, since "handle" reads Handle.
TEST_F(PluginCalls, PropertiesGettersAndAssignsSetters) {
  ObjectRef w = host_.newInstance("TestWidget");
  host_.set(w, "Handle", 1234);
  EXPECT_EQ(host_.get(w, "handle").toInt64(), 1234);
  host_.set(w, "Ratio", 0.25);
  EXPECT_DOUBLE_EQ(host_.get(w, "Ratio").toDouble(), 0.25);
  host_.set(w, "Label", "hello");
  EXPECT_EQ(host_.get(w, "Label").string(), "hello");
  host_.set(w, "level", 9);  // the method record's setter function
  EXPECT_EQ(host_.get(w, "level").toInt64(), 9);
  host_.call(w, "item", {3, 4});  // "Assigns" as the last argument
  EXPECT_EQ(host_.get(w, "level").toInt64(), 304);
  // Text is refused for an Integer property.
  EXPECT_THROW(host_.set(w, "Handle", "not a number"), HostError);
  EXPECT_THROW(host_.get(w, "missing"), HostError);
}

// kSmall keeps its declared Int32 kind and is found through the subclass.
TEST_F(PluginCalls, ConstantsAndSharedMethods) {
  EXPECT_EQ(host_.constant("TestWidget", "kAnd").toInt64(), 1);
  EXPECT_EQ(host_.constant("TestWidget", "kName").string(), "widget");
  EXPECT_DOUBLE_EQ(host_.constant("TestWidget", "kRatio").toDouble(), 2.5);
  HostValue small = host_.constant("TestGadget", "kSmall");  // inherited
  EXPECT_EQ(small.kind(), Kind::Int32);
  EXPECT_EQ(small.toInt64(), -3);
  HostValue made = host_.callShared("TestWidget", "makeWidget", {17});
  ASSERT_EQ(made.kind(), Kind::Object);
  EXPECT_EQ(made.objectRef().className(), "TestWidget");
  EXPECT_EQ(host_.get(made.objectRef(), "Handle").toInt64(), 17);
}

// Handlers belong to one instance: the other instance still answers -1. Event names match in any
// case ("notify"), and describe() prefixes each argument's kind.
TEST_F(PluginCalls, EventsReachAttachedHandlersOnly) {
  ObjectRef w = host_.newInstance("TestWidget");
  ObjectRef other = host_.newInstance("TestWidget");
  host_.set(w, "Ratio", 0.5);
  EXPECT_EQ(host_.call(w, "fireChanged", {3}).toInt64(), -1);  // nothing attached
  std::vector<std::string> seen;
  host_.attachHandler(w, "Changed", [&](const HostValue& instance, std::span<const HostValue> arguments) {
    EXPECT_EQ(instance.object(), w.get());
    seen.push_back(arguments[0].describe() + " " + arguments[1].describe());
    return HostValue::integer(static_cast<intptr_t>(arguments[0].toInt64() * 10));
  });
  EXPECT_EQ(host_.call(w, "fireChanged", {3}).toInt64(), 30);
  EXPECT_EQ(host_.call(other, "fireChanged", {3}).toInt64(), -1);
  host_.attachHandler(w, "notify", [&](const HostValue&, std::span<const HostValue> arguments) {
    seen.push_back(arguments[0].objectRef().className() + " " + arguments[1].string());
    return HostValue();
  });
  EXPECT_TRUE(host_.call(w, "fireNotify", {HostValue(other), "hi"}).toBool());
  EXPECT_EQ(seen, (std::vector<std::string>{"Integer 3 Double 0.5", "TestWidget hi"}));
  host_.detachHandler(w, "Changed");
  EXPECT_EQ(host_.call(w, "fireChanged", {3}).toInt64(), -1);
  // An unknown event name is refused before the handler is even looked at.
  EXPECT_THROW(host_.attachHandler(w, "NoSuchEvent", nullptr), HostError);
}

// A handler that detaches or replaces itself, or drops its instance's handlers, runs to its end:
// its function, captures included, and its closure stay until the call is over.
TEST_F(PluginCalls, AHandlerThatDetachesItselfRunsToItsEnd) {
  // Each case drops or replaces the running handler from inside itself.
  ObjectRef w = host_.newInstance("TestWidget");
  struct Case {
    const char* label;
    std::function<void(ObjectRef&)> drop;
  };
  const Case cases[] = {
      {"detached", [&](ObjectRef& object) { host_.detachHandler(object, "Changed"); }},
      {"replaced",
       [&](ObjectRef& object) {
         host_.attachHandler(object, "Changed",
                             [](const HostValue&, std::span<const HostValue>) { return HostValue::integer(1); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto captured = std::make_shared<std::string>("state the handler owns");
    host_.attachHandler(w, "Changed", [&, captured](const HostValue&, std::span<const HostValue> arguments) {
      c.drop(w);
      // The capture belongs to the function being run: it must still be there.
      return HostValue::integer(static_cast<intptr_t>(captured->size()) + arguments[0].toInt64());
    });
    // After this reset the handler's closure holds the only reference to the string. Its 22
    // characters plus the argument 3 give the expected 25.
    captured.reset();
    EXPECT_EQ(host_.call(w, "fireChanged", {3}).toInt64(), 25);
    intptr_t after = host_.call(w, "fireChanged", {3}).toInt64();
    // After a detach nothing answers, giving -1, and after a replace the new handler answers 1.
    EXPECT_EQ(after, std::string_view(c.label) == "detached" ? -1 : 1);
    // Clears whatever is left, so the next case starts with no handler attached.
    host_.detachHandler(w, "Changed");
  }
}

// The plug-in raises during fail, and the host throws a HostException only after the member has
// returned. what() joins the class name and the message.
TEST_F(PluginCalls, RaisedExceptionsComeOutAfterTheMemberReturns) {
  ObjectRef w = host_.newInstance("TestWidget");
  try {
    host_.call(w, "fail", {"it broke"});
    FAIL() << "no exception";
  } catch (const HostException& exception) {
    EXPECT_EQ(exception.className(), "UnsupportedOperationException");
    EXPECT_EQ(exception.message(), "it broke");
    EXPECT_EQ(exception.errorNumber(), 7);
    EXPECT_STREQ(exception.what(), "UnsupportedOperationException: it broke");
  }
  // A handler's host exception is raised when the plug-in returns to the host.
  host_.attachHandler(w, "Changed", [&](const HostValue& instance, std::span<const HostValue>) -> HostValue {
    host_.call(instance.objectRef(), "fail", {"from the handler"});
    return HostValue();
  });
  // The exception raised inside the handler passes through fireChanged's return to the caller.
  EXPECT_THROW(host_.call(w, "fireChanged", {1}), HostException);
  host_.detachHandler(w, "Changed");
  // Once the handler is detached, the call neither throws nor finds a stale exception.
  EXPECT_NO_THROW(host_.call(w, "fireChanged", {1})) << "nothing left pending";
}

// Each value kind reaches the plug-in as a variant with its own VarType code.
TEST_F(PluginCalls, VariantsAndDatesFromThePlugInsSide) {
  ObjectRef w = host_.newInstance("TestWidget");
  EXPECT_EQ(host_.call(w, "typeOf", {HostValue::int32(1)}).toInt64(), 2);
  EXPECT_EQ(host_.call(w, "typeOf", {HostValue::int64(1)}).toInt64(), 3);
  EXPECT_EQ(host_.call(w, "typeOf", {1.5}).toInt64(), 5);
  EXPECT_EQ(host_.call(w, "typeOf", {"s"}).toInt64(), 8);
  EXPECT_EQ(host_.call(w, "typeOf", {true}).toInt64(), 11);
  EXPECT_EQ(host_.call(w, "typeOf", {HostValue(w)}).toInt64(), 9);
  EXPECT_EQ(host_.call(w, "typeOf", {HostValue()}).toInt64(), 0);
  HostValue date = host_.get(w, "today");
  ASSERT_EQ(date.objectRef().className(), "Date");
  EXPECT_EQ(host_.call(w, "typeOf", {date}).toInt64(), 7);
  EXPECT_GE(host_.get(date.objectRef(), "Year").toInt64(), 2024);
}

// With no version reported, or with 2011.5, the plug-in registers the older layout. Calls,
// constants, shared methods and events must still work through the copied records.
TEST(PluginHosts, OldOrSilentHostsGetTheOlderLayout) {
  for (std::optional<double> version : {std::optional<double>(), std::optional<double>(2011.5)}) {
    AutoreleasePool pool;
    Host host(version);
    host.load(ZVK_TEST_PLUGIN);
    ASSERT_TRUE(host.registrationErrors().empty()) << host.registrationErrors().front();
    EXPECT_EQ(pluginRecord(0)->version, 9u);
    ObjectRef w = host.newInstance("TestWidget", {5});
    EXPECT_EQ(host.call(w, "add", {HostValue::int32(2), HostValue::int32(3)}).toInt64(), 5);
    EXPECT_EQ(host.constant("TestWidget", "kName").string(), "widget");
    EXPECT_EQ(host.callShared("TestWidget", "sum", {1}).toInt64(), 11);
    host.attachHandler(w, "Changed", [](const HostValue&, std::span<const HostValue>) { return HostValue(8); });
    EXPECT_EQ(host.call(w, "fireChanged", {1}).toInt64(), 8);  // identifiers written into the older copies
  }
}

// Lacking PluginRegisterClass, the plug-in registers nothing. Only one Host may exist at a time,
// so constructing a second one throws.
TEST(PluginHosts, LackingFunctionsResolveToNull) {
  Host host(2013.04, {"PluginRegisterClass", "StringToVariant"});
  EXPECT_EQ(Host::resolve("PluginRegisterClass"), nullptr);
  EXPECT_EQ(Host::resolve("StringToVariant"), nullptr);
  EXPECT_NE(Host::resolve("PluginNewInstance"), nullptr);
  EXPECT_NE(Host::resolve("REALGetRBVersion"), nullptr);
  EXPECT_EQ(Host::resolve("NoSuchFunction"), nullptr);
  host.load(ZVK_TEST_PLUGIN);
  EXPECT_TRUE(host.describeClasses().empty());  // the plug-in could not register
  EXPECT_THROW(Host second, HostError);         // one host at a time
}

// A failed load names the path in its error.
TEST(PluginHosts, VersionNotReportedAndLoadErrors) {
  Host host(std::nullopt);
  EXPECT_EQ(Host::resolve("REALGetRBVersion"), nullptr);
  try {
    host.load("/nonexistent/plugin.so");
    FAIL();
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/plugin.so"), std::string::npos);
  }
}

}  // namespace

// A small plug-in that drives the host's tests: two classes with members of many declaration
// types, events, constants and shared methods, registered in the layout the host's version asks
// for (older-layout copies made here as the field plug-in makes them). It reaches the host only
// through the resolver, and logs its constructors and destructors for the tests to read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "include/zvk/host_functions.h"

namespace {

using zvk::abi::Word;
namespace F = zvk::abi::HostFunctions;

// Set by REALPluginMain before anything else runs. Every host function below is looked up through
// it by name.
zvk::abi::Resolver resolver = nullptr;
// Appended to by the class and member constructors and destructors. The test reads and clears it
// through the exported functions at the end.
std::string lifeLog;

// Casts the resolver's answer to the function type T. The answer is null when the host lacks that
// name, and registerClass and REALPluginMain check for that.
template <class T>
T host(const char* name) {
  return reinterpret_cast<T>(resolver(name));
}

// The host writes dataOffset and the event identifiers into these records when it registers them.
// layoutVersion is replaced in REALPluginMain by the layout chosen from the host's version.
REALclassDefinition widgetClass{}, gadgetClass{};
int32_t layoutVersion = 13;

// The instance's own data, reached at the host-written dataOffset. The label variant is owned
// here: it is released on destruction and when a new label replaces it.
struct WidgetData {
  intptr_t handle;   // 0: "Handle", direct
  double ratio;      // "Ratio", direct (byte 8, or 4 where doubles align to 4 in records)
  intptr_t level;    // 16: through "level as Integer" and its setter
  REALobject label;  // 24: a variant holding the label string
};
// The subclass's data, which the host places after its superclass's data, so it has its own
// offset.
struct GadgetData {
  int32_t serial;
};

// Adds the registered dataOffset to the object's address, so this is only meaningful after the
// host has registered the class.
WidgetData* widget(REALobject self) {
  return reinterpret_cast<WidgetData*>(reinterpret_cast<char*>(self) + widgetClass.dataOffset);
}
GadgetData* gadget(REALobject self) {
  return reinterpret_cast<GadgetData*>(reinterpret_cast<char*>(self) + gadgetClass.dataOffset);
}

void widgetConstructor(REALobject) { lifeLog += "construct Widget;"; }
void widgetDestructor(REALobject self) {
  lifeLog += "destruct Widget;";
  // The label is null when it was never set, and there is nothing to release then.
  if (widget(self)->label) host<F::REALUnlockObject>("REALUnlockObject")(widget(self)->label);
}
void gadgetConstructor(REALobject self) {
  lifeLog += "construct Gadget;";
  // The class constructor sets the serial, and the "serial" getter later reads it back (the test
  // expects 77).
  gadget(self)->serial = 77;
}
void gadgetDestructor(REALobject) { lifeLog += "destruct Gadget;"; }

void constructor0(REALobject) { lifeLog += "Constructor();"; }
// Chosen for "Constructor(start as Integer)". It stores the start in Handle and logs which
// Constructor ran.
void constructor1(REALobject self, intptr_t start) {
  widget(self)->handle = start;
  lifeLog += "Constructor(start);";
}
void destructorMember(REALobject) { lifeLog += "Destructor;"; }

int32_t add(REALobject, int32_t a, int32_t b) { return a + b; }
double scale(REALobject, double x, float f) { return x * f; }
// a through d add as int, and e and g widen the sum to 64 bits before the cast. The test's values,
// -1+255-300+60000+4000000000+2^40, therefore come back exactly.
uint64_t mix(REALobject, int8_t a, uint8_t b, int16_t c, uint16_t d, uint32_t e, int64_t g) {
  return static_cast<uint64_t>(a + b + c + d + static_cast<int64_t>(e) + g);
}
bool negate(REALobject, bool value) { return !value; }
uint64_t bigger(REALobject, uint64_t value) { return value + 1; }
// Returns the instance's own address, which the test compares with the host's object pointer.
void* pointerOf(REALobject self) { return self; }

// Strings through the host's variants: the variant keeps the string, VariantToString hands it back.
REALstring echo(REALobject, REALstring text) {
  // The variant holds the string and VariantToString hands back a copy. The variant is then
  // released, and the copy is what is returned.
  REALobject variant = host<F::StringToVariant>("StringToVariant")(text);
  REALstring copy = host<F::VariantToString>("VariantToString")(variant);
  host<F::REALUnlockObject>("REALUnlockObject")(variant);
  return copy;
}
// Loads the framework's LenB through REALLoadGlobalMethod and answers -1 when the host does not
// provide it. For "grüße" it counts UTF-8 bytes, giving 7.
intptr_t byteLength(REALobject, REALstring text) {
  auto load = host<F::REALLoadGlobalMethod>("REALLoadGlobalMethod");
  auto lenB = reinterpret_cast<zvk::abi::FrameworkMethods::LenB>(load(nullptr, zvk::abi::FrameworkMethods::kLenB));
  return lenB ? lenB(text) : -1;
}
// Answers null while no label has been set.
REALstring labelGetter(REALobject self) {
  return widget(self)->label ? host<F::VariantToString>("VariantToString")(widget(self)->label) : nullptr;
}
// The new variant is stored before the old one is released, so the field never points at a
// released object.
void labelSetter(REALobject self, REALstring text) {
  REALobject old = widget(self)->label;
  widget(self)->label = host<F::StringToVariant>("StringToVariant")(text);
  if (old) host<F::REALUnlockObject>("REALUnlockObject")(old);
}

intptr_t levelGetter(REALobject self) { return widget(self)->level; }
void levelSetter(REALobject self, intptr_t value) { widget(self)->level = value; }
// Packs both arguments into level, so the test can see the Assigns value arrive last: index 3 and
// value 4 give 304.
void setItem(REALobject self, intptr_t index, intptr_t value) { widget(self)->level = index * 100 + value; }

// Each overload answers its own number, so a test can tell which one the host chose for a given
// argument kind.
intptr_t pick1(REALobject, intptr_t) { return 1; }
intptr_t pick2(REALobject, REALstring) { return 2; }
intptr_t pick3(REALobject, double) { return 3; }
intptr_t pick4(REALobject, REALobject) { return 4; }
intptr_t pickStrings(REALobject, REALarray) { return 5; }
intptr_t pickWidgets(REALobject, REALarray) { return 6; }

// Locks self before returning it, handing the caller a reference of its own, so the host's
// live-object count balances.
REALobject self_(REALobject self) {
  host<F::REALLockObject>("REALLockObject")(self);
  return self;
}
REALobject newDate(REALobject) { return host<F::PluginNewInstance>("PluginNewInstance")("Date"); }
// Loads the framework's VarType and answers -1 when the host does not provide it.
int32_t typeOf(REALobject, REALobject value) {
  auto load = host<F::REALLoadGlobalMethod>("REALLoadGlobalMethod");
  auto varType =
      reinterpret_cast<zvk::abi::FrameworkMethods::VarType>(load(nullptr, zvk::abi::FrameworkMethods::kVarType));
  return varType ? varType(value) : -1;
}

// Builds the exception, sets Message and ErrorNumber 7, and raises it. The plug-in then releases
// its own reference, and the host surfaces the exception only after this member returns.
void fail(REALobject, REALstring message) {
  REALobject exception = host<F::PluginNewInstance>("PluginNewInstance")("UnsupportedOperationException");
  host<F::REALSetPropValueString>("REALSetPropValueString")(exception, "Message", message);
  host<F::REALSetPropValueInt>("REALSetPropValueInt")(exception, "ErrorNumber", 7);
  host<F::RuntimeRaiseException>("RuntimeRaiseException")(exception);
  host<F::REALUnlockObject>("REALUnlockObject")(exception);
}

// The identifiers start at 0, and registration fills them in (for layout 9, indirectly through the
// older copy).
REALevent widgetEvents[2] = {{"Changed(n as Integer, ratio As Double) as Integer", 0, {}},
                             {"Notify(other as TestWidget, text as String)", 0, {}}};

// The identifier of event i, as registered: with layout 9, word 1 points to the older copy.
Word eventIdentifier(int i) {
  // For layout 9, registerClass points each identifier at that event's two-word older copy. The
  // host writes the real identifier into word 1 of the copy, so it is read from there.
  if (layoutVersion == 9) return reinterpret_cast<const Word*>(widgetEvents[i].identifier)[1];
  return widgetEvents[i].identifier;
}

// Asks the host for this instance's Changed handler and answers -1 when none is attached.
// Otherwise it passes the stored Ratio as the second argument.
intptr_t fireChanged(REALobject self, intptr_t n) {
  auto handler = reinterpret_cast<intptr_t (*)(REALobject, intptr_t, double)>(
      host<F::GetEventInstance>("GetEventInstance")(self, eventIdentifier(0)));
  return handler ? handler(self, n, widget(self)->ratio) : -1;
}
// Answers whether a handler was attached, since Notify itself has no result.
bool fireNotify(REALobject self, REALobject other, REALstring text) {
  auto handler = reinterpret_cast<void (*)(REALobject, REALobject, REALstring)>(
      host<F::GetEventInstance>("GetEventInstance")(self, eventIdentifier(1)));
  if (handler) handler(self, other, text);
  return handler != nullptr;
}

// As a class that looks its handlers up while it is constructed: Handle is what Changed answered.
void constructor2(REALobject self, intptr_t start, bool fire) {
  // Firing Changed during construction shows whether handlers given at creation are already
  // attached. Without a handler, Handle becomes -1 rather than the start value.
  widget(self)->handle = fire ? fireChanged(self, start) : start;
}

// Creates the instance through the host by class name and sets its Handle directly, skipping that
// when the host returns null.
REALobject makeWidget(intptr_t start) {
  REALobject made = host<F::PluginNewInstance>("PluginNewInstance")("TestWidget");
  if (made) widget(made)->handle = start;
  return made;
}
// A shared method takes no instance argument, unlike the members above.
intptr_t sum(intptr_t a, intptr_t b) { return a + b; }
int32_t gadgetSerial(REALobject self) { return gadget(self)->serial; }

// Wraps a function, an optional setter and a declaration into a method record, with the same fixed
// fourth field for every method.
template <class F>
REALmethodDefinition method(const char* declaration, F function, zvk::abi::Proc setter = nullptr) {
  return {reinterpret_cast<zvk::abi::Proc>(function), setter, declaration, 4, {}};
}

// Handle and Ratio use direct access at their offsets within the instance data, 0 and
// offsetof(ratio). Label goes through its getter and setter functions instead.
REALproperty widgetProperties[] = {
    {nullptr, "Handle", "Integer", 6, zvk::abi::directAccess(), zvk::abi::directAccess(), 0, {}},
    {nullptr,
     "Ratio",
     "Double",
     6,
     zvk::abi::directAccess(),
     zvk::abi::directAccess(),
     offsetof(WidgetData, ratio),
     {}},
    {nullptr,
     "Label",
     "String",
     0,
     reinterpret_cast<zvk::abi::Proc>(&labelGetter),
     reinterpret_cast<zvk::abi::Proc>(&labelSetter),
     0,
     {}},
};

// The pickArray overloads are listed with the TestWidget array first, so choosing by element kind
// is tested independently of order.
REALmethodDefinition widgetMethods[] = {
    method("Constructor", &constructor0),
    method("Constructor(start as Integer)", &constructor1),
    method("Constructor(start as Integer, fire as Boolean)", &constructor2),
    method("Destructor", &destructorMember),
    method("add(a as Int32, b as Int32) as Int32", &add),
    method("scale(x As Double, f As Single) As Double", &scale),
    method("mix(a as Int8, b as UInt8, c as Int16, d as UInt16, e as UInt32, g as Int64) as UInt64", &mix),
    method("negate(value as Boolean) as Boolean", &negate),
    method("bigger(value as UInt64) as UInt64", &bigger),
    method("pointer as Ptr", &pointerOf),
    method("echo(s as String) as String", &echo),
    method("byteLength( s as string ) as integer", &byteLength),
    method("level as Integer", &levelGetter, reinterpret_cast<zvk::abi::Proc>(&levelSetter)),
    method("item(index as Integer, Assigns value as Integer)", &setItem),
    method("pick(a as Integer) as Integer", &pick1),
    method("pick(a as String) as Integer", &pick2),
    method("pick(a as Double) as Integer", &pick3),
    method("pick(a as TestWidget) as Integer", &pick4),
    method("pickArray(a() as TestWidget) as Integer", &pickWidgets),
    method("pickArray(a() as String) as Integer", &pickStrings),
    method("me as TestWidget", &self_),
    method("today as Date", &newDate),
    method("typeOf(value as Variant) as Int32", &typeOf),
    method("fail(message as String)", &fail),
    method("fireChanged(n as Integer) as Integer", &fireChanged),
    method("fireNotify(other as TestWidget, text as String) as Boolean", &fireNotify),
};
REALmethodDefinition widgetShared[] = {
    method("makeWidget(start as Integer) as TestWidget", &makeWidget),
    method("sum(a as Integer, b as Integer = 10) as Integer", &sum),
};
// Declared as text for the host to parse. kSmall carries an explicit Int32 type, and kAnd and
// kRatio carry none.
REALconstant widgetConstants[] = {
    {"kAnd = 1", {}}, {"kName as String = \"widget\"", {}}, {"kRatio = 2.5", {}}, {"kSmall as Int32 = -3", {}}};

REALmethodDefinition gadgetMethods[] = {method("serial as Int32", &gadgetSerial)};

// Resets both records on each plug-in load. This clears the fields an earlier host wrote, so every
// Host in a test process registers fresh records.
void defineClasses() {
  widgetClass = REALclassDefinition{};
  widgetClass.version = 13;
  widgetClass.name = "TestWidget";
  widgetClass.dataSize = sizeof(WidgetData);
  widgetClass.constructor = reinterpret_cast<zvk::abi::Proc>(&widgetConstructor);
  widgetClass.destructor = reinterpret_cast<zvk::abi::Proc>(&widgetDestructor);
  widgetClass.properties = widgetProperties;
  widgetClass.propertyCount = std::size(widgetProperties);
  widgetClass.methods = widgetMethods;
  widgetClass.methodCount = std::size(widgetMethods);
  widgetClass.events = widgetEvents;
  widgetClass.eventCount = std::size(widgetEvents);
  widgetClass.constants = widgetConstants;
  widgetClass.constantCount = std::size(widgetConstants);
  widgetClass.flags = 4;
  widgetClass.sharedMethods = widgetShared;
  widgetClass.sharedMethodCount = std::size(widgetShared);

  gadgetClass = REALclassDefinition{};
  gadgetClass.version = 13;
  gadgetClass.name = "TestGadget";
  // Links the subclass to TestWidget, so the host runs the Widget class constructor before the
  // Gadget one.
  gadgetClass.superName = "TestWidget";
  gadgetClass.dataSize = 16;
  gadgetClass.constructor = reinterpret_cast<zvk::abi::Proc>(&gadgetConstructor);
  gadgetClass.destructor = reinterpret_cast<zvk::abi::Proc>(&gadgetDestructor);
  gadgetClass.methods = gadgetMethods;
  gadgetClass.methodCount = std::size(gadgetMethods);
  gadgetClass.flags = 4;
}

// Older-layout copies of a member array: the first `words` words of each record. Kept for the
// life of the process (the host holds pointers into them).
Word* copies[64];
// Once all 64 slots are used, older() returns null for further copies.
size_t copyCount = 0;

// Allocates count records of `words` words each and copies the leading words of every record into
// them. It returns null when there are no records or no free slot.
template <class T>
Word* older(const T* records, Word count, size_t words) {
  if (!records || count == 0 || copyCount == std::size(copies)) return nullptr;
  auto* copy = static_cast<Word*>(std::calloc(count * words, sizeof(Word)));
  copies[copyCount++] = copy;
  for (Word k = 0; k < count; ++k) std::memcpy(copy + k * words, &records[k], words * sizeof(Word));
  return copy;
}

// For layouts above 9, the record is passed as it is. For layout 9, a 25-word block is built: the
// first seven words are kept, the member arrays are replaced by truncated copies at the older
// indices, and the block is then written over the record itself, which is what the host receives.
void registerClass(REALclassDefinition& definition) {
  auto registerWith = host<F::PluginRegisterClass>("PluginRegisterClass");
  // Without PluginRegisterClass nothing is registered, and the host then lists no classes.
  if (!registerWith) return;
  definition.version = static_cast<Word>(layoutVersion);
  if (layoutVersion > 9) {
    registerWith(&definition);
    return;
  }
  Word block[25] = {};
  std::memcpy(block, &definition, 7 * sizeof(Word));
  block[7] = reinterpret_cast<Word>(older(definition.properties, definition.propertyCount, 10));
  block[8] = definition.propertyCount;
  block[9] = reinterpret_cast<Word>(older(definition.methods, definition.methodCount, 4));
  block[10] = definition.methodCount;
  Word* events = older(definition.events, definition.eventCount, 2);
  for (Word k = 0; events && k < definition.eventCount; ++k)
    definition.events[k].identifier = reinterpret_cast<Word>(events + 2 * k);
  block[11] = reinterpret_cast<Word>(events);
  block[12] = definition.eventCount;
  block[18] = reinterpret_cast<Word>(older(definition.constants, definition.constantCount, 3));
  block[19] = definition.constantCount;
  block[20] = definition.flags;
  block[23] = reinterpret_cast<Word>(older(definition.sharedMethods, definition.sharedMethodCount, 4));
  block[24] = definition.sharedMethodCount;
  std::memcpy(&definition, block, sizeof block);
  registerWith(&definition);
}

}  // namespace

// Picks the layout from the host's version: 13 from 2013.04, 10 from 2012, and otherwise 9. A host
// that reports no version counts as 0 and gets layout 9. TestWidget is registered before
// TestGadget, so the superclass exists when its subclass arrives.
extern "C" __attribute__((visibility("default"))) void REALPluginMain(zvk::abi::Resolver givenResolver) {
  resolver = givenResolver;
  double version = 0;
  if (auto getVersion = host<F::REALGetRBVersion>("REALGetRBVersion")) version = getVersion();
  layoutVersion = version >= 2013.04 ? 13 : version >= 2012.0 ? 10 : 9;
  if (auto announce = host<F::RegisterPluginVersion>("RegisterPluginVersion")) announce(layoutVersion);
  defineClasses();
  registerClass(widgetClass);
  registerClass(gadgetClass);
}

// For the tests: what the constructors and destructors did, in order, and the registered records.
extern "C" __attribute__((visibility("default"))) const char* zvkTestPluginLog() { return lifeLog.c_str(); }
// Called by tests after setup, so a log starts with only the calls under test.
extern "C" __attribute__((visibility("default"))) void zvkTestPluginClearLog() { lifeLog.clear(); }
// 0 gives TestWidget's record, and any other value gives TestGadget's.
extern "C" __attribute__((visibility("default"))) REALclassDefinition* zvkTestPluginRecord(int which) {
  return which == 0 ? &widgetClass : &gadgetClass;
}

// The host's built-in classes through the host functions plug-ins use: variants, dictionaries,
// dates, memory blocks, folder items, exceptions, and reference counting checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/Host.h"
#include "host/arrays/HostArray.h"
#include "host/builtins/Variant.h"
#include "host/strings/HostString.h"
#include "host/strings/HostText.h"
#include "include/zvk/host_functions.h"
#include "platform/files/Files.h"
#include "platform/runtime/AutoreleasePool.h"

using namespace zvk::host;
namespace F = zvk::abi::HostFunctions;
namespace M = zvk::abi::FrameworkMethods;

namespace {

template <class T>
T fn(const char* name) {
  // A name that does not resolve records a non-fatal failure and yields null.
  auto address = reinterpret_cast<T>(Host::resolve(name));
  EXPECT_NE(address, nullptr) << name;
  return address;
}

class Builtins : public ::testing::Test {
 protected:
  // Taken in SetUp, after host_ exists, so objects the host itself creates are not counted as
  // leaks.
  void SetUp() override { liveAtStart_ = Host::liveObjectCount(); }
  // TearDown runs after the test body's locals are destroyed, so any ObjectRef locals have already
  // released their objects.
  void TearDown() override { EXPECT_EQ(Host::liveObjectCount(), liveAtStart_) << "host objects leaked"; }
  // Members are built in declaration order, so the pool exists before host_ and is destroyed after
  // it.
  AutoreleasePool pool_;
  Host host_{2013.04};
  long liveAtStart_ = 0;
  // Declared after host_, so it is resolved only once host_ exists.
  F::REALUnlockObject unlock_ = fn<F::REALUnlockObject>("REALUnlockObject");
};

TEST_F(Builtins, VariantsCarryTypeCodesAndConvert) {
  // The global method is looked up by its full declared signature text and cast to the VarType
  // function type.
  auto varType = reinterpret_cast<M::VarType>(
      fn<F::REALLoadGlobalMethod>("REALLoadGlobalMethod")(nullptr, "vartype( value as variant ) as int32"));
  ASSERT_NE(varType, nullptr);
  struct Case {
    REALobject variant;
    int32_t code;
    int64_t asInt64;
    const char* asString;
  } cases[] = {
      {fn<F::Int32ToVariant>("Int32ToVariant")(-42), 2, -42, "-42"},
      {fn<F::UInt32ToVariant>("UInt32ToVariant")(4000000000u), 3, 4000000000LL, "4000000000"},
      {fn<F::Int64ToVariant>("Int64ToVariant")(1LL << 40), 3, 1LL << 40, "1099511627776"},
      {fn<F::DoubleToVariant>("DoubleToVariant")(2.5), 5, 2, "2.5"},
      {fn<F::SingleToVariant>("SingleToVariant")(0.5f), 4, 0, "0.5"},
      {fn<F::BooleanToVariant>("BooleanToVariant")(true), 11, 1, "True"},
  };
  auto toInt64 = fn<F::VariantToInt64>("VariantToInt64");
  auto toString = fn<F::VariantToString>("VariantToString");
  auto getInt = fn<F::REALGetPropValueInt>("REALGetPropValueInt");
  for (const Case& c : cases) {
    EXPECT_EQ(varType(c.variant), c.code);
    int32_t type = 0;
    // The Type property must agree with VarType.
    EXPECT_TRUE(getInt(c.variant, "Type", &type));
    EXPECT_EQ(type, c.code);
    EXPECT_EQ(toInt64(c.variant), c.asInt64) << c.asString;
    REALstring text = toString(c.variant);
    EXPECT_EQ(hostStringUTF8(text), c.asString);
    unlockString(text);
    // Each variant came with one reference owned by the test.
    unlock_(c.variant);
  }
  REALstring source = newHostString("3.75");
  REALobject stringVariant = fn<F::StringToVariant>("StringToVariant")(source);
  unlockString(source);  // the variant keeps its own reference
  EXPECT_EQ(varType(stringVariant), 8);
  // The string "3.75" converts to the double 3.75.
  EXPECT_DOUBLE_EQ(fn<F::VariantToDouble>("VariantToDouble")(stringVariant), 3.75);
  REALstring back = nullptr;
  EXPECT_TRUE(fn<F::REALGetPropValueString>("REALGetPropValueString")(stringVariant, "StringValue", &back));
  EXPECT_EQ(hostStringUTF8(back), "3.75");
  unlockString(back);
  unlock_(stringVariant);
  // A nil variant reports code 0.
  EXPECT_EQ(varType(nullptr), 0);
}

// Texts and arrays travel in variants too: a text reports 37, an array 0x1000 plus its element's
// code, and the variant holds its own reference on what it carries (an array is its own variant,
// locked and unlocked as an object).
TEST_F(Builtins, TextAndArrayVariants) {
  auto varType =
      reinterpret_cast<M::VarType>(fn<F::REALLoadGlobalMethod>("REALLoadGlobalMethod")(nullptr, M::kVarType));
  // Taken as baselines, so the checks at the end show that every variant released what it carried.
  long stringsAtStart = liveHostStringCount(), textsAtStart = liveTextCount(), arraysAtStart = liveArrayCount();

  RuntimeText text = newText("Grüße");
  REALobject textVariant = fn<F::PluginNewVariantText>("PluginNewVariantText")(text);
  unlockText(text);
  EXPECT_EQ(varType(textVariant), 37);
  REALstring asString = fn<F::VariantToString>("VariantToString")(textVariant);
  EXPECT_EQ(hostStringUTF8(asString), "Grüße");
  unlockString(asString);
  unlock_(textVariant);
  // A null text yields no variant.
  EXPECT_EQ(fn<F::PluginNewVariantText>("PluginNewVariantText")(nullptr), nullptr);

  struct Case {
    REALarray array;
    int32_t code;
  } cases[] = {
      {newNumberArray(std::vector<int32_t>{1, 2}), 0x1002},
      {newNumberArray(std::vector<int64_t>{1}), 0x1003},
      {newNumberArray(std::vector<float>{1}), 0x1004},
      {newNumberArray(std::vector<double>{1}), 0x1005},
      {newStringArray({"a"}), 0x1008},
      {newObjectArray({}), 0x1009},
      {newNumberArray(std::vector<bool>{true}), 0x100B},
      {newTextArray({"t"}), 0x1025},
  };
  for (const Case& c : cases) {
    REALobject variant = newVariant(RawValue::ofPointer(ValueType::Array, c.array));
    EXPECT_EQ(variant, reinterpret_cast<REALobject>(c.array));  // an array is its own variant
    unlockArray(c.array);                                       // the variant keeps the array alive
    EXPECT_EQ(varType(variant), c.code);
    unlock_(variant);
  }
  EXPECT_EQ(liveHostStringCount(), stringsAtStart);
  EXPECT_EQ(liveTextCount(), textsAtStart);
  EXPECT_EQ(liveArrayCount(), arraysAtStart);
}

// Arrays are variants of their own: the object functions lock and unlock them, and VarType and a
// dictionary take them where a variant goes.
TEST_F(Builtins, ArraysAreObjectsToTheObjectFunctions) {
  auto varType =
      reinterpret_cast<M::VarType>(fn<F::REALLoadGlobalMethod>("REALLoadGlobalMethod")(nullptr, M::kVarType));
  auto lock = fn<F::REALLockObject>("REALLockObject");
  auto unlock = fn<F::REALUnlockObject>("REALUnlockObject");
  long arraysAtStart = liveArrayCount(), overUnlocks = Host::overUnlockCount();
  REALarray array = newNumberArray(std::vector<int32_t>{4, 5});
  auto asObject = reinterpret_cast<REALobject>(array);
  EXPECT_EQ(varType(asObject), 0x1002);
  lock(asObject);
  // Locking through the object function raises the array's own reference count.
  EXPECT_EQ(arrayReferences(array), 2);
  unlock(asObject);
  EXPECT_EQ(arrayReferences(array), 1);

  ObjectRef dictionary = host_.newInstance("Dictionary");
  auto setValue = reinterpret_cast<M::DictionarySetValue>(
      fn<F::REALLoadObjectMethod>("REALLoadObjectMethod")(dictionary.get(), M::kDictionarySetValue));
  ObjectRef key = host_.newVariant(HostValue("numbers"));
  // The dictionary takes its own reference on the stored value.
  setValue(dictionary.get(), key.get(), asObject);
  unlock(asObject);  // the dictionary keeps it alive
  EXPECT_EQ(arrayReferences(array), 1);
  // The returned HostValue holds another reference, which is released by resetting it below.
  HostValue stored = host_.call(dictionary, "Value", {HostValue("numbers")});
  EXPECT_EQ(stored.kind(), HostValue::Kind::Array);
  EXPECT_EQ(stored.array(), array);
  stored = HostValue();
  // Dropping the value, the key and then the dictionary releases the last references, so the array
  // is freed and the live count returns to its baseline.
  key = {};
  dictionary = {};
  EXPECT_EQ(liveArrayCount(), arraysAtStart);
  // The over-unlock count must stay unchanged, which shows no reference was released twice.
  EXPECT_EQ(Host::overUnlockCount(), overUnlocks);
}

TEST_F(Builtins, DictionaryThroughItsLoadedMethods) {
  REALobject dictionary = fn<F::PluginNewInstance>("PluginNewInstance")("Dictionary");
  auto load = fn<F::REALLoadObjectMethod>("REALLoadObjectMethod");
  auto setValue = reinterpret_cast<M::DictionarySetValue>(load(dictionary, M::kDictionarySetValue));
  auto value = reinterpret_cast<M::DictionaryValue>(load(dictionary, M::kDictionaryValue));
  auto key = reinterpret_cast<M::DictionaryKey>(load(dictionary, M::kDictionaryKey));
  ASSERT_TRUE(setValue && value && key);
  EXPECT_EQ(load(dictionary, "Value(key As Variant, _value As Variant)"), nullptr);  // Assigns is part of the signature

  auto int32 = fn<F::Int32ToVariant>("Int32ToVariant");
  auto int64 = fn<F::Int64ToVariant>("Int64ToVariant");
  auto toInt32 = fn<F::VariantToInt32>("VariantToInt32");
  // Each of these variants starts with one reference owned by the test.
  REALobject k1 = int32(1), k1again = int32(1), k1wide = int64(1), v1 = int32(10), v2 = int32(20), v3 = int32(30);
  setValue(dictionary, k1, v1);
  setValue(dictionary, k1wide, v2);   // another type code: another key
  setValue(dictionary, k1again, v3);  // equal to k1: replaces its value, keeps its place
  int32_t count = 0;
  EXPECT_TRUE(fn<F::REALGetPropValueInt>("REALGetPropValueInt")(dictionary, "Count", &count));
  // k1 and k1again are equal while k1wide differs by type code, so two entries remain.
  EXPECT_EQ(count, 2);
  // Key 0 is still k1 after its value was replaced. Both key and value return new references, so
  // they are unlocked below.
  REALobject first = key(dictionary, 0);
  EXPECT_EQ(first, k1);
  REALobject found = value(dictionary, k1again);
  EXPECT_EQ(toInt32(found), 30);
  for (REALobject object : {first, found, k1, k1again, k1wide, v1, v2, v3}) unlock_(object);

  // adopt takes over the creation reference, so the dictionary needs no separate unlock.
  ObjectRef owner = ObjectRef::adopt(dictionary);
  EXPECT_THROW(host_.call(owner, "Value", {HostValue::int32(99)}), HostException);  // KeyNotFoundException
  // Index 5 is out of range for two entries.
  EXPECT_THROW(host_.call(owner, "Key", {5}), HostException);
  // An Int64 1 finds the entry stored under k1wide.
  EXPECT_TRUE(host_.call(owner, "HasKey", {HostValue::int64(1)}).toBool());
  // Two arguments assign, while one argument reads.
  host_.call(owner, "Value", {"name", "text"});
  EXPECT_EQ(host_.call(owner, "Value", {"name"}).string(), "text");
  EXPECT_THROW(host_.call(owner, "Value", {"Name"}), HostException);  // keys are case-sensitive
}

TEST_F(Builtins, DatesExceptionsAndMemoryBlocksByProperty) {
  auto newInstance = fn<F::PluginNewInstance>("PluginNewInstance");
  auto setInt = fn<F::REALSetPropValueInt>("REALSetPropValueInt");
  auto getInt = fn<F::REALGetPropValueInt>("REALGetPropValueInt");
  REALobject date = newInstance("Date");
  for (const char* field : {"Year", "Month", "Day", "Hour", "Minute", "Second"}) setInt(date, field, 7);
  int32_t minute = 0;
  EXPECT_TRUE(getInt(date, "Minute", &minute));
  EXPECT_EQ(minute, 7);
  // An unknown property makes the getter return false.
  EXPECT_FALSE(getInt(date, "Nanosecond", &minute));
  REALobject same = nullptr;
  // DateValue returns the same object with an extra reference, so both references are unlocked.
  EXPECT_TRUE(fn<F::REALGetPropValueObject>("REALGetPropValueObject")(date, "DateValue", &same));
  EXPECT_EQ(same, date);
  unlock_(same);
  unlock_(date);

  EXPECT_EQ(newInstance("NoSuchClass"), nullptr);
  auto isa = fn<F::RuntimeObjectIsa>("RuntimeObjectIsa");
  auto classRef = fn<F::pluginObjectType>("pluginObjectType");
  REALobject exception = newInstance("NilObjectException");
  // The exception is expected to count as a RuntimeException but not as an OutOfMemoryException.
  EXPECT_TRUE(isa(exception, classRef("RuntimeException")));
  EXPECT_FALSE(isa(exception, classRef("OutOfMemoryException")));
  EXPECT_EQ(classRef("Nothing"), nullptr);
  unlock_(exception);

  // A block of 3 bytes must read back as zero-filled, and a negative size yields null.
  auto block = fn<F::newMemoryBlock>("newMemoryBlock")(3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(fn<F::memoryBlockGetSize>("memoryBlockGetSize")(block), 3);
  auto* bytes = static_cast<unsigned char*>(fn<F::memoryBlockGetPtr>("memoryBlockGetPtr")(block));
  EXPECT_EQ(bytes[0] + bytes[1] + bytes[2], 0);
  EXPECT_EQ(fn<F::newMemoryBlock>("newMemoryBlock")(-1), nullptr);
  // A memory block is released through the object unlock function.
  unlock_(reinterpret_cast<REALobject>(block));
}

TEST_F(Builtins, FolderItemsAndFileReferences) {
  const char* tmp = std::getenv("ZVK_TEST_TMP");
  std::string folder = std::string(tmp ? tmp : "/tmp") + "/host_folderitems";
  // Rebuilds a fresh folder holding a file a and a subfolder b, so the results do not depend on
  // leftovers from earlier runs.
  std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "/b' && touch '" + folder + "/a'";
  ASSERT_EQ(std::system(command.c_str()), 0);

  ObjectRef missing = host_.newFolderItem(folder + "/not yet");
  auto fsRef = fn<F::REALFSRefFromFolderItem>("REALFSRefFromFolderItem");
  FSRef ref;
  HFSUniStr255 name;
  // An item that does not exist has no reference of its own, so the call fails without a name
  // out-parameter. Given one, it returns the parent's reference and the leaf name.
  EXPECT_FALSE(fsRef(reinterpret_cast<REALfolderItem>(missing.get()), &ref, nullptr));  // its own ref: none yet
  ASSERT_TRUE(fsRef(reinterpret_cast<REALfolderItem>(missing.get()), &ref, &name));     // parent and name
  auto fromParent = fn<F::REALFolderItemFromParentFSRef>("REALFolderItemFromParentFSRef");
  // Rebuilding from the parent and leaf name must reproduce the original path.
  ObjectRef again = ObjectRef::adopt(reinterpret_cast<REALobject>(fromParent(&ref, &name)));
  EXPECT_EQ(host_.folderItemPath(again), folder + "/not yet");
  EXPECT_FALSE(host_.get(again, "Exists").toBool());

  ObjectRef root = host_.newFolderItem(folder);
  auto load = fn<F::REALLoadObjectMethod>("REALLoadObjectMethod");
  EXPECT_NE(load(root.get(), M::kTrueItem), nullptr);
  // With entries a and b, index 2 yields b, and index 3 is past the end and gives nil.
  HostValue second = host_.call(root, "TrueItem", {2});
  EXPECT_EQ(host_.get(second.objectRef(), "Name").string(), "b");
  EXPECT_TRUE(host_.call(root, "TrueItem", {3}).isNil());

  FSSpec fileSpec;
  ASSERT_TRUE(fsRef(reinterpret_cast<REALfolderItem>(second.object()), &ref, nullptr));
  // The Carbon catalog call converts the reference into an FSSpec for the FSSpec-based
  // constructor.
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fileSpec, nullptr), noErr);
  ObjectRef fromSpec =
      ObjectRef::adopt(reinterpret_cast<REALobject>(fn<F::FolderItemFromFSSpec>("FolderItemFromFSSpec")(&fileSpec)));
  EXPECT_EQ(host_.folderItemPath(fromSpec), folder + "/b");
}

TEST_F(Builtins, AnUnlockWithoutALockIsReportedNotFatal) {
  long before = Host::overUnlockCount();
  REALobject date = fn<F::PluginNewInstance>("PluginNewInstance")("Date");
  unlock_(date);
  // Only the second unlock counts, raising the over-unlock count by exactly one.
  unlock_(date);  // already freed: reported, not a double free
  EXPECT_EQ(Host::overUnlockCount(), before + 1);
}

}  // namespace

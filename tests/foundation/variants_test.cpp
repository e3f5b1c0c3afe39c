// Host variants to platform objects inside the real host: the type-code table, scalars, dates,
// arrays of every kind, and object variants through the host class chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "convert/DatesBothWays.h"
#include "convert/VariantsFromHost.h"
#include "host/arrays/HostArray.h"
#include "host/builtins/Variant.h"
#include "host/objects/HostObject.h"
#include "host/strings/HostString.h"
#include "host/strings/HostText.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/foundation/FoundationHost.h"

namespace zvk::foundation_test {
namespace {

using namespace plugin;
using host::ArrayRef;
using host::HostValue;
using host::ObjectRef;

ObjectRef variantOf(const HostValue& value) { return foundationHost().newVariant(value); }
// The array's reference is adopted into the HostValue, so the caller gives up its own and the
// variant keeps the array.
ObjectRef arrayVariant(REALarray array) {
  ObjectRef variant = variantOf(HostValue(ArrayRef::adopt(array)));
  return variant;
}
ObjectRef textVariant(const char* characters) {
  // The test's text reference is released once the variant holds the text. The TearDown leak check
  // would report it otherwise.
  RuntimeText text = host::newText(characters);
  ObjectRef variant = ObjectRef::adopt(
      host::newVariant(host::RawValue::ofPointer(host::ValueType::Text, const_cast<RuntimeTextStruct*>(text))));
  host::unlockText(text);
  return variant;
}

class Variants : public FoundationTest {};

TEST_F(Variants, NilGivesNil) { EXPECT_EQ(GetVariantAsNSObject(nullptr), nullptr); }

// The variant and expected fields are factories, so each row's objects are made inside the loop
// and released with its iteration.
struct TypeCodeCase {
  int32_t code;
  std::function<ObjectRef()> variant;
  std::function<NSObject*()> expected;  // nil: nil
};

// Each code reported for a variant whose value the host reads as the row's kind.
TEST_F(Variants, TypeCodesChooseTheConversion) {
  auto int32 = [] { return variantOf(HostValue::int32(42)); };
  auto string = [] { return variantOf(HostValue("s")); };
  auto int32Array = [] { return arrayVariant(host::newNumberArray(std::vector<int32_t>{7})); };
  auto nothing = []() -> NSObject* { return nullptr; };
  auto theString = []() -> NSObject* { return NSSTR("s"); };
  // For code 11 the expectations read the value's low byte: 256 is 0x100 with low byte 0 and gives
  // false, while 0x102 has low byte 2 and gives true.
  std::vector<TypeCodeCase> cases = {
      {2, int32, [] { return NSNumber::numberWithLong(42); }},
      {16, int32, [] { return NSNumber::numberWithLong(42); }},
      {3, [] { return variantOf(HostValue::int64(int64_t{1} << 40)); },
       [] { return NSNumber::numberWithLongLong(int64_t{1} << 40); }},
      {4, [] { return variantOf(HostValue::single(1.5f)); }, [] { return NSNumber::numberWithFloat(1.5f); }},
      {5, [] { return variantOf(HostValue(2.25)); }, [] { return NSNumber::numberWithDouble(2.25); }},
      {6, [] { return variantOf(HostValue(2.25)); }, [] { return NSNumber::numberWithDouble(2.25); }},
      {11, [] { return variantOf(HostValue(true)); }, [] { return NSNumber::numberWithBool(true); }},
      {11, [] { return variantOf(HostValue::int32(256)); }, [] { return NSNumber::numberWithBool(false); }},
      {11, [] { return variantOf(HostValue::int32(0x102)); }, [] { return NSNumber::numberWithBool(true); }},
      {8, string, theString},
      {18, string, theString},
      {19, string, theString},
      {20, string, theString},
      {21, string, theString},
      {23, string, theString},
      {37, string, theString},
      {0x1002, int32Array, [] { return NSArray::arrayWithObject(NSNumber::numberWithLong(7)); }},
  };
  // Each of these codes, reported for a perfectly convertible int32 variant, must give nil: the
  // code alone decides whether any conversion runs.
  for (int32_t code : {0, 1, 10, 12, 13, 14, 15, 17, 22, 24, 30, 36, 38, 0x1000, 0x1001, 0x100A, 0x100C, 0x1024})
    cases.push_back({code, int32, nothing});
  // An array of a kind without a conversion gives nil, not an empty array.
  cases.push_back({0x1006, int32Array, nothing});
  // The same code with a double array also gives nil, so the element kind of the array does not
  // rescue it.
  cases.push_back({0x1006, [] { return arrayVariant(host::newNumberArray(std::vector<double>{1})); }, nothing});

  for (const TypeCodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type code 0x" << std::hex << c.code);
    ObjectRef variant = c.variant();
    // From here on the plug-in's VarType call sees c.code for this variant. TearDown's
    // forgetTypeCodes clears it after the test.
    reportTypeCode(variant.get(), c.code);
    // Comparing shown text avoids depending on object identity; nil on both sides compares as
    // "nil".
    EXPECT_EQ(shown(GetVariantAsNSObject(variant.get())), shown(c.expected()));
  }
}

// The host's own type codes for the kinds it makes.
TEST_F(Variants, ScalarsKeepTheirValues) {
  struct Case {
    const char* name;
    ObjectRef variant;
    NSObject* expected;
  };
  // Expected objects are made by the platform directly. The UInt64 row with all 64 bits set must
  // come out as the signed value -1, bits unchanged.
  const Case cases[] = {
      {"Int32", variantOf(HostValue::int32(-42)), NSNumber::numberWithLong(-42)},
      {"Int64 beyond 32 bits", variantOf(HostValue::int64(-(int64_t{3} << 40))),
       NSNumber::numberWithLongLong(-(int64_t{3} << 40))},
      {"UInt64 keeps its bits", variantOf(HostValue::uint64(~uint64_t{0})), NSNumber::numberWithLongLong(-1)},
      {"Single", variantOf(HostValue::single(0.1f)), NSNumber::numberWithFloat(0.1f)},
      {"Double", variantOf(HostValue(1e300)), NSNumber::numberWithDouble(1e300)},
      {"Boolean true", variantOf(HostValue(true)), NSNumber::numberWithBool(true)},
      {"Boolean false", variantOf(HostValue(false)), NSNumber::numberWithBool(false)},
      {"String", variantOf(HostValue("Grüße")), NSSTR("Grüße")},
      {"empty String", variantOf(HostValue("")), NSSTR("")},
      {"Text", textVariant("naïve"), NSSTR("naïve")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards against a variant the host failed to make before it is dereferenced.
    ASSERT_TRUE(c.variant);
    EXPECT_EQ(shown(GetVariantAsNSObject(c.variant.get())), shown(c.expected));
  }
}

ObjectRef newDate(int year, int month, int day, int hour, int minute, int second) {
  // Sets each field through the host's own properties, one at a time in the listed order.
  ObjectRef date = foundationHost().newInstance("Date");
  const std::pair<const char*, int> fields[] = {{"Year", year}, {"Month", month},   {"Day", day},
                                                {"Hour", hour}, {"Minute", minute}, {"Second", second}};
  for (const auto& [name, value] : fields) foundationHost().set(date, name, HostValue::int32(value));
  return date;
}

TEST_F(Variants, DateBecomesItsCalendarDate) {
  ObjectRef date = newDate(2021, 3, 4, 5, 6, 7);
  auto* converted = dynamic_cast<NSDate*>(GetVariantAsNSObject(date.get()));
  ASSERT_NE(converted, nullptr);
  // Compared against NewNSDate's result rather than a fixed interval, so the check does not depend
  // on the machine's time zone.
  EXPECT_EQ(converted->timeIntervalSinceReferenceDate(), NewNSDate(date.get())->timeIntervalSinceReferenceDate());
  // A count of 1 means the conversion took no lasting reference on the date.
  EXPECT_EQ(host::referenceCount(date.get()), 1);
}

// Appends elements one by one, so null entries can stand in the array, which the list-based makers
// above do not take.
REALarray arrayWithHole(host::ArrayElementType type, const std::vector<const void*>& elements) {
  REALarray array = host::newHostArray(type);
  for (const void* element : elements) host::appendArrayElement(array, element);
  return array;
}

// Whole arrays read from the storage (old hosts) or through the get procedure (new hosts, whose
// storage word faults when read).
TEST_F(Variants, ArraysOfEveryKind) {
  ObjectRef one = variantOf(HostValue::int32(1));
  ObjectRef word = variantOf(HostValue("w"));
  ObjectRef date = newDate(2020, 1, 2, 3, 4, 5);
  REALstring a = host::newHostString("a"), c = host::newHostString("c");
  RuntimeText t = host::newText("t");
  struct Case {
    const char* name;
    REALarray array;
    NSObject* expected;
  };
  // Converted ahead of the table, so the dates row has its expected object.
  NSObject* converted = NewNSDate(date.get());
  const Case cases[] = {
      {"Int32", host::newNumberArray(std::vector<int32_t>{1, -2}),
       NSArray::arrayWithObjects({NSNumber::numberWithLong(1), NSNumber::numberWithLong(-2)})},
      {"Int64", host::newNumberArray(std::vector<int64_t>{int64_t{1} << 40}),
       NSArray::arrayWithObject(NSNumber::numberWithLongLong(int64_t{1} << 40))},
      {"Single", host::newNumberArray(std::vector<float>{0.5f, 2}),
       NSArray::arrayWithObjects({NSNumber::numberWithFloat(0.5f), NSNumber::numberWithFloat(2)})},
      {"Double", host::newNumberArray(std::vector<double>{0.25}),
       NSArray::arrayWithObject(NSNumber::numberWithDouble(0.25))},
      {"Boolean", host::newNumberArray(std::vector<bool>{true, false}),
       NSArray::arrayWithObjects({NSNumber::numberWithBool(true), NSNumber::numberWithBool(false)})},
      {"strings keep their length", arrayWithHole(host::ArrayElementType::String, {a, nullptr, c}),
       NSArray::arrayWithObjects({NSSTR("a"), NSSTR(""), NSSTR("c")})},
      {"texts keep their length", arrayWithHole(host::ArrayElementType::Text, {nullptr, t}),
       NSArray::arrayWithObjects({NSSTR(""), NSSTR("t")})},
      {"objects leave nil out", arrayWithHole(host::ArrayElementType::Object, {word.get(), nullptr, one.get()}),
       NSArray::arrayWithObjects({NSSTR("w"), NSNumber::numberWithLong(1)})},
      {"dates leave nil out", arrayWithHole(host::ArrayElementType::Date, {nullptr, date.get()}),
       NSArray::arrayWithObject(converted)},
      {"empty", host::newNumberArray(std::vector<int32_t>{}), NSArray::array()},
  };
  // Released after the arrays are built, since the arrays hold their own references.
  host::unlockString(a);
  host::unlockString(c);
  host::unlockText(t);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ObjectRef variant = arrayVariant(row.array);
    NSObject* result = GetVariantAsNSObject(variant.get());
    // Every array result, even the empty one, must be mutable. Strings and texts keep a null as
    // "", while object and date arrays drop it.
    EXPECT_NE(dynamic_cast<NSMutableArray*>(result), nullptr);
    EXPECT_EQ(shown(result), shown(row.expected));
  }
  // Counts of 1 show the conversions gave back every reference taken on the elements.
  EXPECT_EQ(host::referenceCount(one.get()), 1);
  EXPECT_EQ(host::referenceCount(date.get()), 1);
}

// Without the host's copy of a text, its characters come through a variant of it.
TEST_F(Variants, TextArraysWithoutTextCopies) {
  ObjectRef variant = arrayVariant(host::newTextArray({"früh", "", "spät"}));
  // Switched back before the comparison, so the refusal covers only this one conversion and no
  // later test.
  refuseTextCopies(true);
  std::string converted = shown(GetVariantAsNSObject(variant.get()));
  refuseTextCopies(false);
  EXPECT_EQ(converted, "(\"früh\", \"\", \"spät\")");
}

// Object arrays hold any variant, arrays and dictionaries included.
TEST_F(Variants, ObjectArraysConvertTheirElementsWhole) {
  ObjectRef inner = arrayVariant(host::newStringArray({"x", "y"}));
  ObjectRef outer = arrayVariant(host::newObjectArray({inner.get()}));
  // The inner string array converts whole, giving an array nested in an array.
  EXPECT_EQ(shown(GetVariantAsNSObject(outer.get())), "((\"x\", \"y\"))");
}

TEST_F(Variants, MemoryBlockGivesACopyOfItsBytes) {
  auto newBlock = reinterpret_cast<abi::HostFunctions::newMemoryBlock>(host::Host::resolve("newMemoryBlock"));
  ObjectRef block = ObjectRef::adopt(reinterpret_cast<REALobject>(newBlock(3)));
  auto getPtr = reinterpret_cast<abi::HostFunctions::memoryBlockGetPtr>(host::Host::resolve("memoryBlockGetPtr"));
  auto* bytes = static_cast<unsigned char*>(getPtr(reinterpret_cast<REALmemoryBlock>(block.get())));
  // Bytes 1, 0, 0xFF, including a zero in the middle, so a copy that stopped at a zero byte would
  // show.
  bytes[0] = 1, bytes[1] = 0, bytes[2] = 0xFF;
  auto* data = dynamic_cast<NSData*>(GetVariantAsNSObject(block.get()));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->length(), 3u);
  // A different address shows the data holds its own copy, not a pointer into the block.
  EXPECT_NE(data->bytes(), bytes);
  EXPECT_EQ(std::memcmp(data->bytes(), "\x01\x00\xFF", 3), 0);
  EXPECT_EQ(host::referenceCount(block.get()), 1);

  ObjectRef empty = ObjectRef::adopt(reinterpret_cast<REALobject>(newBlock(0)));
  // A zero-length block gives nil, not empty data.
  EXPECT_EQ(GetVariantAsNSObject(empty.get()), nullptr);
}

TEST_F(Variants, FolderItemOfAMissingFileGivesTheURLItWouldHave) {
  std::string folder = std::filesystem::temp_directory_path().string();
  ObjectRef item = foundationHost().newFolderItem(folder + "/zvk-not-there.txt");
  auto* url = dynamic_cast<NSURL*>(GetVariantAsNSObject(item.get()));
  ASSERT_NE(url, nullptr);
  // The path is a copy the test owns, released with CFRelease below.
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  // The temp path is not canonical here, so the expected path shows that the conversion resolves
  // the folder even though the file does not exist.
  std::string canonicalFolder = std::filesystem::canonical(folder).string();
  EXPECT_EQ(std::string(path->UTF8String()), canonicalFolder + "/zvk-not-there.txt");
  CFRelease(path);
}

TEST_F(Variants, HostDictionaryBecomesADictionary) {
  ObjectRef key = variantOf(HostValue("k")), value = variantOf(HostValue::int32(3));
  ObjectRef dictionary = newHostDictionary({{key.get(), value.get()}});
  EXPECT_EQ(shown(GetVariantAsNSObject(dictionary.get())), "{\"k\": " + shown(NSNumber::numberWithLong(3)) + "}");
}

// A platform object owned by the test, stored as a wrapper's Handle.
ObjectRef wrapperHolding(const char* hostClass, NSObject* object) {
  // No constructor runs. The instance then owns one retain on the object through its Handle.
  ObjectRef instance = ObjectRef::adopt(REALnewInstance(hostClass));  // no constructor run
  setHandle(instance.get(), object->retain());
  return instance;
}

// Instances of wrapper classes and their subclasses give back exactly the object they wrap.
TEST_F(Variants, WrapperInstancesGiveTheirHandle) {
  Ref<NSObject> object = adopt(new NSObject());
  for (const char* hostClass : {"NSPredicateZVK", "NSCompoundPredicateZVK", "NSComparisonPredicateZVK",
                                "NSExpressionZVK", "NSObjectZVK", "NSNotificationZVK"}) {
    SCOPED_TRACE(hostClass);
    ObjectRef instance = wrapperHolding(hostClass, object.get());
    EXPECT_EQ(GetVariantAsNSObject(instance.get()), object.get());
    // Two: the test's Ref and the wrapper's retain. The conversion handed back the object without
    // keeping another.
    EXPECT_EQ(object->retainCount(), 2u);
  }
  ObjectRef empty = ObjectRef::adopt(REALnewInstance("NSPredicateZVK"));
  // A wrapper with no Handle gives nil.
  EXPECT_EQ(GetVariantAsNSObject(empty.get()), nullptr);
}

TEST_F(Variants, CoreFoundationWrappersGiveTheirObject) {
  Ref<NSObject> object = adopt(new NSObject());
  for (const char* hostClass : {"CFObjectZVK", "CGColorZVK"}) {
    SCOPED_TRACE(hostClass);
    ObjectRef instance = wrapperHolding(hostClass, object.get());
    EXPECT_EQ(GetVariantAsNSObject(instance.get()), object.get());
  }
}

TEST_F(Variants, GeometryInstancesGiveValues) {
  struct Case {
    const char* hostClass;
    std::function<void(REALobject)> store;
    NSValue* expected;
  };
  const Case cases[] = {
      {"NSRectZVK", [](REALobject o) { storeInInstanceData(o, NSMakeRect(1, 2, 3, 4)); },
       NSValue::valueWithRect(NSMakeRect(1, 2, 3, 4))},
      {"NSSizeZVK", [](REALobject o) { storeInInstanceData(o, NSMakeSize(5.5f, 6)); },
       NSValue::valueWithSize(NSMakeSize(5.5f, 6))},
      {"NSPointZVK", [](REALobject o) { storeInInstanceData(o, NSMakePoint(-1, 0.25f)); },
       NSValue::valueWithPoint(NSMakePoint(-1, 0.25f))},
      {"NSRangeZVK", [](REALobject o) { storeInInstanceData(o, NSMakeRange(7, 0xFFFFFFFFu)); },
       NSValue::valueWithRange(NSMakeRange(7, 0xFFFFFFFFu))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostClass);
    // storeInInstanceData writes the raw value at the instance-data offset, where the geometry
    // classes keep their 32-bit fields.
    ObjectRef instance = foundationHost().newInstance(c.hostClass);
    c.store(instance.get());
    auto* value = dynamic_cast<NSValue*>(GetVariantAsNSObject(instance.get()));
    ASSERT_NE(value, nullptr);
    // The C type and the value must both match, so a rect cannot come back as another geometry
    // kind.
    EXPECT_STREQ(value->objCType(), c.expected->objCType());
    EXPECT_TRUE(value->isEqual(c.expected));
  }
  ObjectRef rect = foundationHost().newInstance("NSRectZVK");
  storeInInstanceData(rect.get(), NSMakeRect(1, 2, 3, 4));
  // Reads the rect back field by field, checking that origin and size are not swapped.
  NSRect read = static_cast<NSValue*>(GetVariantAsNSObject(rect.get()))->rectValue();
  EXPECT_EQ(read.origin.x, 1);
  EXPECT_EQ(read.origin.y, 2);
  EXPECT_EQ(read.size.width, 3);
  EXPECT_EQ(read.size.height, 4);
}

// Time classes and unknown host objects depend on what the sibling plug-in added to the platform.
TEST_F(Variants, WithoutTheSiblingTimeValuesAndOtherObjectsGiveNil) {
  Ref<NSObject> object = adopt(new NSObject());
  ObjectRef time = wrapperHolding("CMTimeZVK", object.get());
  // Without the platform class methods this test never adds, a time wrapper and an unknown host
  // object both give nil.
  EXPECT_EQ(GetVariantAsNSObject(time.get()), nullptr);
  ObjectRef exception = foundationHost().newInstance("RuntimeException");
  EXPECT_EQ(GetVariantAsNSObject(exception.get()), nullptr);
}

// Class methods the child process adds. One wraps the host object's own address, the other that
// address plus one, so the two conversion paths can be told apart.
NSObject* valueForTime(Class, REALobject object) { return NSValue::valueWithPointer(object); }
NSObject* wrapHostObject(Class, REALobject object) {
  return NSValue::valueWithPointer(reinterpret_cast<const char*>(object) + 1);
}

TEST_F(Variants, WithTheSiblingTimeValuesAndOtherObjectsComeFromIt) {
  // Runs in a child process because class methods added to the platform stay for the rest of the
  // process and would change the nil results of the test above.
  ZVK_FOUNDATION_IN_CHILD({
    class_addClassMethod(NSValue::classObject(), "valueWithCMTimeZVK:", &valueForTime);
    Class wrapper = objc_allocateClassPair(NSObject::classObject(), "ZVKREALobjectWrapper");
    objc_registerClassPair(wrapper);
    class_addClassMethod(wrapper, "wrap:", &wrapHostObject);
    AutoreleasePool pool;
    ObjectRef time = foundationHost().newInstance("CMTimeZVK");
    auto* value = dynamic_cast<NSValue*>(GetVariantAsNSObject(time.get()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->pointerValue(), time.get());
    ObjectRef exception = foundationHost().newInstance("RuntimeException");
    value = dynamic_cast<NSValue*>(GetVariantAsNSObject(exception.get()));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->pointerValue(), reinterpret_cast<const char*>(exception.get()) + 1);
  });
}

// Old hosts' arrays are read in their storage, without a host call per element; newer hosts'
// through the accessor (their storage word is an inaccessible page: reading it would fault).
TEST_F(Variants, ArrayElementsComeFromTheStorageOnlyOnOldHosts) {
  ObjectRef numbers = arrayVariant(host::newNumberArray(std::vector<double>{1, 2, 3}));
  ObjectRef strings = arrayVariant(host::newStringArray({"a", "b"}));
  int before = elementAccessorCallCount();
  GetVariantAsNSObject(numbers.get());
  GetVariantAsNSObject(strings.get());
  // Five is the 3 numbers plus 2 strings, matching one counted accessor call per element on newer
  // hosts. Old hosts make none.
  EXPECT_EQ(elementAccessorCallCount() - before, hostExposesArrayStorage() ? 0 : 5);
}

}  // namespace
}  // namespace zvk::foundation_test

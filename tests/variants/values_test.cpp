// Platform values to host variants: nothing, booleans and numbers by type code, strings, URLs,
// data as memory blocks, arrays and sets as host arrays, dictionaries as host dictionaries.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/DictionariesToHost.h"
#include "convert/VariantsToHost.h"
#include "host/arrays/HostArray.h"
#include "host/objects/HostObject.h"
#include "platform/runtime/Ref.h"
#include "plugin/HostEntryTable.h"
#include "tests/variants/VariantHost.h"

namespace zvk::variant_test {
namespace {

using host::HostValue;
using host::ObjectRef;
using plugin::NewVariantFromNSObject;
using Kind = HostValue::Kind;

using Values = VariantTest;

// The variant of a platform object, owned by the test.
ObjectRef variantOf(NSObject* object) { return ObjectRef::adopt(NewVariantFromNSObject(object)); }

// Both a null pointer and NSNull give a nil variant rather than an object.
TEST_F(Values, NothingGivesNil) {
  EXPECT_EQ(NewVariantFromNSObject(nullptr), nullptr);
  EXPECT_EQ(NewVariantFromNSObject(NSNull::null()), nullptr);
}

TEST_F(Values, BooleanConstantsGiveBooleans) {
  for (bool value : {false, true}) {
    SCOPED_TRACE(value);
    // The CoreFoundation boolean constants are passed in as platform objects; only these give a
    // Boolean variant.
    ObjectRef variant =
        variantOf(const_cast<NSObject*>(static_cast<const NSObject*>(value ? kCFBooleanTrue : kCFBooleanFalse)));
    HostValue read = valueOf(variant.get());
    EXPECT_EQ(read.kind(), Kind::Boolean);
    EXPECT_EQ(read.toBool(), value);
  }
}

// One number conversion: a label starting with the type code, a maker, the expected variant kind
// and its value.
struct NumberCase {
  const char* name;
  NSNumber* (*make)();
  Kind kind;
  double value;  // exact for every case below
};

// 'c' counts as Boolean (65 is true); narrower unsigned types fit Int32; 4000000000 needs UInt32;
// -2^31 still fits Int32; 64-bit values become Int64 or UInt64.
const NumberCase kNumberCases[] = {
    {"c 65 is true", [] { return NSNumber::numberWithChar(65); }, Kind::Boolean, 1},
    {"c 0 is false", [] { return NSNumber::numberWithChar(0); }, Kind::Boolean, 0},
    {"C 200", [] { return NSNumber::numberWithUnsignedChar(200); }, Kind::Int32, 200},
    {"s -5", [] { return NSNumber::numberWithShort(-5); }, Kind::Int32, -5},
    {"S 65535", [] { return NSNumber::numberWithUnsignedShort(65535); }, Kind::Int32, 65535},
    {"i -7", [] { return NSNumber::numberWithInt(-7); }, Kind::Int32, -7},
    {"I 4000000000", [] { return NSNumber::numberWithUnsignedInt(4000000000u); }, Kind::UInt32, 4000000000.0},
    {"l -9", [] { return NSNumber::numberWithLong(-9); }, Kind::Int32, -9},
    {"L 4000000000", [] { return NSNumber::numberWithUnsignedLong(4000000000ul); }, Kind::UInt32, 4000000000.0},
    {"l -2^31 fits 32 bits", [] { return NSNumber::numberWithLong(-2147483648l); }, Kind::Int32, -2147483648.0},
#if LONG_MAX > INT32_MAX
    // The machine's long is wider than 32 bits here: a value that needs the width keeps it.
    {"l 2^31 (a wide long)", [] { return NSNumber::numberWithLong(1l << 31); }, Kind::Int64, 2147483648.0},
    {"l -2^40 (a wide long)", [] { return NSNumber::numberWithLong(-(1l << 40)); }, Kind::Int64, -1099511627776.0},
    {"L 2^32 (a wide long)", [] { return NSNumber::numberWithUnsignedLong(1ul << 32); }, Kind::UInt64, 4294967296.0},
    {"L 2^40 (a wide long)", [] { return NSNumber::numberWithUnsignedLong(1ul << 40); }, Kind::UInt64, 1099511627776.0},
#endif
    {"q -2^40", [] { return NSNumber::numberWithLongLong(-(1ll << 40)); }, Kind::Int64, -1099511627776.0},
    {"Q 2^40", [] { return NSNumber::numberWithUnsignedLongLong(1ull << 40); }, Kind::UInt64, 1099511627776.0},
    {"f 1.5", [] { return NSNumber::numberWithFloat(1.5f); }, Kind::Single, 1.5},
    {"d 3.5", [] { return NSNumber::numberWithDouble(3.5); }, Kind::Double, 3.5},
};

TEST_F(Values, NumbersGiveTheVariantOfTheirTypeCode) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.name);
    ObjectRef variant = variantOf(c.make());
    HostValue read = valueOf(variant.get());
    EXPECT_EQ(read.kind(), c.kind) << read.describe();
    // Exact comparison holds because each value in the table is exactly representable as a double.
    EXPECT_EQ(read.toDouble(), c.value);
  }
  // Unsigned values keep every bit.
  EXPECT_EQ(valueOf(variantOf(NSNumber::numberWithUnsignedLongLong(~0ull)).get()).toUInt64(), ~0ull);
}

TEST_F(Values, StringsGiveStringVariants) {
  ObjectRef variant = variantOf(NSString::stringWithUTF8String("Grüße"));
  // Type code 8 for a string.
  EXPECT_EQ(varTypeOf(variant.get()), 8);
  EXPECT_EQ(valueOf(variant.get()).string(), "Grüße");
}

TEST_F(Values, DatesGiveHostDates) {
  ObjectRef date = variantOf(NSDate::dateWithTimeIntervalSince1970(0));
  EXPECT_EQ(date.className(), "Date");
  // Type code 7 for a date.
  EXPECT_EQ(varTypeOf(date.get()), 7);
}

// A file of this test's own, removed again.
class TemporaryFile {
 public:
  // Uses the same fixed name every time, overwriting any earlier file, and writes one byte so the
  // file exists.
  TemporaryFile() {
    const char* root = std::getenv("ZVK_TEST_TMP");
    std::filesystem::path folder = std::filesystem::path(root ? root : "/tmp") / "variants";
    std::filesystem::create_directories(folder);
    path_ = (folder / "value.txt").string();
    std::ofstream(path_) << "x";
  }
  ~TemporaryFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(Values, FileURLsGiveFolderItemsOtherURLsTheirText) {
  TemporaryFile file;
  ObjectRef item = variantOf(NSURL::fileURLWithPath(NSString::stringWithUTF8String(file.path().c_str())));
  ASSERT_TRUE(item);
  EXPECT_EQ(item.className(), "FolderItem");
  // The folder item's path must equal the path given, as written.
  EXPECT_EQ(host().folderItemPath(item), file.path());

  ObjectRef web = variantOf(NSURL::URLWithString(NSSTR("https://example.com/a%20b?q=1")));
  // Only a file URL becomes a folder item; other URLs give their text unchanged, escapes included.
  EXPECT_EQ(valueOf(web.get()).string(), "https://example.com/a%20b?q=1");
}

intptr_t blockSize(const ObjectRef& block) { return variantHost().get(block, "Size").toInt64(); }

TEST_F(Values, DataGivesAMemoryBlockWithItsBytes) {
  // Empty data gives nil, not an empty block.
  EXPECT_EQ(NewVariantFromNSObject(NSData::data()), nullptr);
  const unsigned char bytes[] = {0x01, 0x00, 0xFF};
  ObjectRef block = variantOf(NSData::dataWithBytes(bytes, sizeof bytes));
  ASSERT_TRUE(block);
  EXPECT_EQ(block.className(), "MemoryBlock");
  ASSERT_EQ(blockSize(block), 3);
  auto storage =
      static_cast<const unsigned char*>(plugin::REALMemoryBlockGetPtr(reinterpret_cast<REALmemoryBlock>(block.get())));
  EXPECT_EQ(std::vector<unsigned char>(storage, storage + 3), std::vector<unsigned char>(bytes, bytes + 3));
  // A successful conversion leaves no exception raised.
  EXPECT_FALSE(takeRaisedException());
}

TEST_F(Values, DataWithoutAMemoryBlockRaisesOutOfMemory) {
  // Each failure mode of the memory block functions in turn; each must raise the same exception.
  const BlockFailure failures[] = {BlockFailure::noBlock, BlockFailure::blockThrowsBadAlloc, BlockFailure::noStorage};
  for (BlockFailure failure : failures) {
    SCOPED_TRACE(static_cast<int>(failure));
    setBlockFailure(failure);
    long hostObjects = host::Host::liveObjectCount();
    // The 5 in the message below is this data's byte count.
    EXPECT_EQ(NewVariantFromNSObject(NSData::dataWithBytes("abcde", 5)), nullptr);
    ObjectRef raised = takeRaisedException();
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised.className(), "OutOfMemoryException");
    EXPECT_EQ(host().get(raised, "Message").string(), "Failed to allocate a memoryblock with 5 bytes in size.");
    // The raised exception is dropped before counting, so only a block that was never released
    // could remain.
    raised = {};
    EXPECT_EQ(host::Host::liveObjectCount(), hostObjects);  // a block without storage is released
  }
}

// A host array variant taken over by the test.
host::ArrayRef arrayOf(NSObject* collection) {
  // The variant comes with a reference of its own, which the ArrayRef takes over.
  REALobject variant = NewVariantFromNSObject(collection);
  EXPECT_EQ(varTypeOf(variant), 0x1009);  // an array of variants
  return host::ArrayRef::adopt(reinterpret_cast<REALarray>(variant));
}

TEST_F(Values, ArraysKeepTheirElementsInPlaceNilOnesToo) {
  host::ArrayRef array =
      arrayOf(NSArray::arrayWithObjects({NSSTR("first"), NSNull::null(), NSNumber::numberWithInt(5)}));
  ASSERT_EQ(host::arrayCount(array.get()), 3);
  EXPECT_EQ(valueOf(host::arrayElement<REALobject>(array.get(), 0)).string(), "first");
  // NSNull becomes a nil element, and the elements after it stay in place.
  EXPECT_EQ(host::arrayElement<REALobject>(array.get(), 1), nullptr);
  HostValue third = valueOf(host::arrayElement<REALobject>(array.get(), 2));
  EXPECT_EQ(third.kind(), Kind::Int32);
  EXPECT_EQ(third.toInt64(), 5);
  // The array holds the only reference to each element.
  EXPECT_EQ(host::referenceCount(host::arrayElement<REALobject>(array.get(), 0)), 1);

  host::ArrayRef empty = arrayOf(NSArray::array());
  EXPECT_EQ(host::arrayCount(empty.get()), 0);
}

TEST_F(Values, SetsGiveArraysInTheOrderOfTheirObjects) {
  NSSet* set = NSSet::setWithObjects({NSSTR("a"), NSSTR("b")});
  host::ArrayRef array = arrayOf(set);
  // A set has no insertion order, so the expected order is taken from allObjects.
  NSArray* order = set->allObjects();
  ASSERT_EQ(host::arrayCount(array.get()), 2);
  for (intptr_t i = 0; i < 2; ++i) {
    EXPECT_EQ(valueOf(host::arrayElement<REALobject>(array.get(), i)).string(),
              static_cast<NSString*>(order->objectAtIndex(static_cast<NSUInteger>(i)))->UTF8String());
  }
}

// A host dictionary's value for a string key.
HostValue entry(const ObjectRef& dictionary, const char* key) {
  // Looks up a key through the dictionary's Value method; a missing key is not handled here.
  return variantHost().call(dictionary, "Value", {HostValue(key)});
}

TEST_F(Values, NestedCollectionsConvertAllTheWayDown) {
  NSDictionary* inner = NSDictionary::dictionaryWithPairs({{NSSTR("k"), NSSTR("v")}});
  host::ArrayRef array = arrayOf(NSArray::arrayWithObjects({inner, NSArray::arrayWithObject(NSSTR("deep"))}));
  ASSERT_EQ(host::arrayCount(array.get()), 2);
  // retain, not adopt: the array still owns its element.
  ObjectRef dictionary = ObjectRef::retain(host::arrayElement<REALobject>(array.get(), 0));
  EXPECT_EQ(dictionary.className(), "Dictionary");
  EXPECT_EQ(entry(dictionary, "k").string(), "v");
  REALobject nested = host::arrayElement<REALobject>(array.get(), 1);
  EXPECT_EQ(varTypeOf(nested), 0x1009);
  // The inner platform array became a host array of its own, not a string or an object.
  EXPECT_EQ(valueOf(host::arrayElement<REALobject>(reinterpret_cast<REALarray>(nested), 0)).string(), "deep");
}

TEST_F(Values, DictionariesStoreEveryEntryNestedOnesIncluded) {
  NSMutableDictionary* outer = NSMutableDictionary::dictionary();
  outer->setObject(NSNumber::numberWithInt(1), NSSTR("before"));
  outer->setObject(
      NSDictionary::dictionaryWithPairs(
          {{NSSTR("x"), NSNull::null()}, {NSSTR("y"), NSDictionary::dictionaryWithPairs({{NSSTR("z"), NSSTR("zz")}})}}),
      NSSTR("nested"));
  outer->setObject(NSSTR("last"), NSSTR("after"));
  // A number key becomes an Int32 key, which is why the lookup below passes int32(7).
  outer->setObject(NSSTR("number key"), NSNumber::numberWithInt(7));

  // Converted directly, not through the variant chain; the result comes with a reference the
  // ObjectRef takes over.
  ObjectRef dictionary = ObjectRef::adopt(plugin::NSDictionaryRB(outer));
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(dictionary.className(), "Dictionary");
  // Four entries, the number-keyed one included.
  EXPECT_EQ(host().get(dictionary, "Count").toInt64(), 4);
  EXPECT_EQ(entry(dictionary, "before").toInt64(), 1);
  EXPECT_EQ(entry(dictionary, "after").string(), "last");
  EXPECT_EQ(host().call(dictionary, "Value", {HostValue::int32(7)}).string(), "number key");

  ObjectRef nested = entry(dictionary, "nested").objectRef();
  ASSERT_EQ(nested.className(), "Dictionary");
  EXPECT_EQ(host().get(nested, "Count").toInt64(), 2);
  EXPECT_TRUE(host().call(nested, "HasKey", {HostValue("x")}).toBool());
  EXPECT_TRUE(entry(nested, "x").isNil());  // NSNull is stored as nil
  EXPECT_EQ(entry(entry(nested, "y").objectRef(), "z").string(), "zz");

  // Reached through the chain as well.
  ObjectRef throughChain = ObjectRef::adopt(NewVariantFromNSObject(outer));
  // The chain gives a dictionary with the same four entries.
  EXPECT_EQ(host().get(throughChain, "Count").toInt64(), 4);
}

TEST_F(Values, EmptyAndNilDictionaries) {
  ObjectRef empty = ObjectRef::adopt(plugin::NSDictionaryRB(NSDictionary::dictionary()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(host().get(empty, "Count").toInt64(), 0);
  // A null dictionary gives null, while an empty one gives an empty host dictionary.
  EXPECT_EQ(plugin::NSDictionaryRB(nullptr), nullptr);
}

}  // namespace
}  // namespace zvk::variant_test

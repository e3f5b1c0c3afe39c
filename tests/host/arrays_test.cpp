// Host arrays: every element kind through the insert and get procedures, the storage word of
// older hosts and its poison on newer ones, and the references arrays hold on their elements.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/HostFunctionTable.h"
#include "host/HostVersion.h"
#include "host/arrays/HostArray.h"
#include "host/strings/HostString.h"
#include "host/strings/HostText.h"
#include "host/strings/LiveValues.h"

namespace {

using namespace zvk::host;
namespace Fn = zvk::abi::HostFunctions;

// Scans the array function table for an exact name match and casts its address to the requested
// signature. A missing name records a non-fatal failure and returns null, so the rest of the test
// still runs and its expectations report the damage.
template <class Signature>
Signature lookUp(const char* name) {
  for (const HostFunctionEntry& entry : arrayFunctions())
    if (std::strcmp(entry.name, name) == 0) return reinterpret_cast<Signature>(entry.address);
  ADD_FAILURE() << name << " is not offered";
  return nullptr;
}
// Stringizing the same token gives both the table name and the signature type, so the two cannot
// drift apart.
#define HOST(name) lookUp<Fn::name>(#name)

// Object references the arrays take, counted per object.
std::map<REALobject, long> objectReferences;
// Installed as the object lock hook in SetUp. The map creates an entry at zero on first touch, so
// an unlock without a lock drives the count negative and TearDown catches it.
void countLock(REALobject object) { ++objectReferences[object]; }
void countUnlock(REALobject object) { --objectReferences[object]; }

// Gives distinct, stable addresses of bytes in a static buffer, which the arrays only lock and
// unlock and never dereference. n must stay within 0..7.
REALobject fakeObject(int n) {
  static char objects[8];
  return reinterpret_cast<REALobject>(&objects[n]);
}

// Copies out the pointer-sized word seven words into the array header (byte 56 with 8-byte
// pointers). memcpy avoids an unaligned or type-punned load.
const void* storageWord(REALarray array) {
  const void* word;
  std::memcpy(&word, reinterpret_cast<const char*>(array) + 7 * sizeof(void*), sizeof word);
  return word;
}

class HostArrays : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the previous hooks so TearDown can put them back. The map is cleared so each test
    // starts from zero counts.
    previousFunctions_ = setObjectReferenceFunctions({&countLock, &countUnlock});
    objectReferences.clear();
  }
  void TearDown() override {
    // Hooks and host version are restored first, so a failed check below cannot leak a changed
    // version into later tests.
    setObjectReferenceFunctions(previousFunctions_);
    setCurrentHostVersion(version_);
    for (auto [object, count] : objectReferences) EXPECT_EQ(count, 0) << "object " << object;
    // Each baseline is compared with the value captured when the fixture was constructed, so any
    // array, string or text a test leaves alive fails here.
    EXPECT_EQ(liveArrayCount(), arrays_);
    EXPECT_EQ(liveHostStringCount(), strings_);
    EXPECT_EQ(liveTextCount(), texts_);
    EXPECT_EQ(hostValueMisuseCount(), misuses_);
  }
  ObjectReferenceFunctions previousFunctions_{};
  // These initializers run at fixture construction, before SetUp and before any test body changes
  // the version or creates values.
  double version_ = currentHostVersion();
  long arrays_ = liveArrayCount(), strings_ = liveHostStringCount(), texts_ = liveTextCount();
  // A test that deliberately misuses a value raises this expectation itself.
  long misuses_ = hostValueMisuseCount();
};

// Three distinct values of one numeric kind, as their bytes.
struct NumberKind {
  ArrayElementType type;
  size_t size;
  std::vector<std::string> values;
};

template <class T>
NumberKind kind(ArrayElementType type, std::initializer_list<T> values) {
  // Stores each value's object representation. Byte comparison therefore tells -0.0f from +0.0f by
  // its sign bit.
  NumberKind k{type, sizeof(T), {}};
  for (T value : values) k.values.emplace_back(reinterpret_cast<const char*>(&value), sizeof value);
  return k;
}

// Each kind gets extremes of its range where it has them, such as INT32_MIN written as -2147483647
// - 1 and 3.4e38f near the float maximum.
const NumberKind numberKinds[] = {
    kind<int32_t>(ArrayElementType::Int32, {7, -2147483647 - 1, 2147483647}),
    kind<int64_t>(ArrayElementType::Int64, {1, -(int64_t{1} << 62), int64_t{1} << 40}),
    kind<uint8_t>(ArrayElementType::UInt8, {0, 200, 255}),
    kind<float>(ArrayElementType::Single, {1.5f, -0.0f, 3.4e38f}),
    kind<double>(ArrayElementType::Double, {2.5, -1e300, 1e-300}),
    kind<bool>(ArrayElementType::Boolean, {true, false, true}),
};

TEST_F(HostArrays, EveryNumberKindInsertsGetsAndCountsThroughTheProcedures) {
  for (const NumberKind& k : numberKinds) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(k.type));
    EXPECT_EQ(elementSize(static_cast<int32_t>(k.type)), k.size);
    // An upper bound of -1 creates an empty array.
    REALarray array = HOST(RuntimeArrayCreateSingleDimBoundedArray)(static_cast<int32_t>(k.type), -1);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(HOST(RuntimeUBound)(array), -1);
    REALArrayInsertProc insert = HOST(RuntimeArrayDirectGetInsertProc)(array);
    REALArrayGetProc get = HOST(RuntimeArrayDirectGetGetProc)(array);
    // Inserting in the middle moves later elements up: 0, 2, then 1 between them.
    insert(array, 0, k.values[0].data());
    // Traced: [v0], then [v0, v2], then v1 at index 1 pushes v2 up to give [v0, v1, v2].
    insert(array, 1, k.values[2].data());
    insert(array, 1, k.values[1].data());
    // Index 9 is past the count of 3, so the test expects the upper bound to stay 2.
    insert(array, 9, k.values[0].data());  // beyond the end: nothing
    ASSERT_EQ(HOST(RuntimeUBound)(array), 2);
    for (intptr_t i = 0; i < 3; ++i) {
      char out[16];
      // The 0xAB fill shows whether get writes beyond the element's own size. Sixteen bytes covers
      // the widest kind, at 8.
      std::memset(out, 0xAB, sizeof out);
      get(array, i, out);
      EXPECT_EQ(std::string(out, k.size), k.values[static_cast<size_t>(i)]) << "index " << i;
      EXPECT_EQ(static_cast<unsigned char>(out[k.size]), 0xAB) << "wrote past the natural size";
    }
    // -1 and 3 lie just outside the valid indices 0..2.
    for (intptr_t bad : {intptr_t{-1}, intptr_t{3}}) {
      char out[16];
      std::memset(out, 0xAB, sizeof out);
      get(array, bad, out);
      EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xAB) << "a bad index leaves out untouched";
    }
    // A null value pointer inserts an all-zero element at the front, making four elements.
    insert(array, 0, nullptr);
    char out[16];
    get(array, 0, out);
    EXPECT_EQ(std::string(out, k.size), std::string(k.size, '\0')) << "null inserts a zero";
    // Drops the creation reference, so TearDown's live-array count returns to its baseline.
    unlockArray(array);
  }
}

TEST_F(HostArrays, OldHostsFindTheElementsThroughWordSeven) {
  // Every version here is at or below 2015.011, the last that still exposes element storage
  // through word seven.
  for (double version : {0.0, 2012.0, 2015.011}) {
    SCOPED_TRACE(version);
    setCurrentHostVersion(version);
    REALarray numbers =
        HOST(RuntimeArrayCreateSingleDimBoundedArray)(static_cast<int32_t>(ArrayElementType::Int32), -1);
    EXPECT_EQ(storageWord(numbers), nullptr) << "no storage yet";
    // Growing one element at a time reallocates the storage, and the word must follow the latest
    // buffer each time.
    for (int32_t i = 0; i < 100; ++i) appendArrayElement(numbers, &i);  // moves the storage several times
    auto* elements = static_cast<const int32_t*>(storageWord(numbers));
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(elements[i], i);

    REALarray doubles = newNumberArray(std::vector<double>{0.25, -8.0});
    EXPECT_EQ(static_cast<const double*>(storageWord(doubles))[1], -8.0);
    REALarray bytes = newNumberArray(std::vector<uint8_t>{3, 4, 5});
    EXPECT_EQ(static_cast<const uint8_t*>(storageWord(bytes))[2], 5);

    REALarray strings = newStringArray({"zero", "one"});
    auto* references = static_cast<const REALstring*>(storageWord(strings));
    EXPECT_EQ(hostStringUTF8(references[1]), "one") << "one pointer per reference";

    // A bound of 2 creates three zero-filled elements, so index 2 reads 0.
    REALarray bounded = HOST(RuntimeArrayCreateSingleDimBoundedArray)(static_cast<int32_t>(ArrayElementType::Int64), 2);
    EXPECT_EQ(HOST(RuntimeUBound)(bounded), 2);
    EXPECT_EQ(static_cast<const int64_t*>(storageWord(bounded))[2], 0);
    for (REALarray array : {numbers, doubles, bytes, strings, bounded}) unlockArray(array);
  }
}

TEST_F(HostArrays, NewerHostsFindPoisonInWordSeven) {
  // From 2015.012 on, word seven holds the poison value instead of the storage address.
  for (double version : {2015.012, 2019.0}) {
    setCurrentHostVersion(version);
    REALarray empty = newHostArray(ArrayElementType::String);
    REALarray numbers = newNumberArray(std::vector<int32_t>(50, 1));
    EXPECT_EQ(storageWord(empty), poisonedElementStorage());
    EXPECT_EQ(storageWord(numbers), poisonedElementStorage()) << "also after the storage moved";
    // The helper still reaches the real storage even though the header word is poisoned.
    EXPECT_EQ(arrayElement<int32_t>(numbers, 49), 1);
    unlockArray(empty);
    unlockArray(numbers);
  }
}

TEST(HostArraysDeathTest, ReadingThroughThePoisonFaults) {
  // The threadsafe style re-executes the binary for the child, so the fork does not run beside
  // other threads. The empty pattern accepts any output.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto* poison = static_cast<const volatile int32_t*>(poisonedElementStorage());
        std::fprintf(stderr, "%d\n", *poison);
      },
      "");
}

TEST_F(HostArrays, StringArraysHoldTheirOwnReferences) {
  REALarray array = HOST(RuntimeArrayCreateSingleDimBoundedArray)(3, -1);
  REALstring first = newHostString("first"), third = newHostString("third");
  REALArrayInsertProc insert = HOST(RuntimeArrayDirectGetInsertProc)(array);
  insert(array, 0, first);
  insert(array, 1, nullptr);
  insert(array, 2, third);
  // One reference belongs to the creator and one to the array.
  EXPECT_EQ(hostStringReferences(first), 2);
  // After this, only the array's references keep the two strings alive.
  unlockString(first);
  unlockString(third);

  // The read hands out a fresh reference, which the caller must unlock.
  REALstring read = HOST(RuntimeDirectReadStringArray)(array, 2);
  EXPECT_EQ(hostStringUTF8(read), "third");
  EXPECT_EQ(hostStringReferences(read), 2) << "+1 for the reader";
  unlockString(read);
  // The null slot reads back as null, and index 3 is out of range.
  EXPECT_EQ(HOST(RuntimeDirectReadStringArray)(array, 1), nullptr);
  EXPECT_EQ(HOST(RuntimeDirectReadStringArray)(array, 3), nullptr);
  EXPECT_EQ(HOST(RuntimeDirectReadObjectArray)(array, 0), nullptr) << "not an object array";

  REALstring got = nullptr;
  // The get procedure also adds a reference for the caller.
  HOST(RuntimeArrayDirectGetGetProc)(array)(array, 0, &got);
  EXPECT_EQ(hostStringReferences(got), 2);
  unlockString(got);
  // The null element reads as an empty string.
  EXPECT_EQ(arrayStringsUTF8(array), (std::vector<std::string>{"first", "", "third"}));
  unlockArray(array);  // TearDown: both strings gone with it
}

TEST_F(HostArrays, ObjectArraysLockEachElementAndReleaseItWithTheArray) {
  // Date arrays are expected to lock their elements the same way object arrays do.
  for (ArrayElementType type : {ArrayElementType::Object, ArrayElementType::Date}) {
    REALarray array = newHostArray(type);
    REALArrayInsertProc insert = HOST(RuntimeArrayDirectGetInsertProc)(array);
    insert(array, 0, fakeObject(1));
    insert(array, 0, fakeObject(2));
    insert(array, 2, nullptr);
    // Traced: [1], then [2, 1], then [2, 1, null], then [2, 1, null, 1]. Object 1 is held twice
    // and object 2 once.
    insert(array, 3, fakeObject(1));
    EXPECT_EQ(objectReferences[fakeObject(1)], 2);
    EXPECT_EQ(objectReferences[fakeObject(2)], 1);

    REALobject read = HOST(RuntimeDirectReadObjectArray)(array, 0);
    EXPECT_EQ(read, fakeObject(2));
    EXPECT_EQ(objectReferences[fakeObject(2)], 2);
    // The read added a lock, so the test releases it straight in the counter map.
    countUnlock(read);
    REALobject got = nullptr;
    HOST(RuntimeArrayDirectGetGetProc)(array)(array, 1, &got);
    EXPECT_EQ(got, fakeObject(1));
    countUnlock(got);
    EXPECT_EQ(HOST(RuntimeDirectReadObjectArray)(array, 2), nullptr);
    EXPECT_EQ(HOST(RuntimeDirectReadStringArray)(array, 0), nullptr);

    // A lock and unlock pair leaves the creation reference in place, so the elements stay held
    // until the last array reference goes.
    lockArray(array);
    unlockArray(array);
    EXPECT_EQ(objectReferences[fakeObject(1)], 2) << "still held by the array";
    unlockArray(array);
    EXPECT_EQ(objectReferences[fakeObject(1)], 0);
    EXPECT_EQ(objectReferences[fakeObject(2)], 0);
  }
  // Only the non-null element gets a lock.
  REALarray helper = newObjectArray({fakeObject(3), nullptr});
  EXPECT_EQ(arrayElement<REALobject>(helper, 0), fakeObject(3));
  EXPECT_EQ(objectReferences[fakeObject(3)], 1);
  unlockArray(helper);
}

TEST_F(HostArrays, TextArraysHoldTheirOwnReferences) {
  // Mixes two-byte UTF-8 characters with a four-byte emoji.
  REALarray array = newTextArray({"\u00e9t\u00e9", "\U0001F600"});
  RuntimeText got = nullptr;
  HOST(RuntimeArrayDirectGetGetProc)(array)(array, 1, &got);
  EXPECT_EQ(textUTF8(got), "\U0001F600");
  // One reference belongs to the array and one to the caller of get.
  EXPECT_EQ(textReferences(got), 2);
  unlockText(got);
  unlockArray(array);
}

TEST_F(HostArrays, HelpersReadOnlyTheirOwnKind) {
  REALarray numbers = newNumberArray(std::vector<int64_t>{5, 6});
  EXPECT_EQ(arrayElementType(numbers), ArrayElementType::Int64);
  EXPECT_EQ(arrayElement<int64_t>(numbers, 1), 6);
  // Reading with the wrong element type yields 0 rather than reinterpreting the bytes.
  EXPECT_EQ(arrayElement<int32_t>(numbers, 1), 0) << "another kind";
  EXPECT_EQ(arrayElement<int64_t>(numbers, 2), 0) << "out of range";
  REALarray flags = newNumberArray(std::vector<bool>{false, true});
  EXPECT_TRUE(arrayElement<bool>(flags, 1));
  uint8_t two = 2;
  // Writes a raw byte of 2 into a Boolean slot.
  insertArrayElement(flags, 0, &two);
  EXPECT_TRUE(arrayElement<bool>(flags, 0)) << "any non-zero byte is true";
  EXPECT_EQ(arrayCount(flags), 3);
  unlockArray(numbers);
  unlockArray(flags);
}

TEST_F(HostArrays, BadArgumentsGiveEmptyResults) {
  // Each of these type codes must be rejected.
  for (int32_t type : {0, 11, 99, -3}) EXPECT_EQ(HOST(RuntimeArrayCreateSingleDimBoundedArray)(type, -1), nullptr);
  // Only -1 and above are accepted as an upper bound.
  EXPECT_EQ(HOST(RuntimeArrayCreateSingleDimBoundedArray)(3, -2), nullptr);
  EXPECT_EQ(HOST(RuntimeUBound)(nullptr), -1);
  EXPECT_EQ(HOST(RuntimeArrayDirectGetGetProc)(nullptr), nullptr);
  EXPECT_EQ(HOST(RuntimeArrayDirectGetInsertProc)(nullptr), nullptr);
  EXPECT_EQ(HOST(RuntimeDirectReadStringArray)(nullptr, 0), nullptr);
  EXPECT_EQ(HOST(RuntimeDirectReadObjectArray)(nullptr, 0), nullptr);
  EXPECT_EQ(arrayCount(nullptr), 0);

  REALarray array = newHostArray(ArrayElementType::Int32);
  unlockArray(array);
  testing::internal::CaptureStderr();
  // A second unlock of a freed array is expected to be reported on stderr, naming unlockArray, and
  // counted as a misuse.
  unlockArray(array);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unlockArray"), std::string::npos);
  // Raising the baseline lets TearDown accept the one misuse this test caused on purpose.
  misuses_ += 1;
}

TEST(HostArrayFunctions, OffersEveryArrayFunctionOnce) {
  std::set<std::string> names;
  for (const HostFunctionEntry& entry : arrayFunctions()) {
    // The table must hold each entry with a non-null address and a unique name, and the names must
    // equal this exact set of six.
    EXPECT_NE(entry.address, nullptr);
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " twice";
  }
  EXPECT_EQ(names, (std::set<std::string>{"RuntimeArrayCreateSingleDimBoundedArray", "RuntimeArrayDirectGetInsertProc",
                                          "RuntimeArrayDirectGetGetProc", "RuntimeUBound",
                                          "RuntimeDirectReadStringArray", "RuntimeDirectReadObjectArray"}));
}

}  // namespace

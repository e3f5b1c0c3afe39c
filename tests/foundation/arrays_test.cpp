// Host arrays to platform arrays for arguments, and platform strings into host string arrays,
// inside the real host.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/ArraysBothWays.h"
#include "host/arrays/HostArray.h"
#include "host/objects/HostObject.h"
#include "host/strings/HostString.h"
#include "plugin/HostEntryTable.h"
#include "plugin/WrapperObjects.h"
#include "tests/foundation/FoundationHost.h"

namespace zvk::foundation_test {
namespace {

using namespace plugin;
using host::ArrayRef;
using host::HostValue;
using host::ObjectRef;

// Each call makes a fresh host variant. The ObjectRef holds its one reference.
ObjectRef variantOf(const HostValue& value) { return foundationHost().newVariant(value); }

// adopt takes over the reference newObjectArray returns instead of adding another.
ArrayRef objectArray(const std::vector<REALobject>& objects) { return ArrayRef::adopt(host::newObjectArray(objects)); }

class Arrays : public FoundationTest {};

TEST_F(Arrays, NullArraysGiveNil) {
  // A null array gives nil from every creator. FillStringArray with a null array must just return.
  EXPECT_EQ(CreateVariantArray(nullptr, 0), nullptr);
  EXPECT_EQ(CreateNSObjectArray(nullptr), nullptr);
  EXPECT_EQ(CreateNSStringArray(nullptr), nullptr);
  EXPECT_EQ(CreatePathesArray(nullptr), nullptr);
  FillStringArray(nullptr, NSArray::arrayWithObject(NSSTR("x")));
}

TEST_F(Arrays, EmptyArraysGiveEmptyArrays) {
  ArrayRef objects = objectArray({});
  ArrayRef strings = ArrayRef::adopt(host::newStringArray({}));
  for (NSMutableArray* result : {CreateVariantArray(objects.get(), 0), CreateNSObjectArray(objects.get()),
                                 CreateNSStringArray(strings.get()), CreatePathesArray(objects.get())}) {
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->count(), 0u);
  }
  // With flag 1 an empty array gives nil rather than an empty array, unlike flag 0 above.
  EXPECT_EQ(CreateVariantArray(objects.get(), 1), nullptr);
}

// Every element keeps its position: nil and what converts to nothing stand as NSNull.
TEST_F(Arrays, VariantArraysKeepEveryPosition) {
  ObjectRef five = variantOf(HostValue::int32(5)), word = variantOf(HostValue("w"));
  // The host's RuntimeException has no conversion, so it stands for an element that converts to
  // nothing.
  ObjectRef unconvertible = foundationHost().newInstance("RuntimeException");
  struct Case {
    const char* name;
    std::vector<REALobject> elements;
    std::string expected;
  };
  const std::string fiveShown = shown(NSNumber::numberWithLong(5));
  const Case cases[] = {
      {"nil, 5", {nullptr, five.get()}, "(NSNull, " + fiveShown + ")"},
      {"string, nil, 5", {word.get(), nullptr, five.get()}, "(\"w\", NSNull, " + fiveShown + ")"},
      {"unconvertible object", {unconvertible.get(), word.get()}, "(NSNull, \"w\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrayRef array = objectArray(c.elements);
    // Both flag values must give the same result for these non-empty arrays.
    for (uint8_t flag : {0, 1}) EXPECT_EQ(shown(CreateVariantArray(array.get(), flag)), c.expected);
  }
  // A count of 1 means every reference the conversions took on five was given back.
  EXPECT_EQ(host::referenceCount(five.get()), 1);
}

TEST_F(Arrays, ObjectArraysCollectTheHandles) {
  Ref<NSObject> first = adopt(new NSObject()), second = adopt(new NSObject());
  // Instances no constructor ran, made as the plug-in makes its wrappers.
  ObjectRef a = ObjectRef::adopt(REALnewInstance("NSPredicateZVK")),
            b = ObjectRef::adopt(REALnewInstance("NSExpressionZVK"));
  // Never given a handle, so it is passed over like the nil element. Four elements give two
  // results.
  ObjectRef empty = ObjectRef::adopt(REALnewInstance("NSPredicateZVK"));
  setHandle(a.get(), first->retain());
  setHandle(b.get(), second->retain());
  ArrayRef array = objectArray({a.get(), nullptr, empty.get(), b.get()});
  NSMutableArray* result = CreateNSObjectArray(array.get());
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->count(), 2u);
  EXPECT_EQ(result->objectAtIndex(0), first.get());
  EXPECT_EQ(result->objectAtIndex(1), second.get());
  // Two: the test's reference and the one the host array holds. The conversion kept none.
  EXPECT_EQ(host::referenceCount(a.get()), 2);  // the test's and the array's
}

TEST_F(Arrays, StringArraysLeaveNullStringsOut) {
  ArrayRef array = ArrayRef::adopt(host::newHostArray(host::ArrayElementType::String));
  REALstring first = host::newHostString("first"), third = host::newHostString("dritte Straße");
  // The null element is dropped, so three elements give two strings. The array holds its own
  // references, so the test's are released below.
  for (REALstring element : {first, static_cast<REALstring>(nullptr), third})
    host::appendArrayElement(array.get(), element);
  host::unlockString(first);
  host::unlockString(third);
  EXPECT_EQ(shown(CreateNSStringArray(array.get())), "(\"first\", \"dritte Straße\")");
}

TEST_F(Arrays, FolderItemArraysGiveTheirPaths) {
  // Canonical, so the expected text matches a temp folder reached through symbolic links. The
  // missing file still gives its path, and the nil element is dropped.
  std::string folder = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
  ObjectRef existing = foundationHost().newFolderItem(folder);
  ObjectRef missing = foundationHost().newFolderItem(folder + "/zvk-missing-file.txt");
  ArrayRef array = objectArray({existing.get(), nullptr, missing.get()});
  EXPECT_EQ(shown(CreatePathesArray(array.get())), "(\"" + folder + "\", \"" + folder + "/zvk-missing-file.txt\")");
}

// Empty strings are inserted as null host strings, so the host array has every position.
TEST_F(Arrays, FillStringArrayInsertsEveryElementAtItsIndex) {
  auto create = reinterpret_cast<abi::HostFunctions::RuntimeArrayCreateSingleDimBoundedArray>(
      host::Host::resolve("RuntimeArrayCreateSingleDimBoundedArray"));
  // Made with bound -1, and FillStringArray then grows it to three elements.
  ArrayRef array = ArrayRef::adopt(create(abi::kArrayOfStrings, -1));
  FillStringArray(array.get(), NSArray::arrayWithObjects({NSSTR("a"), NSSTR(""), NSSTR("Ünïcode")}));
  ASSERT_EQ(host::arrayCount(array.get()), 3);
  // The empty string is stored as a null host string, yet reading the strings back still gives "".
  EXPECT_EQ(host::arrayElement<REALstring>(array.get(), 1), nullptr);
  EXPECT_EQ(host::arrayStringsUTF8(array.get()), (std::vector<std::string>{"a", "", "Ünïcode"}));
  // A nil platform array leaves the host array as it was, still three elements.
  FillStringArray(array.get(), nullptr);
  EXPECT_EQ(host::arrayCount(array.get()), 3);
}

TEST_F(Arrays, OldHostsReadTheStorageNewHostsTheAccessors) {
  ObjectRef five = variantOf(HostValue::int32(5)), predicate = ObjectRef::adopt(REALnewInstance("NSPredicateZVK"));
  ObjectRef item = foundationHost().newFolderItem("/");
  ArrayRef variants = objectArray({five.get(), five.get()});
  ArrayRef wrappers = objectArray({predicate.get(), predicate.get()});
  ArrayRef items = objectArray({item.get(), item.get()});
  ArrayRef strings = ArrayRef::adopt(host::newStringArray({"a", "b", "c"}));
  int before = elementAccessorCallCount();
  CreateVariantArray(variants.get(), 0);
  CreateNSObjectArray(wrappers.get());
  CreateNSStringArray(strings.get());
  CreatePathesArray(items.get());
  // Nine is the element total, 2 + 2 + 3 + 2, matching one counted accessor call per element on
  // newer hosts. Old hosts read the storage and make none.
  EXPECT_EQ(elementAccessorCallCount() - before, hostExposesArrayStorage() ? 0 : 9);
}

}  // namespace
}  // namespace zvk::foundation_test

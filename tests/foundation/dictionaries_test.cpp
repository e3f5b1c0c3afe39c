// Host dictionaries to platform dictionaries inside the real host: nesting, nil keys and values,
// and the dictionary methods looked up again for each dictionary.
#include <gtest/gtest.h>

#include "convert/DictionariesFromHost.h"
#include "convert/VariantsFromHost.h"
#include "host/objects/HostObject.h"
#include "tests/foundation/FoundationHost.h"

namespace zvk::foundation_test {
namespace {

using namespace plugin;
using host::HostValue;
using host::ObjectRef;

ObjectRef variantOf(const HostValue& value) { return foundationHost().newVariant(value); }

class HostDictionaries : public FoundationTest {};

TEST_F(HostDictionaries, NullAndEmpty) {
  EXPECT_EQ(NewNSDictionary(nullptr), nullptr);
  ObjectRef empty = newHostDictionary({});
  NSDictionary* converted = NewNSDictionary(empty.get());
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->count(), 0u);
  EXPECT_EQ(dynamic_cast<NSMutableDictionary*>(converted), nullptr);  // the empty immutable one
}

// The entries after a nested dictionary are read with the outer dictionary's methods again.
TEST_F(HostDictionaries, NestedDictionariesBothWaysKeepTheEntriesAfterThem) {
  ObjectRef a = variantOf(HostValue("a")), one = variantOf(HostValue::int32(1));
  ObjectRef x = variantOf(HostValue("x")), y = variantOf(HostValue("y"));
  ObjectRef nested = newHostDictionary({{x.get(), y.get()}});
  ObjectRef inner = variantOf(HostValue("inner")), z = variantOf(HostValue("z"));
  ObjectRef half = variantOf(HostValue(0.5));
  // A dictionary as a key, too.
  ObjectRef keyDictionary = newHostDictionary({{y.get(), x.get()}});
  ObjectRef outer = newHostDictionary(
      {{a.get(), one.get()}, {inner.get(), nested.get()}, {z.get(), half.get()}, {keyDictionary.get(), one.get()}});
  const std::string expected = "{\"a\": " + shown(NSNumber::numberWithLong(1)) +
                               ", \"inner\": {\"x\": \"y\"}, \"z\": " + shown(NSNumber::numberWithDouble(0.5)) +
                               ", {\"y\": \"x\"}: " + shown(NSNumber::numberWithLong(1)) + "}";
  const std::vector<const ObjectRef*> held = {&a, &one, &nested, &inner, &z, &half, &keyDictionary};
  std::vector<intptr_t> references;
  for (const ObjectRef* object : held) references.push_back(host::referenceCount(object->get()));
  EXPECT_EQ(shown(NewNSDictionary(outer.get())), expected);
  // Twice in a row, and through the variant conversion: the methods are loaded again each time.
  EXPECT_EQ(shown(NewNSDictionary(outer.get())), expected);
  EXPECT_EQ(shown(GetVariantAsNSObject(outer.get())), expected);
  for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(host::referenceCount(held[i]->get()), references[i]) << i;
}

// A nil value is stored as NSNull; a key that converts to nothing is stored under NSNull (a second
// one replaces the first); a null key is passed over.
TEST_F(HostDictionaries, NilValuesAndKeys) {
  ObjectRef a = variantOf(HostValue("a")), b = variantOf(HostValue("b")), two = variantOf(HostValue::int32(2));
  ObjectRef first = foundationHost().newInstance("RuntimeException");
  ObjectRef second = foundationHost().newInstance("RuntimeException");
  ObjectRef dictionary = newHostDictionary({{a.get(), nullptr},
                                            {first.get(), a.get()},
                                            {second.get(), b.get()},
                                            {nullptr, two.get()},
                                            {b.get(), two.get()}});
  EXPECT_EQ(shown(NewNSDictionary(dictionary.get())),
            "{\"a\": NSNull, \"b\": " + shown(NSNumber::numberWithLong(2)) + ", NSNull: \"b\"}");
}

}  // namespace
}  // namespace zvk::foundation_test

// Collections: arrays, sets, dictionaries and their CoreFoundation functions, enumerators,
// descriptions, sort descriptors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/collections/CFArray.h"
#include "platform/collections/CFDictionary.h"
#include "platform/collections/NSDictionary.h"
#include "platform/collections/NSSet.h"
#include "platform/collections/NSSortDescriptor.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNull.h"

namespace {

// Each call makes a separate string object; the null-callback dictionary test needs equal strings
// that are distinct objects.
NSString* str(const char* text) { return NSString::stringWithUTF8String(text); }
// A null object prints as "(null)", so a failing expectation shows text instead of dereferencing
// null.
std::string utf8(const NSObject* object) { return object ? object->description()->utf8() : "(null)"; }

// A value that sorts by its number through its own "compare:" and is equal to any CollectionRank of the
// same number.
class CollectionRank : public NSObject {
  ZVK_CLASS(CollectionRank, NSObject)
 public:
  explicit CollectionRank(int value) : value(value) {}
  static CollectionRank* with(int value) { return autoreleased(new CollectionRank(value)); }
  const int value;
  NSString* description() const override { return NSString::stringWithFormat("%d", value); }
  // The dynamic_cast makes a comparison with a string or any other class return false instead of
  // reading a foreign object as a rank.
  bool isEqual(const NSObject* other) const override {
    auto* rank = dynamic_cast<const CollectionRank*>(other);
    return rank && rank->value == value;
  }
  // Equal ranks give equal hashes, which sets and dictionary keys need to find equal objects; rank
  // 7 hashes to 7.
  NSUInteger hash() const override { return static_cast<NSUInteger>(value); }
};
NSComparisonResult compareRanks(NSObject* self, NSObject* other) {
  int a = static_cast<CollectionRank*>(self)->value, b = static_cast<CollectionRank*>(other)->value;
  return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
}
ZVK_DEFINE_CLASS_WITH(CollectionRank, NSObject, [](Class cls) { class_addMethod(cls, "compare:", &compareRanks); });

// A record with values for key-value coding; a nil field reads as nil.
class CollectionPerson : public NSObject {
  ZVK_CLASS(CollectionPerson, NSObject)
 public:
  CollectionPerson(const char* name, int rank, NSDate* born, CollectionPerson* boss = nullptr)
      : name_(retained(NSString::stringWithUTF8String(name))),
        rank_(rank >= 0 ? adopt(new CollectionRank(rank)) : nullptr),
        born_(retained(born)),
        boss_(retained(boss)) {}
  static CollectionPerson* make(const char* name, int rank, NSDate* born = nullptr, CollectionPerson* boss = nullptr) {
    return autoreleased(new CollectionPerson(name, rank, born, boss));
  }
  NSObject* valueForKey(NSString* key) const override {
    std::string name = key->utf8();
    if (name == "name") return name_.get();
    if (name == "rank") return rank_.get();
    if (name == "born") return born_.get();
    if (name == "boss") return boss_.get();
    return NSObject::valueForKey(key);
  }
  std::string name() const { return name_->utf8(); }

 private:
  Ref<NSString> name_;
  Ref<CollectionRank> rank_;
  Ref<NSDate> born_;
  Ref<CollectionPerson> boss_;
};
ZVK_DEFINE_CLASS(CollectionPerson, NSObject);

// Joins names with single spaces so a whole sort result can be compared as one string ("e b d a
// c"). The static_cast means every element must be a CollectionPerson.
std::string namesOf(const NSArray* people) {
  std::string names;
  for (NSObject* person : people->objects())
    names += (names.empty() ? "" : " ") + static_cast<CollectionPerson*>(person)->name();
  return names;
}

// Runs the block and returns the reason of the NSException it raises ("" when none).
std::string reasonRaisedBy(const std::function<void()>& block, NSString** name = nullptr) {
  try {
    block();
  } catch (NSException* exception) {
    if (name) *name = exception->name();
    return exception->reason()->utf8();
  }
  return "";
}

NSObject* nullObject() { return NSNull::null(); }

TEST(Arrays, ElementsAreRetainedUntilRemovedAndNothingLeaks) {
  // The count is taken before the pool scope and checked after it ends, so every object made
  // inside, autoreleased or not, must be freed.
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    // Each Ref starts as the only owner, so each retain count starts at 1.
    Ref<CollectionRank> one = adopt(new CollectionRank(1)), two = adopt(new CollectionRank(2)),
                        three = adopt(new CollectionRank(3));
    Ref<NSMutableArray> array = adopt(new NSMutableArray());
    // Adding one twice plus inserting two at the front gives [two, one, one]. The Ref and two
    // array slots make one's count 3.
    array->addObject(one.get());
    array->addObject(one.get());
    array->insertObject(two.get(), 0);
    EXPECT_EQ(one->retainCount(), 3u);
    // Index 1 holds one, so the array becomes [two, three, one]: one drops to 2 and three rises to
    // 2.
    array->replaceObjectAtIndex(1, three.get());
    EXPECT_EQ(one->retainCount(), 2u);
    EXPECT_EQ(three->retainCount(), 2u);
    {
      // Both the immutable and the mutable copy hold three, which brings it to 4 until the inner
      // scope releases them.
      Ref<NSObject> frozen = adopt(array->copy());
      Ref<NSMutableArray> thawed = adopt(array->mutableCopy());
      EXPECT_NE(frozen.get(), array.get());
      EXPECT_FALSE(frozen->isKindOfClass(NSMutableArray::classObject()));
      // Ref<NSObject>::adopt balances the reference that copy returns, so the shared copy's count
      // ends where it started.
      EXPECT_EQ(Ref<NSObject>::adopt(frozen->copy()).get(), frozen.get());  // immutable copies are shared
      EXPECT_EQ(three->retainCount(), 4u);
    }
    // After this the array is [two, three], and one is held only by its Ref.
    array->removeObject(CollectionRank::with(1));  // equal, not identical
    EXPECT_EQ(one->retainCount(), 1u);
    EXPECT_EQ(utf8(array.get()), "(\n    2,\n    3\n)");
    array->removeObjectAtIndex(0);
    // Appending the array to itself doubles it only once: [three] becomes [three, three], and
    // three's count goes from Ref plus one slot to Ref plus two.
    array->addObjectsFromArray(array.get());
    EXPECT_EQ(array->count(), 2u);
    EXPECT_EQ(three->retainCount(), 3u);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

// In these messages the bounds run from 0 to count-1, an empty array gets its own wording, and
// insertObject may use index count. That is why inserting at 4 into three elements shows [0 .. 3]
// while replacing at 3 shows [0 .. 2].
TEST(Arrays, BadIndexesAndNilRaiseWithThePlatformsMessages) {
  AutoreleasePool pool;
  NSArray* three = NSArray::arrayWithObjects({str("a"), str("b"), str("c")});
  NSMutableArray* mutableThree = three->mutableCopy();
  autoreleased(mutableThree);
  struct Case {
    std::function<void()> block;
    NSString* name;
    std::string reason;
  } cases[] = {
      {[&] { three->objectAtIndex(5); }, NSRangeException,
       "*** -[NSArray objectAtIndex:]: index 5 beyond bounds [0 .. 2]"},
      {[&] { NSArray::array()->objectAtIndex(0); }, NSRangeException,
       "*** -[NSArray objectAtIndex:]: index 0 beyond bounds for empty array"},
      {[&] { mutableThree->addObject(nullptr); }, NSInvalidArgumentException,
       "*** -[NSMutableArray addObject:]: object cannot be nil"},
      {[&] { mutableThree->insertObject(str("x"), 4); }, NSRangeException,
       "*** -[NSMutableArray insertObject:atIndex:]: index 4 beyond bounds [0 .. 3]"},
      {[&] { mutableThree->replaceObjectAtIndex(3, str("x")); }, NSRangeException,
       "*** -[NSMutableArray replaceObjectAtIndex:withObject:]: index 3 beyond bounds [0 .. 2]"},
      {[&] { mutableThree->replaceObjectAtIndex(0, nullptr); }, NSInvalidArgumentException,
       "*** -[NSMutableArray replaceObjectAtIndex:withObject:]: object cannot be nil"},
      {[&] { NSMutableArray::array()->removeObjectAtIndex(0); }, NSRangeException,
       "*** -[NSMutableArray removeObjectAtIndex:]: index 0 beyond bounds for empty array"},
      {[&] { NSArray::arrayWithObject(nullptr); }, NSInvalidArgumentException,
       "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[0]"},
      {[&] {
         // A nil inside an initializer list is reported by its position, here objects[1].
         NSArray::arrayWithObjects({str("a"), nullptr});
       },
       NSInvalidArgumentException,
       "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[1]"},
  };
  for (const Case& c : cases) {
    NSString* name = nullptr;
    EXPECT_EQ(reasonRaisedBy(c.block, &name), c.reason);
    // If a block raises nothing, name stays nullptr and isEqual(nullptr) is false, so a silent
    // block fails here as well as on the empty reason.
    EXPECT_TRUE(c.name->isEqual(name)) << c.reason;
  }
  EXPECT_EQ(utf8(mutableThree), "(\n    a,\n    b,\n    c\n)");  // failed changes left it alone
}

TEST(Arrays, CompareAndSearchByEquality) {
  AutoreleasePool pool;
  NSArray* array = NSArray::arrayWithObjects({str("x"), CollectionRank::with(2), str("x")});
  // The search uses isEqual and returns the first match, which is index 0 even though index 2 is
  // also "x".
  EXPECT_EQ(array->indexOfObject(str("x")), 0u);
  EXPECT_EQ(array->indexOfObject(CollectionRank::with(2)), 1u);
  EXPECT_EQ(array->indexOfObject(CollectionRank::with(3)), NSNotFound);
  // A nil probe answers false instead of raising.
  EXPECT_FALSE(array->containsObject(nullptr));
  NSArray* same = NSArray::arrayWithObjects({str("x"), CollectionRank::with(2), str("x")});
  EXPECT_TRUE(array->isEqual(same));
  EXPECT_EQ(array->hash(), same->hash());
  EXPECT_FALSE(array->isEqual(NSArray::arrayWithObjects({str("x"), CollectionRank::with(2)})));
  EXPECT_FALSE(array->isEqual(str("x")));
  // An NSArray is also a CFArray: CF functions accept it directly and return the same element
  // objects.
  EXPECT_EQ(CFGetTypeID(array), CFArrayGetTypeID());
  EXPECT_TRUE(array->respondsToSelector("_cfTypeID"));
  EXPECT_EQ(CFArrayGetCount(array), 3);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), array->objectAtIndex(1));
}

TEST(Arrays, ValueForKeyMapsTheElementsWithNullForNil) {
  AutoreleasePool pool;
  NSObject* null = nullObject();
  NSArray* people = NSArray::arrayWithObjects({CollectionPerson::make("ann", 2), CollectionPerson::make("bob", -1)});
  // valueForKey on an array returns a new array of each element's answer, and the dynamic_cast
  // checks that an array came back.
  auto* ranks = dynamic_cast<NSArray*>(people->valueForKey(str("rank")));
  ASSERT_NE(ranks, nullptr);
  ASSERT_EQ(ranks->count(), 2u);
  EXPECT_TRUE(ranks->objectAtIndex(0)->isEqual(CollectionRank::with(2)));
  // bob has no rank, so his slot holds the shared NSNull instead of nil, and the result keeps one
  // entry per element.
  EXPECT_EQ(ranks->objectAtIndex(1), null);
  EXPECT_EQ(utf8(people->valueForKeyPath(str("name"))), "(\n    ann,\n    bob\n)");
  // The element's own valueForKey raises for an unknown key, and the raise passes through the
  // array.
  EXPECT_NE(reasonRaisedBy([&] { people->valueForKey(str("height")); }), "");
}

TEST(Arrays, ComparatorSortIsStableAndARaisingComparatorChangesNothing) {
  AutoreleasePool pool;
  NSMutableArray* people = NSMutableArray::array();
  // The ranks in input order are 2, 1, 2, 1, 0. A stable sort gives e (0), then b and d (1) in
  // input order, then a and c (2).
  for (auto [name, rank] : {std::pair{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 0}})
    people->addObject(CollectionPerson::make(name, rank));
  // Each comparison reads "rank" through key-value coding and hands both rank objects to
  // compareRanks.
  auto byRank = [](NSObject* a, NSObject* b) {
    return compareRanks(a->valueForKey(str("rank")), b->valueForKey(str("rank")));
  };
  people->sortUsingComparator(byRank);
  EXPECT_EQ(namesOf(people), "e b d a c");
  std::string reason = reasonRaisedBy([&] {
    people->sortUsingComparator(
        [](NSObject*, NSObject*) -> NSComparisonResult { NSException::raise(NSGenericException, "no order"); });
  });
  EXPECT_EQ(reason, "no order");
  EXPECT_EQ(namesOf(people), "e b d a c");
}

TEST(Enumerators, WalkASnapshotOnceThenGiveNil) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    NSMutableArray* array = NSMutableArray::array();
    for (int i = 0; i < 4; ++i) array->addObject(CollectionRank::with(i));
    // The enumerator is made while the array still holds four ranks.
    NSEnumerator* enumerator = array->objectEnumerator();
    EXPECT_TRUE(enumerator->nextObject()->isEqual(CollectionRank::with(0)));
    array->removeAllObjects();  // the enumerator keeps its own references
    EXPECT_TRUE(enumerator->nextObject()->isEqual(CollectionRank::with(1)));
    // allObjects returns only what is left and uses it up. Afterwards nextObject keeps returning
    // nil and allObjects returns an empty array.
    EXPECT_EQ(utf8(enumerator->allObjects()), "(\n    2,\n    3\n)");
    EXPECT_EQ(enumerator->nextObject(), nullptr);
    EXPECT_EQ(enumerator->nextObject(), nullptr);
    EXPECT_EQ(enumerator->allObjects()->count(), 0u);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Sets, HoldEachEqualObjectOnceInInsertionOrder) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    Ref<CollectionRank> first = adopt(new CollectionRank(3));
    NSMutableSet* set = NSMutableSet::set();
    // The set adds a second reference to first (Ref plus set, so 2).
    set->addObject(first.get());
    // Of the four ranks, only 1 and 2 are new. The later 3 and the repeated 1 are dropped because
    // equal members are already present.
    set->addObjectsFromArray(NSArray::arrayWithObjects(
        {CollectionRank::with(1), CollectionRank::with(3), CollectionRank::with(2), CollectionRank::with(1)}));
    EXPECT_EQ(set->count(), 3u);
    EXPECT_EQ(set->member(CollectionRank::with(3)), first.get());  // the first of equal objects stays
    EXPECT_EQ(first->retainCount(), 2u);
    EXPECT_TRUE(set->containsObject(CollectionRank::with(2)));
    EXPECT_FALSE(set->containsObject(CollectionRank::with(7)));
    // allObjects and the description both keep insertion order. The set's description wraps the
    // array form in braces, and an empty set prints "{()}".
    EXPECT_EQ(utf8(set->allObjects()), "(\n    3,\n    1,\n    2\n)");
    EXPECT_EQ(utf8(set), "{(\n    3,\n    1,\n    2\n)}");
    EXPECT_EQ(utf8(NSSet::set()), "{()}");

    // Same members in another order: equality and hash must not depend on order.
    NSSet* same = NSSet::setWithObjects({CollectionRank::with(2), CollectionRank::with(1), CollectionRank::with(3)});
    EXPECT_TRUE(set->isEqual(same));
    EXPECT_EQ(set->hash(), same->hash());
    // Arrays returned by allObjects above are still alive in the pool and may hold first, so the
    // count is read here rather than assumed.
    NSUInteger held = first->retainCount();
    set->removeObject(CollectionRank::with(3));
    EXPECT_EQ(first->retainCount(), held - 1);
    EXPECT_FALSE(set->isEqual(same));
    // Two equal strings collapse into one member.
    EXPECT_EQ(NSSet::setWithArray(NSArray::arrayWithObjects({str("a"), str("a")}))->count(), 1u);
    EXPECT_EQ(CFGetTypeID(set), CFSetGetTypeID());
    EXPECT_EQ(reasonRaisedBy([&] { set->addObject(nullptr); }), "*** -[NSMutableSet addObject:]: object cannot be nil");

    // The copy is taken before the set is emptied and keeps its own two members, 1 and 2.
    Ref<NSObject> frozen = adopt(set->copy());
    set->removeAllObjects();
    EXPECT_EQ(static_cast<NSSet*>(frozen.get())->count(), 2u);
    NSEnumerator* members = static_cast<NSSet*>(frozen.get())->objectEnumerator();
    // The copy enumerates in insertion order, and 1 is the oldest member left.
    EXPECT_TRUE(members->nextObject()->isEqual(CollectionRank::with(1)));
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Dictionaries, FindEntriesByEqualKeysAndCopyTheKeys) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    // The capacity is only a starting size; the dictionary later holds three entries.
    NSMutableDictionary* dictionary = NSMutableDictionary::dictionaryWithCapacity(4);
    Ref<NSMutableString> key = adopt(new NSMutableString(u"name"));
    Ref<CollectionRank> value = adopt(new CollectionRank(1));
    dictionary->setObject(value.get(), key.get());
    key->setString(str("changed"));  // the dictionary holds its own copy
    EXPECT_EQ(dictionary->objectForKey(str("name")), value.get());
    // The mutated key now reads "changed", which matches no stored key.
    EXPECT_EQ(dictionary->objectForKey(key.get()), nullptr);
    // The value is held by its Ref and the dictionary, and not copied.
    EXPECT_EQ(value->retainCount(), 2u);

    dictionary->setObject(str("v2"), CollectionRank::with(2));
    dictionary->setObject(str("v3"), str("third"));
    dictionary->setObject(str("v2 again"), CollectionRank::with(2));  // replaces in place
    EXPECT_EQ(dictionary->count(), 3u);
    EXPECT_EQ(utf8(dictionary->allKeys()), "(\n    name,\n    2,\n    third\n)");
    // "v2 again" is quoted because it contains a space; bare words print as they are.
    EXPECT_EQ(utf8(dictionary->allValues()), "(\n    1,\n    \"v2 again\",\n    v3\n)");
    EXPECT_EQ(utf8(dictionary->keyEnumerator()->nextObject()), "name");
    // On a dictionary, valueForKey with a plain key returns that entry's object.
    EXPECT_EQ(utf8(dictionary->valueForKey(str("third"))), "v3");

    Ref<NSObject> frozen = adopt(dictionary->copy());
    // The mutable copy is made from the immutable copy, so all three dictionaries share their
    // entries until one changes.
    Ref<NSMutableDictionary> thawed = adopt(static_cast<NSDictionary*>(frozen.get())->mutableCopy());
    EXPECT_TRUE(frozen->isEqual(dictionary));
    EXPECT_EQ(frozen->hash(), dictionary->hash());
    thawed->setObject(str("other"), str("third"));
    // Changing the mutable copy leaves the original alone, so the two are no longer equal.
    EXPECT_FALSE(thawed->isEqual(dictionary));
    // Both copies also hold value, so the count before removal is read rather than assumed.
    NSUInteger held = value->retainCount();
    dictionary->removeObjectForKey(str("name"));
    EXPECT_EQ(value->retainCount(), held - 1);
    EXPECT_EQ(static_cast<NSDictionary*>(frozen.get())->objectForKey(str("name")), value.get());
    EXPECT_EQ(CFGetTypeID(dictionary), CFDictionaryGetTypeID());
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Dictionaries, NilKeysAndObjectsRaise) {
  AutoreleasePool pool;
  NSMutableDictionary* dictionary = NSMutableDictionary::dictionary();
  // The nil-object message names the key it was being stored under.
  EXPECT_EQ(reasonRaisedBy([&] { dictionary->setObject(nullptr, str("k")); }),
            "*** -[NSMutableDictionary setObject:forKey:]: object cannot be nil (key: k)");
  EXPECT_EQ(reasonRaisedBy([&] { dictionary->setObject(str("v"), nullptr); }),
            "*** -[NSMutableDictionary setObject:forKey:]: key cannot be nil");
  EXPECT_EQ(reasonRaisedBy([&] {
              NSDictionary::dictionaryWithPairs({{str("k"), nullptr}});
            }),
            "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil object from objects[0]");
  EXPECT_EQ(dictionary->count(), 0u);
  // A nil key in a lookup answers nil instead of raising, and none of the failed calls above added
  // an entry.
  EXPECT_EQ(dictionary->objectForKey(nullptr), nullptr);
}

TEST(Dictionaries, AtSignKeysReachTheDictionaryItself) {
  AutoreleasePool pool;
  NSDictionary* dictionary = NSDictionary::dictionaryWithPairs({{str("@name"), str("entry")}});
  EXPECT_EQ(utf8(dictionary->objectForKey(str("@name"))), "entry");
  // objectForKey finds the literal "@name" entry. valueForKey drops the "@" and asks the
  // dictionary object itself for "name", which raises.
  std::string reason = reasonRaisedBy([&] { dictionary->valueForKey(str("@name")); });
  EXPECT_NE(reason.find("not key value coding-compliant for the key name"), std::string::npos) << reason;
}

TEST(Dictionaries, ManyRemovalsKeepLookupsRight) {
  AutoreleasePool pool;
  NSMutableDictionary* dictionary = NSMutableDictionary::dictionary();
  // 500 entries: key i maps to value 10i.
  for (int i = 0; i < 500; ++i) dictionary->setObject(CollectionRank::with(i * 10), CollectionRank::with(i));
  // Removing the even keys leaves the 250 odd ones.
  for (int i = 0; i < 500; i += 2) dictionary->removeObjectForKey(CollectionRank::with(i));
  // Putting back every fourth key adds 125 entries with value -i, giving 375.
  for (int i = 0; i < 500; i += 4) dictionary->setObject(CollectionRank::with(-i), CollectionRank::with(i));
  EXPECT_EQ(dictionary->count(), 375u);
  for (int i = 0; i < 500; ++i) {
    NSObject* value = dictionary->objectForKey(CollectionRank::with(i));
    // Odd keys expect 10i, multiples of 4 expect -i, and other even keys expect absence. The
    // marker 1 can never be a stored value, because stored values are 0, negative, or at least 10.
    int expected = i % 2 ? i * 10 : i % 4 == 0 ? -i : 1;
    if (expected == 1)
      EXPECT_EQ(value, nullptr) << i;
    else
      EXPECT_TRUE(CollectionRank::with(expected)->isEqual(value)) << i;
  }
  NSArray* keys = dictionary->allKeys();
  EXPECT_TRUE(keys->objectAtIndex(0)->isEqual(CollectionRank::with(1)));  // survivors first, in their order
  // Keys added back go at the end instead of their old slots, so the last key is 496, the last
  // multiple of 4 below 500.
  EXPECT_TRUE(keys->lastObject()->isEqual(CollectionRank::with(496)));
}

TEST(CFDictionaries, NullCallbacksKeyByAddressAndOwnNothing) {
  AutoreleasePool pool;
  // Only the addresses of the ints are used as keys and values; the ints themselves are never
  // read.
  int slots[3] = {0, 0, 0};
  // With null callbacks, keys are compared by address and nothing is retained or released.
  CFMutableDictionaryRef map = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, nullptr, nullptr);
  // SetValue adds the key or replaces its value.
  CFDictionarySetValue(map, &slots[0], &slots[1]);
  CFDictionaryAddValue(map, &slots[1], &slots[2]);
  CFDictionaryAddValue(map, &slots[1], &slots[0]);      // present: ignored
  CFDictionaryReplaceValue(map, &slots[2], &slots[0]);  // absent: ignored
  // The key is present, so its value changes to &slots[2]. The keys remain &slots[0] and
  // &slots[1], so the count is 2.
  CFDictionaryReplaceValue(map, &slots[0], &slots[2]);
  EXPECT_EQ(CFDictionaryGetCount(map), 2);
  EXPECT_EQ(CFDictionaryGetValue(map, &slots[0]), &slots[2]);
  EXPECT_EQ(CFDictionaryGetValue(map, &slots[2]), nullptr);
  EXPECT_TRUE(CFDictionaryContainsKey(map, &slots[1]));
  // A null out-pointer is accepted; only presence is reported.
  EXPECT_TRUE(CFDictionaryGetValueIfPresent(map, &slots[1], nullptr));

  // Both buffers are sized to the dictionary's count of 2; the call writes count entries into
  // each.
  const void* keys[2];
  const void* values[2];
  CFDictionaryGetKeysAndValues(map, keys, values);
  // Entries come out in insertion order. values[1] belongs to &slots[1], whose value is &slots[2].
  EXPECT_EQ(keys[0], &slots[0]);
  EXPECT_EQ(values[1], &slots[2]);
  // The description prints addresses: it must not read the ints as objects.
  char entry[80];
  // Builds the expected line with the same %p formatting that the description uses.
  std::snprintf(entry, sizeof entry, "    <%p> = <%p>;\n", static_cast<void*>(&slots[0]),
                static_cast<void*>(&slots[2]));
  EXPECT_NE(utf8(map).find(entry), std::string::npos) << utf8(map);
  // The object-level allKeys raises for a dictionary whose entries are not objects.
  EXPECT_NE(reasonRaisedBy([&] { map->allKeys(); }), "");

  CFDictionaryRemoveValue(map, &slots[0]);
  EXPECT_FALSE(CFDictionaryContainsKey(map, &slots[0]));
  CFDictionaryRemoveAllValues(map);
  EXPECT_EQ(CFDictionaryGetCount(map), 0);
  // A dictionary from a Create function is owned by the caller and released here.
  CFRelease(map);
}

TEST(CFDictionaries, NullCallbacksKeepEqualStringsApart) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    NSString* first = str("same");
    NSString* second = str("same");
    Ref<CollectionRank> host1 = adopt(new CollectionRank(1)), host2 = adopt(new CollectionRank(2));
    CFMutableDictionaryRef map = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    // Two equal strings that are distinct objects become two separate keys, because keys are
    // compared by address.
    CFDictionarySetValue(map, first, host1.get());
    CFDictionarySetValue(map, second, host2.get());
    EXPECT_EQ(CFDictionaryGetCount(map), 2);
    EXPECT_EQ(CFDictionaryGetValue(map, first), host1.get());
    EXPECT_EQ(CFDictionaryGetValue(map, second), host2.get());
    // A third equal string finds nothing under address comparison.
    EXPECT_EQ(CFDictionaryGetValue(map, str("same")), nullptr);
    // Neither keys nor values were retained by the dictionary.
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(host1->retainCount(), 1u);
    CFRelease(map);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(CFDictionaries, TypeCallbacksRetainAndCompareByEquality) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool pool;
    Ref<NSMutableString> key = adopt(new NSMutableString(u"k"));
    Ref<CollectionRank> value = adopt(new CollectionRank(5));
    // The type callbacks retain keys and values and compare keys with isEqual and hash.
    CFMutableDictionaryRef retaining =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(retaining, key.get(), value.get());
    EXPECT_EQ(key->retainCount(), 2u);  // retained, not copied
    EXPECT_EQ(value->retainCount(), 2u);
    // A separate equal string finds the entry.
    EXPECT_EQ(CFDictionaryGetValue(retaining, str("k")), value.get());
    EXPECT_EQ(utf8(retaining), "{\n    k = 5;\n}");

    CFMutableDictionaryRef copying =
        CFDictionaryCreateMutable(nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(copying, key.get(), value.get());
    EXPECT_EQ(key->retainCount(), 2u);
    EXPECT_TRUE(CFDictionaryContainsKey(copying, str("k")));
    // Dictionaries with different key callbacks compare equal when their contents are equal.
    EXPECT_TRUE(retaining->isEqual(copying));

    CFDictionaryRef copy = CFDictionaryCreateCopy(nullptr, retaining);
    CFRelease(retaining);
    CFRelease(copying);
    EXPECT_EQ(CFDictionaryGetValue(copy, str("k")), value.get());
    CFRelease(copy);
    EXPECT_EQ(value->retainCount(), 1u);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(CFDictionaries, ConcurrentReadersSeeEveryEntry) {
  int slots[256];
  // The map is filled before any thread starts, and the threads only read it.
  CFMutableDictionaryRef map = CFDictionaryCreateMutable(nullptr, 256, nullptr, nullptr);
  // Each value is the address just past its key slot. It is only compared, never dereferenced, so
  // the last slot's one-past-the-end pointer is fine.
  for (int& slot : slots) CFDictionarySetValue(map, &slot, &slot + 1);
  std::vector<std::thread> readers;
  // Several readers may count misses at once, hence the atomic.
  std::atomic<int> misses{0};
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      // Each thread makes 200 rounds of 256 lookups.
      for (int round = 0; round < 200; ++round)
        for (int& slot : slots)
          if (CFDictionaryGetValue(map, &slot) != &slot + 1) ++misses;
    });
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(misses.load(), 0);
  CFRelease(map);
}

// Strings made only of letters, digits and underscores print bare; anything else, including the
// empty string, is quoted, with quote, backslash and tab escaped. Nested collections indent four
// more spaces. Dictionary keys print sorted, so alpha comes before zeta although zeta was given
// first. Sets use "{(" and ")}".
TEST(Descriptions, NestAndQuoteAsThePlatformPrints) {
  AutoreleasePool pool;
  NSArray* inner = NSArray::arrayWithObjects({str("x"), str("y z")});
  struct Case {
    NSObject* collection;
    const char* text;
  } cases[] = {
      {NSArray::array(), "()"},
      {NSDictionary::dictionary(), "{}"},
      {NSArray::arrayWithObjects({str("a"), str("b")}), "(\n    a,\n    b\n)"},
      {NSArray::arrayWithObjects({str("a b"), str(""), str("q\"\\"), str("snake_case_9"), str("tab\t")}),
       "(\n    \"a b\",\n    \"\",\n    \"q\\\"\\\\\",\n    snake_case_9,\n    \"tab\\t\"\n)"},
      {NSArray::arrayWithObjects({str("a"), inner}), "(\n    a,\n        (\n        x,\n        \"y z\"\n    )\n)"},
      {NSDictionary::dictionaryWithPairs({{str("zeta"), inner}, {str("alpha"), NSDictionary::dictionary()}}),
       "{\n    alpha =     {};\n    zeta =     (\n        x,\n        \"y z\"\n    );\n}"},
      {NSDictionary::dictionaryWithPairs(
           {{str("key one"), NSDictionary::dictionaryWithPairs({{str("k"), NSSet::setWithObjects({str("m")})}})}}),
       "{\n    \"key one\" =     {\n        k =         {(\n            m\n        )};\n    };\n}"},
      {NSArray::arrayWithObjects({NSDate::dateWithTimeIntervalSinceReferenceDate(0)}),
       "(\n    \"2001-01-01 00:00:00 +0000\"\n)"},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8(c.collection), c.text);
}

TEST(SortDescriptors, OrderByKeysInTurnWithNilFirst) {
  AutoreleasePool pool;
  NSDate* early = NSDate::dateWithTimeIntervalSinceReferenceDate(100);
  NSDate* late = NSDate::dateWithTimeIntervalSinceReferenceDate(200);
  // Bosses for the people below: chief has rank 9 and is born late, deputy has rank 1 and is born
  // early.
  CollectionPerson* chief = CollectionPerson::make("chief", 9, late);
  CollectionPerson* deputy = CollectionPerson::make("deputy", 1, early);
  NSArray* people = NSArray::arrayWithObjects({
      CollectionPerson::make("ann", 2, late, chief),
      CollectionPerson::make("bob", 1, early, deputy),
      CollectionPerson::make("cat", 2, early, chief),
      CollectionPerson::make("dan", -1, nullptr, deputy),
      CollectionPerson::make("eve", 1, late, nullptr),
  });
  auto by = [](const char* key, bool ascending) {
    return NSSortDescriptor::sortDescriptorWithKey(str(key), ascending);
  };
  struct Case {
    std::vector<NSObject*> descriptors;
    const char* order;
  } cases[] = {
      {{by("rank", true)}, "dan bob eve ann cat"},
      {{by("rank", false)}, "ann cat bob eve dan"},
      {{by("rank", true), by("born", false)}, "dan eve bob ann cat"},
      {{by("born", true), by("rank", false)}, "dan cat bob ann eve"},
      {{by("boss.rank", false), by("rank", true)}, "ann cat dan bob eve"},
      {{by("boss.born", true)}, "eve bob dan ann cat"},
      {{by("rank", true)->reversedSortDescriptor()}, "ann cat bob eve dan"},
      {{}, "ann bob cat dan eve"},
  };
  for (const Case& c : cases) {
    // Each case is checked twice: by the copying sort and by the in-place sort on a fresh mutable
    // copy.
    NSArray* descriptors = NSArray::arrayWithVector(c.descriptors);
    EXPECT_EQ(namesOf(sortedArrayUsingDescriptors(people, descriptors)), c.order) << utf8(descriptors);
    // The mutable copy is returned owned, so autoreleased hands it to the pool.
    NSMutableArray* inPlace = people->mutableCopy();
    autoreleased(inPlace);
    sortUsingDescriptors(inPlace, descriptors);
    EXPECT_EQ(namesOf(inPlace), c.order);
  }
  NSArray* twoKeys = NSArray::arrayWithObjects({by("rank", true), by("born", true)});
  // cat against ann: both have rank 2, so born decides, early before late, giving ascending.
  EXPECT_EQ(compareUsingDescriptors(twoKeys, people->objectAtIndex(2), people->objectAtIndex(0)), NSOrderedAscending);
  // dan's nil rank would come before eve's 1 in ascending order; the descending descriptor flips
  // that to descending.
  EXPECT_EQ(by("rank", false)->compareObject(people->objectAtIndex(3), people->objectAtIndex(4)), NSOrderedDescending);
}

TEST(SortDescriptors, DescribeCompareAndRefuseWhatCannotSort) {
  AutoreleasePool pool;
  NSSortDescriptor* descriptor = NSSortDescriptor::sortDescriptorWithKey(str("born"), false);
  EXPECT_EQ(utf8(descriptor), "(born, descending, compare:)");
  // Reversing twice gives an equal descriptor, and reversing once does not, so the direction takes
  // part in equality.
  EXPECT_TRUE(descriptor->isEqual(descriptor->reversedSortDescriptor()->reversedSortDescriptor()));
  EXPECT_FALSE(descriptor->isEqual(descriptor->reversedSortDescriptor()));

  CollectionPerson* boss = CollectionPerson::make("boss", 0);
  NSArray* people = NSArray::arrayWithObjects(
      {CollectionPerson::make("a", 1, nullptr, boss), CollectionPerson::make("b", 2, nullptr, boss)});
  NSMutableArray* inPlace = people->mutableCopy();
  autoreleased(inPlace);
  NSString* name = nullptr;
  // Sorting by "boss" sends compare: to CollectionPerson objects, which have no such method, so an
  // NSInvalidArgumentException is raised and the array keeps "a b".
  NSArray* byBoss = NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(str("boss"), true));
  std::string reason = reasonRaisedBy([&] { sortUsingDescriptors(inPlace, byBoss); }, &name);
  EXPECT_TRUE(NSInvalidArgumentException->isEqual(name));
  EXPECT_NE(reason.find("-[CollectionPerson compare:]: unrecognized selector"), std::string::npos) << reason;
  EXPECT_EQ(namesOf(inPlace), "a b");
  // An array holding a plain string where a descriptor belongs also ends in an
  // unrecognized-selector raise.
  reason = reasonRaisedBy([&] { sortedArrayUsingDescriptors(people, NSArray::arrayWithObject(str("rank"))); });
  EXPECT_NE(reason.find("unrecognized selector"), std::string::npos) << reason;
}

}  // namespace

// Key-value access: the accessors each class answers from its method table (inherited by
// subclasses, added by classes defined at run time), the keys dictionaries and arrays keep for
// themselves, and the exception for a key nothing answers.
#include <gtest/gtest.h>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/collections/NSSet.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/KeyValueAccessors.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"
#include "platform/time/NSDate.h"
#include "platform/values/NSNumber.h"

namespace {

NSString* S(const char* text) { return NSString::stringWithUTF8String(text); }

// The value's description, "nil", or "raises NAME" for an exception.
std::string valueOf(const NSObject* object, const char* key) {
  try {
    NSObject* value = object->valueForKey(S(key));
    return value ? value->description()->utf8() : "nil";
  } catch (NSException* exception) {
    return "raises " + exception->name()->utf8();
  }
}

TEST(KeyValue, ObjectsAnswerTheirOwnAccessors) {
  AutoreleasePool pool;
  NSString* word = S("Straße 42");
  NSNumber* number = NSNumber::numberWithDouble(2.75);
  NSNumber* yes = NSNumber::numberWithBool(true);
  NSDictionary* dictionary = NSDictionary::dictionaryWithPairs({{S("a"), S("x")}, {S("count"), S("own")}});
  NSDictionary* plain = NSDictionary::dictionaryWithPairs({{S("a"), S("x")}, {S("b"), S("y")}});
  NSSet* set = NSSet::setWithArray(NSArray::arrayWithObjects({S("p"), S("q"), S("p")}));
  NSArray* array = NSArray::arrayWithObjects({S("ab"), S("cde")});
  NSDate* date = NSDate::dateWithTimeIntervalSinceReferenceDate(60);
  struct Row {
    const NSObject* object;
    const char* key;
    const char* expected;
  } rows[] = {
      {word, "length", "9"},
      {word, "uppercaseString", "STRASSE 42"},
      {word, "lowercaseString", "straße 42"},
      {word, "stringValue", "Straße 42"},
      {word, "description", "Straße 42"},
      {word, "self", "Straße 42"},
      {S(" 42abc"), "intValue", "42"},
      {S("2.5e1"), "doubleValue", "25"},
      {S("yes"), "boolValue", "1"},
      {S("0"), "boolValue", "0"},
      {number, "stringValue", "2.75"},
      {number, "intValue", "2"},
      {number, "doubleValue", "2.75"},
      {number, "boolValue", "1"},
      {yes, "intValue", "1"},  // a boolean is a number and inherits its accessors
      {number, "description", "2.75"},
      {date, "timeIntervalSinceReferenceDate", "60"},
      // A dictionary's plain keys are its own (nil when absent); "@" reaches its accessors.
      {dictionary, "count", "own"},
      {plain, "count", "nil"},
      {plain, "description", "nil"},
      {dictionary, "@count", "2"},
      {plain, "@allKeys", "(\n    a,\n    b\n)"},
      {plain, "@allValues", "(\n    x,\n    y\n)"},
      {set, "@count", "2"},
      {array, "@count", "2"},
      {array, "@lastObject", "cde"},
      // A plain key on an array maps over its elements.
      {array, "length", "(\n    2,\n    3\n)"},
      // Unknown keys raise as before; so do methods that are not accessors.
      {word, "noSuchKey", "raises NSUnknownKeyException"},
      {word, "compare:", "raises NSUnknownKeyException"},
      {word, "retain", "raises NSUnknownKeyException"},
      {word, "len\xC3\xA9", "raises NSUnknownKeyException"},
      {number, "length", "raises NSUnknownKeyException"},
      {plain, "@noSuchKey", "raises NSUnknownKeyException"},
      {date, "uppercaseString", "raises NSUnknownKeyException"},
  };
  for (const Row& row : rows) EXPECT_EQ(valueOf(row.object, row.key), row.expected) << row.key;
}

NSObject* shout(NSObject* self) { return S((self->description()->utf8() + "!").c_str()); }

TEST(KeyValue, SubclassesInheritAndRunTimeClassesAddAccessors) {
  AutoreleasePool pool;
  Ref<NSMutableString> mutableString = adopt(new NSMutableString(u"abc"));
  EXPECT_EQ(valueOf(mutableString.get(), "length"), "3");
  EXPECT_EQ(valueOf(mutableString.get(), "uppercaseString"), "ABC");

  Class loud = objc_allocateClassPair(NSNumber::classObject(), "KeyValueLoudNumber");
  ASSERT_NE(loud, nullptr);
  zvk::runtime::registerKeyValueAccessors(loud, {{"shout", &shout}});
  objc_registerClassPair(loud);
  Ref<NSNumber> number = retained(NSNumber::numberWithInt(7));
  Ref<NSNumber> loudNumber = adopt(new NSNumber(7));
  loudNumber->setClass(loud);
  EXPECT_EQ(valueOf(loudNumber.get(), "shout"), "7!");
  EXPECT_EQ(valueOf(loudNumber.get(), "stringValue"), "7") << "inherited from NSNumber";
  EXPECT_EQ(valueOf(number.get(), "shout"), "raises NSUnknownKeyException") << "only the subclass answers";
  EXPECT_TRUE(loudNumber->respondsToSelector("shout"));
  EXPECT_EQ(objc_msgSend<NSObject*()>(mutableString.get(), "uppercaseString")->description()->utf8(), "ABC")
      << "the accessors are ordinary methods of the table";
}

}  // namespace

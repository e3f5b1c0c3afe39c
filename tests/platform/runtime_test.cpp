// The object runtime: reference counts, classes and the registry, run-time methods, messaging
// nil and the wrong class, autorelease pools.
#include <gtest/gtest.h>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/send.h"
#include "platform/text/NSString.h"

namespace {

// The registry test below finds this class by the name "Counter", with NSObject as its superclass.
// Its two methods give send one result with an empty value of 0 (int) and one of nullptr
// (NSString*).
class Counter : public NSObject {
  ZVK_CLASS(Counter, NSObject)
 public:
  int value = 0;
  // Adds `by` to value and returns the new total, so from 0 increment(3) gives 3.
  int increment(int by) { return value += by; }
  NSString* label() const { return NSSTR("counter"); }
};
ZVK_DEFINE_CLASS(Counter, NSObject);

// Derives from NSProxy, not NSObject, so the ancestry test can show that isKindOfClass follows
// only the proxy's line.
class Gauge : public NSProxy {
 public:
  int level() const { return 7; }
};

TEST(Runtime, ReferenceCountsReturnToStartAndFreeAtZero) {
  // The count is taken first so the test checks a difference, not an absolute number of live
  // objects.
  long before = NSObject::liveObjectCount();
  auto* counter = new Counter;
  EXPECT_EQ(counter->retainCount(), 1u);
  counter->retain();
  EXPECT_EQ(counter->retainCount(), 2u);
  // Retain and release pair off, leaving the one reference from new.
  counter->release();
  {
    AutoreleasePool pool;
    // The last reference now belongs to the pool: the object stays alive (before + 1) inside this
    // scope and is freed when the pool ends.
    counter->autorelease();
    EXPECT_EQ(NSObject::liveObjectCount(), before + 1);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Runtime, RefOwnsExactlyOneReference) {
  long before = NSObject::liveObjectCount();
  {
    // The test expects adopt to take over new's reference without adding one: owner starts at 1,
    // the copy makes 2, and at scope end both Refs releasing brings the live count back to before.
    Ref<Counter> owner = adopt(new Counter);
    Ref<Counter> copy = owner;
    EXPECT_EQ(owner->retainCount(), 2u);
    // Moving into a Ref of the base class transfers the reference: copy is left empty and the
    // count stays at 2.
    Ref<NSObject> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(owner->retainCount(), 2u);
    owner = owner;  // self-assignment keeps the reference
    EXPECT_EQ(moved->retainCount(), 2u);
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Runtime, ClassesAreFoundByNameAndKnowTheirAncestry) {
  Class counter = objc_getClass("Counter");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter, Counter::classObject());
  EXPECT_EQ(counter->superclass, NSObject::classObject());
  // Unknown and null names give nullptr rather than raising.
  EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
  EXPECT_EQ(NSClassFromString(NSSTR("NSMutableString")), NSMutableString::classObject());
  EXPECT_EQ(NSClassFromString(nullptr), nullptr);

  Ref<Counter> object = adopt(new Counter);
  EXPECT_TRUE(object->isKindOfClass(NSObject::classObject()));
  EXPECT_TRUE(object->isMemberOfClass(counter));
  EXPECT_FALSE(object->isKindOfClass(NSString::classObject()));
  EXPECT_TRUE(object->respondsToSelector("description"));
  EXPECT_FALSE(object->respondsToSelector("frobnicate"));

  Ref<Gauge> proxy = adopt(new Gauge);
  EXPECT_FALSE(proxy->isKindOfClass(NSObject::classObject()));
  EXPECT_TRUE(proxy->isKindOfClass(NSProxy::classObject()));
}

NSString* greet(NSObject* self, NSString* name) {
  return NSString::stringWithFormat("%s greets %@", class_getName(self->getClass()), name);
}
int classAnswer(Class) { return 42; }

TEST(Runtime, RunTimeSubclassesAndMethodsAddedAfterLoad) {
  AutoreleasePool pool;
  // The pair is found by name only after objc_registerClassPair, so methods are added in between.
  // Once the name is registered, allocating it again fails, even under another superclass.
  Class subclass = objc_allocateClassPair(Counter::classObject(), "GreetingCounter");
  ASSERT_NE(subclass, nullptr);
  EXPECT_EQ(objc_getClass("GreetingCounter"), nullptr) << "not found before registration";
  ASSERT_TRUE(class_addMethod(subclass, "greet:", &greet));
  ASSERT_TRUE(class_addClassMethod(subclass, "answer", &classAnswer));
  objc_registerClassPair(subclass);
  EXPECT_EQ(objc_allocateClassPair(NSObject::classObject(), "GreetingCounter"), nullptr) << "name taken";

  Ref<Counter> object = adopt(new Counter);
  // Swapping the class of a live Counter gives it greet: while it stays a kind of Counter.
  object->setClass(subclass);
  EXPECT_TRUE(object->isKindOfClass(Counter::classObject()));
  EXPECT_TRUE(object->respondsToSelector("greet:"));
  // The template argument is the method's signature. greet formats the class name of the receiver,
  // which gives "GreetingCounter greets you".
  NSString* greeting = objc_msgSend<NSString*(NSString*)>(object.get(), "greet:", NSSTR("you"));
  EXPECT_STREQ(greeting->UTF8String(), "GreetingCounter greets you");
  EXPECT_EQ(objc_msgSendClass<int()>(subclass, "answer"), 42);
  EXPECT_TRUE(class_respondsToClassSelector(subclass, "answer"));
  EXPECT_EQ(objc_msgSend<NSString*(NSString*)>(nullptr, "greet:", NSSTR("you")), nullptr);

  // The signature must match the one the method was added with. int(NSString*) against greet's
  // NSString*(NSString*) raises, and so does a selector with no method.
  EXPECT_THROW((objc_msgSend<int(NSString*)>(object.get(), "greet:", NSSTR("x"))), NSException*)
      << "a call through another signature is refused";
  EXPECT_THROW((objc_msgSend<void()>(object.get(), "missing")), NSException*);
}

TEST(Runtime, SendToNilGivesEmptyValuesAndToTheWrongClassRaises) {
  AutoreleasePool pool;
  // A null receiver gives the result type's empty value: 0 for int, nullptr for a pointer.
  EXPECT_EQ(send<&Counter::increment>(nullptr, 3), 0);
  EXPECT_EQ(send<&Counter::label>(nullptr), nullptr);

  Ref<Counter> counter = adopt(new Counter);
  EXPECT_EQ(send<&Counter::increment>(counter.get(), 3), 3);

  NSString* notCounter = NSSTR("text");
  try {
    send<&Counter::increment>(notCounter, 1);
    FAIL() << "no exception";
  } catch (NSException* exception) {
    EXPECT_TRUE(exception->name()->isEqualToString(NSInvalidArgumentException));
    std::string reason = exception->reason()->utf8();
    // The reason names the receiver's class and the selector. increment: carries a colon because
    // it takes an argument, and label has none.
    EXPECT_EQ(reason.rfind("-[NSString increment:]: unrecognized selector sent to instance 0x", 0), 0u) << reason;
  }
  try {
    send<&Counter::label>(notCounter);
    FAIL() << "no exception";
  } catch (NSException* exception) {
    EXPECT_NE(exception->reason()->utf8().find("-[NSString label]"), std::string::npos);
  }
}

TEST(Runtime, AutoreleasePoolsNestAndDrainPerTurn) {
  long before = NSObject::liveObjectCount();
  AutoreleasePool outer;
  (new Counter)->autorelease();
  {
    AutoreleasePool inner;
    (new Counter)->autorelease();
    // Inside inner only its own object counts. After inner ends, the outer pool's one object is
    // pending again.
    EXPECT_EQ(AutoreleasePool::pendingCount(), 1u) << "the inner pool holds only its own";
  }
  EXPECT_EQ(AutoreleasePool::pendingCount(), 1u);
  // Draining frees the outer pool's object before outer itself goes away.
  outer.drain();
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

TEST(Runtime, AnExceptionThrownThroughAPoolSurvivesUntilItIsCaught) {
  long before = NSObject::liveObjectCount();
  {
    AutoreleasePool outer;
    try {
      AutoreleasePool inner;
      // The reason is formatted printf-style, so "%d" with 5 gives "index 5 beyond bounds". The
      // exception passes through inner's destruction, yet it is still readable in the catch, and
      // nothing stays alive once outer ends.
      NSException::raise(NSRangeException, "index %d beyond bounds", 5);
    } catch (NSException* exception) {
      EXPECT_STREQ(exception->reason()->UTF8String(), "index 5 beyond bounds");
      EXPECT_TRUE(exception->name()->isEqualToString(NSRangeException));
    }
  }
  EXPECT_EQ(NSObject::liveObjectCount(), before);
}

}  // namespace

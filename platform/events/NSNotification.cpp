/*
 * Builds notifications and delivers them through a centre that keeps one shared Observation entry
 * per registration in a list guarded by lock_. A post copies the matching entries under the lock,
 * then calls each outside it through objc_msgSend, so handlers may add or remove observers
 * meanwhile; removal clears an entry's active flag so a post under way skips it. Block handlers
 * are wrapped in NSBlockObserver objects and take the same path as selector observers.
 */
#include "platform/events/NSNotification.h"

#include <algorithm>
#include <atomic>

#include "platform/collections/NSDictionary.h"
#include "platform/runtime/NSException.h"
#include "platform/runtime/Ref.h"

namespace {
constexpr SEL blockSelector = "observeWithBlock:";

// The token of a block observer: the centre calls its handler through blockSelector, like any
// other observer's method.
class NSBlockObserver final : public NSObject {
  ZVK_CLASS(NSBlockObserver, NSObject)
 public:
  explicit NSBlockObserver(std::function<void(NSNotification*)> handler) : handler(std::move(handler)) {}
  std::function<void(NSNotification*)> handler;
};
}  // namespace

ZVK_DEFINE_CLASS(NSNotification, NSObject);
ZVK_DEFINE_CLASS(NSNotificationCenter, NSObject);
// Gives the class a run-time method under blockSelector that forwards to handler, so a token
// passes the respondsToSelector check in addObservation and objc_msgSend can reach it.
ZVK_DEFINE_CLASS_WITH(NSBlockObserver, NSObject, [](Class cls) {
  class_addMethod(
      cls, blockSelector,
      +[](NSObject* self, NSNotification* note) { static_cast<NSBlockObserver*>(self)->handler(note); });
});

// The name is copied and the object and userInfo retained, each released by the destructor; a nil
// name is accepted here and rejected only by the factory below.
NSNotification::NSNotification(NSString* name, NSObject* object, NSDictionary* userInfo)
    : name_(static_cast<NSString*>(name ? name->copy() : nullptr)),
      object_(object ? object->retain() : nullptr),
      userInfo_(userInfo ? static_cast<NSDictionary*>(userInfo->retain()) : nullptr) {}

NSNotification::~NSNotification() {
  if (name_) name_->release();
  if (object_) object_->release();
  if (userInfo_) userInfo_->release();
}

NSNotification* NSNotification::notificationWithName(NSString* name, NSObject* object, NSDictionary* userInfo) {
  if (!name)
    NSException::raise(NSInvalidArgumentException, "-[NSNotification initWithName:object:userInfo:]: nil name");
  return autoreleased(new NSNotification(name, object, userInfo));
}

NSString* NSNotification::description() const {
  return NSString::stringWithFormat("NSConcreteNotification %p {name = %@; object = %@; userInfo = %@}",
                                    static_cast<const void*>(this), name_, object_, userInfo_);
}

struct NSNotificationCenter::Observation {
  NSObject* observer;  // not retained, except a BlockObserver token (owned below)
  std::string selector;
  Ref<NSString> name;        // nil: any name
  NSObject* object;          // nil: any sender; compared by identity, not retained
  Ref<NSObject> ownedToken;  // set for block observers; never changes once the entry is listed
  // Atomic because a post reads it outside the lock while removeObserver may clear it.
  std::atomic<bool> active{true};

  bool matches(const NSNotification* notification) const {
    return matches(notification->name(), notification->object());
  }
  // A nil name or object on the entry matches anything: an entry for "A" with no object takes "A"
  // from any sender, while one for sender X ignores "A" posted by Y.
  bool matches(NSString* postedName, const NSObject* sender) const {
    if (name && !name->isEqualToString(postedName)) return false;
    return !object || object == sender;
  }
};

NSNotificationCenter::NSNotificationCenter() = default;
NSNotificationCenter::~NSNotificationCenter() = default;

NSNotificationCenter* NSNotificationCenter::defaultCenter() {
  // Built once on first use and never freed.
  static NSNotificationCenter* center = [] {
    auto* made = new NSNotificationCenter;
    made->makeImmortal();
    return made;
  }();
  return center;
}

void NSNotificationCenter::addObserver(NSObject* observer, SEL selector, NSString* name, NSObject* object) {
  addObservation(observer, selector, name, object, nullptr);
}

NSObject* NSNotificationCenter::addObserverForName(NSString* name, NSObject* object,
                                                   std::function<void(NSNotification*)> handler) {
  // The new object's first reference goes to the entry; the pointer returned is borrowed and stays
  // valid until the entry is removed.
  Ref<NSObject> token = adopt<NSObject>(new NSBlockObserver(std::move(handler)));
  NSObject* observer = token.get();
  addObservation(observer, blockSelector, name, object, std::move(token));
  return observer;
}

// The entry is complete, its token included, before other threads can see it: a post reads
// entries outside the lock, and another thread may add its own entry at any moment.
void NSNotificationCenter::addObservation(NSObject* observer, SEL selector, NSString* name, NSObject* object,
                                          Ref<NSObject> ownedToken) {
  // A nil observer is ignored: no entry and no exception.
  if (!observer) return;
  if (!observer->respondsToSelector(selector))
    NSException::raise(NSInvalidArgumentException,
                       "-[NSNotificationCenter addObserver:selector:name:object:]: "
                       "%s does not respond to %.*s",
                       class_getName(observer->getClass()), static_cast<int>(selector.size()), selector.data());
  // Shared, so a post's copy of the list keeps an entry alive after removeObserver drops it.
  auto observation = std::make_shared<Observation>();
  observation->observer = observer;
  observation->selector = std::string(selector);
  observation->name = Ref<NSString>::adopt(name ? static_cast<NSString*>(name->copy()) : nullptr);
  observation->object = object;
  observation->ownedToken = std::move(ownedToken);
  std::lock_guard guard(lock_);
  observations_.push_back(std::move(observation));
}

void NSNotificationCenter::removeObserver(NSObject* observer, NSString* name, NSObject* object) {
  if (!observer) return;
  std::vector<std::shared_ptr<Observation>> removed;  // released outside the lock
  {
    std::lock_guard guard(lock_);
    // stable_partition keeps the remaining entries in registration order, which is delivery order.
    // With a name given, entries registered for any name are kept.
    auto keep = std::stable_partition(observations_.begin(), observations_.end(), [&](const auto& entry) {
      bool match = entry->observer == observer && (!name || (entry->name && entry->name->isEqualToString(name))) &&
                   (!object || entry->object == object);
      return !match;
    });
    for (auto it = keep; it != observations_.end(); ++it) (*it)->active = false;
    // Moved out so the entries and their tokens are destroyed at the end of the function, after
    // the lock is released, since destroying a token's handler may run code that calls back into
    // the centre.
    removed.assign(std::make_move_iterator(keep), std::make_move_iterator(observations_.end()));
    observations_.erase(keep, observations_.end());
  }
}

void NSNotificationCenter::postNotification(NSNotification* notification) {
  if (!notification)
    NSException::raise(NSInvalidArgumentException, "-[NSNotificationCenter postNotification:]: nil notification");
  std::vector<std::shared_ptr<Observation>> receivers;
  {
    std::lock_guard guard(lock_);
    for (const auto& entry : observations_)
      if (entry->matches(notification)) receivers.push_back(entry);
  }
  // Keeps the notification alive while handlers run, even if one drops every other reference to
  // it.
  Ref<NSNotification> keepAlive = retained(notification);
  for (const auto& entry : receivers) {
    if (!entry->active) continue;  // removed by an earlier handler of this post
    // Holds the block token across the call, so a handler that removes its own observer does not
    // destroy the function it is running in.
    Ref<NSObject> token = entry->ownedToken;
    objc_msgSend<void(NSNotification*)>(entry->observer, entry->selector, notification);
  }
}

bool NSNotificationCenter::hasObserver(NSString* name, const NSObject* object) {
  std::lock_guard guard(lock_);
  return std::any_of(observations_.begin(), observations_.end(),
                     [&](const auto& entry) { return entry->active && entry->matches(name, object); });
}

void NSNotificationCenter::postNotificationName(NSString* name, NSObject* object, NSDictionary* userInfo) {
  // A nil name raises in notificationWithName before any observer is looked at.
  postNotification(NSNotification::notificationWithName(name, object, userInfo));
}

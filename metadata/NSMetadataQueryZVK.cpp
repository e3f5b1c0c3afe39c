// The NSMetadataQueryZVK host class: a metadata search with its four progress events.
#include "convert/Arrays.h"
#include "metadata/MetadataKeys.h"
#include "metadata/MetadataShapes.h"
#include "metadata/MyNSMetadataQueryZVK.h"
#include "platform/files/NSURL.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin {

// In QueryEvent order, the index the query's notification observer fires by; a missing or extra
// record does not compile.
std::array<REALevent, kQueryEventCount> NSMetadataQueryZVKEvents = std::to_array<REALevent>({
    eventRecord("DidStartGathering(n as NSNotificationZVK)"),
    eventRecord("GatheringProgress(n as NSNotificationZVK)"),
    eventRecord("DidFinishGathering(n as NSNotificationZVK)"),
    eventRecord("DidUpdate(n as NSNotificationZVK)"),
});

namespace {

using namespace metadata;

// ---- the query's state and results ----

template <bool (NSMetadataQuery::*State)() const>
bool stateMember(REALobject instance) {
  NSObject* query = Handle(instance);
  return guarded([&] { return send<State>(query); });
}

bool startQuery(REALobject instance) {
  NSObject* query = Handle(instance);
  return guarded([&] { return send<&NSMetadataQuery::startQuery>(query); });
}

template <void (NSMetadataQuery::*Action)()>
void actionMember(REALobject instance) {
  NSObject* query = Handle(instance);
  guarded([&] { send<Action>(query); });
}

intptr_t resultCount(REALobject instance) {
  NSObject* query = Handle(instance);
  return guarded([&] { return static_cast<intptr_t>(send<&NSMetadataQuery::resultCount>(query)); });
}

// The platform judges the index: one past the end raises there.
REALobject resultAtIndex(REALobject instance, intptr_t index) {
  NSObject* query = Handle(instance);
  return guarded([&] {
    return NewNSMetadataItemZVK(send<&NSMetadataQuery::resultAtIndex>(query, static_cast<NSUInteger>(index)));
  });
}

REALarray results(REALobject instance) {
  NSObject* query = Handle(instance);
  return objectArrayOf([&] { return send<&NSMetadataQuery::results>(query); },
                       [](NSObject* item) { return NewNSMetadataItemZVK(item); });
}

// -1 for an item the platform never saw; the platform's own not-found value for an item of
// another query.
intptr_t indexOfResult(REALobject instance, REALobject item) {
  NSObject* query = Handle(instance);
  intptr_t index = -1;
  guarded([&] {
    NSObject* result = item == nullptr ? nullptr : Handle(item);
    if (result == nullptr) {
      RaiseException(kNilItemParameter);
      return;
    }
    index = static_cast<intptr_t>(send<&NSMetadataQuery::indexOfResult>(query, result));
  });
  return index;
}

REALarray groupedResults(REALobject instance) {
  NSObject* query = Handle(instance);
  return objectArrayOf([&] { return send<&NSMetadataQuery::groupedResults>(query); },
                       [](NSObject* group) { return NewNSMetadataQueryResultGroupZVK(group); });
}

// ---- construction ----

void Construct(REALobject instance) {
  constructOnce(instance, [&]() -> NSObject* {
    // Handle takes over the allocation's reference.
    Ref<MyNSMetadataQueryZVK> made = adopt(MyNSMetadataQueryZVK::alloc());
    if (objc_msgSend<NSObject*(REALobject)>(made.get(), "initWithTarget:", instance) == nullptr) return nullptr;
    return made.release();
  });
}

// Detaches the query from this host object; a query of another class that a host program put
// into Handle is left alone. The class destructor releases Handle afterwards.
void Destruct(REALobject instance) {
  NSObject* query = Handle(instance);
  guarded([&] {
    if (query != nullptr && query->isKindOfClass(MyNSMetadataQueryZVK::runtimeClass()))
      objc_msgSend<void()>(query, "unsetup");
  });
}

// ---- search scopes ----

// Scopes are strings, URLs or scope constants; a URL comes back as its URL string, anything else
// as a null string in its own place.
REALstring scopeString(NSObject* scope) {
  if (auto* string = dynamic_cast<NSString*>(scope)) return CFString2RBStringReadable(string);
  if (auto* url = dynamic_cast<NSURL*>(scope)) return CFString2RBString(url->absoluteString());
  return nullptr;
}

REALarray searchScopes(REALobject instance) {
  NSObject* query = Handle(instance);
  return stringArrayOf([&] { return send<&NSMetadataQuery::searchScopes>(query); }, &scopeString);
}

void setSearchScopesFolders(REALobject instance, REALarray folders) {
  unlessUnconstructed(instance,
                      [&](NSObject* query) { send<&NSMetadataQuery::setSearchScopes>(query, CreateScopeFoldersArray(folders)); });
}

// The paths first, then the folders' paths.
void setSearchScopesPathsAndFolders(REALobject instance, REALarray paths, REALarray folders) {
  unlessUnconstructed(instance, [&](NSObject* query) {
    NSArray* pathScopes = CreateScopePathsArray(paths);
    NSArray* folderScopes = CreateScopeFoldersArray(folders);
    NSMutableArray* scopes = NSMutableArray::arrayWithCapacity(send<&NSArray::count>(pathScopes) +
                                                               send<&NSArray::count>(folderScopes));
    if (pathScopes != nullptr) scopes->addObjectsFromArray(pathScopes);
    if (folderScopes != nullptr) scopes->addObjectsFromArray(folderScopes);
    send<&NSMetadataQuery::setSearchScopes>(query, scopes);
  });
}

void setSearchScopesPaths(REALobject instance, REALarray paths) {
  unlessUnconstructed(instance,
                      [&](NSObject* query) { send<&NSMetadataQuery::setSearchScopes>(query, CreateScopePathsArray(paths)); });
}

// ---- configuration ----

double notificationBatchingInterval(REALobject instance) {
  NSObject* query = Handle(instance);
  return guarded([&] { return send<&NSMetadataQuery::notificationBatchingInterval>(query); });
}

void setNotificationBatchingInterval(REALobject instance, double interval) {
  NSObject* query = Handle(instance);
  guarded([&] { send<&NSMetadataQuery::setNotificationBatchingInterval>(query, interval); });
}

REALarray groupingAttributes(REALobject instance) {
  NSObject* query = Handle(instance);
  return stringArrayOf([&] { return send<&NSMetadataQuery::groupingAttributes>(query); });
}

void setGroupingAttributes(REALobject instance, REALarray attributes) {
  unlessUnconstructed(instance, [&](NSObject* query) {
    send<&NSMetadataQuery::setGroupingAttributes>(query, CreateNSStringArray(attributes));
  });
}

// A nil descriptor makes the platform refuse the one-element array.
void setSortDescriptor(REALobject instance, REALobject descriptor) {
  unlessUnconstructed(instance, [&](NSObject* query) {
    NSObject* element = descriptor == nullptr ? nullptr : Handle(descriptor);
    send<&NSMetadataQuery::setSortDescriptors>(query, NSArray::arrayWithObject(element));
  });
}

REALarray sortDescriptors(REALobject instance) {
  NSObject* query = Handle(instance);
  return objectArrayOf([&] { return send<&NSMetadataQuery::sortDescriptors>(query); },
                       [](NSObject* descriptor) { return NewNSSortDescriptorZVK(dynamic_cast<NSSortDescriptor*>(descriptor)); });
}

void setSortDescriptors(REALobject instance, REALarray descriptors) {
  unlessUnconstructed(instance, [&](NSObject* query) {
    send<&NSMetadataQuery::setSortDescriptors>(query, CreateNSObjectArray(descriptors));
  });
}

REALobject predicate(REALobject instance) {
  NSObject* query = Handle(instance);
  return guarded([&] { return NewNSPredicateZVK(send<&NSMetadataQuery::predicate>(query)); });
}

void setPredicate(REALobject instance, REALobject predicate) {
  NSObject* query = Handle(instance);
  guarded([&] { send<&NSMetadataQuery::setPredicate>(query, handleOf<NSPredicate>(predicate)); });
}

REALproperty properties[] = {handlePropertyRecord()};
REALmethodDefinition methods[] = {
    methodRecord<&resultAtIndex>("resultAtIndex(index as integer) as NSMetadataItemZVK"),
    methodRecord<&stateMember<&NSMetadataQuery::isStarted>>("isStarted as boolean"),
    methodRecord<&stateMember<&NSMetadataQuery::isGathering>>("isGathering as boolean"),
    methodRecord<&stateMember<&NSMetadataQuery::isStopped>>("isStopped as boolean"),
    methodRecord<&startQuery>("startQuery as boolean"),
    methodRecord<&actionMember<&NSMetadataQuery::stopQuery>>("stopQuery"),
    methodRecord<&results>("results as NSMetadataItemZVK()"),
    methodRecord<&searchScopes>("searchScopes as string()"),
    methodRecord<&actionMember<&NSMetadataQuery::disableUpdates>>("disableUpdates"),
    methodRecord<&actionMember<&NSMetadataQuery::enableUpdates>>("enableUpdates"),
    methodRecord<&resultCount>("resultCount as integer"),
    methodRecord<&Construct>("Constructor"),
    methodRecord<&Destruct>("Destructor"),
    methodRecord<&setSearchScopesFolders>("setSearchScopes(folders() as folderitem)"),
    methodRecord<&setSearchScopesPathsAndFolders>("setSearchScopes(paths() as string, folders() as folderitem)"),
    methodRecord<&setSearchScopesPaths>("setSearchScopes(paths() as string)"),
    methodRecord<&indexOfResult>("indexOfResult(item as NSMetadataItemZVK) as integer"),
    assignableMethodRecord<&notificationBatchingInterval, &setNotificationBatchingInterval>("notificationBatchingInterval as double"),
    methodRecord<&groupingAttributes>("groupingAttributes as string()"),
    methodRecord<&setGroupingAttributes>("setGroupingAttributes(attributeNames() as string)"),
    methodRecord<&setSortDescriptor>("setSortDescriptor(sortDescriptor as NSSortDescriptorZVK)"),
    assignableMethodRecord<&predicate, &setPredicate>("predicate as NSPredicateZVK"),
    methodRecord<&sortDescriptors>("sortDescriptors as NSSortDescriptorZVK()"),
    methodRecord<&setSortDescriptors>("setSortDescriptors(sortDescriptors() as NSSortDescriptorZVK)"),
    methodRecord<&groupedResults>("groupedResults as NSMetadataQueryResultGroupZVK()"),
};
REALmethodDefinition sharedMethods[] = {
    methodRecord<&constantString<&NSMetadataQueryResultContentRelevanceAttribute>>("NSMetadataQueryResultContentRelevanceAttribute as string"),
    methodRecord<&constantString<&NSMetadataQueryUserHomeScope>>("NSMetadataQueryUserHomeScope as string"),
    methodRecord<&constantString<&NSMetadataQueryLocalComputerScope>>("NSMetadataQueryLocalComputerScope as string"),
    methodRecord<&constantString<&NSMetadataQueryNetworkScope>>("NSMetadataQueryNetworkScope as string"),
    methodRecord<&constantString<&NSMetadataQueryUbiquitousDocumentsScope>>("NSMetadataQueryUbiquitousDocumentsScope as string"),
    methodRecord<&constantString<&NSMetadataQueryUbiquitousDataScope>>("NSMetadataQueryUbiquitousDataScope as string"),
    methodRecord<&constantString<&NSMetadataQueryDidStartGatheringNotification>>("NSMetadataQueryDidStartGatheringNotification as string"),
    methodRecord<&constantString<&NSMetadataQueryGatheringProgressNotification>>("NSMetadataQueryGatheringProgressNotification as string"),
    methodRecord<&constantString<&NSMetadataQueryDidFinishGatheringNotification>>("NSMetadataQueryDidFinishGatheringNotification as string"),
    methodRecord<&constantString<&NSMetadataQueryDidUpdateNotification>>("NSMetadataQueryDidUpdateNotification as string"),
};

}  // namespace

REALclassDefinition NSMetadataQueryZVKClass =
    ClassRecord("NSMetadataQueryZVK", nullptr, kHandleDataSize)
        .lifecycle<&NSMetadataQueryConstructor, &NSMetadataQueryDestructor>()
        .properties(properties)
        .methods(methods)
        .events(NSMetadataQueryZVKEvents)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

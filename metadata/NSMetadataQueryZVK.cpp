// The NSMetadataQueryZVK host class: a metadata search with its four progress events.
#include "convert/ArraysBothWays.h"
#include "members/MemberShapes.h"
#include "metadata/MetadataKeys.h"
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

// ---- the query's results ----

// -1 for an item the platform never saw (or when the platform raises); the platform's own
// not-found value for an item of another query.
intptr_t indexOfItem(NSObject* query, REALobject item) {
  NSObject* result = item == nullptr ? nullptr : Handle(item);
  if (result == nullptr) {
    RaiseException(kNilItemParameter);
    return -1;
  }
  return static_cast<intptr_t>(send<&NSMetadataQuery::indexOfResult>(query, result));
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
void detach(NSObject* query) {
  if (query != nullptr && query->isKindOfClass(MyNSMetadataQueryZVK::runtimeClass()))
    objc_msgSend<void()>(query, "unsetup");
}

// ---- search scopes ----

// Scopes are strings, URLs or scope constants; a URL comes back as its URL string, anything else
// as a null string in its own place.
REALstring scopeString(NSObject* scope) {
  if (auto* string = dynamic_cast<NSString*>(scope)) return CFString2RBStringReadable(string);
  if (auto* url = dynamic_cast<NSURL*>(scope)) return CFString2RBString(url->absoluteString());
  return nullptr;
}

// A scope change that fails must not leave the query searching more than was asked for: the
// scopes it holds may be wider (an empty list is the whole computer). So it stops, and refuses to
// start until scopes are set again. A query of another class in Handle can only be stopped.
void refuseScopes(NSObject* query) {
  if (auto* own = dynamic_cast<MyNSMetadataQueryZVK*>(query)) own->setScopesRefused(true);
  send<&NSMetadataQuery::stopQuery>(query);
}

NSUInteger elementCount(REALarray array) {
  intptr_t upperBound = array != nullptr ? REALGetArrayUBound(array) : -1;
  return upperBound >= 0 ? static_cast<NSUInteger>(upperBound + 1) : 0;
}

// The paths first, then the folders' paths, folder items that name no place left out. Lists that
// held scopes and leave none are refused, and so is a nil array where it is the only one.
void setScopes(NSObject* query, REALarray paths, REALarray folders, bool both) {
  try {
    NSMutableArray* pathScopes = CreateScopePathsArray(paths);
    NSMutableArray* folderScopes = CreateScopeFoldersArray(folders);
    NSMutableArray* scopes = nullptr;
    if (both || pathScopes != nullptr || folderScopes != nullptr) {
      scopes =
          NSMutableArray::arrayWithCapacity(send<&NSArray::count>(pathScopes) + send<&NSArray::count>(folderScopes));
      if (pathScopes != nullptr) scopes->addObjectsFromArray(pathScopes);
      if (folderScopes != nullptr) scopes->addObjectsFromArray(folderScopes);
    }
    const NSUInteger asked = elementCount(paths) + elementCount(folders);
    if (asked > 0 && scopes->count() == 0)
      NSException::raise(NSInvalidArgumentException, "none of the %lu search scopes names a folder",
                         static_cast<unsigned long>(asked));
    send<&NSMetadataQuery::setSearchScopes>(query, scopes);
    if (auto* own = dynamic_cast<MyNSMetadataQueryZVK*>(query)) own->setScopesRefused(false);
  } catch (NSException*) {
    refuseScopes(query);
    throw;
  }
}

void setPathScopes(NSObject* query, REALarray paths) { setScopes(query, paths, nullptr, false); }
void setFolderScopes(NSObject* query, REALarray folders) { setScopes(query, nullptr, folders, false); }
void setPathAndFolderScopes(NSObject* query, REALarray paths, REALarray folders) {
  setScopes(query, paths, folders, true);
}

bool startQuery(NSObject* query) {
  auto* own = dynamic_cast<MyNSMetadataQueryZVK*>(query);
  if (own != nullptr && own->scopesRefused())
    NSException::raise(NSInvalidArgumentException,
                       "the search scopes last asked for could not be set; set them again before starting");
  return send<&NSMetadataQuery::startQuery>(query);
}

// ---- configuration ----

// A nil descriptor makes the platform refuse the one-element array.
NSArray* oneDescriptor(REALobject descriptor) {
  return NSArray::arrayWithObject(descriptor == nullptr ? nullptr : Handle(descriptor));
}

REALobject sortDescriptorZVK(NSObject* descriptor) {
  return NewNSSortDescriptorZVK(dynamic_cast<NSSortDescriptor*>(descriptor));
}

REALproperty properties[] = {handlePropertyRecord()};
REALmethodDefinition methods[] = {
    methodRecord<&member<&NSMetadataQuery::resultAtIndex, &NewNSMetadataItemZVK, &asIndex>>(
        "resultAtIndex(index as integer) as NSMetadataItemZVK"),
    methodRecord<&member<&NSMetadataQuery::isStarted>>("isStarted as boolean"),
    methodRecord<&member<&NSMetadataQuery::isGathering>>("isGathering as boolean"),
    methodRecord<&member<&NSMetadataQuery::isStopped>>("isStopped as boolean"),
    methodRecord<&member<&startQuery>>("startQuery as boolean"),
    methodRecord<&member<&NSMetadataQuery::stopQuery>>("stopQuery"),
    methodRecord<&member<&NSMetadataQuery::results, ObjectArray<&NewNSMetadataItemZVK>{}>>(
        "results as NSMetadataItemZVK()"),
    methodRecord<&member<&NSMetadataQuery::searchScopes, StringArray<&scopeString>{}>>("searchScopes as string()"),
    methodRecord<&member<&NSMetadataQuery::disableUpdates>>("disableUpdates"),
    methodRecord<&member<&NSMetadataQuery::enableUpdates>>("enableUpdates"),
    methodRecord<&member<&NSMetadataQuery::resultCount, asInteger>>("resultCount as integer"),
    methodRecord<&Construct>("Constructor"),
    methodRecord<&member<&detach>>("Destructor"),
    methodRecord<&setter<&setFolderScopes, &passed<REALarray>>>("setSearchScopes(folders() as folderitem)"),
    methodRecord<&setter<&setPathAndFolderScopes, &passed<REALarray>, &passed<REALarray>>>(
        "setSearchScopes(paths() as string, folders() as folderitem)"),
    methodRecord<&setter<&setPathScopes, &passed<REALarray>>>("setSearchScopes(paths() as string)"),
    methodRecord<&member<&indexOfItem, OrOnFailure<intptr_t{-1}>{}, &passed<REALobject>>>(
        "indexOfResult(item as NSMetadataItemZVK) as integer"),
    assignableMethodRecord<&member<&NSMetadataQuery::notificationBatchingInterval>,
                           &member<&NSMetadataQuery::setNotificationBatchingInterval, asIs, &passed<double>>>(
        "notificationBatchingInterval as double"),
    methodRecord<&member<&NSMetadataQuery::groupingAttributes, StringArrayOfStrings{}>>(
        "groupingAttributes as string()"),
    methodRecord<&setter<&NSMetadataQuery::setGroupingAttributes, &CreateNSStringArray>>(
        "setGroupingAttributes(attributeNames() as string)"),
    methodRecord<&setter<&NSMetadataQuery::setSortDescriptors, &oneDescriptor>>(
        "setSortDescriptor(sortDescriptor as NSSortDescriptorZVK)"),
    assignableMethodRecord<&member<&NSMetadataQuery::predicate, &NewNSPredicateZVK>,
                           &member<&NSMetadataQuery::setPredicate, asIs, &handleOf<NSPredicate>>>(
        "predicate as NSPredicateZVK"),
    methodRecord<&member<&NSMetadataQuery::sortDescriptors, ObjectArray<&sortDescriptorZVK>{}>>(
        "sortDescriptors as NSSortDescriptorZVK()"),
    methodRecord<&setter<&NSMetadataQuery::setSortDescriptors, &CreateNSObjectArray>>(
        "setSortDescriptors(sortDescriptors() as NSSortDescriptorZVK)"),
    methodRecord<&member<&NSMetadataQuery::groupedResults, ObjectArray<&NewNSMetadataQueryResultGroupZVK>{}>>(
        "groupedResults as NSMetadataQueryResultGroupZVK()"),
};
REALmethodDefinition sharedMethods[] = {
    methodRecord<&constantString<&NSMetadataQueryResultContentRelevanceAttribute>>(
        "NSMetadataQueryResultContentRelevanceAttribute as string"),
    methodRecord<&constantString<&NSMetadataQueryUserHomeScope>>("NSMetadataQueryUserHomeScope as string"),
    methodRecord<&constantString<&NSMetadataQueryLocalComputerScope>>("NSMetadataQueryLocalComputerScope as string"),
    methodRecord<&constantString<&NSMetadataQueryNetworkScope>>("NSMetadataQueryNetworkScope as string"),
    methodRecord<&constantString<&NSMetadataQueryUbiquitousDocumentsScope>>(
        "NSMetadataQueryUbiquitousDocumentsScope as string"),
    methodRecord<&constantString<&NSMetadataQueryUbiquitousDataScope>>("NSMetadataQueryUbiquitousDataScope as string"),
    methodRecord<&constantString<&NSMetadataQueryDidStartGatheringNotification>>(
        "NSMetadataQueryDidStartGatheringNotification as string"),
    methodRecord<&constantString<&NSMetadataQueryGatheringProgressNotification>>(
        "NSMetadataQueryGatheringProgressNotification as string"),
    methodRecord<&constantString<&NSMetadataQueryDidFinishGatheringNotification>>(
        "NSMetadataQueryDidFinishGatheringNotification as string"),
    methodRecord<&constantString<&NSMetadataQueryDidUpdateNotification>>(
        "NSMetadataQueryDidUpdateNotification as string"),
};

}  // namespace

REALclassDefinition NSMetadataQueryZVKClass = ClassRecord("NSMetadataQueryZVK", nullptr, kHandleDataSize)
                                                  .lifecycle<&NSMetadataQueryConstructor, &NSMetadataQueryDestructor>()
                                                  .properties(properties)
                                                  .methods(methods)
                                                  .events(NSMetadataQueryZVKEvents)
                                                  .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

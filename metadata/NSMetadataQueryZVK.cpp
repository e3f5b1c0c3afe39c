// The NSMetadataQueryZVK host class: a metadata search with its four progress events.
#include "plugin/ClassRecords.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {

// Their order is the event index the query's notification observer fires by.
std::array<REALevent, 4> NSMetadataQueryZVKEvents{
    eventRecord("DidStartGathering(n as NSNotificationZVK)"),
    eventRecord("GatheringProgress(n as NSNotificationZVK)"),
    eventRecord("DidFinishGathering(n as NSNotificationZVK)"),
    eventRecord("DidUpdate(n as NSNotificationZVK)"),
};

namespace {

std::array<REALproperty, 1> properties{handlePropertyRecord()};
std::array<REALmethodDefinition, 0> methods{};
std::array<REALmethodDefinition, 0> sharedMethods{};

}  // namespace

REALclassDefinition NSMetadataQueryZVKClass =
    ClassRecord("NSMetadataQueryZVK", nullptr, kHandleDataSize)
        .lifecycle(&NSMetadataQueryConstructor, &NSMetadataQueryDestructor)
        .properties(properties)
        .methods(methods)
        .events(NSMetadataQueryZVKEvents)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

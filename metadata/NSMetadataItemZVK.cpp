// The NSMetadataItemZVK host class: one search result and its attributes.
#include "plugin/ClassRecords.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {
namespace {

// Items come only from searches; one a host program makes itself stays empty.
void Constructor(REALobject) {}

std::array<REALproperty, 1> properties{handlePropertyRecord()};
std::array<REALmethodDefinition, 1> methods{
    methodRecord(&Constructor, "Constructor", kDoNothingConstructorFlags),
};
std::array<REALmethodDefinition, 0> sharedMethods{};

}  // namespace

REALclassDefinition NSMetadataItemZVKClass =
    ClassRecord("NSMetadataItemZVK", nullptr, kHandleDataSize)
        .lifecycle(&NSMetadataItemConstructor, &NSMetadataItemDestructor)
        .properties(properties)
        .methods(methods)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

// The NSMetadataItemZVK host class: one search result and its attributes.
#include "plugin/ClassRecords.h"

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

// Class constructor and destructor (words 5 and 6) stay null here: the wrapper objects set
// their constructor and destructor pair.
REALclassDefinition NSMetadataItemZVKClass =
    ClassRecord("NSMetadataItemZVK", nullptr, kHandleDataSize)
        .properties(properties)
        .methods(methods)
        .sharedMethods(sharedMethods);

}  // namespace zvk::plugin

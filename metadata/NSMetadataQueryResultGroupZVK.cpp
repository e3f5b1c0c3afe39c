// The NSMetadataQueryResultGroupZVK host class: one group of a search's grouped results.
#include "plugin/ClassRecords.h"
#include "plugin/WrapperObjects.h"

namespace zvk::plugin {
namespace {

// Groups come only from searches; one a host program makes itself stays empty.
void Constructor(REALobject) {}

std::array<REALproperty, 1> properties{handlePropertyRecord()};
std::array<REALmethodDefinition, 1> methods{
    methodRecord(&Constructor, "Constructor", kDoNothingConstructorFlags),
};

}  // namespace

REALclassDefinition NSMetadataQueryResultGroupZVKClass =
    ClassRecord("NSMetadataQueryResultGroupZVK", nullptr, kHandleDataSize)
        .lifecycle(&NSMetadataQueryResultGroupConstructor, &NSMetadataQueryResultGroupDestructor)
        .properties(properties)
        .methods(methods);

}  // namespace zvk::plugin

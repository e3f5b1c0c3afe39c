// The NSMetadataQueryResultGroupZVK host class: one group of a search's grouped results.
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

// Groups come only from searches; one a host program makes itself stays empty.
void Constructor(REALobject) {}

std::array<REALproperty, 1> properties{handlePropertyRecord()};
std::array<REALmethodDefinition, 1> methods{
    methodRecord(&Constructor, "Constructor", kDoNothingConstructorFlags),
};

}  // namespace

// Class constructor and destructor (words 5 and 6) stay null here: the wrapper objects set
// their constructor and destructor pair.
REALclassDefinition NSMetadataQueryResultGroupZVKClass =
    ClassRecord("NSMetadataQueryResultGroupZVK", nullptr, kHandleDataSize)
        .properties(properties)
        .methods(methods);

}  // namespace zvk::plugin

// The NSMetadataQueryResultGroupZVK host class: one group of a search's grouped results.
#include "convert/VariantsToHost.h"
#include "members/MemberShapes.h"
#include "platform/search/NSMetadataQueryResultGroup.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

// Groups come only from searches; one a host program makes itself stays empty.
void Constructor(REALobject) {}

REALproperty properties[] = {handlePropertyRecord()};
REALmethodDefinition methods[] = {
    methodRecord<&Constructor>("Constructor", kDoNothingConstructorFlags),
    methodRecord<&member<&NSMetadataQueryResultGroup::attribute, &CFString2RBString>>("attributeName as string"),
    methodRecord<&member<&NSMetadataQueryResultGroup::value, &NewVariantFromNSObject>>("value as variant"),
    methodRecord<&member<&NSMetadataQueryResultGroup::resultCount, asInteger>>("resultCount as integer"),
    methodRecord<&member<&NSMetadataQueryResultGroup::results, ObjectArray<&NewNSMetadataItemZVK>{}>>(
        "results as NSMetadataItemZVK()"),
    // The platform judges the index: one past the end raises there.
    methodRecord<&member<&NSMetadataQueryResultGroup::resultAtIndex, &NewNSMetadataItemZVK, &asIndex>>(
        "resultAtIndex(index as integer) as NSMetadataItemZVK"),
    // Empty on the last grouping level.
    methodRecord<&member<&NSMetadataQueryResultGroup::subgroups, ObjectArray<&NewNSMetadataQueryResultGroupZVK>{}>>(
        "subgroups as NSMetadataQueryResultGroupZVK()"),
};

}  // namespace

REALclassDefinition NSMetadataQueryResultGroupZVKClass =
    ClassRecord("NSMetadataQueryResultGroupZVK", nullptr, kHandleDataSize)
        .lifecycle<&NSMetadataQueryResultGroupConstructor, &NSMetadataQueryResultGroupDestructor>()
        .properties(properties)
        .methods(methods);

}  // namespace zvk::plugin

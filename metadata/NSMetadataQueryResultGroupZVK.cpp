// The NSMetadataQueryResultGroupZVK host class: one group of a search's grouped results.
#include "convert/Variants.h"
#include "metadata/MetadataShapes.h"
#include "platform/search/NSMetadataQueryResultGroup.h"
#include "plugin/ClassRecords.h"

namespace zvk::plugin {
namespace {

using namespace metadata;

// Groups come only from searches; one a host program makes itself stays empty.
void Constructor(REALobject) {}

REALstring attributeName(REALobject instance) {
  NSObject* group = Handle(instance);
  return guarded([&] { return hostString(send<&NSMetadataQueryResultGroup::attribute>(group)); });
}

REALobject value(REALobject instance) {
  NSObject* group = Handle(instance);
  return guarded([&] { return NewVariantFromNSObject(send<&NSMetadataQueryResultGroup::value>(group)); });
}

intptr_t resultCount(REALobject instance) {
  NSObject* group = Handle(instance);
  return guarded([&] { return static_cast<intptr_t>(send<&NSMetadataQueryResultGroup::resultCount>(group)); });
}

REALarray results(REALobject instance) {
  NSObject* group = Handle(instance);
  return objectArrayOf([&] { return send<&NSMetadataQueryResultGroup::results>(group); },
                       [](NSObject* item) { return NewNSMetadataItemZVK(item); });
}

// The platform judges the index: one past the end raises there.
REALobject resultAtIndex(REALobject instance, intptr_t index) {
  NSObject* group = Handle(instance);
  return guarded([&] {
    return NewNSMetadataItemZVK(send<&NSMetadataQueryResultGroup::resultAtIndex>(group, static_cast<NSUInteger>(index)));
  });
}

// Empty on the last grouping level.
REALarray subgroups(REALobject instance) {
  NSObject* group = Handle(instance);
  return objectArrayOf([&] { return send<&NSMetadataQueryResultGroup::subgroups>(group); },
                       [](NSObject* subgroup) { return NewNSMetadataQueryResultGroupZVK(subgroup); });
}

REALproperty properties[] = {handlePropertyRecord()};
REALmethodDefinition methods[] = {
    methodRecord<&Constructor>("Constructor", kDoNothingConstructorFlags),
    methodRecord<&attributeName>("attributeName as string"),
    methodRecord<&value>("value as variant"),
    methodRecord<&resultCount>("resultCount as integer"),
    methodRecord<&results>("results as NSMetadataItemZVK()"),
    methodRecord<&resultAtIndex>("resultAtIndex(index as integer) as NSMetadataItemZVK"),
    methodRecord<&subgroups>("subgroups as NSMetadataQueryResultGroupZVK()"),
};

}  // namespace

REALclassDefinition NSMetadataQueryResultGroupZVKClass =
    ClassRecord("NSMetadataQueryResultGroupZVK", nullptr, kHandleDataSize)
        .lifecycle<&NSMetadataQueryResultGroupConstructor, &NSMetadataQueryResultGroupDestructor>()
        .properties(properties)
        .methods(methods);

}  // namespace zvk::plugin

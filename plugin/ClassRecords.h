// The builders of the plug-in's class-definition records and the seven records themselves. Each
// class's .cpp holds its record next to its member tables; registration changes the records in
// place, so they are the plug-in's own mutable data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "include/zvk/frame/ClassRecords.h"
#include "include/zvk/host_functions.h"
#include "include/zvk/plugin_records.h"

namespace zvk::plugin {

using abi::Proc;
using abi::Word;
using frame::constantRecord;
using frame::eventRecord;
using frame::handlePropertyRecord;
using frame::kDoNothingConstructorFlags;
using frame::kHandleDataSize;
using frame::kMemberFlags;

// The plug-in's raising of what escapes a host-callable function (Exceptions.cpp).
void RaiseEscapedException() noexcept;

// The family's record builders (include/zvk/frame/ClassRecords.h), every function behind the
// shield that raises what escapes as the plug-in does.
using ClassRecord = frame::ClassRecord<&RaiseEscapedException>;
template <auto Function>
Proc memberFunction() {
  return frame::memberFunction<Function, &RaiseEscapedException>();
}
template <auto Function>
REALmethodDefinition methodRecord(const char* declaration, Word flags = kMemberFlags) {
  return frame::methodRecord<Function, &RaiseEscapedException>(declaration, flags);
}
template <auto Getter, auto Setter>
REALmethodDefinition assignableMethodRecord(const char* declaration) {
  return frame::assignableMethodRecord<Getter, Setter, &RaiseEscapedException>(declaration);
}

// The seven records (predicates/ and metadata/).
extern REALclassDefinition NSMetadataItemZVKClass;
extern REALclassDefinition NSMetadataQueryZVKClass;
extern REALclassDefinition NSPredicateZVKClass;
extern REALclassDefinition NSCompoundPredicateZVKClass;
extern REALclassDefinition NSMetadataQueryResultGroupZVKClass;
extern REALclassDefinition NSComparisonPredicateZVKClass;
extern REALclassDefinition NSExpressionZVKClass;

// The order REALPluginMain registers them in; superclasses come before their subclasses.
inline const auto kClassesInRegistrationOrder = std::to_array<REALclassDefinition*>({
    &NSMetadataItemZVKClass,
    &NSMetadataQueryZVKClass,
    &NSPredicateZVKClass,
    &NSCompoundPredicateZVKClass,
    &NSMetadataQueryResultGroupZVKClass,
    &NSComparisonPredicateZVKClass,
    &NSExpressionZVKClass,
});

// The query class's events by index: the order of its event records and of the notifications its
// observer turns into them (metadata/MyNSMetadataQueryZVK.cpp). Both tables are sized by it.
enum QueryEvent : size_t { kDidStartGathering, kGatheringProgress, kDidFinishGathering, kDidUpdate, kQueryEventCount };
// The plug-in's own event records of the query class, whatever layout was registered.
extern std::array<REALevent, kQueryEventCount> NSMetadataQueryZVKEvents;

}  // namespace zvk::plugin

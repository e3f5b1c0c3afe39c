// Result groups of a metadata query and the value tuples of its value lists.
#include "platform/search/NSMetadataQueryResultGroup.h"

#include "platform/runtime/NSException.h"

ZVK_DEFINE_CLASS(NSMetadataQueryResultGroup, NSObject);
ZVK_DEFINE_CLASS(NSMetadataQueryAttributeValueTuple, NSObject);

// Retains the attribute and the value, which may be nil. A nil results array becomes an empty one,
// so resultCount and resultAtIndex always have an array to ask. Subgroups are kept exactly as
// given, including nil.
NSMetadataQueryResultGroup::NSMetadataQueryResultGroup(NSString* attribute, NSObject* value, NSArray* results,
                                                       NSArray* subgroups)
    : attribute_(retained(attribute)),
      value_(retained(value)),
      results_(results ? retained(results) : adopt(new NSArray)),
      subgroups_(retained(subgroups)) {}

NSUInteger NSMetadataQueryResultGroup::resultCount() const { return results_->count(); }

NSObject* NSMetadataQueryResultGroup::resultAtIndex(NSUInteger index) const {
  NSUInteger count = results_->count();
  // Out of range means index >= count. Example: with 3 results, index 5 raises "index 5 beyond
  // bounds [0 .. 2]".
  if (index >= count) {
    // An empty group gets its own message because count - 1 would wrap around when count is 0.
    if (count == 0)
      NSException::raise(NSRangeException,
                         "*** -[NSMetadataQueryResultGroup resultAtIndex:]: index %lu beyond bounds for empty array",
                         static_cast<unsigned long>(index));
    NSException::raise(NSRangeException,
                       "*** -[NSMetadataQueryResultGroup resultAtIndex:]: index %lu beyond bounds [0 .. %lu]",
                       static_cast<unsigned long>(index), static_cast<unsigned long>(count - 1));
  }
  return results_->objectAtIndex(index);
}

// Shows the attribute, the value and how many results there are, not the results themselves.
NSString* NSMetadataQueryResultGroup::description() const {
  return NSString::stringWithFormat("<NSMetadataQueryResultGroup %p> %@ = %@ (%lu results)",
                                    static_cast<const void*>(this), attribute_.get(), value_.get(),
                                    static_cast<unsigned long>(results_->count()));
}

// In value lists, count is the number of results whose attribute holds this value.
NSMetadataQueryAttributeValueTuple::NSMetadataQueryAttributeValueTuple(NSString* attribute, NSObject* value,
                                                                       NSUInteger count)
    : attribute_(retained(attribute)), value_(retained(value)), count_(count) {}

NSString* NSMetadataQueryAttributeValueTuple::description() const {
  return NSString::stringWithFormat("<NSMetadataQueryAttributeValueTuple %p> %@ = %@ (%lu)",
                                    static_cast<const void*>(this), attribute_.get(), value_.get(),
                                    static_cast<unsigned long>(count_));
}

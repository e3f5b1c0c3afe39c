// The metadata query: searches the folders in its scopes for entries matching its predicate, keeps
// the results sorted and grouped, and stays live, announcing changes through notifications posted
// on the run loop of the thread that started it.
#pragma once

#include <memory>

#include "platform/collections/NSArray.h"
#include "platform/collections/NSDictionary.h"
#include "platform/predicate/NSPredicate.h"
#include "platform/time/NSDate.h"

class ZVK_EXPORT NSMetadataQuery : public NSObject {
  ZVK_CLASS(NSMetadataQuery, NSObject)
 public:
  NSMetadataQuery();  // "init", +1

  // Configuration. Setting the predicate, scopes, sort descriptors, grouping or value-list
  // attributes of a running query stops it, discards its results and starts it again; a new
  // predicate that cannot run (see startQuery) leaves it stopped and raises.
  NSPredicate* predicate() const;
  void setPredicate(NSPredicate* predicate);
  // Paths (NSString), file URLs (NSURL) and scope constants. Raises NSInvalidArgumentException
  // for a nil array and for cloud scopes mixed with location scopes.
  NSArray* searchScopes() const;
  void setSearchScopes(NSArray* scopes);
  // Never nil. Raises NSInvalidArgumentException for nil.
  NSArray* sortDescriptors() const;
  void setSortDescriptors(NSArray* descriptors);
  NSArray* groupingAttributes() const;  // may be nil
  void setGroupingAttributes(NSArray* attributes);
  NSArray* valueListAttributes() const;  // never nil
  void setValueListAttributes(NSArray* attributes);
  NSTimeInterval notificationBatchingInterval() const;  // 1.0 until set
  void setNotificationBatchingInterval(NSTimeInterval interval);

  // NO (and nothing posted) without a predicate or while running. Raises
  // NSInvalidArgumentException, and does not start, when the predicate fails for every file
  // (an invalid regular expression, a comparison of constants that raises); a predicate that
  // raises for some files only counts them as not matching.
  bool startQuery();
  void stopQuery();
  bool isStarted() const;
  bool isGathering() const;
  bool isStopped() const;
  // Nest: updates resume when every disableUpdates has had its enableUpdates.
  void disableUpdates();
  void enableUpdates();

  // Results as of the last notification posted (or the last batch applied).
  NSUInteger resultCount() const;
  // Raises NSRangeException past the end.
  NSObject* resultAtIndex(NSUInteger index) const;
  NSArray* results() const;
  // NSNotFound for an object that is not a result.
  NSUInteger indexOfResult(NSObject* result) const;
  NSArray* groupedResults() const;
  NSDictionary* valueLists() const;
  // Only for value-list, sorting and grouping attributes (nil otherwise); raises past the end.
  NSObject* valueOfAttribute(NSString* attribute, NSUInteger index) const;

  // A query is not copied: itself, retained.
  NSObject* copy() const override;

 protected:
  ~NSMetadataQuery() override;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Host dates and platform dates: the six calendar fields, whole seconds, in local time.
#pragma once

#include "include/zvk/host_functions.h"
#include "platform/time/NSCalendarDate.h"

namespace zvk::plugin {

// The host date's fields as a calendar date in the local time zone (autoreleased); nil for a
// null date, or when any field cannot be read.
NSCalendarDate* NewNSDate(REALobject hostDate);
// A new host "Date" (one reference for the caller) holding the date's local calendar fields; the
// fraction of a second is dropped. Null for a nil date or when the host cannot make a "Date".
REALobject NSDateRB(const NSDate* date);

}  // namespace zvk::plugin

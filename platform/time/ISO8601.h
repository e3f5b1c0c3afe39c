// Reading ISO 8601 dates and times in their extended forms: "2016-01-02",
// "2016-01-02T03:04", "2016-01-02T03:04:05", with a fraction ("...:05.25") and a zone ("Z",
// "+02:00", "-0530", "+02"). Without a zone the time is UTC.
#pragma once

#include <optional>
#include <string_view>

#include "platform/time/NSDate.h"

namespace zvk::time {

// Seconds since the reference date; nullopt for other text or a field out of range (month 13,
// February 30, 24:00, an offset of 24 hours or more).
ZVK_EXPORT std::optional<NSTimeInterval> parseISO8601(std::u16string_view text);

}  // namespace zvk::time

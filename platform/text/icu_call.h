// Calls an ICU function of the usual (dest, capacity, ..., &status) shape into a UTF-16 string,
// growing the result once when the first guess is too small. Empty optional on failure.
#pragma once

#include <unicode/utypes.h>

#include <optional>
#include <string>

namespace zvk::text {

template <class Call>
std::optional<std::u16string> callICU(size_t guess, Call call) {
  std::u16string out(guess, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = call(out.data(), static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = call(out.data(), static_cast<int32_t>(out.size()), &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace zvk::text

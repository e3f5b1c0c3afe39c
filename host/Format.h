// A small "{}" formatter for messages (the standard library here has no <format>): "{}" prints a
// value, "{:#x}" an integer in hex with 0x; floating values print in their shortest exact form.
#pragma once

#include <charconv>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace zvk::host {

namespace detail {

template <class T>
void formatOne(std::ostringstream& out, std::string_view directive, const T& value) {
  if constexpr (std::is_floating_point_v<T>) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out << std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (directive == ":#x")
      out << "0x" << std::hex << value << std::dec;
    else
      out << value;
  } else {
    out << value;
  }
}

inline void formatRest(std::ostringstream& out, std::string_view pattern) { out << pattern; }

template <class T, class... Rest>
void formatRest(std::ostringstream& out, std::string_view pattern, const T& value, const Rest&... rest) {
  size_t open = pattern.find('{');
  if (open == std::string_view::npos) {
    out << pattern;
    return;
  }
  size_t close = pattern.find('}', open);
  out << pattern.substr(0, open);
  formatOne(out, pattern.substr(open + 1, close - open - 1), value);
  formatRest(out, pattern.substr(close + 1), rest...);
}

}  // namespace detail

template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
  std::ostringstream out;
  detail::formatRest(out, pattern, args...);
  return out.str();
}

}  // namespace zvk::host

// RFC 3986 URL syntax: splitting a URL string into its parts, checking its characters, putting it
// back together and resolving a relative reference against a base URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zvk::url {

struct URLComponents {
  std::string scheme;                    // empty: a relative reference
  std::optional<std::string> authority;  // present when the string has "//"
  std::string path;                      // percent-encoded, as in the string
  std::optional<std::string> query;      // without "?"
  std::optional<std::string> fragment;   // without "#"

  // Nothing for a string that is not a URL or relative reference: characters outside RFC 3986
  // (non-ASCII, spaces, "%" without two hex digits, "[" "]" outside the authority, a second "#"),
  // a bad scheme, or a first path segment with ":" in a reference without a scheme.
  static std::optional<URLComponents> parse(std::string_view text);
  std::string recompose() const;
  // RFC 3986 section 5.2.2; the result has a scheme whenever the base has one.
  URLComponents resolvedAgainst(const URLComponents& base) const;
  // The authority without user information and port; "[...]" literals keep their brackets.
  std::string host() const;
};

// RFC 3986 section 5.2.4: removes "." and ".." segments.
std::string removeDotSegments(std::string_view path);

}  // namespace zvk::url

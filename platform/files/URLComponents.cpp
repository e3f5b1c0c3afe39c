// RFC 3986 URL syntax (see URLComponents.h).
#include "platform/files/URLComponents.h"

namespace zvk::url {
namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
bool isPathChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }

// Every character is allowed by `allowed` or starts a %XX escape.
template <class Allowed>
bool validPart(std::string_view part, Allowed allowed) {
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '%') {
      // The check i + 2 >= size rejects an escape cut short at the end, such as "%4". In "a%41",
      // with i at 1, i + 2 is 3, which is within size 4.
      if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
      i += 2;
    } else if (!allowed(part[i])) {
      return false;
    }
  }
  return true;
}

bool validAuthority(std::string_view authority) {
  // The last "@" separates user info from host and port.
  size_t at = authority.rfind('@');
  std::string_view userInfo = at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
  std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (!validPart(userInfo, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; })) return false;
  std::string_view port;
  // A bracketed literal is checked only against unreserved, sub-delimiter and ":" characters.
  // After the "]" only an optional ":" and port may follow.
  if (!hostPort.empty() && hostPort.front() == '[') {
    size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view literal = hostPort.substr(1, close - 1);
    for (char c : literal)
      if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
    std::string_view rest = hostPort.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    port = rest.empty() ? rest : rest.substr(1);
  } else {
    // The last ":" starts the port, and an empty port is accepted.
    size_t colon = hostPort.rfind(':');
    std::string_view host = colon == std::string_view::npos ? hostPort : hostPort.substr(0, colon);
    if (colon != std::string_view::npos) port = hostPort.substr(colon + 1);
    if (!validPart(host, [](char c) { return isUnreserved(c) || isSubDelim(c); })) return false;
  }
  for (char c : port)
    if (!isDigit(c)) return false;
  return true;
}

std::string mergePaths(const URLComponents& base, std::string_view reference) {
  // A base with an authority and an empty path merges as if its path were "/".
  if (base.authority && base.path.empty()) return "/" + std::string(reference);
  size_t slash = base.path.rfind('/');
  // A base path with no "/" is replaced entirely by the reference.
  if (slash == std::string::npos) return std::string(reference);
  return base.path.substr(0, slash + 1) + std::string(reference);
}

}  // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
  URLComponents parts;
  std::string_view rest = text;

  // The fragment is split off before the query, so a "?" after "#" stays in the fragment.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string_view fragment = rest.substr(hash + 1);
    if (!validPart(fragment, [](char c) { return isPathChar(c) || c == '/' || c == '?'; })) return std::nullopt;
    parts.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    std::string_view query = rest.substr(question + 1);
    if (!validPart(query, [](char c) { return isPathChar(c) || c == '/' || c == '?'; })) return std::nullopt;
    parts.query = std::string(query);
    rest = rest.substr(0, question);
  }

  size_t colon = rest.find(':');
  size_t slash = rest.find('/');
  // A scheme exists only when the ":" comes before any "/". "a/b:c" is a path, while "a:b" has
  // scheme "a".
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    std::string_view scheme = rest.substr(0, colon);
    // A scheme must start with a letter, so "1a:x" fails to parse.
    if (scheme.empty() || !isAlpha(scheme.front())) return std::nullopt;
    for (char c : scheme)
      if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    parts.scheme = std::string(scheme);
    rest = rest.substr(colon + 1);
  }

  // The authority runs from "//" to the next "/" or to the end of the remaining text.
  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    size_t end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    if (!validAuthority(authority)) return std::nullopt;
    parts.authority = std::string(authority);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  if (!validPart(rest, [](char c) { return isPathChar(c) || c == '/'; })) return std::nullopt;
  parts.path = std::string(rest);
  return parts;
}

std::string URLComponents::recompose() const {
  std::string text;
  if (!scheme.empty()) text += scheme + ":";
  if (authority) text += "//" + *authority;
  text += path;
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return text;
}

URLComponents URLComponents::resolvedAgainst(const URLComponents& base) const {
  URLComponents target;
  target.fragment = fragment;
  // A reference with its own scheme keeps everything except that its dot segments are removed. The
  // base is not used at all.
  if (!scheme.empty()) {
    target.scheme = scheme;
    target.authority = authority;
    target.path = removeDotSegments(path);
    target.query = query;
    return target;
  }
  target.scheme = base.scheme;
  if (authority) {
    target.authority = authority;
    target.path = removeDotSegments(path);
    target.query = query;
    return target;
  }
  target.authority = base.authority;
  // An empty reference path keeps the base path, and the base query too unless the reference has a
  // query.
  if (path.empty()) {
    target.path = base.path;
    target.query = query ? query : base.query;
  } else {
    // An absolute reference path is used directly; a relative one is first merged onto the base's
    // folder.
    target.path = removeDotSegments(path.front() == '/' ? std::string_view(path) : mergePaths(base, path));
    target.query = query;
  }
  return target;
}

std::string URLComponents::host() const {
  if (!authority) return {};
  std::string_view hostPort(*authority);
  size_t at = hostPort.rfind('@');
  if (at != std::string_view::npos) hostPort.remove_prefix(at + 1);
  // The brackets stay part of the host, so "[::1]:80" gives "[::1]".
  if (!hostPort.empty() && hostPort.front() == '[') return std::string(hostPort.substr(0, hostPort.find(']') + 1));
  // With no ":", rfind gives npos and the whole text is the host.
  return std::string(hostPort.substr(0, hostPort.rfind(':')));
}

// Segments are moved from input to output one at a time, with "." and ".." applied on the way.
// "/a/b/../c/./d" becomes "/a/c/d".
std::string removeDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.substr(0, 3) == "../") {
      input.remove_prefix(3);
    } else if (input.substr(0, 2) == "./") {
      input.remove_prefix(2);
    } else if (input.substr(0, 3) == "/./") {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.substr(0, 4) == "/../" || input == "/..") {
      // An input of size 3 is exactly "/..", which is replaced with "/" so that a trailing folder
      // slash remains.
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      size_t last = output.rfind('/');
      // The ".." step drops the last output segment together with its leading "/". When output has
      // no "/", it is cleared.
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // A segment carries its leading "/" with it, so the search for the next "/" starts after
      // that slash.
      size_t next = input.find('/', input.front() == '/' ? 1 : 0);
      output.append(input.substr(0, next));
      input = next == std::string_view::npos ? std::string_view() : input.substr(next);
    }
  }
  return output;
}

}  // namespace zvk::url

/*
 * Reduces a host exception to the reason the command prints, dropping any exception-class names
 * that lead its message.
 */
#include "tools/ErrorText.h"

namespace zvk::tool {

std::string reasonOf(const zvk::host::HostException& exception) {
  std::string message = exception.message();
  // Each pass peels one prefix, so "AException: BException: x" becomes "x"; a prefix holding a
  // space or not ending in Exception stops the loop.
  for (size_t colon; (colon = message.find(": ")) != std::string::npos;) {
    std::string name = message.substr(0, colon);
    if (name.empty() || name.find(' ') != std::string::npos || !name.ends_with("Exception")) break;
    message.erase(0, colon + 2);
  }
  return message.empty() ? exception.className() : message;
}

}  // namespace zvk::tool

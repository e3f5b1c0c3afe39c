// Errors a Host reports to C++ host programs: host exceptions raised by members, and the host's
// own errors (loading, calling).
#pragma once

#include <stdexcept>
#include <string>

#include "host/calls/HostValue.h"

namespace zvk::host {

// A host exception object raised during a call ("RuntimeRaiseException"), with its class name
// and its "Message" and "ErrorNumber" properties read when it was caught.
class HostException : public std::runtime_error {
 public:
  explicit HostException(ObjectRef exception);
  const ObjectRef& object() const { return object_; }
  const std::string& className() const { return className_; }
  const std::string& message() const { return message_; }
  intptr_t errorNumber() const { return errorNumber_; }

 private:
  ObjectRef object_;
  std::string className_, message_;
  intptr_t errorNumber_ = 0;
};

// The host's own errors: a plug-in that cannot be loaded, a member that does not exist, arguments
// that fit no overload.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zvk::host

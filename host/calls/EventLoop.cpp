// The host's event loop: the current thread's run loop, turned until a condition holds.
#include <cmath>

#include "host/Host.h"
#include "host/objects/HostObject.h"
#include "platform/events/NSRunLoop.h"
#include "platform/runtime/AutoreleasePool.h"

namespace zvk::host {

bool Host::runEventLoop(const std::function<bool()>& done, std::optional<double> timeoutSeconds) {
  AutoreleasePool pool;
  NSDate* limit = nullptr;
  if (timeoutSeconds) limit = NSDate::dateWithTimeIntervalSinceNow(std::fmax(*timeoutSeconds, 0.0));
  REALobject raised = nullptr;
  // The run loop pools each turn itself; a host exception stops it at the next check.
  bool held = NSRunLoop::currentRunLoop()->runUntil(
      [&] {
        raised = takePendingException();
        return raised != nullptr || done();
      },
      limit);
  if (raised) throw HostException(ObjectRef::adopt(raised));
  return held;
}

}  // namespace zvk::host

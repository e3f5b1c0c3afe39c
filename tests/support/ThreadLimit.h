// Lets a test meet a system that refuses new threads (std::thread throws std::system_error).
#pragma once

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace zvk::test {

// Runs `body` on a thread of its own that cannot start threads: it takes the identity of an
// ordinary user whose process limit is set to none. Credentials are per thread in Linux and the
// raw system calls change only this one; files are still reached as before (file-system user 0),
// and the limit is put back afterwards (other threads, as root, never meet it). Returns false, and
// runs nothing, when the identity cannot be taken (not run as root).
inline bool runWhereNoThreadStarts(const std::function<void()>& body) {
  constexpr uid_t kOrdinaryUser = 65534;
  rlimit saved{};
  if (::getrlimit(RLIMIT_NPROC, &saved) != 0) return false;
  bool ran = false;
  std::thread limited([&] {
    if (::syscall(SYS_setresuid, kOrdinaryUser, kOrdinaryUser, 0) != 0) return;
    ::syscall(SYS_setfsuid, 0);
    rlimit none{0, saved.rlim_max};
    if (::setrlimit(RLIMIT_NPROC, &none) == 0) {
      body();
      ran = true;
      ::setrlimit(RLIMIT_NPROC, &saved);
    }
    ::syscall(SYS_setresuid, 0, 0, 0);
  });
  limited.join();
  return ran;
}

}  // namespace zvk::test

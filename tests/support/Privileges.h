// Lets a test run as root meet file permissions as an ordinary user would.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>

namespace zvk::test {

// Drops the calling thread's permission-override capabilities (threads it starts inherit that).
// Credentials are per thread in Linux; the raw system call changes only this one.
inline bool dropPermissionOverrides() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs `body(enforced)` on a thread of its own without permission overrides; `enforced` says
// whether the folder `locked` (made unreadable by the caller) really cannot be opened there.
inline void runUnprivileged(const std::string& locked, const std::function<void(bool enforced)>& body) {
  std::thread thread([&] {
    dropPermissionOverrides();
    int probe = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (probe >= 0) ::close(probe);
    body(probe < 0);
  });
  thread.join();
}

}  // namespace zvk::test

/*
 * Sends each log message either to a replaceable sink or to standard error after a date, process
 * and thread prefix. One mutex guards both writing and replacing the sink, so a sink is never
 * swapped while it runs and lines written to standard error by different threads do not
 * interleave.
 */
#include "platform/runtime/NSLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

namespace {
std::mutex sinkLock;
zvk::LogSink& currentSink() {
  // Allocated once and never freed, so the sink stays valid even for messages logged while static
  // objects are being destroyed.
  static zvk::LogSink* sink = new zvk::LogSink;
  return *sink;
}

std::string processName() {
  std::string name = program_invocation_short_name ? program_invocation_short_name : "process";
  return name;
}

std::string logPrefix() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  // Only the milliseconds within the current second: 1234567 ms since the epoch gives 567, and 5
  // gives 5, which %03lld prints as "005".
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char prefix[160];
  std::snprintf(prefix, sizeof prefix, "%s.%03lld %s[%d:%ld] ", stamp, static_cast<long long>(millis),
                processName().c_str(), static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)));
  return prefix;
}
}  // namespace

namespace zvk {
void writeLogMessage(std::string message) {
  while (!message.empty() && message.back() == '\n') message.pop_back();
  std::lock_guard guard(sinkLock);
  // An empty std::function tests false, so an empty sink sends the message to standard error.
  if (auto& sink = currentSink()) {
    sink(message);
    return;
  }
  std::string line = logPrefix() + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard guard(sinkLock);
  // Returns the previous sink so that a test can put it back afterwards.
  return std::exchange(currentSink(), std::move(sink));
}
}  // namespace zvk

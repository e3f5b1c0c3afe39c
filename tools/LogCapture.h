// Platform log lines kept aside while a LogCapture lives (the search logs from its own threads).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/NSLog.h"

namespace zvk::tool {

class LogCapture {
 public:
  explicit LogCapture(std::vector<std::string>& lines)
      : previous_(zvk::setLogSink([&lines, this](std::string_view line) {
          std::lock_guard guard(lock_);
          lines.emplace_back(line);
        })) {}
  ~LogCapture() { zvk::setLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

 private:
  std::mutex lock_;  // before previous_: the sink uses it as soon as it is set
  zvk::LogSink previous_;
};

}  // namespace zvk::tool

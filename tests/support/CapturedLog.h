// The platform log's lines written while a CapturedLog lives, instead of on standard error, from
// whichever thread writes them.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/NSLog.h"

namespace zvk::test {

class CapturedLog {
 public:
  CapturedLog() {
    previous_ = setLogSink([this](std::string_view line) {
      std::lock_guard guard(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~CapturedLog() { setLogSink(previous_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  std::vector<std::string> lines() const {
    std::lock_guard guard(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace zvk::test

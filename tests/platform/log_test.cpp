// The platform log: its line format on standard error, the replaceable sink, and %@ formatting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSLog.h"
#include "platform/text/NSString.h"

namespace {

// The pattern wants a date, a time with three digits of milliseconds, a process name without
// spaces, then the process and thread numbers inside brackets, and finally the message with
// exactly one newline.
TEST(Log, WritesDateTimeProcessAndThreadBeforeTheMessage) {
  testing::internal::CaptureStderr();
  NSLog("hello %s", "world");
  std::string written = testing::internal::GetCapturedStderr();
  EXPECT_THAT(written, testing::MatchesRegex(
                           "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} [^ ]+\\[[0-9]+:[0-9]+\\] "
                           "hello world\n"));
}

TEST(Log, ASinkReceivesEachMessageOnceWithoutItsTrailingNewline) {
  AutoreleasePool pool;
  std::vector<std::string> lines;
  // setLogSink hands back the sink it replaces, and restoring it below sends later logging back to
  // standard error. Here the sink sees the first line with its final newline stripped, a null %@
  // written as "(null)", and 2.25 under %5.1f padded to "  2.2".
  zvk::LogSink previous = zvk::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
  NSLog("A %@: %@, Info: %@\n", NSSTR("NSRangeException"), NSSTR("index 3 beyond bounds"), nullptr);
  NSLog("%d%% of %5.1f", 50, 2.25);
  zvk::setLogSink(std::move(previous));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"A NSRangeException: index 3 beyond bounds, Info: (null)", "50% of   2.2"}));
}

}  // namespace

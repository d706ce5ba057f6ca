// Where the tools' text goes: only a console gets UTF-16; every redirection gets the
// UTF-8 bytes, including a character device that is not a console.
#include <gtest/gtest.h>

#include "text/sink.h"

namespace {

using text::Sink;

struct Stream {
  const char* what;
  bool handle;
  std::uint32_t fileType;
  bool consoleMode;
  Sink expected;
};

constexpr Stream kStreams[] = {
    {"a console", true, text::kFileTypeChar, true, Sink::kConsole},
    {"the null device (a character device without a console mode)", true,
     text::kFileTypeChar, false, Sink::kBytes},
    {"a file", true, text::kFileTypeDisk, false, Sink::kBytes},
    {"a pipe", true, text::kFileTypePipe, false, Sink::kBytes},
    {"a handle of unknown type", true, text::kFileTypeUnknown, false, Sink::kBytes},
    // A console mode alone is not enough: only a character device is a console.
    {"a pipe that claims a console mode", true, text::kFileTypePipe, true, Sink::kBytes},
    {"no handle", false, text::kFileTypeUnknown, false, Sink::kNone},
    {"no handle, whatever else is said", false, text::kFileTypeChar, true, Sink::kNone},
};

TEST(ToolOutputSink, OnlyAConsoleGetsWideText) {
  for (const Stream& s : kStreams)
    EXPECT_EQ(s.expected, text::ChooseSink(s.handle, s.fileType, s.consoleMode)) << s.what;
}

}  // namespace

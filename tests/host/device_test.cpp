/*
 * Checks single-byte reads through the LM78 driver, and the closing of its handle, against
 * scripted DeviceIoControl answers. SIOLM78ReadByte reports a failed read as 0, while SIOReadByte,
 * called with the same script, answers 1 and leaves only the value 0 to show for it. The scripts
 * also fix the order of the traces around each request.
 */
#include "library_fixture.h"

namespace {

const std::string kFailure5 =
    "Trace SIOLM78ReadByte: Failure for read from address [1076] data [0] with error number [5]";

// One read through SIOLM78ReadByte: its result and the value it stored.
struct Read {
  std::int32_t result;
  std::uint32_t value;
};

Read ReadStatus(const Chat& chat, std::int32_t address = 0x434,
                DWORD controlCode = IOCTL_SIO_READ_BYTE) {
  // The odd starting value proves that the call stored something, even when the expected value is
  // 0.
  std::uint32_t value = 0xDEAD;
  const std::int32_t result = ExpectChat(
      chat, [&] { return SIOLM78ReadByte(controlCode, address, &value); });
  return {result, value};
}

TEST_F(LoadedLibrary, StatusReadShowsThePortInDecimalAndSendsItsLowByte) {
  std::uint32_t value = 0xDEAD;
  EXPECT_EQ(ExpectChat(Status(0xC5),
                       [&value] { return SIOReadByte(0x434, &value, IOCTL_SIO_READ_BYTE); }),
            1);
  EXPECT_EQ(value, 0xC5u);
}

// Address -2 goes to the driver as its low byte, fe, yet the trace shows it whole and signed.
TEST_F(LoadedLibrary, ReadPassesTheControlCodeAndTracesTheWholeAddress) {
  const Chat chat{
      {"DeviceIoControl device 22228888 in=fe/1 out=1 returned overlapped=none",
       Answer::Byte(0x40)},
      {"Trace SIOLM78ReadByte: Success for read from address [-2] data [64]"}};
  const Read read = ReadStatus(chat, -2, 0x22228888);
  EXPECT_EQ(read.result, 1);
  EXPECT_EQ(read.value, 0x40u);
}

TEST_F(LoadedLibrary, RequestCompletedWithoutDataReadsAsZero) {
  const Chat chat{{kStatusRead, Answer::NoData()},
                  {"Trace SIOLM78ReadByte: Success for read from address [1076] data [0]"}};
  const Read read = ReadStatus(chat);
  EXPECT_EQ(read.result, 1);
  EXPECT_EQ(read.value, 0u);
}

TEST_F(LoadedLibrary, FailedReadTracesTheSystemTextGivesItBackThenTracesTheFailure) {
  const Read read = ReadStatus(StatusFails());
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.value, 0u);

  // The wake-up handshake's read hides the failure: 1, and the value 0.
  std::uint32_t value = 0xDEAD;
  EXPECT_EQ(ExpectChat(StatusFails(),
                       [&value] { return SIOReadByte(0x434, &value, IOCTL_SIO_READ_BYTE); }),
            1);
  EXPECT_EQ(value, 0u);
}

TEST_F(LoadedLibrary, FailedReadWithoutSystemTextTracesOnlyTheFailure) {
  const Read read = ReadStatus({{kStatusRead, Answer::Fails(5)},
                                {kFormatError5, Answer::NoText()},
                                {kFailure5}});
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(read.value, 0u);
}

// The smallest 32-bit number takes 11 characters, the most a signed decimal can need, and it fills
// both the address and the error field. Error 0x80000000 is unsigned in the FormatMessageA call
// but negative in the trace.
TEST_F(LoadedLibrary, LongestFailureTextFitsItsBuffer) {
  const Chat chat{
      {"DeviceIoControl device 12736450 in=00/1 out=1 returned overlapped=none",
       Answer::Fails(0x80000000u)},
      {"FormatMessageA flags=1300 source=none error=2147483648 language=400 size=0 "
       "arguments=none",
       Answer::NoText()},
      {"Trace SIOLM78ReadByte: Failure for read from address [-2147483648] data [0] with "
       "error number [-2147483648]"}};
  // Written as a subtraction because 2147483648 does not fit in an int.
  EXPECT_EQ(ReadStatus(chat, -2147483647 - 1).result, 0);
}

TEST_F(LoadedLibrary, CloseReturnsThePlatformResult) {
  // Success is compared with nonzero, as a Windows BOOL need not be exactly 1.
  EXPECT_NE(ExpectChat({{"CloseHandle device"}}, [] { return LM78CloseDevice(hLM78Device); }), 0);
  EXPECT_EQ(ExpectChat({{"CloseHandle device", Answer::Value(FALSE)}},
                       [] { return LM78CloseDevice(hLM78Device); }),
            FALSE);
}

}  // namespace

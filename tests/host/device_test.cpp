#include "library_fixture.h"

namespace {

const std::string kFormat =
    "FormatMessageA flags=1300 source=none error=5 language=400 size=0 arguments=none";

TEST_F(LoadedLibrary, StatusReadShowsThePortInDecimalAndSendsItsLowByte) {
  fake::script.device = {{true, 0xC5}};
  std::uint32_t value = 0xDEAD;
  EXPECT_EQ(SIOReadByte(0x434, &value, IOCTL_SIO_READ_BYTE), 1);
  EXPECT_EQ(value, 0xC5u);
  EXPECT_EQ(fake::calls,
            (Lines{kStatusRead, "Trace SIOLM78ReadByte: Success for read from address [1076] "
                                "data [197]"}));
}

TEST_F(LoadedLibrary, ReadPassesTheControlCodeAndTracesTheWholeAddress) {
  std::uint32_t value = 0;
  EXPECT_EQ(SIOLM78ReadByte(0x22228888, -2, &value), 1);
  EXPECT_EQ(fake::calls,
            (Lines{"DeviceIoControl device 22228888 in=fe/1 out=1 returned overlapped=none",
                   "Trace SIOLM78ReadByte: Success for read from address [-2] data [64]"}));
}

TEST_F(LoadedLibrary, RequestCompletedWithoutDataReadsAsZero) {
  fake::script.device = {{true, 0x40, 0, false}};
  std::uint32_t value = 0xDEAD;
  EXPECT_EQ(SIOLM78ReadByte(IOCTL_SIO_READ_BYTE, 0x434, &value), 1);
  EXPECT_EQ(value, 0u);
}

TEST_F(LoadedLibrary, FailedReadTracesTheSystemTextThenTheFailure) {
  fake::script.device = {{false, 0, 5}};
  std::uint32_t value = 0xDEAD;
  EXPECT_EQ(SIOLM78ReadByte(IOCTL_SIO_READ_BYTE, 0x434, &value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(fake::calls,
            (Lines{kStatusRead, kFormat, "Trace SIOLM78ReadByte: Access is denied.\r\n",
                   "LocalFree ok",
                   "Trace SIOLM78ReadByte: Failure for read from address [1076] data [0] with "
                   "error number [5]"}));

  fake::calls.clear();
  fake::script.device = {{false, 0, 5}};
  value = 0xDEAD;
  EXPECT_EQ(SIOReadByte(0x434, &value, IOCTL_SIO_READ_BYTE), 1);
  EXPECT_EQ(value, 0u);
}

TEST_F(LoadedLibrary, FailedReadWithoutSystemTextTracesOnlyTheFailure) {
  fake::script.device = {{false, 0, 5}};
  fake::script.messageText = false;
  std::uint32_t value = 0;
  EXPECT_EQ(SIOLM78ReadByte(IOCTL_SIO_READ_BYTE, 0x434, &value), 0);
  EXPECT_EQ(fake::calls,
            (Lines{kStatusRead, kFormat,
                   "Trace SIOLM78ReadByte: Failure for read from address [1076] data [0] with "
                   "error number [5]"}));
}

TEST_F(LoadedLibrary, LongestFailureTextFitsItsBuffer) {
  fake::script.device = {{false, 0, 0x80000000u}};
  fake::script.messageText = false;
  std::uint32_t value = 0;
  SIOLM78ReadByte(IOCTL_SIO_READ_BYTE, -2147483647 - 1, &value);
  EXPECT_EQ(fake::calls.back(),
            "Trace SIOLM78ReadByte: Failure for read from address [-2147483648] data [0] with "
            "error number [-2147483648]");
}

TEST_F(LoadedLibrary, CloseReturnsThePlatformResult) {
  EXPECT_NE(LM78CloseDevice(hLM78Device), 0);
  EXPECT_EQ(fake::calls, (Lines{"CloseHandle device"}));
}

}  // namespace

// An error number in a trace line is the failed call's, even when the hook or a call made
// after the failure leaves another last error behind before the line is written.
#include "library_fixture.h"

namespace {

constexpr DWORD kSentinel = 0x5E7;  // an error that no call here fails with

TEST_F(LoadedLibrary, ReadFailureLineKeepsTheDriversErrorPastTheHookAndLocalFree) {
  Chat chat = StatusFails();
  ASSERT_EQ(chat[2].call, "Trace SIOLM78ReadByte: Access is denied.\r\n");
  ASSERT_EQ(chat[3].call, "LocalFree message");
  chat[2].answer = Answer::SetsLastError(kSentinel);
  chat[3].answer = Answer::SetsLastError(kSentinel + 1);
  std::uint32_t value = 0xDEAD;
  EXPECT_EQ(ExpectChat(chat, [&] { return SIOLM78ReadByte(IOCTL_SIO_READ_BYTE, 0x434, &value); }),
            0);
  EXPECT_EQ(value, 0u);
}

}  // namespace

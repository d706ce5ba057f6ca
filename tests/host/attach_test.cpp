#include <algorithm>

#include "library_fixture.h"

namespace {

const std::string kDeviceOpen =
    "CreateFileA \\\\.\\LM78 access=c0000000 share=3 attributes=none disposition=3 flags=0";

std::size_t Count(const std::string& line) {
  return static_cast<std::size_t>(std::count(fake::calls.begin(), fake::calls.end(), line));
}

class OpenRetries : public testing::TestWithParam<int> {};

TEST_P(OpenRetries, TriesSixTimesWithAYieldBetweenTwoAttempts) {
  const int failures = GetParam();
  FreshLoad();
  fake::script.open.assign(static_cast<std::size_t>(failures), 0);
  Attach();

  const bool opened = failures < 6;
  EXPECT_EQ(Count("I2C_Open"), static_cast<std::size_t>(std::min(failures + 1, 6)));
  EXPECT_EQ(Count("Sleep 0"), static_cast<std::size_t>(std::min(failures, 5)));
  EXPECT_EQ(fake::calls.size(), opened ? 2u * failures + 3 : 11u);
  EXPECT_EQ(Count(kDeviceOpen), opened ? 1u : 0u);
  EXPECT_EQ(H8DLL_loaded(), opened ? 1 : 0);
  if (!opened) EXPECT_EQ(hLM78Device, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Failures, OpenRetries, testing::Range(0, 7));

TEST(Attach, YieldsBetweenAttemptsThenOpensTheDevice) {
  FreshLoad();
  fake::script.open = {0, 0};
  Attach();
  EXPECT_EQ(fake::calls, (Lines{"I2C_Open", "Sleep 0", "I2C_Open", "Sleep 0", "I2C_Open",
                                kDeviceOpen, "Trace LM78OpenDevice: The LM78 device is open"}));
  EXPECT_EQ(hLM78Device, fake::kDevice);
}

TEST(Attach, AbsentDeviceLeavesTheLibraryNotLoaded) {
  FreshLoad();
  fake::script.deviceOpens = false;
  fake::script.openError = 2;
  Attach();
  EXPECT_EQ(fake::calls,
            (Lines{"I2C_Open", kDeviceOpen,
                   "Trace LM78OpenDevice: Cannot open LM78 device\nGetLastError: 2"}));
  EXPECT_EQ(hLM78Device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(H8DLL_loaded(), 0);

  fake::Reset();
  std::uint8_t buffer[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  EXPECT_EQ(H8SendCommandWData(0x60, 0x10, nullptr, 0), 0);
  EXPECT_EQ(H8SendCommandThenRead(0x60, 0x10, buffer, &count), 0);
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
  EXPECT_TRUE(fake::calls.empty());
}

TEST(Attach, NoChannelMeansDetachClosesNothing) {
  FreshLoad();
  fake::script.open.assign(6, 0);
  Attach();
  fake::Reset();
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
  EXPECT_TRUE(fake::calls.empty());
}

TEST_F(LoadedLibrary, DetachClosesTheDeviceOnceAndNeverTheI2CChannel) {
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), TRUE);
  EXPECT_EQ(fake::calls, (Lines{"CloseHandle device"}));
}

TEST_F(LoadedLibrary, ThreadNotificationsAndUnknownReasonsChangeNothing) {
  for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DWORD{4}, DWORD{0xFFFFFFFF}})
    EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE) << reason;
  EXPECT_TRUE(fake::calls.empty());
  EXPECT_EQ(H8DLL_loaded(), 1);
  EXPECT_EQ(H8DLL_loaded(), 1);
}

}  // namespace

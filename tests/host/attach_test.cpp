/*
 * Runs process attach and detach against scripted platform calls: a Chat lists the calls expected,
 * in order, with the answers to give, and ExpectChat runs the code and hands back its result.
 * Tests of attach start from FreshLoad, while those of detach after a good attach use the
 * LoadedLibrary fixture. The outcome stays in globals such as hI2C and hLM78Device, which later
 * calls depend on. An empty chat means that the platform must not be called.
 */
#include "library_fixture.h"

namespace {

const Chat kOpenFails{{"I2C_Open", Answer::Value(0)}};
const Chat kYield{{"Sleep 0"}};
const Chat kDeviceOpens{{kDeviceOpen}, {"Trace LM78OpenDevice: The LM78 device is open"}};

// `failures` failed opens of the I2C channel, each but the sixth followed by a yield;
// then, while fewer than six failed, the open that succeeds and the device's open.
Chat AttachAfterFailedOpens(int failures) {
  Chat chat;
  // With 2 failures this gives open, yield, open, yield; with 6 the last open stands without a
  // yield, since no seventh attempt follows.
  for (int i = 0; i < failures; ++i) chat = Join({chat, kOpenFails, i < 5 ? kYield : Chat{}});
  if (failures < 6) chat = Join({chat, {{"I2C_Open", Answer::Value(1)}}, kDeviceOpens});
  return chat;
}

class OpenRetries : public testing::TestWithParam<int> {};

TEST_P(OpenRetries, TriesSixTimesWithAYieldBetweenTwoAttempts) {
  const int failures = GetParam();
  FreshLoad();
  // Attach answers TRUE even after six failures, so only the loaded flag and the handle tell the
  // outcomes apart.
  EXPECT_EQ(ExpectChat(AttachAfterFailedOpens(failures), Attach), TRUE);
  const bool opened = failures < 6;
  EXPECT_EQ(H8DLL_loaded(), opened ? 1 : 0);
  EXPECT_EQ(hLM78Device, opened ? fake::kDevice : nullptr);
}

// Range leaves out its end, so the cases are 0 to 6 failures.
INSTANTIATE_TEST_SUITE_P(Failures, OpenRetries, testing::Range(0, 7));

TEST(Attach, TwoFailedOpensInFull) {
  FreshLoad();
  const Chat chat{{"I2C_Open", Answer::Value(0)},
                  {"Sleep 0"},
                  {"I2C_Open", Answer::Value(0)},
                  {"Sleep 0"},
                  {"I2C_Open", Answer::Value(7)},  // any nonzero value is an open channel
                  {kDeviceOpen},
                  {"Trace LM78OpenDevice: The LM78 device is open"}};
  EXPECT_EQ(ExpectChat(chat, Attach), TRUE);
  EXPECT_EQ(hI2C, 7);
  EXPECT_EQ(H8DLL_loaded(), 1);
}

std::int32_t EveryCommandExport() {
  std::uint8_t buffer[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  const std::uint8_t data[] = {1};
  // Adding the results lets one comparison with 0 cover both exports.
  return H8SendCommandWData(0x60, 0x10, data, 1) +
         H8SendCommandThenRead(0x60, 0x10, buffer, &count);
}

TEST(Attach, AbsentDeviceLeavesTheLibraryNotLoaded) {
  FreshLoad();
  const Chat chat{{"I2C_Open"},
                  {kDeviceOpen, Answer::Fails(2)},
                  {"Trace LM78OpenDevice: Cannot open LM78 device\nGetLastError: 2"}};
  EXPECT_EQ(ExpectChat(chat, Attach), TRUE);
  EXPECT_EQ(hLM78Device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(H8DLL_loaded(), 0);

  // Not loaded: the exports answer 0 without a word to the platform, and detach closes
  // nothing.
  EXPECT_EQ(ExpectChat({}, EveryCommandExport), 0);
  EXPECT_EQ(ExpectChat({}, [] { return DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }), TRUE);
}

// Here the device handle is still null, not INVALID_HANDLE_VALUE as after a failed device open;
// detach must close neither.
TEST(Attach, NoChannelMeansDetachClosesNothing) {
  FreshLoad();
  ExpectChat(AttachAfterFailedOpens(6), Attach);
  EXPECT_EQ(ExpectChat({}, EveryCommandExport), 0);
  EXPECT_EQ(ExpectChat({}, [] { return DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }), TRUE);
}

TEST_F(LoadedLibrary, DetachClosesTheDeviceOnceAndNeverTheI2CChannel) {
  EXPECT_EQ(ExpectChat({{"CloseHandle device"}},
                       [] { return DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }),
            TRUE);
}

TEST_F(LoadedLibrary, DetachIgnoresAFailedClose) {
  EXPECT_EQ(ExpectChat({{"CloseHandle device", Answer::Value(FALSE)}},
                       [] { return DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }),
            TRUE);
}

TEST_F(LoadedLibrary, ThreadNotificationsAndUnknownReasonsChangeNothing) {
  for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DWORD{4}, DWORD{0xFFFFFFFF}})
    EXPECT_EQ(ExpectChat({}, [reason] { return DllMain(nullptr, reason, nullptr); }), TRUE)
        << reason;
  EXPECT_EQ(ExpectChat({}, H8DLL_loaded), 1);
}

}  // namespace

// The diagnostic flavour over the scripted fake: each way an export answers 0 traces one
// line saying why, at the point where the fault is seen; a call that meets no fault says
// exactly what the other builds say.
#include "library_fixture.h"

namespace {

// The source word is part of what tools match on, so it is spelt out here.
fake::Step Why(const std::string& text) { return {"Trace ZELH8w-diagnostic: " + text}; }

// Starts the send's ordinary traces, which appear in fault-free calls too. They lack the source
// word that Why adds, so the two kinds of line can be told apart.
const std::string kSendTrace = "Trace H8SendCommandWData: ";

// Only the export's result is returned; the payload and count are dropped, because these tests
// compare the conversation and the 0 or 1. Having no parameters lets it serve as a Case's call.
std::int32_t Read() {
  std::uint8_t buffer[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  return H8SendCommandThenRead(0x60, 0x10, buffer, &count);
}

// Command 20 with the data bytes 01 02, whose sum byte is dd.
std::int32_t Send() {
  // The sum byte brings command and data to zero modulo 256: 20 + 01 + 02 is 23, and 23 + dd is
  // 100 in hex. The length byte takes no part in it.
  const std::uint8_t data[] = {0x01, 0x02};
  return H8SendCommandWData(0x60, 0x20, data, 2);
}

// Status 40 has the ready bit set, so the request follows at once with no wake frame. The lock
// text 10000 is the read's wait limit in milliseconds, where a send waits without one.
Chat ReadyRead(const Chat& rest) { return Join({Lock("10000"), Status(0x40), rest}); }
// A frame without data: length 02 counts the command and the sum byte, and 10 + f0 wraps to 00.
const Chat kRequest10 = ShortFrame("60", "10", "f0");
// A read that meets its fault under the lock, after the ready status, and gives the lock
// back; ReplyFails when the request went out and the fault is in the reply.
Chat ReadFails(const Chat& upToFault) { return Join({ReadyRead(upToFault), kUnlock}); }
// The request goes out whole before the reply steps start, and the unlock stays last. A diagnostic
// line given in the reply steps must therefore be traced while the lock is still held.
Chat ReplyFails(const Chat& reply) { return ReadFails(Join({kRequest10, reply})); }

// The send's traces and lock up to its frame.
Chat SendUpToFrame(Answer wait = Answer::Ok()) {
  // The wait answer applies to the first lock name only; the global name is always acquired here.
  // The data bytes and the sum are traced after both waits and before the first byte goes on the
  // bus, so a frame fault comes after all of these lines. Unlike a read, a send asks for no status
  // first.
  return Join({{{kSendTrace + "in the function"}},
               LockFirst("INFINITE", wait),
               LockGlobal("INFINITE"),
               {{kSendTrace + "past waitforsingobject and starting processing"},
                {kSendTrace + "The read data is [1]"},
                {kSendTrace + "The read data is [2]"},
                {kSendTrace + "The remaining check sum for the data is [dd]"}}});
}
// Length 04 counts the command, two data bytes and the sum. The data bytes go out in one I2C_Send,
// while the length, command and sum each have their own.
const Chat kSendFrame{
    {"I2C_Send 60 [04]"}, {"I2C_Send 60 [20]"}, {"I2C_Send 60 [01 02]"}, {"I2C_Send 60 [dd]"}};

// One export call and its whole conversation, from the lock's opening to its release. The call is
// a plain function pointer, so it can carry no arguments of its own; all variation lies in the
// scripted answers. The result is 0 where the fault ends the call and 1 where the call goes past
// it.
struct Case {
  const char* name;
  std::int32_t (*call)();
  Chat chat;
  std::int32_t result;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// LoadedLibrary already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WhyLines : public LoadedLibrary, public testing::WithParamInterface<Case> {};

// The diagnostic lines are steps like the platform calls, so a line with the right text at the
// wrong moment fails the test as well.
TEST_P(WhyLines, AtTheirPlaceInTheConversation) {
  EXPECT_EQ(ExpectChat(GetParam().chat, GetParam().call), GetParam().result);
}

// Twenty rounds of wake frame, a status without the ready bit and a pause.
Chat NeverReady() {
  // One status comes before the rounds, which makes 21 status reads for 20 wake frames. The pause
  // also follows the last round, so it stands between the final status and whatever the caller
  // sends next.
  Chat chat = Status(0x00);
  for (int round = 0; round < 20; ++round) chat = Join({chat, WakeFrame(), Status(0x00), kPause});
  return chat;
}

// The cases follow a read from the first lock name to the reply's sum, each breaking off at its
// fault and then giving back only what was taken. After a refused request byte, the rest of the
// frame is not sent. Positive and negative answers both count as refusals, as 1, 2 and -5 show. In
// the global timeout, 2500 ms already spent leave 7500 of 10000. In bad_sum, 10 + 20 + d1 is 101
// in hex, whose low byte is the 01 in the line.
INSTANTIATE_TEST_SUITE_P(
    ReadFailures, WhyLines,
    testing::Values(
        Case{"lock_denied", Read,
             {{kCreateLock, Answer::Fails(5)},
              Why("AcquireCommandLock: CreateMutexA gave no handle (error 5)")},
             0},
        Case{"lock_name_taken", Read,
             {{kCreateLock, Answer::Fails(6)},
              Why("AcquireCommandLock: CreateMutexA gave no handle (error 6): the name belongs "
                  "to another kind of object")},
             0},
        Case{"lock_timed_out", Read,
             Join({LockFirst("10000", Answer::Value(WAIT_TIMEOUT)),
                   {Why("AcquireCommandLock: the lock stayed taken for 10000 ms")}, kCloseLock}),
             0},
        Case{"lock_wait_failed", Read,
             Join({LockFirst("10000", Answer::Fails(6)),
                   {Why("AcquireCommandLock: the wait failed (result 0xffffffff, error 6)")},
                   kCloseLock}),
             0},
        Case{"lock_abandoned", Read,
             Join({kAbandonedRead,
                   {Why("H8SendCommandThenRead: the lock was abandoned by an owner that ended; "
                        "given back, nothing sent")},
                   kUnlock}),
             0},
        // The global name's wait: its line comes before either name is given back, so that
        // the error is the wait's own.
        Case{"global_lock_timed_out", Read,
             Join({LockFirst("10000"),
                   {{kCreateGlobalLock},
                    {"GetTickCount", Answer::Value(2500)},
                    {"WaitForSingleObject global 7500", Answer::Value(WAIT_TIMEOUT)},
                    Why("AcquireCommandLock: Global\\ZELH8_Command_Process stayed taken for "
                        "the 7500 ms left of 10000 ms"),
                    {"CloseHandle global"}},
                   kUnlockFirst}),
             0},
        Case{"global_lock_wait_failed", Read,
             Join({LockFirst("10000"), LockGlobal("10000", Answer::Fails(6)),
                   {Why("AcquireCommandLock: the wait on Global\\ZELH8_Command_Process failed "
                        "(result 0xffffffff, error 6)"),
                    {"CloseHandle global"}},
                   kUnlockFirst}),
             0},
        Case{"global_lock_abandoned", Read,
             Join({LockFirst("10000"),
                   LockGlobal("10000", Answer::Value(WAIT_ABANDONED)),
                   {Why("H8SendCommandThenRead: the lock was abandoned by an owner that ended; "
                        "given back, nothing sent")},
                   kUnlock}),
             0},
        Case{"request_length_byte", Read,
             ReadFails({{"I2C_Send 60 [02]", Answer::Value(1)},
                        Why("H8WriteFrame: command 10: I2C_Send of the length byte "
                            "answered 1")}),
             0},
        Case{"request_command_byte", Read,
             ReadFails({{"I2C_Send 60 [02]"},
                        {"I2C_Send 60 [10]", Answer::Value(-5)},
                        Why("H8WriteFrame: command 10: I2C_Send of the command byte "
                            "answered -5")}),
             0},
        Case{"request_sum_byte", Read,
             ReadFails({{"I2C_Send 60 [02]"},
                        {"I2C_Send 60 [10]"},
                        {"I2C_Send 60 [f0]", Answer::Value(2)},
                        Why("H8WriteFrame: command 10: I2C_Send of the sum byte "
                            "answered 2")}),
             0},
        Case{"length_receive", Read,
             ReplyFails({{"I2C_Receive 60 1", Answer::Value(-1)},
                         Why("H8ReadFrame: I2C_Receive of the length byte answered -1")}),
             0},
        Case{"length_129", Read,
             ReplyFails({{"I2C_Receive 60 1", Answer::Bytes({0x81})},
                         Why("H8ReadFrame: length byte 129 is outside 2 to 128")}),
             0},
        Case{"length_one", Read,
             ReplyFails({{"I2C_Receive 60 1", Answer::Bytes({0x01})},
                         Why("H8ReadFrame: length byte 1 is outside 2 to 128")}),
             0},
        Case{"body_receive", Read,
             ReplyFails({{"I2C_Receive 60 1", Answer::Bytes({0x03})},
                         {"I2C_Receive 60 3", Answer::Value(1)},
                         Why("H8ReadFrame: I2C_Receive of the 3 bytes after the length byte "
                             "answered 1")}),
             0},
        Case{"bad_sum", Read,
             ReplyFails(Join(
                 {Reply({0x03, 0x10, 0x20, 0xD1}),
                  {Why("H8ReadFrame: the 3 bytes after the length byte add up to 01, not 00")}})),
             0}),
    [](const auto& info) { return std::string(info.param.name); });

// There is no timeout case because a send waits with INFINITE, and for the same reason
// lock_wait_failed has no clock read before its wait. The send's opening trace comes before the
// lock, so it appears even when the lock cannot be opened. In data_bytes, the refused data leaves
// the sum byte dd unsent, and both names are still released.
INSTANTIATE_TEST_SUITE_P(
    SendFailures, WhyLines,
    testing::Values(
        Case{"lock_name_taken", Send,
             {{kSendTrace + "in the function"},
              {kCreateLock, Answer::Fails(6)},
              Why("AcquireCommandLock: CreateMutexA gave no handle (error 6): the name belongs "
                  "to another kind of object")},
             0},
        Case{"lock_wait_failed", Send,
             {{kSendTrace + "in the function"},
              {kCreateLock},
              {"WaitForSingleObject lock INFINITE", Answer::Fails(5)},
              Why("AcquireCommandLock: the wait failed (result 0xffffffff, error 5)"),
              {"CloseHandle lock"}},
             0},
        Case{"global_lock_wait_failed", Send,
             Join({{{kSendTrace + "in the function"}},
                   LockFirst("INFINITE"),
                   LockGlobal("INFINITE", Answer::Fails(5)),
                   {Why("AcquireCommandLock: the wait on Global\\ZELH8_Command_Process failed "
                        "(result 0xffffffff, error 5)"),
                    {"CloseHandle global"}},
                   kUnlockFirst}),
             0},
        Case{"data_bytes", Send,
             Join({SendUpToFrame(),
                   {{"I2C_Send 60 [04]"},
                    {"I2C_Send 60 [20]"},
                    {"I2C_Send 60 [01 02]", Answer::Value(1)},
                    Why("H8WriteFrame: command 20: I2C_Send of the data bytes answered 1")},
                   kUnlock}),
             0}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls that answer 1 after a fault that they go past: the fault still has its line.
INSTANTIATE_TEST_SUITE_P(
    FaultsGonePast, WhyLines,
    testing::Values(
        Case{"wake_frame_refused", Read,
             Join({Lock("10000"), Status(0x00),
                   {{"I2C_Send 60 [02]", Answer::Value(1)},
                    Why("H8WriteFrame: command a1: I2C_Send of the length byte answered 1")},
                   Status(0x40), kRequest10, Reply({0x02, 0x10, 0x55}), kUnlock}),
             1},
        // The global name refused: the session's name alone, and a line that says so.
        Case{"global_lock_refused", Read,
             Join({LockFirst("10000"),
                   {{kCreateGlobalLock, Answer::Fails(5)},
                    Why("AcquireCommandLock: Global\\ZELH8_Command_Process did not open "
                        "(error 5); going on without it")},
                   Status(0x40), kRequest10, Reply({0x02, 0x10, 0x55}), kUnlockFirst}),
             1},
        Case{"global_lock_name_taken", Send,
             Join({{{kSendTrace + "in the function"}},
                   LockFirst("INFINITE"),
                   {{kCreateGlobalLock, Answer::Fails(6)},
                    Why("AcquireCommandLock: Global\\ZELH8_Command_Process did not open "
                        "(error 6): another kind of object; going on without it"),
                    {kSendTrace + "past waitforsingobject and starting processing"},
                    {kSendTrace + "The read data is [1]"},
                    {kSendTrace + "The read data is [2]"},
                    {kSendTrace + "The remaining check sum for the data is [dd]"}},
                   kSendFrame, kUnlockFirst}),
             1},
        Case{"never_ready", Read,
             Join({Lock("10000"), NeverReady(),
                   {Why("H8WakeController: the status showed no ready bit after 20 wake "
                        "frames; the request goes out all the same")},
                   kRequest10, Reply({0x02, 0x10, 0x55}), kUnlock}),
             1}),
    [](const auto& info) { return std::string(info.param.name); });

// No fault, no line: the same conversations as the default build's tables.
INSTANTIATE_TEST_SUITE_P(
    NoFault, WhyLines,
    testing::Values(
        Case{"read", Read,
             Join({ReadyRead(Join({kRequest10, Reply({0x05, 0x10, 0xAA, 0xBB, 0xCC, 0xBF})})),
                   kUnlock}),
             1},
        Case{"read_after_a_wake", Read,
             Join({Lock("10000"), Status(0x00), WakeFrame(), Status(0x40), kRequest10,
                   Reply({0x02, 0x10, 0x55}), kUnlock}),
             1},
        Case{"send", Send, Join({SendUpToFrame(), kSendFrame, kUnlock}), 1},
        // A send owns an abandoned lock and goes on, as in every build.
        Case{"send_on_an_abandoned_lock", Send,
             Join({SendUpToFrame(Answer::Value(WAIT_ABANDONED)), kSendFrame, kUnlock}), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Each chat holds the diagnostic line alone: bad arguments are refused before the lock is opened,
// before the bus is used and, for a send, before its opening trace. A check moved below any of
// these would add steps and fail here.
TEST_F(LoadedLibrary, RefusedArgumentsSayWhich) {
  std::int32_t count = 0;
  std::uint8_t buffer[H8_MAX_PAYLOAD];
  const std::uint8_t data[1] = {0};
  const struct {
    const char* why;
    // All three pointers are handed to every row, which picks what it needs. The lambdas capture
    // nothing, since otherwise they would not convert to this function pointer type.
    std::int32_t (*call)(std::int32_t*, std::uint8_t*, const std::uint8_t*);
  } refusals[] = {
      {"H8SendCommandThenRead: buffer or count is null",
       [](std::int32_t* n, std::uint8_t*, const std::uint8_t*) {
         return H8SendCommandThenRead(0x60, 0x10, nullptr, n);
       }},
      {"H8SendCommandThenRead: buffer or count is null",
       [](std::int32_t*, std::uint8_t* b, const std::uint8_t*) {
         return H8SendCommandThenRead(0x60, 0x10, b, nullptr);
       }},
      {"H8SendCommandWData: count 254 is outside 0 to 253",
       [](std::int32_t*, std::uint8_t* b, const std::uint8_t*) {
         // 254 is the first count over the limit: with command and sum, 253 data bytes already
         // make a length of 255, the most one byte holds. The buffer is uninitialised, so the
         // count must be refused before any data is read.
         return H8SendCommandWData(0x60, 0x10, b, 254);
       }},
      {"H8SendCommandWData: count -1 is outside 0 to 253",
       [](std::int32_t*, std::uint8_t*, const std::uint8_t* d) {
         // The data pointer is valid here, so the negative count is the only reason to refuse.
         return H8SendCommandWData(0x60, 0x10, d, -1);
       }},
      {"H8SendCommandWData: data is null with count 1",
       [](std::int32_t*, std::uint8_t*, const std::uint8_t*) {
         // Count 1 is in range, which leaves the null pointer as the only reason to refuse.
         return H8SendCommandWData(0x60, 0x10, nullptr, 1);
       }},
  };
  for (const auto& refusal : refusals) {
    // Names the row in a failure message, since every row fails at the same expectation below.
    SCOPED_TRACE(refusal.why);
    EXPECT_EQ(ExpectChat({Why(refusal.why)},
                         [&] { return refusal.call(&count, buffer, data); }),
              0);
  }
}

TEST_F(LoadedLibrary, EachCallOfANotLoadedLibrarySaysSo) {
  // Clears only the flag, after the fixture's normal attach. The exports must go by this flag,
  // even though the channel and device were opened.
  bH8Loaded = 0;
  EXPECT_EQ(ExpectChat({Why("H8SendCommandThenRead: not loaded")}, Read), 0);
  // The send's usual "in the function" trace is absent, so the loaded check has to come before it.
  EXPECT_EQ(ExpectChat({Why("H8SendCommandWData: not loaded")}, Send), 0);
  EXPECT_EQ(ExpectChat({}, [] { return H8DLL_loaded(); }), 0);  // a question, not a call
}

// The expected loaded value is kept apart from the result of Attach, which is TRUE in every case,
// whether or not the library became usable.
struct AttachCase {
  const char* name;
  Chat chat;
  std::int32_t loaded;
};
void PrintTo(const AttachCase& c, std::ostream* out) { *out << c.name; }

// Built on TestWithParam and not on LoadedLibrary, because attach is itself under test and must
// not have run beforehand.
class AttachLines : public testing::TestWithParam<AttachCase> {};

TEST_P(AttachLines, SayWhyTheLibraryIsNotLoaded) {
  FreshLoad();
  EXPECT_EQ(ExpectChat(GetParam().chat, Attach), TRUE);
  EXPECT_EQ(H8DLL_loaded(), GetParam().loaded);
}

Chat FailedOpens(int failures) {
  Chat chat;
  for (int i = 0; i < failures; ++i) {
    chat.push_back({"I2C_Open", Answer::Value(0)});
    // The sixth failure, at index 5, gets no yield because no attempt follows it. FailedOpens(2)
    // ends in a yield, so a successful open can be joined straight after it.
    if (i < 5) chat.push_back({"Sleep 0"});
  }
  return chat;
}

// The count of failed opens is reported once, when the outcome is known: after the sixth failure,
// or right after the open that succeeds and before the device is opened. A missing device first
// gives the ordinary trace and then the diagnostic line.
INSTANTIATE_TEST_SUITE_P(
    Attach, AttachLines,
    testing::Values(
        AttachCase{"i2c_never_opens",
                   Join({FailedOpens(6),
                         {Why("DllMain: I2C_Open answered 0 at all 6 attempts: not loaded")}}),
                   0},
        AttachCase{"i2c_opens_at_the_third",
                   Join({FailedOpens(2),
                         {{"I2C_Open"},
                          Why("DllMain: I2C_Open answered 0 2 times before it opened"),
                          {kDeviceOpen},
                          {"Trace LM78OpenDevice: The LM78 device is open"}}}),
                   1},
        AttachCase{"device_missing",
                   {{"I2C_Open"},
                    {kDeviceOpen, Answer::Fails(2)},
                    {"Trace LM78OpenDevice: Cannot open LM78 device\nGetLastError: 2"},
                    Why("LM78OpenDevice: \\\\.\\LM78 did not open (error 2): not loaded")},
                   0},
        // The trace hook changes the last error before the line is written: the line still
        // gives the open's error.
        AttachCase{"device_missing_hook_sets_last_error",
                   {{"I2C_Open"},
                    {kDeviceOpen, Answer::Fails(2)},
                    {"Trace LM78OpenDevice: Cannot open LM78 device\nGetLastError: 2",
                     Answer::SetsLastError(0x5E7)},
                    Why("LM78OpenDevice: \\\\.\\LM78 did not open (error 2): not loaded")},
                   0},
        // The fixture's own attach, at the first try: no line.
        AttachCase{"first_try", kAttach, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

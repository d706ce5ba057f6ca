#include "front/command_lock.h"
#include "library_fixture.h"

namespace {

TEST(CommandLock, OpensEachNameWithANullDaclAndNoOwnership) {
  EXPECT_EQ(ExpectChat({{kCreateLock}}, OpenCommandLock), fake::kMutex);
  EXPECT_EQ(ExpectChat({{kCreateGlobalLock}}, OpenGlobalCommandLock), fake::kGlobalMutex);
}

TEST(CommandLock, OpenFailureGivesNull) {
  EXPECT_EQ(ExpectChat({{kCreateLock, Answer::Fails(5)}}, OpenCommandLock), nullptr);
  EXPECT_EQ(ExpectChat({{kCreateGlobalLock, Answer::Fails(5)}}, OpenGlobalCommandLock), nullptr);
}

TEST(CommandLock, CloseReleasesOnlyWhatItOwns) {
  ExpectChat(kCloseLock, [] { CloseCommandLock(fake::kMutex, false); return 0; });
  ExpectChat(kUnlockFirst, [] { CloseCommandLock(fake::kMutex, true); return 0; });
}

const Chat kCloseGlobalThenUnlock{
    {"CloseHandle global"}, {"ReleaseMutex lock"}, {"CloseHandle lock"}};

struct Acquisition {
  const char* name;
  AfterAbandoned afterAbandoned;
  Chat acquire;  // the open and the waits, with the platform's answers
  LockOutcome outcome;
  Chat release;  // what giving the pair back then says
};

class AcquireThenRelease : public testing::TestWithParam<Acquisition> {};

TEST_P(AcquireThenRelease, GivesTheOutcomeAndGivesBackWhatWasTaken) {
  const Acquisition& c = GetParam();
  const CommandLock lock =
      ExpectChat(c.acquire, [&c] { return AcquireCommandLock(1234, c.afterAbandoned); });
  EXPECT_EQ(lock.outcome, c.outcome);
  ExpectChat(c.release, [&lock] { ReleaseCommandLock(lock); return 0; });
}

constexpr AfterAbandoned kGoOn = AfterAbandoned::GoOn;
constexpr AfterAbandoned kGiveUp = AfterAbandoned::GiveUp;
const Answer kAbandoned = Answer::Value(WAIT_ABANDONED);
const Answer kTimedOut = Answer::Value(WAIT_TIMEOUT);

// The first name abandoned, given up on, and the global name's zero-time wait answering
// `global`.
Chat GivenUp(Answer global) {
  return Join({LockFirst("1234", kAbandoned),
               {{kCreateGlobalLock}, {"WaitForSingleObject global 0", std::move(global)}}});
}

// The first name's wait alone: an outcome that leaves nothing to go on with ends it there.
INSTANTIATE_TEST_SUITE_P(
    FirstWait, AcquireThenRelease,
    testing::Values(
        Acquisition{"acquired", kGiveUp, Lock("1234"), LockOutcome::Acquired, kUnlock},
        // Given up: the global name, most likely abandoned by the same owner, is taken back
        // too when a zero-time wait gets it, and left to a live owner otherwise.
        Acquisition{"abandoned_given_up", kGiveUp, GivenUp(kAbandoned), LockOutcome::Abandoned,
                    kUnlock},
        Acquisition{"abandoned_given_up_global_free", kGiveUp, GivenUp(Answer::Ok()),
                    LockOutcome::Abandoned, kUnlock},
        Acquisition{"abandoned_given_up_global_held", kGiveUp, GivenUp(kTimedOut),
                    LockOutcome::Abandoned,
                    {{"CloseHandle global"}, {"ReleaseMutex lock"}, {"CloseHandle lock"}}},
        Acquisition{"abandoned_given_up_global_refused", kGiveUp,
                    Join({LockFirst("1234", kAbandoned), {{kCreateGlobalLock, Answer::Fails(5)}}}),
                    LockOutcome::Abandoned, kUnlockFirst},
        // A transaction that goes on after abandonment takes the global name as well.
        Acquisition{"abandoned_gone_on", kGoOn, Join({LockFirst("1234", kAbandoned), LockGlobal("1234")}),
                    LockOutcome::Abandoned, kUnlock},
        Acquisition{"timed_out", kGoOn, LockFirst("1234", kTimedOut), LockOutcome::TimedOut,
                    kCloseLock},
        Acquisition{"failed", kGoOn, LockFirst("1234", Answer::Fails(6)), LockOutcome::Failed,
                    kCloseLock},
        // A result that a wait on one object does not give is no ownership either.
        Acquisition{"unexpected_result", kGoOn,
                    LockFirst("1234", Answer::Value(WAIT_ABANDONED + 1)), LockOutcome::Failed,
                    kCloseLock},
        Acquisition{"not_opened", kGoOn, {{kCreateLock, Answer::Fails(5)}},
                    LockOutcome::NotOpened, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The global name's wait, after the first name was acquired.
Chat ThenGlobal(Chat global) { return Join({LockFirst("1234"), global}); }

INSTANTIATE_TEST_SUITE_P(
    SecondWait, AcquireThenRelease,
    testing::Values(
        Acquisition{"abandoned_given_up", kGiveUp, ThenGlobal(LockGlobal("1234", kAbandoned)),
                    LockOutcome::Abandoned, kUnlock},
        Acquisition{"abandoned_gone_on", kGoOn, ThenGlobal(LockGlobal("1234", kAbandoned)),
                    LockOutcome::Abandoned, kUnlock},
        Acquisition{"timed_out", kGoOn, ThenGlobal(LockGlobal("1234", kTimedOut)),
                    LockOutcome::TimedOut, kCloseGlobalThenUnlock},
        Acquisition{"failed", kGoOn, ThenGlobal(LockGlobal("1234", Answer::Fails(6))),
                    LockOutcome::Failed, kCloseGlobalThenUnlock},
        Acquisition{"unexpected_result", kGoOn,
                    ThenGlobal(LockGlobal("1234", Answer::Value(WAIT_ABANDONED + 1))),
                    LockOutcome::Failed, kCloseGlobalThenUnlock},
        // Refused (another kind of object, a narrower access list, a sandboxed client):
        // the first name alone, as before the global one was taken.
        Acquisition{"refused", kGoOn, ThenGlobal({{kCreateGlobalLock, Answer::Fails(5)}}),
                    LockOutcome::Acquired, kUnlockFirst},
        Acquisition{"refused_after_abandoned", kGoOn,
                    Join({LockFirst("1234", kAbandoned), {{kCreateGlobalLock, Answer::Fails(6)}}}),
                    LockOutcome::Abandoned, kUnlockFirst}),
    [](const auto& info) { return std::string(info.param.name); });

// The second wait gets what the first left of the limit, read from the clock before each.
struct TimeLeft {
  const char* name;
  DWORD before;  // the clock before the first wait
  DWORD after;   // and before the second
  std::string secondWait;
};

class LockLimit : public testing::TestWithParam<TimeLeft> {};

TEST_P(LockLimit, CoversBothWaits) {
  const TimeLeft& c = GetParam();
  const Chat chat{{kCreateLock},
                  {"GetTickCount", Answer::Value(c.before)},
                  {"WaitForSingleObject lock 10000"},
                  {kCreateGlobalLock},
                  {"GetTickCount", Answer::Value(c.after)},
                  {"WaitForSingleObject global " + c.secondWait, kTimedOut}};
  const CommandLock lock =
      ExpectChat(chat, [] { return AcquireCommandLock(10000, AfterAbandoned::GiveUp); });
  EXPECT_EQ(lock.outcome, LockOutcome::TimedOut);
  ExpectChat(kCloseGlobalThenUnlock, [&lock] { ReleaseCommandLock(lock); return 0; });
}

INSTANTIATE_TEST_SUITE_P(
    Clock, LockLimit,
    testing::Values(TimeLeft{"at_once", 5000, 5000, "10000"},
                    TimeLeft{"three_seconds_spent", 5000, 8000, "7000"},
                    TimeLeft{"across_the_wrap", 0xFFFFF000u, 0x800u, "3856"},
                    TimeLeft{"all_spent", 100, 10100, "0"},
                    TimeLeft{"more_than_all_spent", 100, 25000, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLock, WithoutALimitReadsNoClock) {
  ExpectChat(Lock("INFINITE"), [] { return AcquireCommandLock(INFINITE, AfterAbandoned::GoOn); });
  ExpectChat(Lock("10000"), [] { return AcquireCommandLock(10000, AfterAbandoned::GoOn); });
}

}  // namespace

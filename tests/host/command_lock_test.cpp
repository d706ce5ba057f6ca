#include "front/command_lock.h"
#include "library_fixture.h"

namespace {

TEST(CommandLock, OpensByNameWithANullDaclAndNoOwnership) {
  EXPECT_EQ(ExpectChat({{kCreateLock}}, OpenCommandLock), fake::kMutex);
}

TEST(CommandLock, OpenFailureGivesNull) {
  EXPECT_EQ(ExpectChat({{kCreateLock, Answer::Fails(5)}}, OpenCommandLock), nullptr);
}

TEST(CommandLock, CloseReleasesOnlyWhatItOwns) {
  ExpectChat(kCloseLock, [] { CloseCommandLock(fake::kMutex, false); return 0; });
  ExpectChat(kUnlock, [] { CloseCommandLock(fake::kMutex, true); return 0; });
}

struct Acquisition {
  const char* name;
  Answer wait;  // what the wait answers, or the open's failure for not_opened
  LockOutcome outcome;
  Chat release;  // what giving the lock back then says
};

class AcquireThenRelease : public testing::TestWithParam<Acquisition> {};

TEST_P(AcquireThenRelease, GivesTheOutcomeAndGivesBackWhatWasTaken) {
  const Acquisition& c = GetParam();
  const bool opens = c.outcome != LockOutcome::NotOpened;
  const Chat acquire = opens ? Lock("1234", c.wait) : Chat{{kCreateLock, c.wait}};
  const CommandLock lock = ExpectChat(acquire, [] { return AcquireCommandLock(1234); });
  EXPECT_EQ(lock.outcome, c.outcome);
  EXPECT_EQ(lock.handle, opens ? fake::kMutex : nullptr);
  ExpectChat(c.release, [&lock] { ReleaseCommandLock(lock); return 0; });
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AcquireThenRelease,
    testing::Values(
        Acquisition{"acquired", Answer::Value(WAIT_OBJECT_0), LockOutcome::Acquired, kUnlock},
        Acquisition{"abandoned", Answer::Value(WAIT_ABANDONED), LockOutcome::Abandoned, kUnlock},
        Acquisition{"timed_out", Answer::Value(WAIT_TIMEOUT), LockOutcome::TimedOut, kCloseLock},
        Acquisition{"failed", Answer::Value(WAIT_FAILED), LockOutcome::Failed, kCloseLock},
        // A result that a wait on one object does not give is no ownership either.
        Acquisition{"unexpected_result", Answer::Value(WAIT_ABANDONED + 1), LockOutcome::Failed,
                    kCloseLock},
        Acquisition{"not_opened", Answer::Fails(5), LockOutcome::NotOpened, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLock, WaitsWithTheGivenLimit) {
  ExpectChat(Lock("INFINITE"), [] { return AcquireCommandLock(INFINITE); });
  ExpectChat(Lock("10000"), [] { return AcquireCommandLock(10000); });
}

}  // namespace

#include "front/command_lock.h"
#include "library_fixture.h"

namespace {

TEST(CommandLock, OpensByNameWithANullDaclAndNoOwnership) {
  fake::Reset();
  EXPECT_EQ(OpenCommandLock(), fake::kMutex);
  EXPECT_EQ(fake::calls, (Lines{kCreateLock}));
}

TEST(CommandLock, OpenFailureGivesNull) {
  fake::Reset();
  fake::script.mutexOpens = false;
  EXPECT_EQ(OpenCommandLock(), nullptr);
}

TEST(CommandLock, ReleasesOnlyWhatItOwns) {
  fake::Reset();
  CloseCommandLock(fake::kMutex, false);
  CloseCommandLock(fake::kMutex, true);
  EXPECT_EQ(fake::calls,
            (Lines{"CloseHandle mutex", "ReleaseMutex mutex", "CloseHandle mutex"}));
}

TEST(CommandLock, OwnershipByWaitOutcome) {
  EXPECT_TRUE(CommandLockOwned(WAIT_OBJECT_0));
  EXPECT_TRUE(CommandLockOwned(WAIT_ABANDONED));
  EXPECT_FALSE(CommandLockOwned(WAIT_TIMEOUT));
  EXPECT_FALSE(CommandLockOwned(WAIT_FAILED));
}

}  // namespace

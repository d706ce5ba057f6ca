// The 64-bit twin's decisions, as tables: the retry schedule after failed starts, what a
// failed call leads to, and how calls are lent connections.
#include "dll/decisions.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace twin {
namespace {

constexpr std::uint32_t kFailure = 0x2A380001u;

// Failures in a row, each at the moment its retry became due: the waits they impose.
TEST(TwinRetrySchedule, DoublesFromOneSecondUpToThirty) {
  const std::uint32_t expected[] = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
  RetrySchedule schedule = kFreshSchedule;
  std::uint64_t now = 5000;
  for (std::uint32_t wait : expected) {
    ASSERT_TRUE(MayStart(schedule, now));
    schedule = AfterFailedStart(schedule, kFailure, now);
    EXPECT_EQ(kFailure, schedule.lastFailure);
    EXPECT_EQ(now + wait, schedule.retryAt) << "after a failure at " << now;
    EXPECT_FALSE(MayStart(schedule, now + wait - 1));
    EXPECT_TRUE(MayStart(schedule, now + wait));
    now += wait;
  }
}

TEST(TwinRetrySchedule, MayStartOnlyOnceTheWaitIsOver) {
  const RetrySchedule failed = AfterFailedStart(kFreshSchedule, kFailure, 1000);
  struct Row {
    RetrySchedule schedule;
    std::uint64_t now;
    bool may;
  } const rows[] = {
      {kFreshSchedule, 0, true},  // a twin just loaded: no failure to wait after
      {kFreshSchedule, 123456, true},
      {failed, 1000, false},
      {failed, 1999, false},
      {failed, 2000, true},
      {failed, 99999, true},
  };
  for (const Row& row : rows) EXPECT_EQ(row.may, MayStart(row.schedule, row.now)) << row.now;
}

TEST(TwinRetrySchedule, AGoodStartBeginsAfresh) {
  RetrySchedule schedule = kFreshSchedule;
  for (int i = 0; i < 6; ++i) schedule = AfterFailedStart(schedule, kFailure, 0);
  ASSERT_EQ(kLongestRetryMs, schedule.delayMs);
  schedule = AfterGoodStart();
  EXPECT_EQ(0u, schedule.lastFailure);
  EXPECT_TRUE(MayStart(schedule, 0));
  schedule = AfterFailedStart(schedule, kFailure, 7000);
  EXPECT_EQ(7000u + kFirstRetryMs, schedule.retryAt);
}

TEST(TwinCallFailure, OnlyAnUnwrittenFirstRequestIsSentAgain) {
  struct Row {
    CallFailure failure;
    int attempt;
    AfterFailure next;
  } const rows[] = {
      {CallFailure::kWrite, 0, AfterFailure::kOnceMoreToNewHelper},
      {CallFailure::kWrite, 1, AfterFailure::kAnswerZero},
      {CallFailure::kRead, 0, AfterFailure::kAnswerZero},
      {CallFailure::kRead, 1, AfterFailure::kAnswerZero},
      {CallFailure::kReplyRefused, 0, AfterFailure::kAnswerZero},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.next, AfterCallFailed(row.failure, row.attempt))
        << static_cast<int>(row.failure) << " on attempt " << row.attempt;
}

TEST(TwinCallFailure, EndsOnlyTheHelperItWasSeenOn) {
  struct Row {
    std::int32_t failed, current;
    bool ends;
  } const rows[] = {
      {1, 1, true},
      {1, 2, false},  // already replaced: the new helper stays
      {2, 1, false},
      {1, 0, false},  // none runs
      {0, 0, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.ends, FailureEndsHelper(row.failed, row.current))
        << row.failed << " against " << row.current;
}

TEST(TwinLending, ARoundOpensForEveryoneWaitingWithinItsLimits) {
  struct Row {
    int waiting, open, most, perRound, made;
  } const rows[] = {
      {1, 0, 512, 32, 1},
      {200, 0, 512, 32, 32},
      {5, 100, 512, 32, 5},
      {40, 500, 512, 32, 12},  // the cap leaves 12
      {3, 512, 512, 32, 0},    // at the cap: refused
      {1, 513, 512, 32, 0},
      {0, 0, 512, 32, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.made, OpenRound(row.waiting, row.open, row.most, row.perRound))
        << row.waiting << " waiting, " << row.open << " open";
}

TEST(TwinLending, AConnectionIsKeptOnlyWhenWholeCurrentAndWanted) {
  struct Row {
    bool cut, current;
    int idle;
    GiveBack back;
  } const rows[] = {
      {false, true, 0, GiveBack::kKeepIdle},
      {false, true, 7, GiveBack::kKeepIdle},
      {false, true, 8, GiveBack::kClose},   // enough idle ones already
      {true, true, 0, GiveBack::kClose},    // a cut call's reply may still come
      {false, false, 0, GiveBack::kClose},  // of a helper that was replaced
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.back, GiveBackChoice(row.cut, row.current, row.idle, 8))
        << row.cut << row.current << row.idle;
}

}  // namespace
}  // namespace twin

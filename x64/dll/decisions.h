// The twin's decisions, as pure functions of what it knows: when a failed start may be
// tried again, what a failed call leads to, and how a call gets its connection. No
// Windows call; compiled by the host build too, whose tests take them as tables.
#pragma once

#include <cstdint>

namespace twin {

// After a failed start, no new one for 1 s, then twice as long after each failure in a
// row, at most 30 s: a client that calls in a loop does not start a helper each time. A
// start that worked begins the schedule afresh; so does a twin loaded again (its state is
// made anew with the module).
constexpr std::uint32_t kFirstRetryMs = 1000;
constexpr std::uint32_t kLongestRetryMs = 30000;

struct RetrySchedule {
  std::uint32_t lastFailure;  // the last-error code of the last start; 0 when it worked
  std::uint64_t retryAt;      // tick count (ms) from which a new start may be made
  std::uint32_t delayMs;      // how long the next failure keeps starts away
};
constexpr RetrySchedule kFreshSchedule{0, 0, kFirstRetryMs};

// Whether a start may be made at `nowMs`.
bool MayStart(const RetrySchedule& schedule, std::uint64_t nowMs);
// The schedule after a start that failed with `failure` (not 0) at `nowMs`.
RetrySchedule AfterFailedStart(const RetrySchedule& schedule, std::uint32_t failure,
                               std::uint64_t nowMs);
// The schedule after a start that worked.
RetrySchedule AfterGoodStart();

// What a call does when its connection fails. A request that could not be written never
// reached the helper: it is sent once more, to a new helper. A reply that could not be read,
// or was refused, may follow a command that went out: 0, and the request is not sent again.
enum class CallFailure { kWrite, kRead, kReplyRefused };
enum class AfterFailure { kOnceMoreToNewHelper, kAnswerZero };
AfterFailure AfterCallFailed(CallFailure failure, int attempt);

// Whether a failure seen on a connection to helper `failedGeneration` ends the helper of
// `currentGeneration` (0: none runs). A helper already replaced is left alone.
bool FailureEndsHelper(std::int32_t failedGeneration, std::int32_t currentGeneration);

// A call is lent an idle connection of the helper that runs now when there is one; else it
// waits for a round of opening, which makes connections for the `waiting` calls that found
// none idle: all of them, up to `perRound` and what the cap `most` leaves of it with
// `openCount` connections (idle, lent or being made). 0: the round can make none.
int OpenRound(int waiting, int openCount, int most, int perRound);

// What becomes of a connection when its call ends: kept idle for the next call while fewer
// than `kept` are, else closed; one whose call was cut, or of a replaced helper, is closed
// (it may still carry the reply of another call).
enum class GiveBack { kKeepIdle, kClose };
GiveBack GiveBackChoice(bool callCut, bool ofCurrentHelper, int idle, int kept);

}  // namespace twin

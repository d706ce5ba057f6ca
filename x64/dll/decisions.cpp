#include "decisions.h"

namespace twin {

bool MayStart(const RetrySchedule& schedule, std::uint64_t nowMs) {
  return schedule.lastFailure == 0 || nowMs >= schedule.retryAt;
}

RetrySchedule AfterFailedStart(const RetrySchedule& schedule, std::uint32_t failure,
                               std::uint64_t nowMs) {
  // Counted from the failure, not the start: a start may take its whole 10 s.
  const std::uint32_t next = schedule.delayMs > kLongestRetryMs / 2 ? kLongestRetryMs
                                                                    : schedule.delayMs * 2;
  return RetrySchedule{failure, nowMs + schedule.delayMs, next};
}

RetrySchedule AfterGoodStart() { return kFreshSchedule; }

AfterFailure AfterCallFailed(CallFailure failure, int attempt) {
  return failure == CallFailure::kWrite && attempt == 0 ? AfterFailure::kOnceMoreToNewHelper
                                                         : AfterFailure::kAnswerZero;
}

bool FailureEndsHelper(std::int32_t failedGeneration, std::int32_t currentGeneration) {
  return failedGeneration != 0 && failedGeneration == currentGeneration;
}

int OpenRound(int waiting, int openCount, int most, int perRound) {
  int n = waiting < perRound ? waiting : perRound;
  if (n > most - openCount) n = most - openCount;
  return n > 0 ? n : 0;
}

GiveBack GiveBackChoice(bool callCut, bool ofCurrentHelper, int idle, int kept) {
  return !callCut && ofCurrentHelper && idle < kept ? GiveBack::kKeepIdle : GiveBack::kClose;
}

}  // namespace twin

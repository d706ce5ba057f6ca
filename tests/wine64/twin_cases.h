// The cases of the 64-bit client (bin/x64/e2e_twin.exe) that only the twin has, in the
// form of tests/wine/e2e_cases.h; cmake/twin-tests.cmake reads both lists.
//
//       name on the command line   group  function
E2E_CASE("twin-smoke",              QUICK, TwinSmoke)
E2E_CASE("twin-threads",            LONG,  TwinThreads)
E2E_CASE("twin-burst",              QUICK, TwinBurst)
E2E_CASE("twin-threads-terminated", QUICK, TwinThreadsTerminated)
E2E_CASE("twin-cancelled-io",       QUICK, TwinCancelledIo)
E2E_CASE("twin-both-bitnesses",     QUICK, TwinBothBitnesses)
E2E_CASE("twin-helper-killed",      QUICK, TwinHelperKilled)
E2E_CASE("twin-helper-dead-at-first-call", QUICK, TwinHelperDeadAtFirstCall)
E2E_CASE("twin-client-killed",      QUICK, TwinClientKilled)
E2E_CASE("twin-reloads",            QUICK, TwinReloads)
E2E_CASE("twin-missing-files",      QUICK, TwinMissingFiles)
E2E_CASE("twin-other-version",      QUICK, TwinOtherVersion)
E2E_CASE("twin-foreign-folder",     QUICK, TwinForeignFolder)
E2E_CASE("twin-dll-search",         QUICK, TwinDllSearch)
E2E_CASE("twin-bad-requests",       QUICK, TwinBadRequests)
E2E_CASE("twin-stranger-instance",  QUICK, TwinStrangerInstance)
E2E_CASE("twin-pipe-label",         QUICK, TwinPipeLabel)
E2E_CASE("twin-helper-stack",       QUICK, TwinHelperStack)
E2E_CASE("twin-doctor",              QUICK, TwinDoctor)
E2E_CASE("twin-diagnostic",          QUICK, TwinDiagnostic)
E2E_CASE("twin-stranger",            QUICK, TwinStranger)
E2E_CASE("twin-helper-hangs",        QUICK, TwinHelperHangs)
E2E_CASE("twin-simulator-agrees",    QUICK, TwinSimulatorAgrees)
E2E_CASE("twin-last-error",          QUICK, TwinLastError)
E2E_CASE("twin-thread-ended-in-start", QUICK, TwinThreadEndedInStart)
E2E_CASE("twin-cap",                 QUICK, TwinCap)
E2E_CASE("twin-rounds",              QUICK, TwinRounds)
E2E_CASE("twin-refused-reply",       QUICK, TwinRefusedReply)
E2E_CASE("twin-retry-after-good-start", QUICK, TwinRetryAfterGoodStart)
E2E_CASE("twin-helper-silent",       QUICK, TwinHelperSilent)
// On Windows alone (docs/windows-checklist.md), outside the suite: Wine's pipes take every
// write at once, so no write of the twin's ever waits there to be cut.
#define E2E_WINDOWS_CASE(name, group, function) E2E_CASE(name, group, function)
E2E_WINDOWS_CASE("twin-cancelled-write", QUICK, TwinCancelledWrite)
#undef E2E_WINDOWS_CASE

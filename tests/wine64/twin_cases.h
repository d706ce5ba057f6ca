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
E2E_CASE("twin-client-killed",      QUICK, TwinClientKilled)
E2E_CASE("twin-reloads",            QUICK, TwinReloads)
E2E_CASE("twin-missing-files",      QUICK, TwinMissingFiles)
E2E_CASE("twin-other-version",      QUICK, TwinOtherVersion)
E2E_CASE("twin-foreign-folder",     QUICK, TwinForeignFolder)
E2E_CASE("twin-bad-requests",       QUICK, TwinBadRequests)
E2E_CASE("twin-doctor",              QUICK, TwinDoctor)
E2E_CASE("twin-diagnostic",          QUICK, TwinDiagnostic)
E2E_CASE("twin-stranger",            QUICK, TwinStranger)
E2E_CASE("twin-helper-hangs",        QUICK, TwinHelperHangs)

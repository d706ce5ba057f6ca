// Every end-to-end case, listed once. e2e.cpp declares and dispatches them from this
// table, and cmake/wine-tests.cmake reads it for the CTest entries (e2e_NAME, label wine;
// LONG ones, which wait out real time-outs, also carry the label long). A new case is one
// line here and its `void FUNCTION()` in namespace e2e, in the file of its subject.
// Keep each entry on one line: CMake matches them line by line.
//
//       name on the command line   group  function
E2E_CASE("handle-count",            QUICK, HandleCountMoves)
E2E_CASE("load-states",             QUICK, LoadStates)
E2E_CASE("load-unload-cycles",      QUICK, LoadUnloadCycles)
E2E_CASE("device-open-close",       QUICK, DeviceOpenClose)
E2E_CASE("frames",                  QUICK, Frames)
E2E_CASE("bad-arguments",           QUICK, BadArguments)
E2E_CASE("addresses",               QUICK, Addresses)
E2E_CASE("bus-failures",            QUICK, BusFailures)
E2E_CASE("bus-refusals",            QUICK, BusRefusals)
E2E_CASE("bus-holder-killed",       QUICK, BusHolderKilled)
E2E_CASE("wake-ready",              QUICK, WakeReady)
E2E_CASE("wake-third",              QUICK, WakeThird)
E2E_CASE("wake-failures",           QUICK, WakeFailures)
E2E_CASE("wake-never",              LONG,  WakeNever)
E2E_CASE("lock-timeout",            LONG,  LockTimeout)
E2E_CASE("lock-abandoned",          QUICK, LockAbandoned)
E2E_CASE("lock-object",             QUICK, LockObject)
E2E_CASE("lock-name-taken",         QUICK, LockNameTaken)
E2E_CASE("many-processes",          QUICK, ManyProcesses)
E2E_CASE("h8cmd",                   QUICK, H8cmd)
E2E_CASE("serve",                   QUICK, Serve)
E2E_CASE("serve-lock",              QUICK, ServeLock)
E2E_CASE("trace",                   QUICK, Trace)
E2E_CASE("diagnostic",              QUICK, Diagnostic)
E2E_CASE("diagnostic-waits",        LONG,  DiagnosticWaits)
E2E_CASE("doctor",                  QUICK, Doctor)
E2E_CASE("h8trace-quoting",         QUICK, H8traceQuoting)
E2E_CASE("h8trace-options",         QUICK, H8traceOptions)
E2E_CASE("h8trace-listen",          QUICK, H8traceListen)
E2E_CASE("foreign-folder",          QUICK, ForeignFolderFixture)
E2E_CASE("tools-foreign-folder",    QUICK, ToolsInForeignFolder)
E2E_CASE("h8trace-foreign-folder",  QUICK, H8traceInForeignFolder)

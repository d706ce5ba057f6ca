// The cases of the 64-bit client (bin/x64/e2e_twin.exe) that only the twin has, in the
// form of tests/wine/e2e_cases.h; cmake/twin-tests.cmake reads both lists.
//
//       name on the command line   group  function
E2E_CASE("twin-smoke",              QUICK, TwinSmoke)

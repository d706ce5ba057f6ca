// Every case of the 64-bit prefix that has a 64-bit peer, listed once. wow64_cases.cpp
// dispatches them from this table, and cmake/wine64-tests.cmake reads it for the CTest
// entries (wine64_wow64_NAME, label wine64; LONG ones, which wait out real time-outs,
// also carry the label long). A new case is one line here and its function in
// wow64_cases.cpp. Keep each entry on one line: CMake matches them line by line.
//
//             name on the command line      group  function
E2E_WOW64_CASE("peer-holds-lock",            LONG,  PeerHoldsLock)
E2E_WOW64_CASE("peer-dies-holding-lock",     QUICK, PeerDiesHoldingLock)
E2E_WOW64_CASE("peer-kept-out",              QUICK, PeerKeptOut)
E2E_WOW64_CASE("bridge-from-64-bit-client",  QUICK, BridgeFrom64BitClient)

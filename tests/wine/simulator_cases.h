// The cases that both ways into the simulated controller must agree on: the simulator
// flavour of ZELH8w.dll (bin\simulator) and the real DLL over the stand-ins give the same
// answer to the same script. Run through h8cmd by e2e.exe (simulator-agrees, both
// prefixes) and through the twin over each by e2e_twin.exe (twin-simulator-agrees).
#pragma once

#include <windows.h>

namespace e2e {

enum class SimCall { kStatus, kRead, kSend };  // status; read ADDR CMD; send ADDR 0x20 1

struct SimCase {
  const char* what;
  const char* script;
  SimCall call;
  int address;
  int command;
  bool ok;              // loaded, or the call answered 1
  const char* payload;  // a read's payload, in hex
  DWORD leastMs;        // the wake-up handshake's pauses, 2000 ms each
};

// A controller that never woke would hold a read for 20 pauses (40 s): far above this.
constexpr DWORD kPausesSlackMs = 10000;

constexpr SimCase kSimCases[] = {
    {"a scripted reply", "reply.11=0102", SimCall::kRead, 0x60, 0x11, true, "0102", 0},
    {"a reply with a bad sum", "raw.12=031020d1", SimCall::kRead, 0x60, 0x12, false, "", 0},
    {"an empty payload", "reply.13=", SimCall::kRead, 0x60, 0x13, true, "", 0},
    {"no reply scripted", "clear", SimCall::kRead, 0x60, 0x10, false, "", 0},
    {"a send", "", SimCall::kSend, 0x60, 0x20, true, "", 0},
    {"a send refused", "send_fail=1", SimCall::kSend, 0x60, 0x20, false, "", 0},
    {"the reply's body refused", "reply.10=aabbcc;receive_fail=2", SimCall::kRead, 0x60, 0x10,
     false, "", 0},
    {"another address", "address=61;reply.10=aa", SimCall::kRead, 0x61, 0x10, true, "aa", 0},
    {"the address not acknowledged", "address=61;reply.10=aa", SimCall::kRead, 0x60, 0x10,
     false, "", 0},
    {"the channel opens at the sixth try", "open_fail=5", SimCall::kStatus, 0, 0, true, "", 0},
    {"the channel never opens", "open_fail=6", SimCall::kStatus, 0, 0, false, "", 0},
    // Ready at the read after wake frame k: k - 1 pauses.
    {"a wake-up", "status_before=00;wakes_needed=1;reply.10=aa", SimCall::kRead, 0x60, 0x10,
     true, "aa", 0},
    {"a wake-up after three wake frames", "status_before=00;wakes_needed=3;reply.10=aa",
     SimCall::kRead, 0x60, 0x10, true, "aa", 4000},
    {"a wake frame refused", "status_before=00;wakes_needed=1;send_fail=1;reply.10=aa",
     SimCall::kRead, 0x60, 0x10, true, "aa", 2000},
    {"woken to another status", "status_before=bf;status_after=ff;wakes_needed=2;reply.10=aa",
     SimCall::kRead, 0x60, 0x10, true, "aa", 2000},
    {"two status reads refused", "status_fail=2;reply.10=aa", SimCall::kRead, 0x60, 0x10, true,
     "aa", 2000},
    {"a seeded bit flip in every reply", "fault_seed=7;fault_rate=1000000;fault_kinds=flip;"
     "reply.10=aabbcc", SimCall::kRead, 0x60, 0x10, false, "", 0},
    {"a script refused", "reply.10=01 02", SimCall::kStatus, 0, 0, false, "", 0},
};

// The seeded faults' stream, the same for both ways in.
constexpr char kSimClient[] = "7";

}  // namespace e2e

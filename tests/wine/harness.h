// What the end-to-end clients share: loading ZELH8w.dll as clients do, reading the shared
// bus log, counting handles, and the checks. The simulator's control is in
// sim_control.h, the driver service in driver_service.h, child processes in processes.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver_service.h"
#include "processes.h"
#include "sim_control.h"
#include "zelh8w_loader.h"

namespace e2e {

extern int failures;

#define CHECK(condition)                                                           \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #condition);             \
      ++e2e::failures;                                                             \
    }                                                                              \
  } while (0)

#define CHECK_EQ(expected, actual)                                                 \
  do {                                                                             \
    const long long e_ = static_cast<long long>(expected);                         \
    const long long a_ = static_cast<long long>(actual);                           \
    if (e_ != a_) {                                                                \
      std::printf("FAIL %s:%d: %s: expected %lld, got %lld\n", __FILE__, __LINE__, \
                  #actual, e_, a_);                                                \
      ++e2e::failures;                                                             \
    }                                                                              \
  } while (0)

// The loaded DLL and the cdecl pointers of its exports, from the client-side loader.
using Library = zelh8w::Library;
// LoadLibraryA("ZELH8w.dll") and its four exports; a failure is a failed check.
Library Load();
void Unload(Library& library);
// A fresh start: the controller's script, a driver that answers ready, an empty bus log,
// then Load().
Library LoadFresh(const std::string& script);

constexpr char kLockName[] = "ZELH8_Command_Process";
constexpr char kGlobalLockName[] = "Global\\ZELH8_Command_Process";

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// The caller's side of H8SendCommandThenRead, with room past the 126 bytes.
struct Caller {
  std::uint8_t buffer[126 + 32];
  std::int32_t count = -77;
  Caller();
  bool Untouched() const;
  Bytes Payload() const;
};

std::string Hex(const Bytes& bytes);                      // "aabbcc"
Bytes Pattern(std::size_t size, std::uint8_t seed);       // seed, seed + 13, ...
void CheckLines(const Lines& expected, const Lines& actual, const char* what);
void PrintLines(const char* title, const Lines& lines);
Lines BusSince(LONG mark);                                 // the bus log after `mark`, described
std::size_t CountCalls(const std::vector<simctl::Entry>& entries, std::uint8_t call);
bool WaitFor(bool (*condition)(), DWORD timeoutMs);
// Whether the command lock is free now, both names: gone, or taken and given back at once.
bool LockFree();
bool WakeFrameSeen();

// One entry of a case list (e2e_cases.h, e2e_wow64_cases.h): the case's name on the
// command line and its function.
struct Case {
  const char* name;
  void (*run)();
};
// Runs the case of `cases` named `name` and prints its verdict. The exit code: 0 when
// every check held, 1 when one failed, 2 for a name that is no case.
int RunCase(const Case* cases, std::size_t count, const std::string& name);

// The cases (e2e_cases.h), and the helper roles that they start.
#define E2E_CASE(name, group, function) void function();
#include "e2e_cases.h"
#ifdef ZELH8W_TWIN_CASES
#include "twin_cases.h"  // the 64-bit client of the twin has cases of its own
#endif
#undef E2E_CASE
int HoldLock(DWORD milliseconds, const char* name);
int ReadOnce();
int KeepHandle();

// Events that the lock's helper roles signal: hold-lock once it owns the lock (the session's
// name, or with "global" the global one alone), keep-handle once it has a handle of both.
constexpr char kHolderReady[] = "ZELH8sim_holder_ready";
constexpr char kKeeperReady[] = "ZELH8sim_keeper_ready";
// Starts a helper role and waits (20 s at most, a failed check otherwise) until it signals
// `readyEvent`.
HANDLE SpawnReady(const std::string& role, const char* readyEvent);
// Starts a client that sits in a handshake that never ends, owning the lock.
HANDLE StartOwnerInHandshake();
int HoldBus();
int PrintArgs(int count, char** args);
int DebugText();
int DebugLines();
int Worker(int index, int calls);
#ifdef ZELH8W_TWIN_CASES
// Makes an instance of the pipe `name` as a stranger would, signals kStrangerReady, and
// waits for a client: 0 when that client closes it unused within 5 s, 1 otherwise.
constexpr char kStrangerReady[] = "ZELH8sim_pipe_stranger_ready";
int PipeStranger(const std::string& name);
#endif
// The many-processes case with workers started by `spawnWorker` (the role's arguments,
// the worker's index): kProcesses clients at once, checked on the shared bus.
void ManyClients(HANDLE (*spawnWorker)(const std::string& arguments, int index));

}  // namespace e2e

// What the end-to-end clients share: loading ZELH8w.dll as clients do, reading the shared
// bus log, steering the stand-in register driver, and child processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../../sim/control/sim_control.h"

namespace e2e {

using namespace simctl;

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

// The exports, called through cdecl pointers as a client that loads the DLL at run time.
using LoadedFn = std::int32_t(__cdecl*)();
using SendFn = std::int32_t(__cdecl*)(std::int32_t, std::int32_t, const std::uint8_t*,
                                      std::int32_t);
using ReadFn = std::int32_t(__cdecl*)(std::int32_t, std::int32_t, std::uint8_t*,
                                      std::int32_t*);
using CombinedFn = std::int32_t(__cdecl*)(std::int32_t, std::int32_t, std::int32_t);

struct Library {
  HMODULE module = nullptr;
  LoadedFn loaded = nullptr;
  SendFn send = nullptr;
  ReadFn read = nullptr;
  CombinedFn combined = nullptr;
};

Library Load();
void Unload(Library& library);

constexpr char kLockName[] = "ZELH8_Command_Process";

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
Lines BusSince(LONG mark);                                 // the bus log after `mark`, described
std::size_t CountCalls(const std::vector<Entry>& entries, std::uint8_t call);
bool WaitFor(bool (*condition)(), DWORD timeoutMs);
bool WakeFrameSeen();
DWORD HandleCount();                                       // of this process
void Kill(HANDLE process);

// The cases, one CTest entry each, and the helper roles that they start.
void LoadStates(const std::string& sysPath);
void Frames();
void BusFailures();
void Wake(std::uint32_t wakesNeeded, std::uint32_t expectWakes, std::uint64_t minMs,
          std::uint64_t maxMs);
void LockTimeout();
void LockAbandoned();
void LockObject();
void ManyProcesses();
void H8cmd();
void Trace();
int HoldLock(DWORD milliseconds);
int ReadOnce();
int KeepHandle();
int Worker(int index, int calls);

}  // namespace e2e

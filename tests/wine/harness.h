// What the end-to-end clients share: loading ZELH8w.dll as clients do, reading the shared
// bus log, steering the stand-in register driver, and child processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../../sim/i2c/bus_log.h"
#include "../../sim/lm78/lm78_sim_control.h"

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

// Sets the simulated controller's script for this process and the children it starts.
void SetScript(const std::string& script);
Library Load();
void Unload(Library& library);

// The shared bus log.
sim::BusLog* BusLog();
void ResetBusLog();
struct Entry {
  LONG seq;
  std::uint32_t pid;
  std::uint8_t call, address;
  std::uint16_t count;
  std::int32_t result;
  std::vector<std::uint8_t> bytes;
};
// Entries after sequence number `after`, in bus order.
std::vector<Entry> EntriesAfter(LONG after);
LONG LastSeq();
// "S 60 04" for a send, "R 60 1 -> 05" for a receive, "O" for an open; failures end in " !".
std::string Describe(const Entry& entry);
std::vector<std::string> Describe(const std::vector<Entry>& entries);

// The stand-in register driver.
bool ConfigureDriver(std::uint32_t before, std::uint32_t after, std::uint32_t wakesNeeded,
                     std::uint32_t failStatus = 0);
bool DriverReady();  // answers 0x40 at once
Lm78SimCounters DriverCounters();
bool StartDriver(const std::string& sysPath);
bool StopDriver();

// Child processes running this same program with other arguments.
HANDLE Spawn(const std::string& arguments);
DWORD WaitExit(HANDLE process, DWORD timeoutMs = INFINITE);
HANDLE NamedEvent(const char* name);

std::uint64_t NowMs();
void PrintLines(const char* title, const std::vector<std::string>& lines);

}  // namespace e2e

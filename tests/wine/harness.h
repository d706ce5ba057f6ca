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

}  // namespace e2e

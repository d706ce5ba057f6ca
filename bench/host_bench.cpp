// Host benchmark of the library's own work, against the null platform.
//   host_bench instructions CASE ROUNDS   run one transaction ROUNDS times (for callgrind)
//   host_bench allocations                run every export path, counting heap allocations
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZELH8w.h"
#include "front/load_state.h"
#include "null_platform.h"

// Replaces the process's heap functions with counting wrappers and drives the library's exports
// against the null platform. One mode walks a table of paths, comparing each result with the
// expected one and requiring zero heap allocations. The other repeats a single named transaction,
// so that its cost can be measured from outside. Both attach the library through DllMain first,
// and both rely on Ready to put the shared platform settings into a known state before the calls.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);

namespace {

bool counting = false;
long allocations = 0;

}  // namespace

// Every allocation of the process passes here; only those made while an export runs count.
extern "C" void* malloc(std::size_t size) {
  if (counting) ++allocations;
  // Goes to glibc's own entry point: calling malloc here would re-enter this definition without
  // end.
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  if (counting) ++allocations;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  if (counting) ++allocations;
  return __libc_realloc(p, size);
}
extern "C" void free(void* p) { __libc_free(p); }
// Bypasses the malloc above, so one new adds one to the count and not two.
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  return __libc_malloc(size);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }

namespace {

using null_platform::settings;

// The first byte counts the bytes after it, and those add up to 0 in their low 8 bits: 0x10 + 0xAA
// + 0xBB + 0xCC + 0xBF = 0x300. In kBadSum they give 0x101, so the reply is refused.
const std::uint8_t kReply3[] = {0x05, 0x10, 0xAA, 0xBB, 0xCC, 0xBF};
const std::uint8_t kBadSum[] = {0x03, 0x10, 0x20, 0xD1};

std::uint8_t data[H8_MAX_DATA];
std::uint8_t payload[H8_MAX_PAYLOAD];
std::int32_t count = 0;

// Restores every setting to its default, so a failure set for one path can't leak into the next. A
// path that wants a failure must set it after this call. The read position goes back to 0 because
// a reply left half read would shift the next one.
void Ready(const std::uint8_t* reply, std::size_t size) {
  settings = null_platform::Settings{};
  settings.reply = reply;
  settings.replySize = size;
  null_platform::replyAt = 0;
}

// Needs no Ready between rounds: the platform starts the reply again once its last byte is served.
// An unknown name ends the process with status 2.
int RunCase(const std::string& name) {
  if (name == "read3") return H8SendCommandThenRead(0x60, 0x10, payload, &count);
  if (name == "wdata2") return H8SendCommandWData(0x60, 0x20, data, 2);
  if (name == "wdata253") return H8SendCommandWData(0x60, 0x01, data, H8_MAX_DATA);
  std::fprintf(stderr, "unknown case %s\n", name.c_str());
  std::exit(2);
}

struct Path {
  const char* name;
  void (*arrange)();
  int (*call)();
  int expected;
};

int Read() { return H8SendCommandThenRead(0x60, 0x10, payload, &count); }
int Send2() { return H8SendCommandWData(0x60, 0x20, data, 2); }
int Send253() { return H8SendCommandWData(0x60, 0x01, data, H8_MAX_DATA); }

// The bad count, 254, is one above H8_MAX_DATA. The never-ready path still expects 1 and finishes
// quickly, since the platform's Sleep returns at once.
const Path kPaths[] = {
    {"H8DLL_loaded", [] { Ready(kReply3, sizeof kReply3); }, [] { return H8DLL_loaded(); }, 1},
    {"H8SendCommandWData: 2 bytes", [] { Ready(kReply3, sizeof kReply3); }, Send2, 1},
    {"H8SendCommandWData: 253 bytes", [] { Ready(kReply3, sizeof kReply3); }, Send253, 1},
    {"H8SendCommandWData: send fails", [] { Ready(kReply3, sizeof kReply3); settings.sendFails = true; }, Send2, 0},
    {"H8SendCommandWData: no lock", [] { Ready(kReply3, sizeof kReply3); settings.mutexOpens = false; }, Send2, 0},
    {"H8SendCommandWData: bad count", [] { Ready(kReply3, sizeof kReply3); }, [] { return H8SendCommandWData(0x60, 0x20, data, 254); }, 0},
    {"H8SendCommandThenRead: 3-byte reply", [] { Ready(kReply3, sizeof kReply3); }, Read, 1},
    {"H8SendCommandThenRead: bad sum", [] { Ready(kBadSum, sizeof kBadSum); }, Read, 0},
    {"H8SendCommandThenRead: timed out", [] { Ready(kReply3, sizeof kReply3); settings.wait = WAIT_TIMEOUT; }, Read, 0},
    {"H8SendCommandThenRead: abandoned", [] { Ready(kReply3, sizeof kReply3); settings.wait = WAIT_ABANDONED; }, Read, 0},
    {"H8SendCommandThenRead: never ready (20 wakes)", [] { Ready(kReply3, sizeof kReply3); settings.status = 0; }, Read, 1},
    {"H8SendCommandThenRead: device failing", [] { Ready(kReply3, sizeof kReply3); settings.deviceFails = true; }, Read, 1},
    {"H8SendCommandWDataThenRead", [] { Ready(kReply3, sizeof kReply3); }, [] { return H8SendCommandWDataThenRead(); }, 1},
};

int Allocations() {
  std::printf("path,result,allocations\n");
  // Attach and detach, too: the whole life of the library.
  counting = true;
  DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
  counting = false;
  // The attach count is printed but doesn't add to the wrong rows.
  std::printf("DllMain attach,%d,%ld\n", H8DLL_loaded(), allocations);
  int wrong = 0;
  for (const Path& path : kPaths) {
    path.arrange();
    allocations = 0;
    counting = true;
    const int result = path.call();
    counting = false;
    std::printf("%s,%d,%ld\n", path.name, result, allocations);
    // Adds at most 1 per row, even when both the result and the count are off.
    wrong += result != path.expected || allocations != 0;
  }
  allocations = 0;
  counting = true;
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  counting = false;
  std::printf("DllMain detach,1,%ld\n", allocations);
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "allocations") return Allocations();
  if (mode == "instructions" && argc > 3) {
    DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    Ready(kReply3, sizeof kReply3);
    const long rounds = std::atol(argv[3]);
    int failures = 0;
    for (long i = 0; i < rounds; ++i) failures += RunCase(argv[2]) != 1;
    // Reduced to 0 or 1, as an exit status keeping 8 bits would show 256 failures as success.
    return failures != 0;
  }
  std::fprintf(stderr, "usage: host_bench allocations | instructions CASE ROUNDS\n");
  return 2;
}

#include "harness.h"

#include <cstring>

namespace e2e {

int failures = 0;

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

Library Load() {
  Library library;
  library.module = LoadLibraryA("ZELH8w.dll");
  if (library.module == nullptr) {
    std::printf("FAIL: LoadLibraryA(ZELH8w.dll): error %lu\n", GetLastError());
    ++failures;
    return library;
  }
  library.loaded = Export<LoadedFn>(library.module, "H8DLL_loaded");
  library.send = Export<SendFn>(library.module, "H8SendCommandWData");
  library.read = Export<ReadFn>(library.module, "H8SendCommandThenRead");
  library.combined = Export<CombinedFn>(library.module, "H8SendCommandWDataThenRead");
  CHECK(library.loaded && library.send && library.read && library.combined);
  return library;
}

void Unload(Library& library) {
  if (library.module) FreeLibrary(library.module);
  library = Library{};
}

Caller::Caller() { std::memset(buffer, 0xEE, sizeof buffer); }

bool Caller::Untouched() const {
  for (std::uint8_t byte : buffer)
    if (byte != 0xEE) return false;
  return count == -77;
}

Bytes Caller::Payload() const { return Bytes(buffer, buffer + (count > 0 ? count : 0)); }

std::string Hex(const Bytes& bytes) {
  std::string text;
  char pair[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return bytes;
}

void CheckLines(const Lines& expected, const Lines& actual, const char* what) {
  if (expected == actual) return;
  std::printf("FAIL: %s\n", what);
  PrintLines("expected", expected);
  PrintLines("got", actual);
  ++failures;
}

Lines BusSince(LONG mark) { return Describe(EntriesAfter(mark)); }

std::size_t CountCalls(const std::vector<Entry>& entries, std::uint8_t call) {
  std::size_t n = 0;
  for (const auto& entry : entries) n += entry.call == call;
  return n;
}

bool WaitFor(bool (*condition)(), DWORD timeoutMs) {
  const std::uint64_t end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    if (condition()) return true;
    Sleep(20);
  }
  return false;
}

bool WakeFrameSeen() { return DriverCounters().wakesSeen >= 1; }

DWORD HandleCount() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return n;
}

void Kill(HANDLE process) {
  TerminateProcess(process, 9);
  WaitExit(process, 10000);
}

}  // namespace e2e

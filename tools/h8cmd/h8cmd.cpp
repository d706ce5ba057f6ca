// h8cmd: pokes the H8 controller by hand through ZELH8w.dll, loaded at run time.
#include <windows.h>

#include <cstdio>
#include <string>

#include "ZELH8w.h"
#include "command_line.h"

namespace {

using h8cmd::Options;

using LoadedFn = int32_t(ZELH8W_CALL*)(void);
using SendFn = int32_t(ZELH8W_CALL*)(int32_t, int32_t, const uint8_t*, int32_t);
using ReadFn = int32_t(ZELH8W_CALL*)(int32_t, int32_t, uint8_t*, int32_t*);

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string LibraryPath(const Options& options) {
  if (!options.dllPath.empty()) {
    // The altered search order, which finds i2cW.dll beside the DLL, needs a full path.
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(options.dllPath.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : options.dllPath;
  }
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1) + "ZELH8w.dll";
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "h8cmd: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!h8cmd::Parse(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "h8cmd: %s\n%s", error.c_str(), h8cmd::Usage().c_str());
    return h8cmd::kExitUsage;
  }
  if (options.action == h8cmd::Action::kHelp) {
    std::fputs(h8cmd::Usage().c_str(), stdout);
    return h8cmd::kExitOk;
  }

  // A full path, and its own folder first for what it imports (i2cW.dll).
  const std::string path = LibraryPath(options);
  HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library)
    return Fail(h8cmd::kExitNoLibrary,
                "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")");
  const auto loaded = Export<LoadedFn>(library, "H8DLL_loaded");
  const auto send = Export<SendFn>(library, "H8SendCommandWData");
  const auto read = Export<ReadFn>(library, "H8SendCommandThenRead");
  if (!loaded || !send || !read)
    return Fail(h8cmd::kExitNoLibrary, path + " lacks the ZELH8w exports");

  const bool ready = loaded() == 1;
  if (options.action == h8cmd::Action::kStatus) {
    if (options.json) std::printf("{\"command\":\"status\",\"loaded\":%s}\n", ready ? "true" : "false");
    else std::printf("ZELH8w.dll: %s\n", ready ? "loaded" : "not loaded");
    return ready ? h8cmd::kExitOk : h8cmd::kExitNotLoaded;
  }
  if (!ready)
    return Fail(h8cmd::kExitNotLoaded,
                "ZELH8w.dll is not loaded: the I2C channel or the \\\\.\\LM78 device did not open");

  int exitCode = h8cmd::kExitOk;
  for (std::uint32_t i = 0; i < options.repeat; ++i) {
    if (i > 0 && options.intervalMs > 0) Sleep(options.intervalMs);
    const int32_t address = static_cast<int32_t>(options.address);
    const int32_t command = static_cast<int32_t>(options.command);
    if (options.action == h8cmd::Action::kSend) {
      const int32_t result = send(address, command, options.data.data(),
                                  static_cast<int32_t>(options.data.size()));
      if (options.json)
        std::printf("{\"command\":\"send\",\"address\":%d,\"cmd\":%d,\"data\":\"%s\",\"result\":%d}\n",
                    address, command,
                    h8cmd::HexBytes(options.data.data(), options.data.size(), true).c_str(), result);
      else if (result == 1)
        std::printf("sent %zu data bytes\n", options.data.size());
      if (result != 1) exitCode = Fail(h8cmd::kExitCallFailed, "the send-with-data call answered 0");
    } else {
      uint8_t payload[H8_MAX_PAYLOAD];
      int32_t count = 0;
      const int32_t result = read(address, command, payload, &count);
      const std::size_t length = result == 1 ? static_cast<std::size_t>(count) : 0;
      if (options.json)
        std::printf("{\"command\":\"read\",\"address\":%d,\"cmd\":%d,\"result\":%d,\"length\":%zu,"
                    "\"payload\":\"%s\"}\n",
                    address, command, result, length,
                    h8cmd::HexBytes(payload, length, true).c_str());
      else if (result == 1)
        std::printf("%s%s(%zu bytes)\n", h8cmd::HexBytes(payload, length).c_str(),
                    length ? " " : "", length);
      if (result != 1) exitCode = Fail(h8cmd::kExitCallFailed, "the send-then-read call answered 0");
    }
    std::fflush(stdout);
  }
  return exitCode;
}

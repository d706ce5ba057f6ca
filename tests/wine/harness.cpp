#include "harness.h"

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

}  // namespace e2e

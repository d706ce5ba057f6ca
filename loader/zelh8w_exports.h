// The exports of ZELH8w.dll that a request of the bridge or of the twin's helper reaches,
// as a table of cdecl pointers. Windows-free: the host tests and fuzzers fill it with
// stand-ins; on Windows, zelh8w_loader.h fills it from the loaded DLL.
#pragma once

#include "ZELH8w.h"

namespace zelh8w {

// The pointer types come from the public declarations, calling convention included, so
// they cannot drift from what the DLL exports.
using LoadedFn = decltype(&H8DLL_loaded);
using SendFn = decltype(&H8SendCommandWData);
using ReadFn = decltype(&H8SendCommandThenRead);
using CombinedFn = decltype(&H8SendCommandWDataThenRead);

// Every call of the bridge and of the helper goes through these, so the command lock
// serialises them and direct clients alike. The combined export is left out: neither
// calls it.
struct Exports {
  LoadedFn loaded = nullptr;
  SendFn send = nullptr;
  ReadFn read = nullptr;
};

}  // namespace zelh8w

// Where a simulated controller's script comes from, in the order its items are taken (a
// later item wins; `clear` forgets those before it): a default, then the file ZELH8sim.txt
// in a given folder, then the environment variable ZELH8SIM_SCRIPT. The one reader for the
// simulator flavour of ZELH8w.dll, the stand-in i2cW.dll, ./x run and h8cmd's doctor.
#pragma once

#include <windows.h>

#include "script.h"

namespace sim {

constexpr char kScriptVariable[] = "ZELH8SIM_SCRIPT";
constexpr wchar_t kScriptFileName[] = L"ZELH8sim.txt";

// Applies `defaults` (null: none), the file in `folder` (null: none; a missing file is no
// mistake) and the variable to `*script`. False at the first mistake, `*error` saying it.
// Allocates nothing: the file and the variable are read into buffers on the stack.
bool LoadScript(const char* defaults, const wchar_t* folder, Script* script, ScriptError* error);

// The folder of the module that holds `address` (a function or variable of it), as
// LoadScript takes it; false when it cannot be had.
bool ModuleFolder(const void* address, wchar_t* folder, DWORD size);

}  // namespace sim

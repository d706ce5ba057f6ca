// The pipe between the twin and its helper: its access list (the current user alone), its
// name (not to be guessed), and its instances. Process-wide; nothing allocated.
#pragma once

#include <windows.h>

namespace twin {

// The access list that grants the current user alone, made once. False when the token
// could not be read.
bool MakeSecurity();

// A fresh name for the pipe of a new helper: \\.\pipe\ZELH8w64-PID-RANDOM.
bool MakePipeName();

// The name MakePipeName made last.
const wchar_t* PipeName();

// One more instance of the pipe (message mode, local clients only, the current user's
// access list), with the extra `flags`; null when it could not be made.
HANDLE NewInstance(DWORD flags);

}  // namespace twin

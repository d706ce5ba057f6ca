// For the diagnostic twin's line on a helper that could not load the 32-bit DLL: which
// file was missing, looked for where the helper's loader looks. Defined in the diagnostic
// flavour alone (missing_file.cpp); other builds never call it.
#pragma once

namespace twin {

enum class MissingFile { kNone, kLibrary, kImport };

// With `helperPath` the helper's full path (FOLDER\ZELH8w32host.exe): kLibrary when
// FOLDER\ZELH8w.dll is not there; kImport when that DLL's import i2cW.dll is in none of
// the folders that the helper's loader searches for it: FOLDER, the 32-bit system
// folders, then PATH (the helper has this process's environment, so its PATH too).
MissingFile MissingHelperFile(const wchar_t* helperPath);

}  // namespace twin

#include "output.h"

#include <windows.h>

#include <io.h>

#include "sink.h"
#include "utf8.h"

namespace text {

void Write(std::FILE* stream, const std::string& text) {
  std::fflush(stream);
  const intptr_t value = _get_osfhandle(_fileno(stream));
  HANDLE handle = reinterpret_cast<HANDLE>(value);
  const bool valid = value != -1 && value != -2 && handle != nullptr;
  DWORD mode = 0;
  const Sink sink = ChooseSink(valid, valid ? GetFileType(handle) : kFileTypeUnknown,
                               valid && GetConsoleMode(handle, &mode));
  if (sink == Sink::kConsole) {
    const std::wstring wide = Wide(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else if (sink == Sink::kBytes) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
  }
}

void WriteLine(std::FILE* stream, const std::string& text) { Write(stream, text + "\n"); }

}  // namespace text

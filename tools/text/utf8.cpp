#include "utf8.h"

#include "whole_name.h"

namespace text {
namespace {

std::wstring ToWide(UINT codePage, const char* bytes, std::size_t length) {
  if (length == 0) return L"";
  const int size = static_cast<int>(length);
  const int n = MultiByteToWideChar(codePage, 0, bytes, size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, bytes, size, &wide[0], n);
  return wide;
}

}  // namespace

std::wstring Wide(const std::string& utf8) { return ToWide(CP_UTF8, utf8.data(), utf8.size()); }

std::string Utf8(const wchar_t* wide, std::size_t length) {
  if (length == 0) return "";
  const int size = static_cast<int>(length);
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, size, &utf8[0], n, nullptr, nullptr);
  return utf8;
}

std::string Utf8(const std::wstring& wide) { return Utf8(wide.data(), wide.size()); }

std::string FromAnsi(const char* ansi, std::size_t length) {
  return Utf8(ToWide(CP_ACP, ansi, length));
}

std::vector<std::string> Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8(argv[i], wcslen(argv[i])));
  return arguments;
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  // The first call gives the size the second needs.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), size, &full[0], nullptr);
  return n > 0 && n < size ? Utf8(full.data(), n) : path;
}

std::string SystemMessage(DWORD error) {
  wchar_t message[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), message,
                           sizeof message / sizeof message[0], nullptr);
  while (n > 0 && (message[n - 1] == L'\n' || message[n - 1] == L'\r' ||
                   message[n - 1] == L' ' || message[n - 1] == L'.'))
    --n;
  return Utf8(message, n);
}

std::string ErrorText(DWORD error) {
  const std::string message = SystemMessage(error);
  return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

}  // namespace text

#include "listen.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "options.h"
#include "output.h"
#include "utf8.h"

namespace h8trace {
namespace {

// The channel's layout, shared with every writer: a 4096-byte section holding the
// writer's process id and then its text, ended by a zero byte; the listener signals
// BUFFER_READY when the section may be written, the writer DATA_READY when it was.
constexpr DWORD kSectionSize = 4096;
constexpr DWORD kTextSize = kSectionSize - sizeof(DWORD);

struct Channel {
  std::string prefix;  // "" or "Global\\"
  HANDLE section = nullptr;
  HANDLE bufferReady = nullptr;
  HANDLE dataReady = nullptr;
  char* view = nullptr;
};

void Close(Channel& channel) {
  if (channel.view) UnmapViewOfFile(channel.view);
  for (HANDLE handle : {channel.section, channel.bufferReady, channel.dataReady})
    if (handle) CloseHandle(handle);
  channel = Channel{channel.prefix};
}

// Creates the channel's three objects. Only one reader can serve a channel: when its
// section already exists another viewer is reading it, and `error` is ERROR_ALREADY_EXISTS.
bool Open(Channel& channel, DWORD* error) {
  const std::string name = channel.prefix + "DBWIN_BUFFER";
  channel.section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       kSectionSize, name.c_str());
  *error = GetLastError();
  if (channel.section && *error == ERROR_ALREADY_EXISTS) {
    Close(channel);
    return false;
  }
  if (channel.section) {
    channel.view = static_cast<char*>(
        MapViewOfFile(channel.section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kSectionSize));
    channel.bufferReady = CreateEventA(nullptr, FALSE, FALSE, (name + "_READY").c_str());
    channel.dataReady =
        CreateEventA(nullptr, FALSE, FALSE, (channel.prefix + "DBWIN_DATA_READY").c_str());
  }
  if (!channel.view || !channel.bufferReady || !channel.dataReady) {
    *error = GetLastError();
    Close(channel);
    return false;
  }
  return true;
}

// Where the session namespace and the global one are one (as under Wine), both names
// lead to one section: a mark written through one view shows through the other.
bool SameSection(const Channel& local, const std::string& globalName) {
  HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, globalName.c_str());
  if (!section) return false;
  const char* view =
      static_cast<const char*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, kSectionSize));
  char mark[64];
  std::snprintf(mark, sizeof mark, "h8trace %lu %lu", GetCurrentProcessId(), GetTickCount());
  std::memcpy(local.view, mark, sizeof mark);
  const bool same = view && std::memcmp(view, mark, sizeof mark) == 0;
  std::memset(local.view, 0, sizeof mark);
  if (view) UnmapViewOfFile(view);
  CloseHandle(section);
  return same;
}

void PrintLines(const Channel& channel, DWORD pid, const char* ansi, std::uint32_t* printed,
                std::uint32_t limit) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u.%03u [%lu%s]", now.wHour, now.wMinute,
                now.wSecond, now.wMilliseconds, pid, channel.prefix.empty() ? "" : " global");
  // One OutputDebugStringA text may hold several lines; each gets the stamp. It comes in
  // the writer's ANSI code page and is shown in UTF-8 like everything else.
  std::string rest = text::FromAnsi(ansi, std::strlen(ansi));
  while (!rest.empty() && (limit == 0 || *printed < limit)) {
    const std::size_t end = rest.find('\n');
    std::string line = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    text::WriteLine(stdout, std::string(stamp) + " " + line);
    ++*printed;
  }
}

}  // namespace

int Listen(std::uint32_t lines, std::uint32_t seconds) {
  Channel channels[2] = {{""}, {"Global\\"}};
  DWORD error = 0;
  if (!Open(channels[0], &error)) {
    if (error == ERROR_ALREADY_EXISTS)
      std::fprintf(stderr,
                   "h8trace: DBWIN_BUFFER is already being read by another debug-output "
                   "viewer (or a debugger); close it and try again\n");
    else
      std::fprintf(stderr, "h8trace: cannot open DBWIN_BUFFER (error %lu)\n", error);
    return kExitCannotStart;
  }
  std::fprintf(stderr, "h8trace: listening on DBWIN_BUFFER (programs of this session)\n");

  std::size_t count = 1;
  if (SameSection(channels[0], "Global\\DBWIN_BUFFER")) {
    std::fprintf(stderr,
                 "h8trace: Global\\DBWIN_BUFFER is the same channel here; services are "
                 "included\n");
  } else if (Open(channels[1], &error)) {
    std::fprintf(stderr, "h8trace: listening on Global\\DBWIN_BUFFER (services)\n");
    count = 2;
  } else if (error == ERROR_ALREADY_EXISTS) {
    std::fprintf(stderr,
                 "h8trace: Global\\DBWIN_BUFFER is already being read by another viewer; "
                 "services' lines are not shown\n");
  } else {
    std::fprintf(stderr,
                 "h8trace: cannot open Global\\DBWIN_BUFFER (error %lu%s); services' lines are "
                 "not shown: run h8trace elevated to see them\n",
                 error, error == ERROR_ACCESS_DENIED ? ", access denied" : "");
  }
  std::fflush(stderr);

  HANDLE dataReady[2] = {channels[0].dataReady, channels[1].dataReady};
  for (std::size_t i = 0; i < count; ++i) SetEvent(channels[i].bufferReady);
  const ULONGLONG end = seconds ? GetTickCount64() + seconds * 1000ULL : 0;
  std::uint32_t printed = 0;
  bool timeUp = false;
  static char text[kTextSize + 1];
  while (lines == 0 || printed < lines) {
    DWORD wait = INFINITE;
    if (end) {
      const ULONGLONG now = GetTickCount64();
      timeUp = now >= end;
      if (timeUp) break;
      wait = static_cast<DWORD>(end - now);
    }
    const DWORD result =
        WaitForMultipleObjects(static_cast<DWORD>(count), dataReady, FALSE, wait);
    timeUp = result == WAIT_TIMEOUT;
    if (timeUp) break;
    if (result >= WAIT_OBJECT_0 + count) {
      std::fprintf(stderr, "h8trace: waiting for the channel failed (error %lu)\n",
                   GetLastError());
      break;
    }
    Channel& channel = channels[result - WAIT_OBJECT_0];
    DWORD pid;
    std::memcpy(&pid, channel.view, sizeof pid);
    std::memcpy(text, channel.view + sizeof pid, kTextSize);
    text[kTextSize] = 0;
    // The copy is ours: the next writer may go on while we print.
    SetEvent(channel.bufferReady);
    PrintLines(channel, pid, text, &printed, lines);
  }
  for (Channel& channel : channels) Close(channel);
  // Which limit ended it, so that a script (or a test) waiting on a count can tell that
  // the lines it waited for never all came.
  if (timeUp)
    std::fprintf(stderr, "h8trace: stopped at --seconds %lu, after %lu line%s\n",
                 static_cast<unsigned long>(seconds), static_cast<unsigned long>(printed),
                 printed == 1 ? "" : "s");
  else if (lines != 0 && printed >= lines)
    std::fprintf(stderr, "h8trace: stopped after --lines %lu\n", static_cast<unsigned long>(lines));
  return kExitOk;
}

}  // namespace h8trace

#include "driver_service.h"

#include <windows.h>

#include <cstdio>

namespace simctl {

namespace {

constexpr char kServiceName[] = "ZELH8simLM78";

bool WaitServiceState(SC_HANDLE service, DWORD state) {
  for (int i = 0; i < 200; ++i) {
    SERVICE_STATUS status;
    if (!QueryServiceStatus(service, &status)) return false;
    if (status.dwCurrentState == state) return true;
    Sleep(25);
  }
  return false;
}

// A host path: Wine shows the host's root as Z:.
std::string WindowsPath(const std::string& sysPath) {
  std::string path = sysPath;
  if (!path.empty() && path[0] == '/') {
    for (char& c : path)
      if (c == '/') c = '\\';
    path = "Z:" + path;
  }
  return path;
}

// Under WoW64 the service must be made by a 64-bit process: one that a 32-bit process
// creates is marked as such, and the prefix then tries to host the x86-64 driver in a
// 32-bit process, whose start fails. The 64-bit sc makes it; starting, stopping and
// pointing it elsewhere afterwards work from either bitness.
bool RunningUnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

SC_HANDLE CreateWith64BitSc(SC_HANDLE manager, const std::string& path) {
  char windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
  if (n == 0 || n >= sizeof windows) return nullptr;
  // "sysnative" is how a 32-bit process names the 64-bit system folder.
  std::string command = std::string("\"") + windows + "\\sysnative\\sc.exe\" create " +
                        kServiceName + " type= kernel start= demand binPath= \"" + path + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info)) {
    std::printf("64-bit sc: error %lu\n", GetLastError());
    return nullptr;
  }
  DWORD exitCode = 0xDEAD;
  if (WaitForSingleObject(info.hProcess, 30000) == WAIT_OBJECT_0)
    GetExitCodeProcess(info.hProcess, &exitCode);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
  if (!service) std::printf("64-bit sc made no service: exit code %lu\n", exitCode);
  return service;
}

}  // namespace

bool StartDriver(const std::string& sysPath) {
  const std::string path = WindowsPath(sysPath);
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
  if (!service && !path.empty() && RunningUnderWow64()) {
    service = CreateWith64BitSc(manager, path);
  } else if (!service && !path.empty()) {
    service = CreateServiceA(manager, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                             SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                             path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  } else if (service && !path.empty()) {
    ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                         path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  bool running = false;
  if (service) {
    if (!StartServiceA(service, 0, nullptr) &&
        GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
      std::printf("StartServiceA: error %lu\n", GetLastError());
    }
    running = WaitServiceState(service, SERVICE_RUNNING);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return running;
}

bool StopDriver() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS);
  bool stopped = false;
  if (service) {
    SERVICE_STATUS status;
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    stopped = WaitServiceState(service, SERVICE_STOPPED);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return stopped;
}

}  // namespace simctl

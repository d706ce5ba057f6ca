// Child processes and their output, for the programs that drive the simulator. Paths and
// command lines are UTF-8 and reach Windows as UTF-16 (wide_processes.h), so a folder
// named in any language works.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace proc {

// A child process running this same program with other arguments; null when it did not
// start.
HANDLE Spawn(const std::string& arguments);
// Runs a command line to its end; its standard output (and error) go to `output`.
// Returns the exit code, or 0xDEAD when it could not start or did not end in time.
DWORD Run(const std::string& commandLine, std::string* output, DWORD timeoutMs = 120000);
// Waits for the process and closes its handle; its exit code, or 0xDEAD on a time-out.
DWORD WaitExit(HANDLE process, DWORD timeoutMs = INFINITE);
// Ends the process at once and waits for it to be gone; closes its handle.
void Kill(HANDLE process);
// A manual-reset event of that name, made or opened.
HANDLE NamedEvent(const char* name);
// The folder of this program, with a trailing backslash.
std::string ProgramFolder();
// A program's output as lines, without their line ends.
std::vector<std::string> SplitLines(const std::string& output);

std::uint64_t NowMs();

// The open handles of this process, counted one by one (GetProcessHandleCount says 0
// under Wine). Every leak check compares two of these.
DWORD HandleCount();
// Bytes of this process's address space in use (reserved or committed).
std::uint64_t AddressSpaceInUse();

}  // namespace proc

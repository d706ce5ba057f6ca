// The simulator flavour of ZELH8w.dll, as h8cmd tells it apart: status and the doctor say
// that no hardware is used, and the doctor names the mistake in a script it refused.
#pragma once

#include <string>

namespace h8cmd {

// What status and the doctor say of it.
constexpr char kSimulatorMessage[] = "the simulator flavour: no hardware is used";

// Whether the DLL at `path` (UTF-8) says it is the simulator flavour in its file
// description. Read as data: nothing of it runs.
bool IsSimulatorFlavour(const std::string& path);

// Why the simulator flavour at `path` refuses its script, in the words of its debug line
// (the same parser, the same file beside it, the same variable); "" when it takes it.
std::string SimulatorScriptRefusal(const std::string& path);

}  // namespace h8cmd

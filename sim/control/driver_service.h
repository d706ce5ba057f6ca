// Starting and stopping the stand-in register driver as a kernel service of the prefix.
// Every start and stop of it goes through here.
#pragma once

#include <string>

namespace simctl {

// Creates the service for `sysPath` (a Windows path, or a host path under Wine's Z:) or
// points the existing one at it, starts it and waits until it runs. An empty path starts
// the service as it was last configured.
bool StartDriver(const std::string& sysPath = "");
// Stops it (its unload removes \\.\LM78) and waits until it has stopped.
bool StopDriver();

}  // namespace simctl

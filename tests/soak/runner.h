// A soak run: for each fault rate, many client processes at once, then the oracle's
// verdict and a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

struct Settings {
  std::uint64_t seed = 1;
  int processes = 8;        // direct clients
  int bridges = 1;          // clients through `h8cmd serve`
  int twins = 0;            // 64-bit clients through the twin
  std::uint32_t calls = 0;  // each client's calls per rate, at most: 0 for 2000, or
                            // for no limit in a timed run
  std::vector<double> ratesPercent = {0.5, 2, 5};  // faults per 100 I2C calls
  double minutes = 0;       // the whole run's time, shared out between the rates; 0: none
  bool slow = false;        // held transfers and driver faults as well
  std::string folder;       // where the clients' records go
};

// The exit code: 0 when no call was defective.
int RunSoak(const Settings& settings);

}  // namespace soak

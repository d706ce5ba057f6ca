// The simulator flavour beside the stand-ins, for bench_wine (32-bit) and bench_twin
// (64-bit, the twin over each): the same read through two loaded DLLs, in rounds of 20
// calls of each in turn (the first of a round alternating), with the address space that
// the process uses measured before and after each round. Prints CSV rows under `section`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ZELH8w.h"  // H8_MAX_PAYLOAD
#include "processes.h"
#include "zelh8w_loader.h"

namespace bench {

// `nowUs`: a clock in microseconds.
template <typename Clock>
int SimulatorBeside(const char* section, const zelh8w::Library& standIns,
                    const zelh8w::Library& flavour, int calls, Clock nowUs) {
  if (!standIns.Complete() || !flavour.Complete() || standIns.module == flavour.module ||
      standIns.loaded() != 1 || flavour.loaded() != 1) {
    std::fprintf(stderr, "%s: the stand-ins' DLL and the simulator flavour did not both load\n",
                 section);
    return 1;
  }
  constexpr int kRound = 20;
  std::uint8_t payload[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  int wrong = 0;
  std::vector<double> us[2];
  std::uint64_t grown[2] = {0, 0};
  for (int done = 0; done < calls; done += kRound) {
    for (int k = 0; k < 2; ++k) {
      const int sim = (done / kRound + k) % 2;
      const zelh8w::Library& dll = sim ? flavour : standIns;
      const std::uint64_t before = proc::AddressSpaceInUse();
      for (int i = 0; i < kRound; ++i) {
        const double start = nowUs();
        wrong += dll.read(0x60, 0x10, payload, &count) != 1 || count != 3;
        us[sim].push_back(nowUs() - start);
      }
      const std::uint64_t after = proc::AddressSpaceInUse();
      if (after > before) grown[sim] += after - before;
    }
  }
  const char* names[2] = {"send-then-read through the stand-ins",
                          "send-then-read through the simulator flavour"};
  double medians[2];
  for (int sim = 0; sim < 2; ++sim) {
    std::vector<double>& v = us[sim];
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))]; };
    medians[sim] = at(0.5);
    std::printf("%s,%s,%.2f,%.2f,%.2f,%zu\n", section, names[sim], at(0.5), at(0.1), at(0.9),
                v.size());
  }
  const double ratio = medians[1] / medians[0];
  std::printf("%s,flavour / stand-ins at the median,%.3f,target at most 1.00,%s\n", section,
              ratio, ratio <= 1.0 ? "met" : "missed");
  std::printf("%s,address space grown over the calls (bytes),stand-ins %llu,flavour %llu\n",
              section, static_cast<unsigned long long>(grown[0]),
              static_cast<unsigned long long>(grown[1]));
  std::printf("%s,wrong results,%d\n", section, wrong);
  return wrong != 0;
}

}  // namespace bench

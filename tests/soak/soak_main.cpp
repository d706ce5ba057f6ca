// h8soak: a seeded fault soak of ZELH8w.dll against the simulated controller.
//   h8soak [--seed N] [--processes N] [--bridges N] [--twins N] [--calls M]
//          [--rates P,P,...] [--minutes X] [--slow] [--driver SYS] [--records FOLDER]
// --processes: 32-bit clients of the DLL; --bridges: 32-bit clients of `h8cmd serve`;
// --twins: 64-bit clients of the twin (x64\h8soak.exe beside this program).
// Rates are faults per 100 I2C calls. --slow adds held transfers, refused status reads
// and busy controllers. Exit code 1 on any defect, 2 on a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver_service.h"
#include "runner.h"
#include "soak_calls.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: h8soak [--seed N] [--processes N] [--bridges N] [--twins N] [--calls M] "
               "[--rates P,P,...] [--minutes X] [--slow] [--driver SYS] [--records FOLDER]\n");
  return 2;
}

std::vector<double> ParseRates(const char* text) {
  std::vector<double> rates;
  for (const char* at = text; *at;) {
    char* end = nullptr;
    const double rate = std::strtod(at, &end);
    if (end == at || rate < 0 || rate > 100) return {};
    rates.push_back(rate);
    at = *end == ',' ? end + 1 : end;
    if (end == at && *end) return {};
  }
  return rates;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 10 && !std::strcmp(argv[1], "client")) {
    const soak::Route route = !std::strcmp(argv[2], "bridge") ? soak::Route::kBridge
                              : !std::strcmp(argv[2], "twin") ? soak::Route::kTwin
                                                              : soak::Route::kDirect;
    auto number = [&](int i) { return std::strtoull(argv[i], nullptr, 10); };
    return soak::RunClient(route, static_cast<std::uint32_t>(number(3)),
                           static_cast<std::uint32_t>(number(4)),
                           static_cast<std::uint32_t>(number(5)),
                           static_cast<std::uint32_t>(number(6)), number(7), number(8), argv[9]);
  }
  soak::Settings s;
  std::string driver;
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  s.folder = std::string(temp) + "h8soak";
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool valued = i + 1 < argc;
    if (option == "--slow") s.slow = true;
    else if (option == "--seed" && valued) s.seed = std::strtoull(argv[++i], nullptr, 10);
    else if (option == "--processes" && valued) s.processes = std::atoi(argv[++i]);
    else if (option == "--bridges" && valued) s.bridges = std::atoi(argv[++i]);
    else if (option == "--twins" && valued) s.twins = std::atoi(argv[++i]);
    else if (option == "--calls" && valued) s.calls = static_cast<std::uint32_t>(std::atol(argv[++i]));
    else if (option == "--minutes" && valued) s.minutes = std::atof(argv[++i]);
    else if (option == "--rates" && valued) s.ratesPercent = ParseRates(argv[++i]);
    else if (option == "--driver" && valued) driver = argv[++i];
    else if (option == "--records" && valued) s.folder = argv[++i];
    else return Usage();
  }
  const int clients = s.processes + s.bridges + s.twins;
  if (s.ratesPercent.empty() || s.processes < 0 || s.bridges < 0 || s.twins < 0 || clients < 1 ||
      clients > 60)
    return Usage();
  if (s.calls == 0) s.calls = s.minutes > 0 ? 0xFFFFFFFFu : 2000;
  if (!driver.empty() && !simctl::StartDriver(driver)) {
    std::fprintf(stderr, "h8soak: cannot start the stand-in driver %s\n", driver.c_str());
    return 3;
  }
  return soak::RunSoak(s);
}

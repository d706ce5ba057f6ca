// The 64-bit twin's cost under Wine, in the 64-bit prefix (./x bench wow64):
//   bench_twin CALLS    alternating rounds until CALLS of each series are timed
// Series of the same read (command 0x10, 3 bytes back), one round of each in turn:
// the direct call in a 32-bit client (bench_wine.exe direct-rounds, one folder up), the
// call through the twin in this 64-bit process, and a bare round trip of the same sizes
// (a 20-byte request, a 23-byte reply) between this process and a 32-bit helper that
// answers it without a call (its ping); and, to tell the twin's code from the path, the
// same read asked of that helper by hand, and the direct call made one per request line,
// so that it too runs in a process just woken from a pipe read. Before them, alternately,
// the first call of a freshly loaded twin (which starts its helper) and one start of the
// helper alone. Prints CSV rows: section,name,value[,value...]
//   bench_twin simulator CALLS
// The same read through the twin over the simulator flavour (..\simulator\x64) and
// through this folder's twin over the stand-ins, in rounds of each in turn.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fake_twin.h"
#include "line_pipe.h"
#include "processes.h"
#include "wide_processes.h"
#include "sim_control.h"
#include "simulator_beside.h"
#include "zelh8w_loader.h"

namespace {

using namespace proc;

double tickUs = 0;
constexpr int kRoundCalls = 20;
constexpr int kStarts = 15;

double Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * tickUs;
}

struct Series {
  const char* name;
  std::vector<double> us;
  double At(double q) const {
    std::vector<double> v = us;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
  }
};

void Report(const Series& s) {
  std::printf("twin,%s,median %.1f,p90 %.1f,p99 %.1f,n %zu\n", s.name, s.At(0.5), s.At(0.9),
              s.At(0.99), s.us.size());
}

// The bare trip's far end: a helper on our own pipe, with a call connection.
struct Bare {
  faketwin::FakeTwin fake;
  HANDLE call = nullptr;
};

bool StartBare(Bare* bare) {
  twin::Reply reply;
  DWORD size = 0;
  if (!bare->fake.Start(ProgramFolderW() + L"ZELH8w32\\ZELH8w32host.exe")) return false;
  bare->call = bare->fake.Instance();
  return faketwin::Ask(bare->fake.control, faketwin::Message(twin::kHello, 0, 0, {}), &reply, &size) &&
         reply.status == twin::kOk &&
         faketwin::Ask(bare->fake.control, faketwin::Message(twin::kConnect, 0, 0, {}), &reply, &size) &&
         reply.status == twin::kOk &&
         (ConnectNamedPipe(bare->call, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
}

int UsableCpus() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  int n = 0;
  for (; process; process &= process - 1) ++n;
  return n;
}

int Run(int calls) {
  simctl::SetScript("reply.10=aabbcc");
  if (!simctl::SetDriverReady()) return 1;

  // The first call: a twin loaded afresh, against the start of its helper alone (process,
  // pipe, the 32-bit DLL's load, the hello), alternately.
  Series load{"LoadLibrary of the twin", {}};
  Series first{"first call of a freshly loaded twin (a read)", {}};
  Series start{"one start of the helper (process, load of the 32-bit DLL, hello)", {}};
  std::uint8_t payload[H8_MAX_PAYLOAD];
  std::int32_t count = 0;
  int wrong = 0;
  for (int i = 0; i < kStarts; ++i) {
    double t = Now();
    zelh8w::Library dll = zelh8w::Load("ZELH8w.dll");
    load.us.push_back(Now() - t);
    t = Now();
    wrong += !dll.Complete() || dll.read(0x60, 0x10, payload, &count) != 1;
    first.us.push_back(Now() - t);
    zelh8w::Unload(&dll);
    Sleep(50);  // the helper's end (its job closed), away from the next start
    t = Now();
    faketwin::FakeTwin fake;
    twin::Reply reply;
    DWORD size = 0;
    wrong += !fake.Start(ProgramFolderW() + L"ZELH8w32\\ZELH8w32host.exe") ||
             !faketwin::Ask(fake.control, faketwin::Message(twin::kHello, 0, 0, {}), &reply, &size);
    start.us.push_back(Now() - t);
    fake.Stop();
  }

  linepipe::Child direct;
  Bare bare;
  zelh8w::Library dll = zelh8w::Load("ZELH8w.dll");
  if (!linepipe::Start("\"" + ProgramFolder() + "..\\bench_wine.exe\" direct-rounds", &direct) ||
      !StartBare(&bare) || !dll.Complete() || dll.loaded() != 1)
    return 1;
  Series viaTwin{"read through the twin (64-bit client)", {}};
  Series viaDirect{"read called directly (32-bit client)", {}};
  Series viaBare{"bare round trip of the same sizes, 64-bit to 32-bit", {}};
  // The twin's path without the twin's code: the same read asked of a helper by hand.
  Series viaHelper{"the read asked of a helper on our own pipe (no twin code)", {}};
  // The direct client's read, one per request line: like the helper's, each read runs
  // just after its process woke from a pipe read, and only the call is timed.
  Series viaPaced{"read called directly one per request line (32-bit client)", {}};
  const faketwin::Bytes read = faketwin::Message(twin::kRead, 0x60, 0x10, {});
  const faketwin::Bytes ping = faketwin::Message(twin::kPing, 0, 3, {});
  std::string answer;
  for (int done = 0; done < calls; done += kRoundCalls) {
    const int phase = (done / kRoundCalls) % 5;  // which series goes first this round
    for (int k = 0; k < 5; ++k) {
      switch ((phase + k) % 5) {
        case 0:
          for (int i = 0; i < kRoundCalls; ++i) {
            const double t = Now();
            wrong += dll.read(0x60, 0x10, payload, &count) != 1 || count != 3;
            viaTwin.us.push_back(Now() - t);
          }
          break;
        case 1:
        case 4: {
          const bool paced = (phase + k) % 5 == 4;
          for (int asked = 0; asked < (paced ? kRoundCalls : 1); ++asked) {
            if (!linepipe::Ask(&direct, std::to_string(paced ? 1 : kRoundCalls), &answer))
              return 1;
            std::istringstream times(answer);
            double us = 0;
            while (times >> us) {
              wrong += us < 0;
              (paced ? viaPaced : viaDirect).us.push_back(us);
            }
          }
          break;
        }
        case 2:
          for (int i = 0; i < kRoundCalls; ++i) {
            twin::Reply reply;
            DWORD size = 0;
            const double t = Now();
            wrong += !faketwin::Ask(bare.call, read, &reply, &size) || reply.result != 1 ||
                     reply.count != 3;
            viaHelper.us.push_back(Now() - t);
          }
          break;
        default:
          for (int i = 0; i < kRoundCalls; ++i) {
            twin::Reply reply;
            DWORD size = 0;
            const double t = Now();
            wrong += !faketwin::Ask(bare.call, ping, &reply, &size) || size != twin::kReplyFixed + 3;
            viaBare.us.push_back(Now() - t);
          }
      }
    }
  }
  for (const Series* s :
       {&viaDirect, &viaPaced, &viaTwin, &viaHelper, &viaBare, &load, &first, &start})
    Report(*s);
  const double medianRatio = (viaTwin.At(0.5) - viaDirect.At(0.5)) / viaBare.At(0.5);
  const double p99Ratio = (viaTwin.At(0.99) - viaDirect.At(0.99)) / viaBare.At(0.99);
  const double pacedRatio = (viaTwin.At(0.5) - viaPaced.At(0.5)) / viaBare.At(0.5);
  const double firstRatio = first.At(0.5) / start.At(0.5);
  // The same figure round by round (the series of a round share the machine's
  // state of that moment), then its median over the rounds: what drifts cancels.
  std::vector<double> byRound;
  for (std::size_t at = 0; at + kRoundCalls <= viaTwin.us.size(); at += kRoundCalls) {
    auto roundMedian = [&](const Series& s) {
      Series round{"", std::vector<double>(s.us.begin() + static_cast<long>(at),
                                           s.us.begin() + static_cast<long>(at + kRoundCalls))};
      return round.At(0.5);
    };
    byRound.push_back((roundMedian(viaTwin) - roundMedian(viaDirect)) / roundMedian(viaBare));
  }
  const double pairedRatio = Series{"", byRound}.At(0.5);
  std::printf("twin,(twin - direct) / bare at the median,%.3f,target at most 1.10,%s\n", medianRatio,
              medianRatio <= 1.10 ? "met" : "missed");
  std::printf("twin,(twin - direct) / bare at p99,%.3f,target at most 1.25,%s\n", p99Ratio,
              p99Ratio <= 1.25 ? "met" : "missed");
  std::printf("twin,the same round by round (median over the rounds),%.3f\n", pairedRatio);
  std::printf("twin,(twin - direct one per request line) / bare at the median,%.3f\n",
              pacedRatio);
  std::printf("twin,first call / one helper start (medians),%.3f,target at most 1.10,%s\n",
              firstRatio, firstRatio <= 1.10 ? "met" : "missed");
  std::printf("twin,wrong results,%d\n", wrong);
  std::printf("twin,CPUs this process may run on,%d\n", UsableCpus());
  zelh8w::Unload(&dll);
  linepipe::Stop(&direct);
  CloseHandle(bare.call);
  bare.fake.Stop();
  return wrong != 0;
}

// Two twins in one process: each has its own helper and pipe.
int Simulator(int calls) {
  simctl::SetScript("reply.10=aabbcc");
  if (!simctl::SetDriverReady()) return 1;
  zelh8w::Library standIns = zelh8w::Load("ZELH8w.dll");
  zelh8w::Library flavour =
      zelh8w::Load((ProgramFolder() + "..\\simulator\\x64\\ZELH8w.dll").c_str());
  const int failed = bench::SimulatorBeside("simulator64", standIns, flavour, calls, Now);
  zelh8w::Unload(&flavour);
  zelh8w::Unload(&standIns);
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  LARGE_INTEGER rate;
  QueryPerformanceFrequency(&rate);
  tickUs = 1e6 / static_cast<double>(rate.QuadPart);
  if (argc == 3 && std::string(argv[1]) == "simulator" && std::atoi(argv[2]) > 0)
    return Simulator(std::atoi(argv[2]));
  if (argc != 2 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: bench_twin CALLS | simulator CALLS\n");
    return 2;
  }
  return Run(std::atoi(argv[1]));
}

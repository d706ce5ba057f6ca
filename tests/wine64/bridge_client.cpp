// A 64-bit client of the 32-bit library through its bridge: it starts `h8cmd.exe serve`
// with pipes for its standard input and output (line_pipe.h), writes one JSON request
// per line and reads one reply line for each. This is all a program of any bitness
// needs; a real client would build and parse the JSON with its own library.
//   bridge_client.exe H8CMD_EXE REQUEST...   prints each reply on a line of its own
// Exit codes: 0 every request answered, 1 the bridge did not start, 2 bad command line,
// 3 the bridge ended before answering.
#include <cstdio>

#include "line_pipe.h"

static_assert(sizeof(void*) == 8, "the client is the 64-bit side");

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  linepipe::Child bridge;
  if (!linepipe::Start(std::string("\"") + argv[1] + "\" serve", &bridge)) {
    std::printf("cannot start %s serve: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  int code = 0;
  for (int i = 2; i < argc && code == 0; ++i) {
    std::string reply;
    if (linepipe::Ask(&bridge, argv[i], &reply)) std::printf("%s\n", reply.c_str());
    else code = 3;
  }
  std::printf("bridge exit code %lu\n", linepipe::Stop(&bridge));
  return code;
}

// h8cmd serve: the JSON Lines bridge (serve.h) on standard input and output, for clients
// that cannot load the 32-bit DLL themselves.
#include <fcntl.h>
#include <io.h>

#include "library.h"
#include "serve.h"

namespace h8cmd {

int RunServe(const Options& options) {
  zelh8w::Library dll;
  int exitCode = kExitOk;
  if (!LoadLibraryFor(options, &dll, &exitCode)) return exitCode;
  // Bytes as they come: text mode would end the input at a Ctrl-Z byte and write CR LF.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  serve::Serve(stdin, stdout, dll);
  return kExitOk;
}

}  // namespace h8cmd

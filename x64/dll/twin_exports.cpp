// The 64-bit ZELH8w.dll: the same four cdecl exports as the 32-bit library, each call
// carried out by the real 32-bit DLL in a helper process (see helper_process.h), on a
// connection lent to the call alone (connections.h). Results, buffers, counts and the
// last error are the 32-bit DLL's; the twin's own failures answer 0 with a code of
// twin_protocol.h in the last error. The helper is started by the first call, never here in DllMain
// (processes must not be started under the loader lock).
#include <windows.h>

#include <cstring>

#include "ZELH8w.h"
#include "connections.h"

using namespace twin;

static_assert(kMaxData == H8_MAX_DATA && kMaxPayload == H8_MAX_PAYLOAD, "the header's limits");

namespace {

// A call's request, with the caller's last error, read before anything else can change it.
Request CallRequest(Kind kind, std::int32_t address, std::int32_t command) {
  Request request;
  std::memset(&request, 0, kRequestFixed);
  request.lastError = GetLastError();
  request.header = MakeHeader(kind);
  request.address = address;
  request.command = command;
  return request;
}

}  // namespace

extern "C" {

int32_t ZELH8W_CALL H8DLL_loaded(void) {
  const Request request = CallRequest(kLoaded, 0, 0);
  Reply reply;
  return Call(request, kRequestFixed, &reply) ? reply.result : 0;
}

int32_t ZELH8W_CALL H8SendCommandWData(int32_t address, int32_t command, const uint8_t* data,
                                      int32_t count) {
  // The 32-bit DLL refuses these before anything else: so does the twin, without a trip.
  if (count < 0 || count > kMaxData || (count > 0 && data == nullptr)) return 0;
  Request request = CallRequest(kSend, address, command);
  request.count = count;
  if (count) std::memcpy(request.data, data, static_cast<std::size_t>(count));
  Reply reply;
  return Call(request, kRequestFixed + static_cast<std::uint32_t>(count), &reply) ? reply.result
                                                                                  : 0;
}

int32_t ZELH8W_CALL H8SendCommandThenRead(int32_t address, int32_t command, uint8_t* buffer,
                                         int32_t* count) {
  if (buffer == nullptr || count == nullptr) return 0;
  const Request request = CallRequest(kRead, address, command);
  Reply reply;
  if (!Call(request, kRequestFixed, &reply) || reply.result != 1) return 0;
  std::memcpy(buffer, reply.payload, static_cast<std::size_t>(reply.count));
  *count = reply.count;
  return 1;
}

int32_t ZELH8W_CALL H8SendCommandWDataThenRead(...) { return 1; }

}  // extern "C"

// No thread holds anything of the twin's between calls, so the twin has nothing to do when
// one starts or ends (their notices stay on: the run-time linked in may want them).
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) return MakeLocks() ? TRUE : FALSE;
  // At process end (reserved set) the system closes everything, the job with it.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) CloseAll();
  return TRUE;
}

#include "front/load_state.h"

#include "ZELH8w.h"
#include "device/lm78.h"
#include "os/diagnostic.h"
#include "os/i2c.h"

std::int32_t bH8Loaded = 0;
std::int32_t hI2C = 0;
HANDLE hLM78Device = nullptr;

namespace {

constexpr int kOpenAttempts = 6;

void ProcessAttach() {
  for (int attempt = 1;; ++attempt) {
    hI2C = I2C_Open();
    if (hI2C != 0 && attempt > 1)
      Diagnose("DllMain: I2C_Open answered 0 %d times before it opened", attempt - 1);
    if (hI2C != 0 || attempt == kOpenAttempts) break;
    Sleep(0);  // only yields: the load takes no timed wait
  }
  if (hI2C == 0) {
    Diagnose("DllMain: I2C_Open answered 0 at all %d attempts: not loaded", kOpenAttempts);
    return;
  }
  hLM78Device = LM78OpenDevice();
  if (hLM78Device != INVALID_HANDLE_VALUE) bH8Loaded = 1;
}

void ProcessDetach() {
  // The I2C access library has no close: its channel lives as long as the process.
  if (bH8Loaded) LM78CloseDevice(hLM78Device);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ProcessAttach();
  } else if (reason == DLL_PROCESS_DETACH) {
    ProcessDetach();
  }
  // A library whose hardware did not open still loads, and says so through H8DLL_loaded.
  return TRUE;
}

extern "C" std::int32_t ZELH8W_CALL H8DLL_loaded(void) { return bH8Loaded; }

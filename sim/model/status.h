/* The controller's status byte at H8_STATUS_PORT, as the model answers a status read:
 * shared by the stand-in driver (C, no run-time) and the simulator flavour of ZELH8w.dll,
 * which both keep an Lm78SimConfig and count their reads and the wake frames seen. */
#ifndef SIM_STATUS_H
#define SIM_STATUS_H

#include <stdint.h>

#include "lm78_sim_control.h"

/* The NTSTATUS of a status read that the script's status_fail refuses; Win32 sees it as
 * ERROR_NOT_READY (21). */
#define SIM_STATUS_NOT_READY 0xC00000A3u

/* Read number `request` (from 1) after `wakesSeen` wake frames: 0 with `*status` set, or
 * the NTSTATUS that fails it. */
static inline uint32_t SimStatusRead(const Lm78SimConfig* config, uint32_t request,
                                     uint32_t wakesSeen, uint8_t* status) {
  if (config->failStatus != 0 && request <= config->failCount) return config->failStatus;
  *status = (uint8_t)(wakesSeen >= config->wakesNeeded ? config->statusAfter
                                                        : config->statusBefore);
  return 0;
}

#endif

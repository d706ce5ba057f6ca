/* The stand-in register driver's own control requests, shared by the driver, the
 * simulated controller (which reports the wake frames it sees) and the tests. */
#ifndef LM78_SIM_CONTROL_H
#define LM78_SIM_CONTROL_H

#include <stdint.h>

/* The request that the library sends: device type 0x1273, function 0x914, buffered, read. */
#define LM78SIM_IOCTL_READ_BYTE 0x12736450u
/* Ours: the same device type, functions 0xA00 to 0xA04, buffered, any access. */
#define LM78SIM_IOCTL_CONFIGURE 0x12732800u
#define LM78SIM_IOCTL_WAKE_SEEN 0x12732804u
#define LM78SIM_IOCTL_QUERY 0x12732808u
#define LM78SIM_IOCTL_FAULTS 0x1273280Cu
#define LM78SIM_IOCTL_TAKE_FAULTS 0x12732810u

/* How the driver answers a read: `statusAfter` once the controller has seen
 * `wakesNeeded` wake frames, `statusBefore` until then. When `failStatus` is not 0, the
 * first `failCount` reads (every read for LM78SIM_NEVER) fail with that NTSTATUS instead.
 * Configuring resets the counters, all but the opens and closes, and ends the fault mode
 * below. */
typedef struct Lm78SimConfig {
  uint32_t statusBefore;
  uint32_t statusAfter;
  uint32_t wakesNeeded;
  uint32_t failStatus;
  uint32_t failCount;
} Lm78SimConfig;

typedef struct Lm78SimCounters {
  uint32_t readRequests;
  uint32_t lastInput; /* the input byte of the last read request */
  uint32_t lastInputSize;
  uint32_t wakesSeen;
  /* Opens and closes of \\.\LM78 since the driver started, from every process. The query
   * itself is one open, counted, whose close is not yet. */
  uint32_t opens;
  uint32_t closes;
} Lm78SimCounters;

#define LM78SIM_NEVER 0xFFFFFFFFu

/* The seeded fault mode: read number n (counted from the last configuring) draws from
 * (seed, n) whether it is refused or finds the controller busy, which then answers not
 * ready for 1 to `busyReadsMost` reads, each a wake round of the handshake. Rates per
 * million reads; all zero turns the mode off. */
typedef struct Lm78SimFaults {
  uint32_t seedLow;
  uint32_t seedHigh;
  uint32_t refusedPerMillion;
  uint32_t busyPerMillion;
  uint32_t busyReadsMost;
} Lm78SimFaults;

/* The faults made since the last LM78SIM_IOCTL_TAKE_FAULTS, which clears them. */
typedef struct Lm78SimFaultsMade {
  uint32_t refused;
  uint32_t busy;
} Lm78SimFaultsMade;

#endif

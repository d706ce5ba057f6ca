/* Seeded draws for the simulator's fault mode, shared by the simulated controller (C++)
 * and the stand-in register driver (C, no run-time): one 64-bit value per (seed, stream,
 * number), the same in every process and bitness, so that a run's faults can be made
 * again. A stream is a client process for the controller, the driver's own reads for the
 * driver. No 64-bit division: the driver links no helper library. */
#ifndef SIM_FAULT_DRAW_H
#define SIM_FAULT_DRAW_H

#include <stdint.h>

static inline uint64_t SimMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

static inline uint64_t SimDraw(uint64_t seed, uint64_t stream, uint64_t number) {
  return SimMix(SimMix(SimMix(seed) ^ stream) ^ number);
}

/* Where a draw falls in a million: compared with a rate given per million. */
static inline uint32_t SimDrawPerMillion(uint64_t draw) {
  return (uint32_t)(draw >> 32) % 1000000u;
}

/* One of `n` choices, from the draw's other half. */
static inline uint32_t SimDrawPick(uint64_t draw, uint32_t n) { return (uint32_t)draw % n; }

#endif

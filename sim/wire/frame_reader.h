// The controller's side of the wire: one reader of frames, byte by byte, shared by the
// simulated controller, the bus checker and the demo. It knows nothing of the library's
// own codec: it reads what actually crossed the bus.
//
// A frame is a length byte L, then the command byte (in a reply, its first byte), L - 2
// data bytes and a sum byte; the L bytes after the length add up to 0 modulo 256. Like
// the controller, the reader takes a length below 2 as a frame without data.
#pragma once

#include <cstdint>

namespace sim {

enum class FrameState : std::uint32_t { kLength = 0, kCommand, kData, kSum };

// Plain data, so that it can live in shared memory; all zero is a reader waiting for a
// length byte.
struct FrameReader {
  FrameState state;
  std::uint32_t length;
  std::uint32_t command;
  std::uint32_t dataLeft;
  std::uint32_t sum;  // of the bytes after the length, so far
};

// What a byte did to the frame in progress.
enum class FrameStep { kStarted, kMore, kComplete };

inline FrameStep FeedFrame(FrameReader& r, std::uint8_t byte) {
  switch (r.state) {
    case FrameState::kLength:
      r.length = byte;
      r.sum = 0;
      r.state = FrameState::kCommand;
      return FrameStep::kStarted;
    case FrameState::kCommand:
      r.command = byte;
      r.sum += byte;
      r.dataLeft = r.length > 2 ? r.length - 2 : 0;
      r.state = r.dataLeft ? FrameState::kData : FrameState::kSum;
      return FrameStep::kMore;
    case FrameState::kData:
      r.sum += byte;
      if (--r.dataLeft == 0) r.state = FrameState::kSum;
      return FrameStep::kMore;
    case FrameState::kSum:
      break;
  }
  r.sum += byte;
  r.state = FrameState::kLength;
  return FrameStep::kComplete;
}

// After kComplete: whether the frame kept the sum rule.
inline bool FrameSumHolds(const FrameReader& r) { return (r.sum & 0xFF) == 0; }

inline bool FrameIdle(const FrameReader& r) { return r.state == FrameState::kLength; }

}  // namespace sim

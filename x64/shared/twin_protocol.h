// What the 64-bit ZELH8w.dll and its 32-bit helper (ZELH8w32\ZELH8w32host.exe) say to
// each other over their named pipe, in message mode: one request message, one reply
// message. Plain fixed-width fields, no pointers, the same layout in both bitnesses.
//
// Connections: the twin creates the pipe; the helper connects once at start (the control
// connection: the hello, then one `kConnect` for each further connection), and once more
// on each `kConnect`. The twin lends each call in flight a connection of its own, so that
// each call waits under its own rules; the helper serves each on a thread of its own.
//
// The last error travels with each call: the twin sends its caller's, the helper sets it
// on its thread right before the call into the 32-bit DLL and sends back the one it reads
// right after, and the twin sets that for its caller. So the last error after a call is
// what a direct client of the 32-bit DLL would see (kept where the DLL calls nothing, what
// its last system call left otherwise), and never a twin code of an earlier call.
#pragma once

#include <cstddef>
#include <cstdint>

// The twin's layout, for the twin and for the tools that check it: beside the twin's own
// file a folder of this name holds the helper and the 32-bit DLL that it loads (and the
// machine's i2cW.dll). Macros, so that they join other literals, narrow or wide.
#define ZELH8W_TWIN_FOLDER "ZELH8w32"
#define ZELH8W_TWIN_HELPER "ZELH8w32host.exe"

namespace twin {

constexpr std::uint32_t kMagic = 0x5A385457u;  // "WT8Z" in memory
// Raised on any change of a message's layout or meaning: a twin and a helper of different
// versions refuse each other at the hello. (The tests build a helper of another version
// by defining ZELH8W_TWIN_VERSION.)
#ifdef ZELH8W_TWIN_VERSION
constexpr std::uint16_t kVersion = ZELH8W_TWIN_VERSION;
#else
constexpr std::uint16_t kVersion = 2;
#endif

constexpr std::int32_t kMaxData = 253;     // H8SendCommandWData's largest count
constexpr std::int32_t kMaxPayload = 126;  // H8SendCommandThenRead's largest reply

enum Kind : std::uint16_t {
  kHello = 1,    // control: the helper's version, whether it loaded the 32-bit DLL
  kConnect = 2,  // control: connect one more instance of the pipe, for a calling thread
  kLoaded = 3,   // H8DLL_loaded
  kSend = 4,     // H8SendCommandWData(address, command, data, count)
  kRead = 5,     // H8SendCommandThenRead(address, command): the payload comes back
  kPing = 6,     // no call: `count` data bytes in, `command` (0 to 126) zero bytes back
};

// Why a reply carries no call's result.
enum Status : std::int32_t {
  kOk = 0,
  kBadSize = 1,        // shorter than the header, or not the size its fields say
  kBadMagic = 2,
  kBadVersion = 3,     // the reply's header carries the helper's own version
  kBadKind = 4,        // unknown, or not allowed on this connection
  kBadField = 5,       // a count, a field that must be 0, or a ping size out of range
  kNoLibrary = 6,      // hello: the 32-bit DLL did not load; `result` is the error number
  kConnectFailed = 7,  // connect: `result` is the error number
};

struct Header {
  std::uint32_t magic;
  std::uint16_t version;
  std::uint16_t kind;
};

struct Request {
  Header header;
  std::int32_t address;
  std::int32_t command;
  std::int32_t count;  // kSend, kPing: the data bytes that follow; otherwise 0
  std::uint32_t lastError;  // kLoaded, kSend, kRead: the caller's last error; otherwise 0
  std::uint8_t data[kMaxData];
};

struct Reply {
  Header header;
  std::int32_t status;
  std::int32_t result;  // the export's result; hello: the load error, or the helper's pid
  std::int32_t count;   // kRead, kPing: the payload bytes that follow
  std::uint32_t lastError;  // a call's: the helper thread's last error right after the DLL's call
  std::uint8_t payload[kMaxPayload];
};

constexpr std::uint32_t kRequestFixed = offsetof(Request, data);
constexpr std::uint32_t kReplyFixed = offsetof(Reply, payload);
static_assert(sizeof(Header) == 8 && offsetof(Header, kind) == 6, "header layout");
static_assert(kRequestFixed == 24 && offsetof(Request, count) == 16, "request layout");
static_assert(kReplyFixed == 24 && offsetof(Reply, count) == 16, "reply layout");
static_assert(sizeof(Request) == 280 && sizeof(Reply) == 152, "no padding of its own");
static_assert(alignof(Request) == 4 && alignof(Reply) == 4, "same alignment in both bitnesses");

// How many calls of one client process can be in flight through the twin at once: one
// connection each, and a thread of the helper each; one call more answers 0 at once. The
// helper is a 32-bit process without large-address-awareness (2 GiB of address space),
// and each of its threads reserves its program's default stack (2 MiB), as a client's own
// thread has. That address space is what runs out: under Wine 8 a thread takes about
// 4.2 MiB of it (Wine adds its own), an empty 32-bit program makes 484 of them, and the
// helper with its DLLs connected 461 calls before its CreateThread failed (error 8). 384
// leaves about 300 MiB there to the heaps of the DLLs it loads, and takes 768 MiB on
// Windows. A client that is not stuck has far fewer calls in flight: each waits for the
// one bus.
constexpr int kMostConnections = 384;
// The connections kept open, idle, for the next calls once a burst has passed.
constexpr int kIdleConnectionsKept = 8;

// Last-error codes that the twin sets when a call answers 0 for a reason of its own
// (bit 29: defined by an application, never by the system). After every other answer the
// last error is the 32-bit DLL's, carried back from the helper (see above). While a failed
// start waits for its retry, calls answer 0 at once with the code of that failure.
constexpr std::uint32_t kErrorBase = 0x2A380000u;
constexpr std::uint32_t kErrorHelperNotStarted = kErrorBase + 1;   // helper missing or dead at start
constexpr std::uint32_t kErrorLibraryNotLoaded = kErrorBase + 2;   // helper could not load ZELH8w32\ZELH8w.dll
constexpr std::uint32_t kErrorVersionMismatch = kErrorBase + 3;    // helper of another version
constexpr std::uint32_t kErrorHelperLost = kErrorBase + 4;         // helper died during the call
constexpr std::uint32_t kErrorTooManyThreads = kErrorBase + 5;     // kMostConnections calls in flight
constexpr std::uint32_t kErrorHelperRefused = kErrorBase + 6;      // the helper refused the request
constexpr std::uint32_t kErrorWrongPeer = kErrorBase + 7;          // the pipe's other end is not our helper

inline Header MakeHeader(Kind kind) { return Header{kMagic, kVersion, kind}; }

}  // namespace twin

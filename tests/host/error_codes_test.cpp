// The public header names the twin's last-error codes: each name has the value that the
// twin sets, so that a client's comparison means what the header says.
#include <gtest/gtest.h>

#include "ZELH8w.h"
#include "shared/twin_protocol.h"

namespace {

TEST(PublicHeader, NamesEachOfTheTwinsCodes) {
  struct Row {
    const char* name;
    std::uint32_t header;
    std::uint32_t twin;
  };
  const Row rows[] = {
      {"H8_ERROR_HELPER_NOT_STARTED", H8_ERROR_HELPER_NOT_STARTED, twin::kErrorHelperNotStarted},
      {"H8_ERROR_LIBRARY_NOT_LOADED", H8_ERROR_LIBRARY_NOT_LOADED, twin::kErrorLibraryNotLoaded},
      {"H8_ERROR_VERSION_MISMATCH", H8_ERROR_VERSION_MISMATCH, twin::kErrorVersionMismatch},
      {"H8_ERROR_HELPER_LOST", H8_ERROR_HELPER_LOST, twin::kErrorHelperLost},
      {"H8_ERROR_TOO_MANY_CALLS", H8_ERROR_TOO_MANY_CALLS, twin::kErrorTooManyThreads},
      {"H8_ERROR_HELPER_REFUSED", H8_ERROR_HELPER_REFUSED, twin::kErrorHelperRefused},
      {"H8_ERROR_WRONG_PEER", H8_ERROR_WRONG_PEER, twin::kErrorWrongPeer},
  };
  for (const Row& row : rows) EXPECT_EQ(row.header, row.twin) << row.name;
  // The twin's codes run from base + 1 to base + 7; one more would need a name here.
  EXPECT_EQ(twin::kErrorWrongPeer, twin::kErrorBase + 7);
}

}  // namespace

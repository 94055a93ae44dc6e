#include "os/crc32c.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrimex {
namespace {

// The check value of the algorithm and the values of iSCSI's tests, by the
// processor's instruction where it has one and by the tables.
TEST(Crc32cTest, KnownValues) {
  const struct {
    std::string bytes;
    std::uint32_t crc;
  } cases[] = {{"", 0u},
               {"123456789", 0xE3069283u},
               {std::string(32, '\0'), 0x8A9136AAu},
               {std::string(32, '\xff'), 0x62A8AB43u}};
  for (const auto& c : cases) {
    EXPECT_EQ(Crc32c::Of(c.bytes), c.crc);
    EXPECT_EQ(Crc32c::OfByTables(c.bytes), c.crc);
  }
}

// Pieces of any size give the checksum of the whole, across the eight-byte
// steps and at every odd start.
TEST(Crc32cTest, PiecesGiveTheChecksumOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + (i >> 3));
  const std::uint32_t whole = Crc32c::Of(bytes);
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 999u}) {
    Crc32c crc;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      crc.Update(std::string_view(bytes).substr(at, piece));
    }
    EXPECT_EQ(crc.value(), whole) << piece;
  }
  Crc32c resumed(Crc32c::Of(std::string_view(bytes).substr(0, 333)));
  resumed.Update(std::string_view(bytes).substr(333));
  EXPECT_EQ(resumed.value(), whole);
  std::string changed = bytes;
  changed[500] ^= 0x10;
  EXPECT_NE(Crc32c::Of(changed), whole);
}

}  // namespace
}  // namespace tavrimex

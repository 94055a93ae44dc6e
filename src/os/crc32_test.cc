#include "os/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrimex {
namespace {

// The check value of the algorithm, and values any zip tool computes.
TEST(Crc32Test, KnownValues) {
  EXPECT_EQ(Crc32::Of(""), 0u);
  EXPECT_EQ(Crc32::Of("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32::Of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  EXPECT_EQ(Crc32::Of(std::string(1000, '\0')), 0x060B1780u);
}

// Pieces of any size give the checksum of the whole, across the eight-byte
// steps and at every odd start.
TEST(Crc32Test, PiecesGiveTheChecksumOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + (i >> 3));
  const std::uint32_t whole = Crc32::Of(bytes);
  for (std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u, 999u}) {
    Crc32 crc;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      crc.Update(std::string_view(bytes).substr(at, piece));
    }
    EXPECT_EQ(crc.value(), whole) << piece;
  }
  Crc32 resumed(Crc32::Of(std::string_view(bytes).substr(0, 333)));
  resumed.Update(std::string_view(bytes).substr(333));
  EXPECT_EQ(resumed.value(), whole);
  std::string changed = bytes;
  changed[500] ^= 0x10;
  EXPECT_NE(Crc32::Of(changed), whole);
}

}  // namespace
}  // namespace tavrimex

/*
 * Both ways of computing the checksum, by tables and by the processor's instruction, take the raw
 * register and give it back not inverted, so a checksum may be carried on by either. Update picks
 * the way on each call and keeps the register in state_; OfByTables starts a register of its own
 * and inverts it at the end.
 */
#include "os/crc32c.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace tavrimex {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t i = 0; i < 256; ++i) {
    // Table k holds what byte i becomes once k zero bytes have followed it, so each table is the
    // one before it taken one zero byte further.
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

std::uint32_t ByTables(std::uint32_t c, const unsigned char* p, std::size_t n) {
  // The tables take the bytes in the order they lie, lowest first, which is
  // the order of a little-endian word.
  if constexpr (std::endian::native == std::endian::little) {
    for (; n >= 8; n -= 8, p += 8) {
      std::uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + 4, 4);
      // The register is 32 bits wide and meets only the first four bytes. The first byte has seven
      // more after it in the step, hence table 7; the last has none, hence table 0.
      low ^= c;
      c = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][high & 0xFF] ^ kTables[2][(high >> 8) & 0xFF] ^
          kTables[1][(high >> 16) & 0xFF] ^ kTables[0][high >> 24];
    }
  }
  // Takes the 0 to 7 bytes left over, or the whole input where words are not little-endian.
  for (; n > 0; --n, ++p) c = kTables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) std::uint32_t ByInstruction(std::uint32_t c,
                                                              const unsigned char* p,
                                                              std::size_t n) {
  std::uint64_t wide = c;
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    wide = _mm_crc32_u64(wide, word);
  }
  c = static_cast<std::uint32_t>(wide);
  for (; n > 0; --n, ++p) c = _mm_crc32_u8(c, *p);
  return c;
}

// A static initialiser elsewhere that runs before this one reads false and goes by the tables,
// with the same result.
const bool kHasInstruction = __builtin_cpu_supports("sse4.2");
#endif

}  // namespace

std::uint32_t Crc32c::OfByTables(std::string_view bytes) {
  return ~ByTables(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void Crc32c::Update(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(__x86_64__)
  if (kHasInstruction) {
    state_ = ByInstruction(state_, p, bytes.size());
    return;
  }
#endif
  state_ = ByTables(state_, p, bytes.size());
}

}  // namespace tavrimex

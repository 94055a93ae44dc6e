#pragma once

#include <cstdint>
#include <string_view>

namespace tavrimex {

// The CRC-32C (Castagnoli: polynomial 0x82F63B78, reflected, all ones in and
// out), taken over bytes given piece by piece: the checksum by which a
// roll-over's journal knows its copy again. The processor's own CRC-32C
// instruction where it has one (SSE 4.2 on x86-64), else eight bytes a step
// through eight tables: a copy of hundreds of megabytes goes through it.
class Crc32c {
 public:
  Crc32c() = default;
  // Goes on from the checksum of the bytes before.
  explicit Crc32c(std::uint32_t so_far) : state_(~so_far) {}

  void Update(std::string_view bytes);
  std::uint32_t value() const { return ~state_; }

  static std::uint32_t Of(std::string_view bytes) {
    Crc32c crc;
    crc.Update(bytes);
    return crc.value();
  }
  // The same through the tables, whatever the processor: the way of one
  // without the instruction.
  static std::uint32_t OfByTables(std::string_view bytes);

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace tavrimex

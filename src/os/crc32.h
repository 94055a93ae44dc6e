#pragma once

#include <cstdint>
#include <string_view>

namespace tavrimex {

// The CRC-32 of zip and PNG (polynomial 0xEDB88320, reflected, all ones in
// and out), taken over bytes given piece by piece: the checksum by which a
// roll-over's journal knows its copy again. Eight bytes a step through
// eight tables, as a copy of hundreds of megabytes goes through it.
class Crc32 {
 public:
  Crc32() = default;
  // Goes on from the checksum of the bytes before.
  explicit Crc32(std::uint32_t so_far) : state_(~so_far) {}

  void Update(std::string_view bytes);
  std::uint32_t value() const { return ~state_; }

  static std::uint32_t Of(std::string_view bytes) {
    Crc32 crc;
    crc.Update(bytes);
    return crc.value();
  }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace tavrimex

#pragma once

#include <cstddef>
#include <memory>

namespace tavrimex {

// Bytes that start on a page boundary: what a file is read into or written
// from. The kernel copies from its page cache into a page-aligned buffer
// several times faster than into one that starts a few bytes past a
// boundary, which is where `new char[]` and a large std::vector start.
class PageBuffer {
 public:
  PageBuffer() = default;
  explicit PageBuffer(std::size_t size) { resize(size); }

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Makes the buffer `size` bytes long, keeping what it held up to there.
  void resize(std::size_t size);

  // The boundary every buffer starts on: the system's page size.
  static std::size_t Alignment();

 private:
  struct Free {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char[], Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace tavrimex

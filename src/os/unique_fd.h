#pragma once

#include <unistd.h>

#include <utility>

namespace tavrimex {

// Owns a file descriptor and closes it when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Holds `fd` instead, closing the descriptor held until now, as
  // std::unique_ptr's reset does.
  void reset(int fd = -1) {
    Close();
    fd_ = fd;
  }
  // Closes the held descriptor now; gives close()'s result (0 when none
  // held), for a file whose last writes a failed close may have lost.
  int Close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

 private:
  int fd_ = -1;
};

}  // namespace tavrimex

// What every roll-over must do besides its durable steps: read the whole
// caller log, since its first line of the day may stand anywhere. Reads the
// log in pieces of 1 MB, as the program does, into a page-aligned buffer
// (the kernel copies from its page cache several times faster into one than
// into a buffer a few bytes past a page, where `new char[]` and a large
// std::vector start), and looks at nothing in them. Prints the seconds the
// reading took.
// Usage: read_floor LOG
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: read_floor LOG\n", stderr);
    return 2;
  }
  constexpr std::size_t kPiece = 1024 * 1024;
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  void* piece = nullptr;
  if (::posix_memalign(&piece, 4096, kPiece) != 0) return 1;
  long long total = 0;
  for (ssize_t got; (got = ::read(fd, piece, kPiece)) > 0;) total += got;
  ::close(fd);
  std::free(piece);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
  return total >= 0 ? 0 : 1;
}

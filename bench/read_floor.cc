// What every roll-over must do besides its durable steps: read the whole
// caller log, since its first line of the day may stand anywhere. Reads the
// log in pieces of 256 KB (kept in the processor's cache) and looks at
// nothing in them. Prints the seconds the reading took.
// Usage: read_floor LOG
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: read_floor LOG\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> piece(256 * 1024);
  long long total = 0;
  for (ssize_t got; (got = ::read(fd, piece.data(), piece.size())) > 0;) total += got;
  ::close(fd);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
  return total >= 0 ? 0 : 1;
}

// The durable steps of a trim and nothing else, to show what the disk alone
// costs: the bytes of the new log are read into memory before the clock
// starts, and then written as the roll-over writes them, with the program's
// durable calls in its order (bench/durable_steps.h: the journal's nine
// records, each synced, the file system's sync after the archiver, the copy,
// its name, the log written again, the copy erased). No program start, no
// archiver, no scan, no reading and no line rules are counted. Prints the
// seconds the steps took.
// Usage: disk_floor --steady|--steps NEW_LOG LOG
//   (NEW_LOG holds the bytes the log ends with)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "durable_steps.h"

int main(int argc, char** argv) {
  bench::Way way;
  if (argc != 4 || !bench::WayNamed(argv[1], way)) {
    std::fputs("usage: disk_floor --steady|--steps NEW_LOG LOG\n", stderr);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};

  const auto start = std::chrono::steady_clock::now();
  {
    bench::Rollover rollover(argv[3]);
    rollover.UpToTheCopy();
    rollover.FromTheCopy(bytes, way);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.6f\n", took.count());
}

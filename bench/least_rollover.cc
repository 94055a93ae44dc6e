// The least a correct roll-over of the benchmark's logs must do, as one
// small program to set beside the real one: the durable steps up to the
// copy (bench/durable_steps.h), then the log read once in pieces of 1 MB
// into a page-aligned buffer, each piece searched with a vector filter (AVX2)
// for a line end followed by the day's key; only the hit and the line before
// it are looked at as lines (that line is kept unless it is empty or a
// separator); the kept bytes held in memory behind the separator line; then
// the durable steps from the copy on. No archiver is started, nothing is
// shown and no line is counted. Lines of up to 4 KB only, CR LF or LF ended
// (the benchmark's logs): the line before the hit is looked for in the piece
// and the 4 KB before it.
// Usage: least_rollover --steady|--steps LOG KEY   (KEY: MM-DD-YY)
#include <immintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "durable_steps.h"

namespace {

constexpr std::size_t kBehind = 4096;  // the previous piece's end, kept
const std::string kSeparator = std::string(62, '*') + "\r\n";

// The first line end in [from, end) followed by `key` (8 bytes), whose key
// lies whole before `end`; `end` when there is none.
__attribute__((target("avx2"))) const char* FindKey(const char* from, const char* end,
                                                    const char* key) {
  const __m256i lf = _mm256_set1_epi8('\n'), first = _mm256_set1_epi8(key[0]);
  const __m256i last = _mm256_set1_epi8(key[7]);
  const char* at = from;
  for (; at + 32 + 8 <= end; at += 32) {
    const __m256i ends = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)at), lf);
    const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(at + 1)), first);
    const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(at + 8)), last);
    auto mask =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(ends, _mm256_and_si256(a, b))));
    for (; mask != 0; mask &= mask - 1) {
      const char* hit = at + __builtin_ctz(mask);
      if (std::memcmp(hit + 1, key, 8) == 0) return hit;
    }
  }
  for (; at + 8 < end; ++at) {
    if (*at == '\n' && std::memcmp(at + 1, key, 8) == 0) return at;
  }
  return end;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Way way;
  if (argc != 4 || !bench::WayNamed(argv[1], way) || std::strlen(argv[3]) != 8) {
    std::fputs("usage: least_rollover --steady|--steps LOG KEY\n", stderr);
    return 2;
  }
  const std::string log = argv[2];
  const char* key = argv[3];
  bench::Rollover rollover(log);
  rollover.UpToTheCopy();

  const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) bench::Fail(log);
  struct stat st;
  if (::fstat(fd, &st) != 0) bench::Fail(log);
  void* memory = nullptr;
  if (::posix_memalign(&memory, 4096, kBehind + bench::kPiece) != 0) return 1;
  char* const piece = static_cast<char*>(memory) + kBehind;  // page-aligned
  std::string kept;
  std::size_t behind = 0;  // bytes of the previous piece before `piece`
  bool found = false;
  for (;;) {
    const ssize_t got = ::read(fd, piece, bench::kPiece);
    if (got < 0) bench::Fail(log);
    if (got == 0) break;
    const char* end = piece + got;
    if (found) {
      kept.append(piece, static_cast<std::size_t>(got));
    } else {
      // The last 8 line ends of the piece before, whose key was not whole.
      const char* from = piece - std::min<std::size_t>(behind, 8);
      const char* hit = FindKey(from, end, key);
      if (hit != end) {
        found = true;
        // The line before: back from the hit's line end to the one before.
        const char* stop = hit;
        if (stop > piece - behind && stop[-1] == '\r') --stop;
        const char* start = stop;
        while (start > piece - behind && start[-1] != '\n') --start;
        const bool keep_before = start < stop && std::memcmp(start, "********", 8) != 0;
        kept.reserve(kSeparator.size() + static_cast<std::size_t>(st.st_size));
        kept = kSeparator;
        const char* from_here = keep_before ? start : hit + 1;
        kept.append(from_here, static_cast<std::size_t>(end - from_here));
      }
    }
    behind = std::min<std::size_t>(kBehind, static_cast<std::size_t>(got));
    std::memcpy(piece - behind, end - behind, behind);
  }
  ::close(fd);
  std::free(memory);
  if (!found) {
    std::fputs("least_rollover: no line of the day\n", stderr);
    return 1;
  }
  rollover.FromTheCopy(kept, way);
}

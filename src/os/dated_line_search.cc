/*
 * Finds the first line whose opening characters pass a caller's date test, while counting line
 * ends, over text handed in as consecutive pieces. Take first settles a head left over from the
 * piece before, then lets one of the BlockSearch loops cover as much of the piece as it can, and
 * TakeBytes walks the remainder. A head cut off by the piece's end stays in the pending fields for
 * the next Take or for Finish. The block loops and the byte loop share the line-end count and the
 * CR state, so pieces must come in text order, with Finish after the last.
 */
#include "os/dated_line_search.h"

#include <algorithm>
#include <cstring>

#include "os/line_text.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TAVRIMEX_X86 1
#endif

namespace tavrimex {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kDash = '-';

bool IsLineEnd(char c) { return c == kCr || c == kLf; }

// The dash filter of the blocks, on a whole head.
bool Dated(std::string_view head) {
  // Six characters suffice for both dashes, so a cut head such as "03-01-9" still reaches the
  // test, which must cope with the short length.
  return head.size() >= 6 && head[2] == kDash && head[5] == kDash;
}

}  // namespace

// The searches of a piece's blocks. Each takes the line ends of `piece` from
// its start on, as long as a head after each lies whole in the piece and no
// Ctrl-Z is in the block, and gives where it stopped: the rest goes byte by
// byte. A line end's head found to be the line looked for ends the search
// there, the line's ends counted up to it.
struct BlockSearch {
  // `ends` must include the line end just before `start` but none after it; with open_ set,
  // lines() then counts the found line itself as the last.
  static void Found(DatedLineSearch& s, std::uint64_t ends, std::size_t start) {
    s.ends_ = ends;
    s.found_ = true;
    s.found_at_ = s.offset_ + static_cast<std::int64_t>(start);
    s.open_ = true;
  }

  // From one line end to the next; the Ctrl-Z looked for first.
  static std::size_t Portable(DatedLineSearch& s, const char* piece, std::size_t size) {
    if (size <= DatedLineSearch::kHeadLength) return 0;
    const void* ctrl_z = std::memchr(piece, DatedLineSearch::kCtrlZ, size);
    const std::size_t text = ctrl_z ? static_cast<const char*>(ctrl_z) - piece : size;
    // A line end before `stop` is at most at size - 9, so the eight bytes after it are inside the
    // piece and Candidate may read them all.
    const std::size_t stop = std::min(text, size - DatedLineSearch::kHeadLength);
    std::uint64_t ends = s.ends_;
    for (const char* at = piece;;) {
      const char* end = FindLineEnd(at, piece + stop);
      if (end == piece + stop) break;
      // At the piece's first byte the preceding byte belongs to the piece before, so the carried
      // flag answers whether a LF completes a CR.
      const bool after_cr = end > piece ? end[-1] == kCr : s.after_cr_;
      if (*end == kCr || !after_cr) ++ends;
      if (end[3] == kDash && end[6] == kDash && s.Candidate(end + 1)) {
        Found(s, ends, static_cast<std::size_t>(end + 1 - piece));
        return stop;
      }
      at = end + 1;
    }
    s.ends_ = ends;
    return stop;
  }

#ifdef TAVRIMEX_X86
  // Sixteen bytes a step: each byte of a block is a bit of the masks of line
  // ends, of the LFs that follow their CR, of Ctrl-Zs and of dashes three and
  // six bytes on. The head after the block's last byte lies whole in the
  // piece.
  static std::size_t Sse2(DatedLineSearch& s, const char* piece, std::size_t size) {
    const __m128i cr = _mm_set1_epi8(kCr), lf = _mm_set1_epi8(kLf);
    const __m128i ctrl_z = _mm_set1_epi8(DatedLineSearch::kCtrlZ), dash = _mm_set1_epi8(kDash);
    std::uint64_t ends = s.ends_;
    std::uint32_t after_cr = s.after_cr_ ? 1 : 0;
    std::size_t at = 0;
    // The bound covers the block plus a full head: a line end in byte 15 has its head in bytes 16
    // to 23. The loads shifted by 3 and 6 reach only byte 21, so they stay inside too.
    for (; at + 16 + DatedLineSearch::kHeadLength <= size; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + at));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ctrl_z)) != 0) break;
      const auto crs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
      const auto lfs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
      const std::uint32_t line_ends = crs | lfs;
      // For "a\r\nb" crs is 0010 and lfs 0100 in binary; crs shifted by one meets the LF, so two
      // line ends less one pair count as one. after_cr fills bit 0 for a CR that closed the
      // previous block.
      const std::uint32_t pairs = lfs & (crs << 1 | after_cr);
      const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + at + 3));
      const __m128i sixth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + at + 6));
      const auto dashes = static_cast<std::uint32_t>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(third, dash), _mm_cmpeq_epi8(sixth, dash))));
      // Clearing the lowest set bit each round visits the candidates in text order, so the
      // earliest matching line wins.
      for (std::uint32_t c = line_ends & dashes; c != 0; c &= c - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(c));
        if (!s.Candidate(piece + at + bit + 1)) continue;
        // Keeps bits 0 to `bit`: for bit 2 it is 8 - 1 = 7. Line ends after the found line's start
        // are thus left out of the count.
        const std::uint32_t upto = (2u << bit) - 1;
        Found(s, ends + Count(line_ends & upto) - Count(pairs & upto), at + bit + 1);
        return at;
      }
      ends += Count(line_ends) - Count(pairs);
      // Moves the mask's top bit, the block's last byte, down to bit 0 for the next block's pairs.
      after_cr = crs >> 15;
    }
    s.ends_ = ends;
    return at;
  }
  static unsigned Count(std::uint32_t bits) {
    return static_cast<unsigned>(__builtin_popcount(bits));
  }

  // The same thirty-two bytes a step.
  __attribute__((target("avx2,popcnt"))) static std::size_t Avx2(DatedLineSearch& s,
                                                                 const char* piece,
                                                                 std::size_t size) {
    const __m256i cr = _mm256_set1_epi8(kCr), lf = _mm256_set1_epi8(kLf);
    const __m256i ctrl_z = _mm256_set1_epi8(DatedLineSearch::kCtrlZ);
    const __m256i dash = _mm256_set1_epi8(kDash);
    std::uint64_t ends = s.ends_;
    std::uint32_t after_cr = s.after_cr_ ? 1 : 0;
    std::size_t at = 0;
    // As above with wider blocks: 40 bytes must remain, and up to 39 can be left over for
    // TakeBytes.
    for (; at + 32 + DatedLineSearch::kHeadLength <= size; at += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece + at));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, ctrl_z)) != 0) break;
      const auto crs =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, cr)));
      const auto lfs =
          static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lf)));
      const std::uint32_t line_ends = crs | lfs;
      const std::uint32_t pairs = lfs & (crs << 1 | after_cr);
      const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece + at + 3));
      const __m256i sixth = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(piece + at + 6));
      const auto dashes = static_cast<std::uint32_t>(_mm256_movemask_epi8(
          _mm256_and_si256(_mm256_cmpeq_epi8(third, dash), _mm256_cmpeq_epi8(sixth, dash))));
      for (std::uint32_t c = line_ends & dashes; c != 0; c &= c - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(c));
        if (!s.Candidate(piece + at + bit + 1)) continue;
        // Formed in 64 bits, so that bit 31 gives 2^32 - 1, all thirty-two bits of the mask.
        const auto upto = static_cast<std::uint32_t>((std::uint64_t(2) << bit) - 1);
        Found(s,
              ends + static_cast<unsigned>(__builtin_popcount(line_ends & upto)) -
                  static_cast<unsigned>(__builtin_popcount(pairs & upto)),
              at + bit + 1);
        return at;
      }
      ends += static_cast<unsigned>(__builtin_popcount(line_ends)) -
              static_cast<unsigned>(__builtin_popcount(pairs));
      after_cr = crs >> 31;
    }
    s.ends_ = ends;
    return at;
  }
#endif
};

DatedLineSearch::Path DatedLineSearch::BestPath() {
#ifdef TAVRIMEX_X86
  // Asked of the processor once and kept. Avx2 is compiled for both features whatever the build's
  // flags, so both must be present before it is called; SSE2 needs no question, as the build
  // itself already requires it.
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return avx2 ? Path::kAvx2 : Path::kSse2;
#else
  return Path::kPortable;
#endif
}

bool DatedLineSearch::Runs(Path path) {
  switch (path) {
    case Path::kPortable:
      return true;
    case Path::kSse2:
#ifdef TAVRIMEX_X86
      return true;
#else
      return false;
#endif
    case Path::kAvx2:
#ifdef TAVRIMEX_X86
      return BestPath() == Path::kAvx2;
#else
      return false;
#endif
  }
  return false;
}

// Needs eight readable bytes at `at`, even where the line is shorter. The blocks' dash check
// ignores line ends in between: in "\rx\r-03-" the dashes fit the first CR, but the head is cut to
// "x" and Dated refuses it.
bool DatedLineSearch::Candidate(const char* at) {
  std::uint64_t bytes;
  // Copied rather than read through a cast pointer, as `at` can have any alignment.
  std::memcpy(&bytes, at, sizeof bytes);
  if (has_refused_ && bytes == refused_) return false;
  std::size_t length = 0;
  while (length < kHeadLength && !IsLineEnd(at[length]) && at[length] != kCtrlZ) ++length;
  const std::string_view head(at, length);
  if (!Dated(head)) return false;
  if (test_(context_, head)) return true;
  // The same eight bytes are the same head, cut at the same place.
  refused_ = bytes;
  has_refused_ = true;
  return false;
}

bool DatedLineSearch::DecidePending() {
  pending_ = false;
  const std::string_view head(pending_head_, pending_size_);
  if (!Dated(head)) return false;
  std::uint64_t bytes = 0;
  // Only a full head is compared with or stored as the refused one. In a shorter one the rest of
  // pending_head_ may still hold bytes of an earlier line.
  const bool whole = pending_size_ == kHeadLength;
  if (whole) {
    std::memcpy(&bytes, pending_head_, sizeof bytes);
    if (has_refused_ && bytes == refused_) return false;
  }
  if (!test_(context_, head)) {
    if (whole) {
      refused_ = bytes;
      has_refused_ = true;
    }
    return false;
  }
  found_ = true;
  found_at_ = pending_at_;
  open_ = true;
  return true;
}

bool DatedLineSearch::TakeBytes(const char* piece, std::size_t from, std::size_t size) {
  for (std::size_t at = from; at < size; ++at) {
    const char c = piece[at];
    if (c == kCtrlZ) {
      // The head cut off by the Ctrl-Z is decided before the text is declared ended, so "03-01-"
      // right before it is still put to the test.
      if (pending_ && DecidePending()) return true;
      ended_ = true;
      ended_at_ = offset_ + static_cast<std::int64_t>(at);
      return false;
    }
    const bool line_end = IsLineEnd(c);
    if (pending_) {
      if (!line_end) pending_head_[pending_size_++] = c;
      // Decided before this byte's line end is counted, so a line found here is not counted twice
      // by lines().
      if ((line_end || pending_size_ == kHeadLength) && DecidePending()) return true;
    }
    if (c == kLf && after_cr_) {
      after_cr_ = false;  // the CR's own LF
    } else if (line_end) {
      ++ends_;
      after_cr_ = c == kCr;
      open_ = false;
    } else {
      after_cr_ = false;
      open_ = true;
    }
    if (line_end) {
      // Set after the old head was decided. For a CR LF, the CR begins an empty head, the LF
      // discards it and begins the real one a byte later.
      pending_ = true;
      pending_at_ = offset_ + static_cast<std::int64_t>(at) + 1;
      pending_size_ = 0;
    }
  }
  return false;
}

bool DatedLineSearch::Take(std::string_view piece) {
  if (found_ || ended_ || piece.empty()) return found_;
  const char* bytes = piece.data();
  const std::size_t size = piece.size();
  if (pending_) {
    // The head of the line begun before this piece, completed from it.
    std::size_t at = 0;
    // Only the head is gathered here; counts and flags stay as they were, because the search below
    // goes over these same bytes again from the piece's start.
    while (pending_size_ < kHeadLength && at < size && !IsLineEnd(bytes[at]) &&
           bytes[at] != kCtrlZ) {
      pending_head_[pending_size_++] = bytes[at++];
    }
    if (at == size && pending_size_ < kHeadLength) {
      // Text alone, all of it in that line.
      after_cr_ = false;
      open_ = true;
      offset_ += static_cast<std::int64_t>(size);
      return false;
    }
    // From here on no head is pending, which the block loops rely on: they look only at heads that
    // follow a line end in this piece.
    if (DecidePending()) return true;
  }
  std::size_t from = 0;
  switch (path_) {
    case Path::kPortable:
      from = BlockSearch::Portable(*this, bytes, size);
      break;
#ifdef TAVRIMEX_X86
    case Path::kSse2:
      from = BlockSearch::Sse2(*this, bytes, size);
      break;
    case Path::kAvx2:
      from = BlockSearch::Avx2(*this, bytes, size);
      break;
#else
    default:
      from = BlockSearch::Portable(*this, bytes, size);
      break;
#endif
  }
  if (found_) return true;
  // The block loops leave only ends_ up to date, so the two flags are taken from the last byte
  // they covered. With `from` at 0 the flags of the piece before still hold.
  if (from > 0) {
    after_cr_ = bytes[from - 1] == kCr;
    open_ = !IsLineEnd(bytes[from - 1]);
  }
  if (TakeBytes(bytes, from, size)) return true;
  // Advanced only now, since the positions recorded above are all counted from this piece's start.
  offset_ += static_cast<std::int64_t>(size);
  return false;
}

bool DatedLineSearch::Finish() {
  if (found_ || ended_) return found_;
  // A head is still pending here only if the data ended before its eighth character. Deciding
  // clears it, so a second call asks nothing more.
  return pending_ && DecidePending();
}

}  // namespace tavrimex

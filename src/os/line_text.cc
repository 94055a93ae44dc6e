#include "os/line_text.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavrimex {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::string_view kLineEnd = "\r\n";

struct CrCount {
  std::size_t crs = 0;
  std::size_t lone = 0;      // CRs not followed by a LF, the span's last byte aside
  std::size_t lone_lfs = 0;  // LFs not after a CR: each ends a line of its own
};

// The CRs, the LFs and the CR LF pairs of a span, counted sixteen bytes a
// step: a caller log's lines are short, and a search per line end is many
// times slower over millions of them.
CrCount CountCrs(std::string_view span) {
  const char* at = span.data();
  const char* const end = at + span.size();
  std::size_t crs = 0, lfs = 0, crs_with_lf = 0, last_cr = 0;
#ifdef __SSE2__
  // Each byte lane counts its matches (a match is -1, taken away), and the
  // lanes are summed before any can pass 255.
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const __m128i zero = _mm_setzero_si128();
  const auto sum = [&zero](__m128i lanes) {
    const __m128i halves = _mm_sad_epu8(lanes, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
  };
  // The byte after each one is looked at too: a step needs 17 of them.
  while (end - at > 16) {
    __m128i in_crs = zero, in_lfs = zero, in_pairs = zero;
    for (int steps = 0; steps < 255 && end - at > 16; ++steps, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
      const __m128i is_cr = _mm_cmpeq_epi8(bytes, cr);
      in_crs = _mm_sub_epi8(in_crs, is_cr);
      in_lfs = _mm_sub_epi8(in_lfs, _mm_cmpeq_epi8(bytes, lf));
      in_pairs = _mm_sub_epi8(in_pairs, _mm_and_si128(is_cr, _mm_cmpeq_epi8(next, lf)));
    }
    crs += sum(in_crs);
    lfs += sum(in_lfs);
    crs_with_lf += sum(in_pairs);
  }
#endif
  for (; at < end; ++at) {
    if (*at == kLf) ++lfs;
    if (*at != kCr) continue;
    ++crs;
    if (at + 1 < end && at[1] == kLf) ++crs_with_lf;
    if (at + 1 == end) last_cr = 1;
  }
  CrCount count;
  count.crs = crs;
  count.lone = crs - crs_with_lf - last_cr;
  count.lone_lfs = lfs - crs_with_lf;
  return count;
}

}  // namespace

const char* FindLineEnd(const char* begin, const char* end) {
#ifdef __SSE2__
  // Thirty-two bytes a step, the usual length of a caller log's line.
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  const auto hits = [&](const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
  };
  while (end - begin >= 32) {
    const unsigned mask = hits(begin) | hits(begin + 16) << 16;
    if (mask != 0) return begin + __builtin_ctz(mask);
    begin += 32;
  }
  if (end - begin >= 16) {
    if (const unsigned mask = hits(begin); mask != 0) return begin + __builtin_ctz(mask);
    begin += 16;
  }
#else
  // GCC's and clang's vector types elsewhere (NEON on ARM).
  using Bytes = unsigned char __attribute__((vector_size(16)));
  constexpr std::size_t kStep = sizeof(Bytes);
  const Bytes none = {};
  const Bytes cr = none + static_cast<unsigned char>(kCr);
  const Bytes lf = none + static_cast<unsigned char>(kLf);
  while (static_cast<std::size_t>(end - begin) >= kStep) {
    Bytes bytes;
    std::memcpy(&bytes, begin, kStep);
    const Bytes hits = (bytes == cr) | (bytes == lf);
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, kStep);
    if (halves[0] != 0) return begin + __builtin_ctzll(halves[0]) / 8;
    if (halves[1] != 0) return begin + 8 + __builtin_ctzll(halves[1]) / 8;
    begin += kStep;
  }
#endif
  while (begin < end && *begin != kCr && *begin != kLf) ++begin;
  return begin;
}

std::string_view LineText::Take(std::string_view piece, std::string& scratch) {
  if (ended_ || piece.empty()) return {};
  std::size_t start = 0;
  if (skip_lf_) {
    skip_lf_ = false;
    if (piece[0] == kLf) start = 1;
  }
  const void* ctrl_z = std::memchr(piece.data() + start, kCtrlZ, piece.size() - start);
  const std::size_t end =
      ctrl_z ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - piece.data())
             : piece.size();
  if (ctrl_z) {
    ended_ = true;
    ended_at_ = end;
  }
  const std::string_view span = piece.substr(start, end - start);
  if (span.empty()) {
    if (ended_ && open_) {
      open_ = false;
      return kLineEnd;
    }
    return {};
  }
  const CrCount count = CountCrs(span);
  const bool ends_with_cr = span.back() == kCr;
  // A LF ends a line: after its CR, or alone (a log touched by POSIX tools,
  // whose lines keep their LF).
  const bool ends_line = ends_with_cr || span.back() == kLf;
  // Each CR and each LF alone ends a line; a line begins at the span's
  // start unless one is open, and after the last line end when bytes follow.
  lines_ += count.crs + count.lone_lfs + (ends_line ? 0 : 1) - (open_ ? 1 : 0);
  open_ = !ends_line;
  // A CR at the very end of the piece waits for the next one's first byte.
  if (ends_with_cr && !ended_) skip_lf_ = true;
  const bool as_is = count.lone == 0 && !ends_with_cr && !(ended_ && open_);
  if (as_is) return span;
  scratch.clear();
  if (count.lone == 0) {
    scratch.append(span);
  } else {
    Rewrite(span, scratch);
  }
  if (ends_with_cr) scratch += kLf;
  if (ended_ && open_) {
    scratch.append(kLineEnd);
    open_ = false;
  }
  return scratch;
}

// A span with CRs not followed by their LF: each gets one.
std::string_view LineText::Rewrite(std::string_view span, std::string& scratch) {
  std::size_t at = 0;
  while (at < span.size()) {
    const std::size_t cr = span.find(kCr, at);
    if (cr == std::string_view::npos) {
      scratch.append(span.substr(at));
      break;
    }
    scratch.append(span.substr(at, cr + 1 - at));
    at = cr + 1;
    if (at < span.size() && span[at] != kLf) scratch += kLf;
  }
  return scratch;
}

std::string_view LineText::Finish() {
  if (ended_ || !open_) return {};
  open_ = false;
  return kLineEnd;
}

}  // namespace tavrimex

#include "os/line_text.h"

#include <cstdint>
#include <cstring>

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

// Found by memchr: a caller log's lines are short, and a byte loop that
// tests each byte is many times slower.
std::size_t Count(std::string_view span, char byte) {
  std::size_t count = 0;
  const char* at = span.data();
  const char* const end = at + span.size();
  while (const void* found = std::memchr(at, byte, static_cast<std::size_t>(end - at))) {
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

CrCount CountCrs(std::string_view span) {
  CrCount count;
  const char* at = span.data();
  const char* const end = at + span.size();
  std::size_t crs_with_lf = 0;
  while (const void* found = std::memchr(at, kCr, static_cast<std::size_t>(end - at))) {
    const char* cr = static_cast<const char*>(found);
    ++count.crs;
    if (cr + 1 < end && cr[1] != kLf) ++count.lone;
    if (cr + 1 < end && cr[1] == kLf) ++crs_with_lf;
    at = cr + 1;
  }
  count.lone_lfs = Count(span, kLf) - crs_with_lf;
  return count;
}

}  // namespace

const char* FindLineEnd(const char* begin, const char* end) {
  // GCC's and clang's vector types: SSE2 on x86-64, NEON on ARM, plain
  // code elsewhere.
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

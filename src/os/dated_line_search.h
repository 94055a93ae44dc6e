#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrimex {

// The search for the first line of a text whose first characters are a
// date "NN-NN-NN" that a test accepts, over the text's bytes in pieces of any
// size, under the line rules of a text file (os/text_file.h): a line begins
// at the text's start and after each CR or LF (a LF that follows its CR
// begins no line of its own), and the text ends at the first Ctrl-Z. The
// lines are not taken one by one: each piece is searched in blocks for a line
// end followed by a '-' three and six bytes on, and the Ctrl-Z is looked for
// in the same pass; only such a candidate goes to the test, and the lines are
// counted by their ends, block by block. A caller log of millions of lines so
// goes through at about the speed of memory.
class DatedLineSearch {
 public:
  // The first characters of a line that the test decides on.
  static constexpr std::size_t kHeadLength = 8;
  static constexpr char kCtrlZ = 26;

  // Decides on a line's first characters: kHeadLength of them, fewer only
  // where the line is shorter. It is asked only about heads with '-' at
  // positions 2 and 5, and must decide on `head` alone: a head it refused
  // is not asked about again.
  using Test = bool (*)(const void* context, std::string_view head);

  // The ways of searching a block: sixteen or thirty-two bytes a step
  // (SSE2, AVX2), or line end to line end where neither is at hand.
  enum class Path { kPortable, kSse2, kAvx2 };
  // The widest the processor runs.
  static Path BestPath();
  // Every way this build has on this processor, for the tests.
  static bool Runs(Path path);

  DatedLineSearch(Test test, const void* context, Path path = BestPath())
      : test_(test), context_(context), path_(path) {}

  // Takes the next piece of the text's bytes. True when the line is found in
  // it (found_at()); false when it is not there, nor where the text ended in
  // it (ended()). Nothing is taken once either holds.
  bool Take(std::string_view piece);
  // The end of the data: true when the last line, shorter than a head, is
  // the one found.
  bool Finish();

  bool found() const { return found_; }
  // Where the line found begins, from the start of the first piece.
  std::int64_t found_at() const { return found_at_; }
  // A Ctrl-Z ended the text, at ended_at() from the start of the first piece.
  bool ended() const { return ended_; }
  std::int64_t ended_at() const { return ended_at_; }
  // Lines begun so far, the line found the last of them: the count that
  // stepping once a line up to here gives.
  std::uint64_t lines() const { return ends_ + (open_ ? 1 : 0); }

 private:
  friend struct BlockSearch;

  // A candidate of the blocks whose head lies whole in the piece at `at`:
  // true when it is the line looked for.
  bool Candidate(const char* at);
  // The line begun last, its head still being gathered (`pending_`): true
  // when it is the line looked for.
  bool DecidePending();
  // The bytes of `piece` from `from` on one by one, as the blocks would take
  // them; gives false when done without a find.
  bool TakeBytes(const char* piece, std::size_t from, std::size_t size);

  Test test_;
  const void* context_;
  Path path_;
  std::int64_t offset_ = 0;  // where the piece being taken begins
  std::uint64_t ends_ = 0;   // line ends so far (a CR and its LF are one)
  bool after_cr_ = false;    // the last byte taken was a CR
  bool open_ = false;        // a line is begun and not yet ended
  // A line begun at `pending_at_`, whose first `pending_size_` bytes are
  // gathered in `pending_head_`: at first the text's first line.
  bool pending_ = true;
  std::int64_t pending_at_ = 0;
  char pending_head_[kHeadLength] = {};
  std::size_t pending_size_ = 0;
  // A head the test refused, as eight bytes: a log's lines come day by day,
  // so that most heads are the one before.
  bool has_refused_ = false;
  std::uint64_t refused_ = 0;
  bool found_ = false;
  std::int64_t found_at_ = 0;
  bool ended_ = false;
  std::int64_t ended_at_ = 0;
};

}  // namespace tavrimex

#include "screen/terminal_query.h"

#include <gtest/gtest.h>

namespace tavrimex {
namespace {

TEST(TerminalQuery, FindsThePositionReportAmongOtherInput) {
  struct Case {
    std::string input;
    int row, column;  // 0: no report
    bool attributes;
  };
  const Case cases[] = {
      {"\x1b[12;1R\x1b[?62;22c", 12, 1, true},
      {"typed\x1b[OA\x1b[5;40R", 5, 40, false},   // keys before the answer
      {"\x1b[?1;2c", 0, 0, true},                 // no position report at all
      {"\x1b[12;", 0, 0, false},                  // not complete yet
      {"\x1b[;5R\x1b[0;1R\x1b[3R", 0, 0, false},  // malformed reports
      {"\x1b[\x1b[7;9R", 7, 9, false},            // a broken-off sequence before it
      {"", 0, 0, false},
  };
  for (const Case& k : cases) {
    AnswerScanner scanner;
    scanner.Feed(k.input);
    const TerminalAnswers& a = scanner.answers();
    EXPECT_EQ(a.position.has_value(), k.row != 0) << k.input;
    if (a.position) {
      EXPECT_EQ(a.position->row, k.row) << k.input;
      EXPECT_EQ(a.position->column, k.column) << k.input;
    }
    EXPECT_EQ(a.attributes, k.attributes) << k.input;
  }
}

TEST(TerminalQuery, KeysTypedMeanwhileAreKeptInOrder) {
  struct Case {
    std::string input;
    std::string kept;
    bool done, in_sequence;
  };
  const Case cases[] = {
      {"ab\x1b[5;1R\x1b[?6ccd\r", "abcd\r", true, false},
      {"\x1b[A\x1b[5;1Rx\x1b[?62;22c\x1b[1;5R", "\x1b[Ax\x1b[1;5R", true, false},  // F3 after
      {"\x1b\x1bOA\x1b[5;1R", "\x1b\x1bOA", false, false},  // Esc, then an arrow key
      {"\x1b[5;1", "", false, true},                        // the rest is still to come
      {"q\x1b[?1;2", "q", false, true},
      {"\x1b[2 q\x1b[c", "\x1b[2 q\x1b[c", false, false},  // no answers at all
  };
  for (const Case& k : cases) {
    AnswerScanner scanner;
    scanner.Feed(k.input);
    EXPECT_EQ(scanner.TakeKept(), k.kept) << k.input;
    EXPECT_EQ(scanner.TakeKept(), "") << k.input;
    EXPECT_EQ(scanner.done(), k.done) << k.input;
    EXPECT_EQ(scanner.in_sequence(), k.in_sequence) << k.input;
  }
}

}  // namespace
}  // namespace tavrimex

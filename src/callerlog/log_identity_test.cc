/*
 * Checks the text-to-number, node-number and path-splitting rules with tables of inputs and
 * expected results. The functions need no fixture, and the loops print the input with a failure,
 * which tells the table's rows apart.
 */
#include "callerlog/log_identity.h"

#include <gtest/gtest.h>

namespace tavrimex {
namespace {

// Both ends of the 32-bit range are covered: the digits 2147483648 pass only with a minus sign.
// $FFFFFFFF is a full bit pattern and gives -1, while $100000000 is one above the limit and gives
// 0. Blanks may lead but not follow, hence 0 for "1 ".
TEST(LogIdentityTest, WholeTextConversion) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // clang-format off
  for (const Case& c : {
           Case{"1", 1},           Case{"007", 7},          Case{"  12", 12},
           Case{"+5", 5},          Case{"-5", -5},          Case{"$1F", 31},
           Case{"$ff", 255},       Case{"-$10", -16},       Case{"$FFFFFFFF", -1},
           Case{"2147483647", 2147483647},                  Case{"-2147483648", INT32_MIN},
           Case{"2147483648", 0},  Case{"$100000000", 0},   Case{"", 0},
           Case{"   ", 0},         Case{"+", 0},            Case{"-", 0},
           Case{"$", 0},           Case{"1A", 0},           Case{"1 ", 0},
           Case{"1.BAK", 0},       Case{"\\CALLER1", 0},    Case{"$G", 0},
       }) {  // clang-format on
    EXPECT_EQ(WholeTextToInt(c.text), c.value) << '"' << c.text << '"';
  }
}

// The number must run to the path's end: in C:\BBS\NODE5\CALLER the text after the E of NODE is
// "5\CALLER", which gives 0. A-5 gives -5 because the scan runs out after A with that value still
// held.
TEST(LogIdentityTest, NodeNumberIsTheNumberThatEndsThePath) {
  struct Case {
    const char* path;
    std::int32_t node;
  };
  // clang-format off
  for (const Case& c : {
           Case{"CALLER", 0},           Case{"CALLER1", 1},
           Case{"CALLER12", 12},        Case{"C:\\BBS\\MAIN\\CALLER1", 1},
           Case{"CALLER07", 7},         Case{"NODE999", 999},
           Case{"CALLER0", 0},          Case{"CALLERX", 0},
           Case{"CALLER1A", 0},         Case{"CALLER1.BAK", 0},
           Case{"C:\\BBS\\NODE5\\CALLER", 0}, Case{"/BBS/NODE5/CALLER", 0},
           Case{"NODE1000", 1000},      Case{"LOG40000", 40000},
           Case{"A-5", -5},             Case{"7", 0},
           Case{"", 0},                 Case{"/BBS/MAIN/CALLER3", 3},
           // Either separator may stand before a name made of digits.
           Case{"NODE2\\3", 3},             Case{"NODE2/3", 3},
           Case{"/5", 5},               Case{"BBS/0/12", 12},
       }) {  // clang-format on
    EXPECT_EQ(NodeNumberOfPath(c.path), c.node) << c.path;
  }
}

TEST(LogIdentityTest, PathSplitAtEitherSeparator) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  for (const Case& c : {
           Case{"C:\\BBS\\MAIN\\CALLER1", "C:\\BBS\\MAIN\\", "CALLER1"},
           Case{"CALLER1", "", "CALLER1"},
           Case{"\\CALLER1", "\\", "CALLER1"},
           Case{"C:CALLER1", "", "C:CALLER1"},
           Case{"/BBS/MAIN/CALLER1", "/BBS/MAIN/", "CALLER1"},
           Case{"MAIN\\NODES/CALLER2", "MAIN\\NODES/", "CALLER2"},
           // The last character is not examined.
           Case{"MAIN/", "", "MAIN/"},
       }) {
    const LogPathParts parts = SplitLogPath(c.path);
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    // Joined again, the parts must give the path back, so a split neither drops nor doubles the
    // separator.
    EXPECT_EQ(parts.dir + parts.name, c.path);
  }
}

// A folder of 302 characters must come through whole.
TEST(LogIdentityTest, PathsAreNeverCut) {
  const std::string dir = "/" + std::string(300, 'D') + "/";
  const LogPathParts parts = SplitLogPath(dir + "CALLER4");
  EXPECT_EQ(parts.dir, dir);
  EXPECT_EQ(parts.name, "CALLER4");
  EXPECT_EQ(NodeNumberOfPath(dir + "CALLER4"), 4);
}

}  // namespace
}  // namespace tavrimex

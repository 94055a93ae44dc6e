#include "callerlog/journal.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrimex {
namespace {

JournalRecord ARecord() {
  JournalRecord r;
  r.stage = RewriteStage::kEmptying;
  r.log = "/opt/bbs/main/CALLER1";
  r.log_identity = {2049, 1234567};
  r.log_size = 283000123;
  r.head_length = 65536;
  r.head_crc = 0x3a2b1c0d;
  r.copy_size = 52000000;
  r.copy_crc = 0x9f8e7d6c;
  return r;
}

// A record reads as a sysop would read it, and back as it was written.
TEST(JournalTest, ARecordIsPlainTextAndReadsBack) {
  const JournalRecord record = ARecord();
  const std::string text = FormatRecord(record);
  for (const char* line :
       {"stage: emptying\n", "log: /opt/bbs/main/CALLER1\n", "log inode: 1234567\n",
        "log size: 283000123\n", "copy crc32c: 9f8e7d6c\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(LastRecord(text), record);
  EXPECT_FALSE(LastRecord(""));
}

// Records follow one another; the last whole one speaks. One cut off by a
// power loss, or changed by hand, leaves the one before it to speak.
TEST(JournalTest, TheLastWholeRecordSpeaks) {
  JournalRecord first = ARecord();
  first.stage = RewriteStage::kCopied;
  const JournalRecord second = ARecord();
  const std::string both = FormatRecord(first) + FormatRecord(second);
  EXPECT_EQ(LastRecord(both), second);
  for (std::size_t cut = 1; cut < FormatRecord(second).size(); cut += 7) {
    EXPECT_EQ(LastRecord(both.substr(0, both.size() - cut)), first) << cut;
  }
  std::string changed = both;
  changed[changed.rfind("52000000")] = '6';
  EXPECT_EQ(LastRecord(changed), first);
  EXPECT_FALSE(LastRecord("not a journal at all\n"));
  // What an older, longer record left behind a newer one is not read.
  EXPECT_EQ(LastRecord(FormatRecord(second) + "trailing bytes of another"), second);
}

}  // namespace
}  // namespace tavrimex

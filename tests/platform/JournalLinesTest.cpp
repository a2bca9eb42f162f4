// Standard error's lines as the journal reads them: each begins with its priority, a failure's
// with <3> until the stream is flushed, every other with <4>; and the journal's stream is known
// by its device and inode.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/JournalLines.h"

namespace kestova {
namespace {

struct JournalRig {
  std::ostringstream target;
  JournalLines lines{*target.rdbuf()};
  std::ostream err{&lines};
};

TEST(JournalLinesTest, EachLineBeginsWithItsPriority) {
  JournalRig rig;
  rig.err << "kestova: RobotLib_SystemAction has not answered for 60 s" << '\n';
  rig.err.flush();
  // A failure's lines, in one insertion, up to the flush; a line written in pieces once.
  rig.err << FailureLines << "kestova: no loader\nRun 'kestova help' for the usage.\n";
  rig.err.flush();
  rig.err << "Note: the picker ";
  rig.err << "may still hold a disc" << '\n' << 'x';
  rig.err.put('\n');
  EXPECT_EQ(rig.target.str(),
            "<4>kestova: RobotLib_SystemAction has not answered for 60 s\n"
            "<3>kestova: no loader\n"
            "<3>Run 'kestova help' for the usage.\n"
            "<4>Note: the picker may still hold a disc\n"
            "<4>x\n");
}

TEST(JournalLinesTest, AFailureMarkEndsAtTheFlush) {
  JournalRig rig;
  rig.err << FailureLines << "first\n" << std::flush << "second\n";
  EXPECT_EQ(rig.target.str(), "<3>first\n<4>second\n");
}

TEST(JournalLinesTest, ElsewhereTheMarkWritesNothing) {
  std::ostringstream plain;
  plain << FailureLines << "kestova: no loader\n";
  EXPECT_EQ(plain.str(), "kestova: no loader\n");
}

TEST(JournalLinesTest, TheJournalsStreamIsNamedByDeviceAndInode) {
  const struct {
    const char* value;
    bool names;
  } cases[] = {
      {"64769:1234567", true},   {"64769:1234568", false},  // another file on the same device
      {"64770:1234567", false},  {"64769:", false},         {":1234567", false}, {"64769", false},
      {"64769:1234567x", false}, {"x64769:1234567", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JournalStreamNames(c.value, 64769, 1234567), c.names) << c.value;
  }
  EXPECT_TRUE(JournalStreamNames("18446744073709551615:1", UINT64_MAX, 1));
}

}  // namespace
}  // namespace kestova

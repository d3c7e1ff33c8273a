// The files a run reads are never the files it writes, in whole runs on
// the fake host: the control file (the default or -F's) at the name of
// each bulletin, of the Avatar bulletin, of the page and of each index
// file, the board's lock included; and an index file with a second name,
// in a directory that nobody shares, which would empty the other name's
// file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

struct ControlCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string control;  // the lines of the control file
  std::string controlPath;  // where it lies on the fake host
  std::string refused;      // the file that may not be written
  bool runGoesOn;           // a bulletin's open error; else the index file's failure
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

const ControlCase kControlCases[] = {
    {"PlainBulletin", {"-F", "ctl.asc"}, "PATH CTL\r\n", "CTL.ASC", "CTL.ASC", true},
    {"ColouredBulletin", {"-F", "ctl.ans"}, "PATH CTL\r\n", "CTL.ANS", "CTL.ANS", true},
    {"ColouredBulletinOfAnotherSpelling", {"-F", "night.ans"}, "PATH Night\r\n", "night.ans",
     "Night.ANS", true},
    {"AvatarBulletin", {}, "AVATAR BRIMLOW.CTL\r\n", "BRIMLOW.CTL", "BRIMLOW.CTL", true},
    {"Page", {}, "HTML brimlow.ctl\r\n", "BRIMLOW.CTL", "brimlow.ctl", true},
    {"TheBoardsLock", {"-F", "calls.blw"}, "", "CALLS.BLW", "CALLS.BLW", false},
    {"TheBoardsLockWithoutACallersColumn", {"-F", "calls.blw"},
     "COLUMNS POSTS FILESDOWN FILESUP\r\n", "CALLS.BLW", "CALLS.BLW", false},
    {"AnotherIndexFile", {"-F", "dnlds.blw"}, "", "DNLDS.BLW", "DNLDS.BLW", false},
    {"ALaterColumnsIndexFile", {"-F", "FUPLD.BLW"}, "COLUMNS CALLS POSTS FILESUP\r\n",
     "FUPLD.BLW", "FUPLD.BLW", false},
};

class ControlFileAtAnOutput : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlFileAtAnOutput, IsNeverWritten) {
  const ControlCase& c = GetParam();
  FakeHost fake;
  fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  fake.files.addFile(c.controlPath, c.control);
  std::string shownControl = c.arguments.empty() ? "BRIMLOW.CTL" : c.arguments[1];
  for (char& ch : shownControl) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }

  const int status = fake.run(c.arguments);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(fake.files.text(c.controlPath), c.control) << "the control file as it was";
  const std::string note = openFailureNote(c.refused, "the same file as " + shownControl);
  EXPECT_NE(fake.console.text.find(note), std::string::npos) << printable(fake.console.text);
  if (c.runGoesOn) {
    EXPECT_EQ(fake.output.text, "Open error on " + c.refused + ".\n");
    EXPECT_TRUE(fake.console.text.ends_with("Done.\r\n"));
  } else {
    EXPECT_EQ(fake.output.text, "Open failure on " + c.refused + ".\n");
    EXPECT_TRUE(fake.console.text.ends_with(note)) << "the run ends with it";
  }
  EXPECT_EQ(fake.files.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, ControlFileAtAnOutput, ::testing::ValuesIn(kControlCases),
                         [](const auto& param) { return std::string(param.param.name); });

// An index file with a second name elsewhere, in a directory that is not
// shared: emptying it would empty that file. Refused with nothing of it
// changed, whoever's it is.
class IndexFileWithTwoNames : public ::testing::TestWithParam<const char*> {};

TEST_P(IndexFileWithTwoNames, IsRefusedAndTheOtherNameKeepsItsFile) {
  const std::string index = GetParam();
  FakeHost fake;
  fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  fake.files.addFile("BRIMLOW.CTL", "COLUMNS CALLS DOWNLOADS POSTS\r\n");
  fake.files.addDirectory("/srv");
  fake.files.addFile("/srv/ledger", "the ledger");
  fake.files.addHardLink(index, "/srv/ledger");

  EXPECT_EQ(fake.run({}), 1);

  EXPECT_EQ(fake.output.text, "Open failure on " + index + ".\n");
  EXPECT_TRUE(fake.console.text.ends_with(
      openFailureNote(index, "a file with more than one name")))
      << printable(fake.console.text);
  EXPECT_EQ(fake.files.text("/srv/ledger"), "the ledger");
  EXPECT_EQ(fake.files.namesOf(fake.files.node("/srv/ledger")), 2u);
  EXPECT_FALSE(fake.files.exists("BULLET01.ASC"));
}

INSTANTIATE_TEST_SUITE_P(EveryIndexFile, IndexFileWithTwoNames,
                         ::testing::Values("CALLS.BLW", "DNLDS.BLW", "POSTS.BLW"),
                         [](const auto& param) {
                           std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace brimlow::testing

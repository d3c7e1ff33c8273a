// The real program never writes a file it reads: the control file, named
// with -F or the default, at the name of a bulletin or of an index file
// (the board's lock among them) is refused as that file's open error or
// open failure, and stays as it was; an index file with a second name,
// anywhere, is refused, and the file of the other name keeps what it holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/boards.h"
#include "support/expected.h"
#include "support/host_only.h"
#include "support/printable.h"
#include "support/program.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

const HostRequirement kPosix("*/IndexFileWithTwoNames.*", programIsPosixBuild,
                             "second names of a file are made here as a POSIX host makes "
                             "them");

struct ControlCase {
  const char* name;
  std::string controlFile;  // on the disk, and as -F names it (none: the default)
  std::string control;      // its lines
  std::string refused;      // the file that may not be written, as the run names it
  bool runGoesOn;           // a bulletin's open error; else an index file's failure
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

const ControlCase kControlCases[] = {
    {"PlainBulletin", "CTL.ASC", "PATH CTL\r\n", "CTL.ASC", true},
    {"ColouredBulletin", "CTL.ANS", "PATH CTL\r\n", "CTL.ANS", true},
    {"AvatarBulletin", "", "AVATAR BRIMLOW.CTL\r\n", "BRIMLOW.CTL", true},
    {"Page", "", "HTML Brimlow.Ctl\r\n", "Brimlow.Ctl", true},
    {"TheBoardsLock", "CALLS.BLW", "", "CALLS.BLW", false},
    {"TheBoardsLockWithoutACallersColumn", "CALLS.BLW",
     "COLUMNS POSTS FILESDOWN FILESUP\r\n", "CALLS.BLW", false},
    {"AnIndexFile", "UPLDS.BLW", "", "UPLDS.BLW", false},
};

class ControlFileAtAnOutput : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlFileAtAnOutput, StaysAsItWas) {
  const ControlCase& c = GetParam();
  BbsDirectory bbs;
  const std::string controlFile = c.controlFile.empty() ? "BRIMLOW.CTL" : c.controlFile;
  writeBoard(bbs, smallBoard());
  if (!c.controlFile.empty()) fs::remove(bbs / "BRIMLOW.CTL");
  bbs.write(controlFile, c.control);
  std::vector<std::string> arguments;
  if (!c.controlFile.empty()) arguments = {"-F", controlFile};

  const ProgramResult result = runProgram(bbs, arguments);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(bbs.read(controlFile), c.control);
  const std::string note = openFailureNote(c.refused, "the same file as " + controlFile);
  EXPECT_NE(result.console.find(note), std::string::npos) << printable(result.console);
  if (c.runGoesOn) {
    EXPECT_EQ(result.output, "Open error on " + c.refused + ".\n");
    EXPECT_TRUE(result.console.ends_with("Done.\r\n"));
  } else {
    EXPECT_EQ(result.output, "Open failure on " + c.refused + ".\n");
    EXPECT_TRUE(result.console.ends_with(note)) << "the run ends there";
    EXPECT_FALSE(bbs.exists("BULLET01.ASC"));
  }
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, ControlFileAtAnOutput,
                         ::testing::ValuesIn(kControlCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A second name, at an index file's name, of a file elsewhere in a
// directory that nobody shares: emptying the index file would empty it.
class IndexFileWithTwoNames : public ::testing::TestWithParam<const char*> {};

TEST_P(IndexFileWithTwoNames, IsRefusedAndTheOtherFileKeepsItsBytes) {
  const std::string index = GetParam();
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  const fs::path ledger = bbs.scratch() / "ledger";
  { std::ofstream(ledger) << "the ledger"; }
  ASSERT_EQ(::link(ledger.c_str(), (bbs / index).c_str()), 0);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open failure on " + index + ".\n");
  EXPECT_TRUE(result.console.ends_with(
      openFailureNote(index, "a file with more than one name")))
      << printable(result.console);
  std::ifstream kept(ledger);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the ledger");
  struct stat status {};
  ASSERT_EQ(::stat(ledger.c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 2u);
  EXPECT_FALSE(bbs.exists("BULLET01.ASC"));
}

INSTANTIATE_TEST_SUITE_P(EveryIndexFile, IndexFileWithTwoNames,
                         ::testing::Values("CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"),
                         [](const auto& param) {
                           const std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace brimlow::testing

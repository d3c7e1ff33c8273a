// The real program with the control file's HTML and EXCLUDE lines: the web
// page beside the bulletins, byte for byte, under a mapped drive letter,
// refused where it would reach the user file or cannot be written, and the
// users that EXCLUDE leaves out of every file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/boards.h"
#include "support/expected_page.h"
#include "support/expected.h"
#include "support/host_only.h"
#include "support/printable.h"
#include "support/program.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

// smallBoard() as its columns rank it with the defaults (the SysOp out).
ExpectedPage pageOfSmallBoard(const std::string& title) {
  ExpectedPage page;
  page.title = title;
  page.callers = {{9, "Ben Baker"}, {7, "Cy Carter"}, {5, "Ann Archer"}};
  page.downloaders = {{90, "Cy Carter"}, {50, "Ann Archer"}, {20, "Ben Baker"}};
  page.uploaders = {{30, "Ben Baker"}, {7, "Ann Archer"}, {4, "Cy Carter"}};
  return page;
}

struct WrittenPageCase {
  const char* name;
  std::string control;
  std::string page;  // where it is found, from the board's directory
};

void PrintTo(const WrittenPageCase& c, std::ostream* os) { *os << c.name; }

const WrittenPageCase kWrittenPages[] = {
    {"NamedPage", "TITLE Tonight\r\nHTML top-users.html\r\n", "top-users.html"},
    {"AloneBesideTheBulletins", "HTML\r\nTITLE Tonight\r\n", "BULLET01.HTM"},
};

class WebPage : public ::testing::TestWithParam<WrittenPageCase> {};

TEST_P(WebPage, IsWrittenBesideTheBulletinsAndTheyStayAsTheyWere) {
  const WrittenPageCase& c = GetParam();
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard(), c.control);
  const Bulletins without = aloneOn(usersOf(smallBoard()), "TITLE Tonight\r\n");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(sameBytes(bbs.read(c.page), expectedPage(pageOfSmallBoard("Tonight"))));
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"), without.plain));
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ANS"), without.coloured));
  EXPECT_TRUE(temporaryFiles(bbs).empty());
  EXPECT_FALSE(bbs.exists("CALLS.BLW"));
}

INSTANTIATE_TEST_SUITE_P(Names, WebPage, ::testing::ValuesIn(kWrittenPages),
                         [](const auto& param) { return std::string(param.param.name); });

const HostRequirement kPosixDrives("WebPageOnADrive.*", programIsPosixBuild,
                                   "only a POSIX program maps drive letters");

TEST(WebPageOnADrive, GoesUnderTheMappedDirectory) {
  BbsDirectory bbs;
  const fs::path drive = bbs.scratch() / "dosbox-c";
  fs::create_directories(drive / "www");
  writeBoard(bbs, smallBoard(), "TITLE Tonight\r\nHTML c:\\WWW\\TOP.HTM\r\n");
  StartOptions options;
  options.environment = {{"BRIMLOW_DRIVE_C", drive.string()}};
  const ProgramResult result = StartedProgram(bbs, {}, options).wait();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(sameBytes(bbs.read("../dosbox-c/www/TOP.HTM"),
                        expectedPage(pageOfSmallBoard("Tonight"))));

  // Without the mapping the drive is the page's open error.
  const ProgramResult unmapped = runProgram(bbs, {});
  EXPECT_EQ(unmapped.status, 1);
  EXPECT_EQ(unmapped.output, "Open error on c:\\WWW\\TOP.HTM.\n");
  EXPECT_NE(unmapped.console.find(
                "Building Bulletin Files..." +
                openFailureNote("c:\\WWW\\TOP.HTM", "the drive letter has no BRIMLOW_DRIVE_C") +
                "Done.\r\n"),
            std::string::npos)
      << printable(unmapped.console);
  EXPECT_FALSE(bbs.exists("c:"));
}

// A page that cannot be written, or that would reach the user file, is its
// open error: both bulletins are written, the night fails, the user file
// keeps its bytes.
struct RefusedPageCase {
  const char* name;
  std::string pageLine;
  std::string message;
  std::string reason;  // of the console's note
};

void PrintTo(const RefusedPageCase& c, std::ostream* os) { *os << c.name; }

const RefusedPageCase kRefusedPages[] = {
    {"TheUserFile", "HTML USERS.BBS", "USERS.BBS", "the same file as USERS.BBS"},
    {"TheUserFileInAnotherCase", "HTML users.bbs", "users.bbs",
     "the same file as USERS.BBS"},
    {"TheControlFile", "HTML BRIMLOW.CTL", "BRIMLOW.CTL", "the same file as BRIMLOW.CTL"},
    {"TheColouredBulletin", "HTML Bullet01.Ans", "Bullet01.Ans",
     "the same file as BULLET01.ANS"},
    {"ADirectoryAtTheName", "HTML WWW", "WWW", "a directory stands there"},
    {"AMissingDirectory", "HTML NOWHERE\\TOP.HTM", "NOWHERE\\TOP.HTM",
     "no such directory on the way (NOWHERE)"},
};

class RefusedWebPage : public ::testing::TestWithParam<RefusedPageCase> {};

TEST_P(RefusedWebPage, IsAnOpenErrorAndStatusOne) {
  const RefusedPageCase& c = GetParam();
  BbsDirectory bbs;
  fs::create_directories(bbs / "WWW");
  expectOpenErrorOnSmallBoard(bbs, c.pageLine + "\r\n", c.message, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedWebPage, ::testing::ValuesIn(kRefusedPages),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- EXCLUDE -------------------------------------------------------------

// The bulletins of a board with EXCLUDE lines are those of the same board
// without the users they name; the SysOp is left out with -S as well.
struct ExcludeCase {
  const char* name;
  std::string excludeLines;
  std::vector<std::string> arguments;
  std::vector<std::string> leftOut;  // the names the board is compared without
  bool sysOpRanked;                  // in the board compared with
};

void PrintTo(const ExcludeCase& c, std::ostream* os) { *os << c.name; }

const ExcludeCase kExcludes[] = {
    {"AnyLetterCase", "EXCLUDE ben BAKER\r\n", {}, {"Ben Baker"}, false},
    {"BlanksAroundTheName", "EXCLUDE     Cy Carter   \r\nEXCLUDE Ann Archer\r\n", {},
     {"Cy Carter", "Ann Archer"}, false},
    {"NamingNobody", "EXCLUDE Dee Dalton\r\n", {}, {}, false},
    {"TheSysOpWithTheSwitch", "EXCLUDE the sysop\r\n", {"-S"}, {}, false},
    {"SomeoneElseWithTheSwitch", "EXCLUDE ann archer\r\n", {"-S"}, {"Ann Archer"}, true},
};

class ExcludedUsers : public ::testing::TestWithParam<ExcludeCase> {};

TEST_P(ExcludedUsers, AreInNoFile) {
  const ExcludeCase& c = GetParam();
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard(), "HTML\r\n" + c.excludeLines);
  const ProgramResult result = runProgram(bbs, c.arguments);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");

  std::vector<TestUser> without;
  for (const TestUser& u : smallBoard()) {
    bool named = false;
    for (const std::string& name : c.leftOut) named = named || u.name == name;
    if (!named) without.push_back(u);
  }
  const Bulletins expected =
      aloneOn(usersOf(without), kEmptyControl, c.sysOpRanked ? c.arguments
                                                             : std::vector<std::string>{});
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"), expected.plain));
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ANS"), expected.coloured));
  for (const std::string& name : c.leftOut) {
    EXPECT_EQ(bbs.read("BULLET01.HTM").find(name), std::string::npos) << name;
  }
  if (!c.sysOpRanked) {
    EXPECT_EQ(bbs.read("BULLET01.HTM").find("The SysOp"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, ExcludedUsers, ::testing::ValuesIn(kExcludes),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ExcludedUsersBeyondTheLimit, AreNamedOnTheConsoleAndRanked) {
  BbsDirectory bbs;
  std::string control;
  for (int i = 1; i <= 100; ++i) control += "EXCLUDE Someone " + std::to_string(i) + "\r\n";
  control += "EXCLUDE Ben Baker\r\n";
  writeBoard(bbs, smallBoard(), control);
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_NE(result.console.find("Reading Control File BRIMLOW.CTL.\r\n\r\n"
                                "EXCLUDE: only the first 100 names are left out; 1 more "
                                "EXCLUDE lines are ignored.\r\n\r\n"
                                "Allocating Space"),
            std::string::npos)
      << result.console;
  EXPECT_NE(bbs.read("BULLET01.ASC").find("Ben Baker"), std::string::npos);
}

}  // namespace
}  // namespace brimlow::testing

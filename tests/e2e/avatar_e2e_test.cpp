// The real program with the control file's AVATAR line: the Avatar/0
// bulletin after the ANSI one, showing its screen cell for cell, the other
// files as they were without it, its names, the names it is refused under
// and the page refused at its name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/boards.h"
#include "support/program.h"
#include "support/screen.h"

namespace brimlow::testing {
namespace {

struct AvatarCase {
  const char* name;
  std::string control;
  std::vector<std::string> arguments;
  std::string avatar;  // where it is found, from the board's directory
  std::string base;    // the bulletins' base path
};

void PrintTo(const AvatarCase& c, std::ostream* os) { *os << c.name; }

const AvatarCase kAvatars[] = {
    {"WithoutAValue", "TITLE Tonight\r\nAVATAR\r\n", {}, "BULLET01.AVT", "BULLET01"},
    {"Named", "TITLE Tonight\r\nAVATAR top.avt\r\n", {}, "top.avt", "BULLET01"},
    {"OnThePath", "AVATAR\r\nPATH TOP\r\n", {}, "TOP.AVT", "TOP"},
    {"BrightColoursOnBlue",
     "TITLE Tonight\r\nFRAME 11\r\nTITLE1 15\r\nTITLE2 14\r\nUSERS 10\r\nBACKGROUND 1\r\n"
     "AVATAR\r\n",
     {},
     "BULLET01.AVT",
     "BULLET01"},
    {"ManyRows", "AVATAR\r\n", {"-U", "300"}, "BULLET01.AVT", "BULLET01"},
};

class AvatarBulletin : public ::testing::TestWithParam<AvatarCase> {};

TEST_P(AvatarBulletin, ShowsTheAnsiScreenAndLeavesTheOtherFilesAsTheyWere) {
  const AvatarCase& c = GetParam();
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard(), c.control);
  const ProgramResult result = runProgram(bbs, c.arguments);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  ASSERT_TRUE(bbs.exists(c.avatar));

  const std::string& base = c.base;
  const Screen ansi = drawAnsi(bbs.read(base + ".ANS"));
  const Screen avatar = drawAvatar(bbs.read(c.avatar));
  EXPECT_EQ(avatar.faults, std::vector<std::string>{});
  EXPECT_EQ(differences(ansi, avatar), std::vector<std::string>{});

  // The AVATAR line changes nothing else.
  std::string without = c.control;
  without.erase(without.find("AVATAR"), without.find("\r\n", without.find("AVATAR")) -
                                             without.find("AVATAR") + 2);
  const Bulletins alone = aloneOn(usersOf(smallBoard()), without, c.arguments, base);
  EXPECT_TRUE(sameBytes(bbs.read(base + ".ASC"), alone.plain));
  EXPECT_TRUE(sameBytes(bbs.read(base + ".ANS"), alone.coloured));
  EXPECT_TRUE(temporaryFiles(bbs).empty());
  EXPECT_FALSE(bbs.exists("CALLS.BLW"));
}

INSTANTIATE_TEST_SUITE_P(Names, AvatarBulletin, ::testing::ValuesIn(kAvatars),
                         [](const auto& param) { return std::string(param.param.name); });

struct RefusedAvatarCase {
  const char* name;
  std::string control;
  std::string message;
  std::string reason;  // of the console's note
};

void PrintTo(const RefusedAvatarCase& c, std::ostream* os) { *os << c.name; }

const RefusedAvatarCase kRefused[] = {
    {"TheUserFile", "AVATAR users.bbs\r\n", "users.bbs", "the same file as USERS.BBS"},
    {"TheControlFile", "AVATAR BRIMLOW.CTL\r\n", "BRIMLOW.CTL",
     "the same file as BRIMLOW.CTL"},
    {"TheAnsiBulletin", "AVATAR Bullet01.Ans\r\n", "Bullet01.Ans",
     "the same file as BULLET01.ANS"},
    {"AnIndexFile", "AVATAR UPLDS.BLW\r\n", "UPLDS.BLW", "the same file as UPLDS.BLW"},
    {"AMissingDirectory", "AVATAR NOWHERE\\TOP.AVT\r\n", "NOWHERE\\TOP.AVT",
     "no such directory on the way (NOWHERE)"},
    {"ThePageAtTheAvatarName", "AVATAR\r\nHTML bullet01.avt\r\n", "bullet01.avt",
     "the same file as BULLET01.AVT"},
};

// A name that reaches another file of the run, or cannot be written: the
// open error, and everything else as without the AVATAR line.
class RefusedAvatarBulletin : public ::testing::TestWithParam<RefusedAvatarCase> {};

TEST_P(RefusedAvatarBulletin, IsAnOpenErrorAndStatusOne) {
  const RefusedAvatarCase& c = GetParam();
  BbsDirectory bbs;
  expectOpenErrorOnSmallBoard(bbs, c.control, c.message, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedAvatarBulletin, ::testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

// The real program with TEMPLATE lines: the sample board's own art drawn
// the same in ANSI and in Avatar, art written as it stands with the notes
// of the texts that are no placeholders, and the sources and targets that
// it refuses or cannot use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/boards.h"
#include "support/expected.h"
#include "support/printable.h"
#include "support/program.h"
#include "support/screen.h"

namespace brimlow::testing {
namespace {

std::string sourceFile(const std::string& name) {
  std::ifstream in(std::string(BRIMLOW_SOURCE_DIR) + "/examples/bbs/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The sample board with TOP10.CTL: both targets show one screen, the
// sample's top caller and poster on it.
TEST(SampleTemplates, DrawTheSameScreenInAnsiAndAvatar) {
  BbsDirectory bbs;
  for (const char* name : {"USERS.BBS", "TOP10.CTL", "TOP10ANS.TPL", "TOP10AVT.TPL"}) {
    bbs.write(name, sourceFile(name));
  }
  const ProgramResult result = runProgram(bbs, {"-F", "TOP10.CTL"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  const Screen ansi = drawAnsi(bbs.read("TOP10.ANS"));
  const Screen avatar = drawAvatar(bbs.read("TOP10.AVT"));
  EXPECT_EQ(ansi.faults, std::vector<std::string>{});
  EXPECT_EQ(avatar.faults, std::vector<std::string>{});
  EXPECT_EQ(differences(ansi, avatar), std::vector<std::string>{});
  std::string first;
  for (std::size_t c = 6; c < 18; ++c) first += ansi.lines.at(8).at(c).character;
  EXPECT_EQ(first, "Running Bear");
  EXPECT_EQ(bbs.read("TOP10ANS.TPL"), sourceFile("TOP10ANS.TPL"));
  EXPECT_FALSE(bbs.exists("POSTS.BLW"));
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

TEST(Template, ArtStandsAsWrittenAndTextsThatAreNoPlaceholdersAreNoted) {
  BbsDirectory bbs;
  const std::string art = "mail sysop@board.org\r\n@x@ @CALLS.0.NAME@\x1A\r\n";
  bbs.write("ART.TPL", art);
  writeBoard(bbs, smallBoard(), "TEMPLATE ART.TPL OUT.ANS\r\n");
  const ProgramResult result = runProgram(bbs, {});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(bbs.read("OUT.ANS"), art);
  EXPECT_NE(result.console.find(
                "Reading Control File BRIMLOW.CTL.\r\n\r\n"
                "ART.TPL, line 2, column 1: @x@ is no placeholder; it stands as written.\r\n"
                "ART.TPL, line 2, column 5: @CALLS.0.NAME@ is no placeholder; it stands as "
                "written.\r\n\r\nAllocating Space"),
            std::string::npos)
      << printable(result.console);
}

struct RefusedTemplateCase {
  const char* name;
  std::string control;
  std::string message;
  std::string reason;
};

void PrintTo(const RefusedTemplateCase& c, std::ostream* os) { *os << c.name; }

const RefusedTemplateCase kRefused[] = {
    {"MissingSource", "TEMPLATE NONE.TPL OUT.ANS\r\n", "NONE.TPL", "no such file"},
    {"SourceInAMissingDirectory", "TEMPLATE ART\\NONE.TPL OUT.ANS\r\n", "ART\\NONE.TPL",
     "no such directory on the way (ART)"},
    {"ADirectoryAsSource", "TEMPLATE ARTDIR OUT.ANS\r\n", "ARTDIR",
     "a directory stands there"},
    {"TargetInAMissingDirectory", "TEMPLATE ART.TPL NOWHERE\\OUT.ANS\r\n",
     "NOWHERE\\OUT.ANS", "no such directory on the way (NOWHERE)"},
    {"TargetAtTheUserFile", "TEMPLATE ART.TPL users.bbs\r\n", "users.bbs",
     "the same file as USERS.BBS"},
    {"TargetAtTheControlFile", "TEMPLATE ART.TPL BRIMLOW.CTL\r\n", "BRIMLOW.CTL",
     "the same file as BRIMLOW.CTL"},
    {"TargetAtAnIndexFile", "TEMPLATE ART.TPL POSTS.BLW\r\n", "POSTS.BLW",
     "the same file as POSTS.BLW"},
    {"TargetAtTheAnsiBulletin", "TEMPLATE ART.TPL bullet01.ans\r\n", "bullet01.ans",
     "the same file as BULLET01.ANS"},
    {"TargetAtItsSource", "TEMPLATE ART.TPL art.tpl\r\n", "art.tpl", "the same file as ART.TPL"},
};

// Each is reported at its target's turn; the bulletins are written as
// without the line, and the source keeps its bytes.
class RefusedTemplate : public ::testing::TestWithParam<RefusedTemplateCase> {};

TEST_P(RefusedTemplate, IsAnOpenErrorAndStatusOne) {
  const RefusedTemplateCase& c = GetParam();
  BbsDirectory bbs;
  const std::string art = "@CALLS.1.NAME@ @POSTS.1.VALUE@\r\n";
  bbs.write("ART.TPL", art);
  std::filesystem::create_directory(bbs / "ARTDIR");
  expectOpenErrorOnSmallBoard(bbs, c.control, c.message, c.reason);
  EXPECT_EQ(bbs.read("ART.TPL"), art);
  EXPECT_FALSE(bbs.exists("OUT.ANS"));
  EXPECT_FALSE(bbs.exists("POSTS.BLW"));
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedTemplate, ::testing::ValuesIn(kRefused),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

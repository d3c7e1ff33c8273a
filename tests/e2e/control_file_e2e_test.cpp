// The control file through the real program: where the bulletins go, the
// title, the colours, which users are ranked, how the file is found by its
// DOS name in any letter case, and the message when it cannot be opened.
// The expected bulletin lines come from the shared builder,
// support/expected_bulletin.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

const std::string kRunEnd = "Building Bulletin Files...Done.\r\n";

std::string switching(const std::string& name) {
  return "\r\nSwitching Control File to " + name + ".";
}

struct Ranked {
  std::uint16_t count;
  std::string name;
};

// The 20-row table of the ranked users, first rank first in each column,
// full stops once a column has no more entries.
ExpectedTable tableOf(const std::vector<Ranked>& callers,
                      const std::vector<Ranked>& downloaders,
                      const std::vector<Ranked>& uploaders,
                      std::string title = {}) {
  ExpectedTable table;
  table.title = std::move(title);
  for (const Ranked& r : callers) table.callers.push_back(callersCell(r.count, r.name));
  for (const Ranked& r : downloaders) {
    table.downloaders.push_back(kilobytesCell(r.count, r.name));
  }
  for (const Ranked& r : uploaders) {
    table.uploaders.push_back(kilobytesCell(r.count, r.name));
  }
  return table;
}

// Every regular file below the BBS directory, relative to it, sorted.
std::vector<std::string> filesBelow(const BbsDirectory& bbs) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(bbs.path())) {
    if (entry.is_regular_file()) {
      files.push_back(fs::relative(entry.path(), bbs.path()).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

void makeDirectories(const BbsDirectory& bbs,
                     const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    fs::create_directories(bbs / directory);
  }
}

// A run that reads its control file and ends normally.
void expectNormalRun(const ProgramResult& result, const std::string& before,
                     const char* name) {
  EXPECT_EQ(result.status, 0) << name;
  EXPECT_EQ(result.output, "") << name;
  EXPECT_EQ(result.console.substr(0, before.size()), before) << name;
  ASSERT_GE(result.console.size(), before.size() + kRunEnd.size()) << name;
  EXPECT_EQ(result.console.substr(result.console.size() - kRunEnd.size()),
            kRunEnd)
      << name;
}

const std::vector<std::uint8_t> kTwoUsers =
    buildUserFile({user("The SysOp", 900, 900, 900), user("Ann Caller", 12, 34, 56)});

// PATH names the bulletin files without their extension; its directories
// are found in any letter case.
struct PathCase {
  const char* name;
  std::string controlFile;
  std::vector<std::string> directories;
  std::vector<std::string> bulletins;  // .ASC first, then .ANS
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

const PathCase kPaths[] = {
    {"BackslashIntoUpperCaseDirectory", "PATH out\\top\r\n", {"OUT"},
     {"OUT/top.ASC", "OUT/top.ANS"}},
    {"SlashesAndTrailingSeparator", "PATH out/top/\r\n", {"OUT"},
     {"OUT/top.ASC", "OUT/top.ANS"}},
    {"TrailingSeparatorPutsFilesBesideDirectory", "PATH board\\\r\n",
     {"board"}, {"board.ASC", "board.ANS"}},
    {"NestedDirectoriesFolded", "path  Txt\\Week\\TOP  ; weekly\r\n",
     {"txt/WEEK"}, {"txt/WEEK/TOP.ASC", "txt/WEEK/TOP.ANS"}},
    {"DefaultWithoutPath", "; no path here\r\n", {},
     {"BULLET01.ASC", "BULLET01.ANS"}},
    {"SecondPathWins", "PATH first\r\nPATH second\r\n", {},
     {"second.ASC", "second.ANS"}},
};

class ControlFilePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ControlFilePath, WritesBothBulletinsThere) {
  const PathCase& c = GetParam();
  BbsDirectory bbs;
  makeDirectories(bbs, c.directories);
  bbs.write("USERS.BBS", kTwoUsers);
  bbs.write("BRIMLOW.CTL", c.controlFile);

  const ProgramResult result = runProgram(bbs, {});
  expectNormalRun(result, kBanner + readingLine("BRIMLOW.CTL"), c.name);

  std::vector<std::string> expected = {"BRIMLOW.CTL", "USERS.BBS",
                                       c.bulletins[0], c.bulletins[1]};
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(filesBelow(bbs), expected) << c.name;

  const std::vector<std::string> plain = linesOf(bbs.read(c.bulletins[0]));
  ASSERT_EQ(plain.size(), 27u) << c.name;
  EXPECT_EQ(plain[0], topLine()) << c.name;
  EXPECT_EQ(plain[5], rowLines(tableOf({{12, "Ann Caller"}}, {{34, "Ann Caller"}},
                                        {{56, "Ann Caller"}}))[0])
      << c.name;
  const std::string coloured = bbs.read(c.bulletins[1]);
  EXPECT_EQ(coloured.substr(0, 4), kClearScreen) << c.name;
  EXPECT_EQ(coloured.substr(coloured.size() - 4), kReset) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ControlFilePath, ::testing::ValuesIn(kPaths),
    [](const auto& param) { return std::string(param.param.name); });

// TITLE stands centred in the title line of both bulletins.
struct TitleCase {
  const char* name;
  std::string controlFile;
  std::string title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

const TitleCase kTitles[] = {
    {"OddLengthCentred", "TITLE  Top Callers of the Week  ; our board\r\n",
     "Top Callers of the Week"},
    // The left margin is the wider: 33 blanks against 32 for these 12
    // characters, as 29 against 28 for a title of 20.
    {"EvenLengthLeansLeft", "title Best Callers\r\n", "Best Callers"},
    {"TabsInside", "TITLE\tTop\tTen\t\r\n", "Top Ten"},
    {"CutToSeventy", "TITLE " + std::string(60, 'W') + "0123456789XY\r\n",
     std::string(60, 'W') + "0123456789"},
    {"LastTitleWins", "TITLE First\r\nTITLE Second\r\n", "Second"},
    {"KeywordAlone", "TITLE Gone\r\nTITLE\r\n", ""},
};

class ControlFileTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ControlFileTitle, StandsCentredInBothBulletins) {
  const TitleCase& c = GetParam();
  BbsDirectory bbs;
  bbs.write("USERS.BBS", kTwoUsers);
  bbs.write("BRIMLOW.CTL", c.controlFile);

  const ProgramResult result = runProgram(bbs, {});
  expectNormalRun(result, kBanner + readingLine("BRIMLOW.CTL"), c.name);

  const std::vector<std::string> plain = linesOf(bbs.read("BULLET01.ASC"));
  ASSERT_GE(plain.size(), 2u) << c.name;
  EXPECT_EQ(plain[1], titleLine(c.title)) << c.name;

  // The coloured title line: the left margin in the frame colour, the
  // title and its right margin in the title-1 colour.
  const std::vector<std::string> coloured = linesOf(bbs.read("BULLET01.ANS"));
  ASSERT_GE(coloured.size(), 2u) << c.name;
  EXPECT_EQ(coloured[1], titleLine(c.title, kDefaultEscapes)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ControlFileTitle, ::testing::ValuesIn(kTitles),
    [](const auto& param) { return std::string(param.param.name); });

// The colours of the control file become the escapes of the coloured
// bulletin: frame 12 on blue, title-1 35 (bold, after the bold frame),
// title-2 alone (15), users 2.
TEST(ControlFileColours, ReachTheColouredBulletin) {
  BbsDirectory bbs;
  bbs.write("USERS.BBS", kTwoUsers);
  bbs.write("BRIMLOW.CTL",
            "FRAME 12\r\nBACKGROUND 1\r\nTITLE1 35\r\nTITLE2\r\n"
            "USERS 2 ; green\r\nTITLE Colours\r\n");

  const ProgramResult result = runProgram(bbs, {});
  expectNormalRun(result, kBanner + readingLine("BRIMLOW.CTL"), "Colours");

  const Escapes colours{"\x1b[1;31;44m", "\x1b[1;35;44m", "\x1b[1;37;44m",
                        "\x1b[0;32;44m"};
  const std::vector<std::string> expected = tableLines(
      tableOf({{12, "Ann Caller"}}, {{34, "Ann Caller"}}, {{56, "Ann Caller"}},
              "Colours"),
      colours);
  // The 27 lines of the table and the reset, which has no line end.
  const std::vector<std::string> lines = linesOf(bbs.read("BULLET01.ANS"));
  ASSERT_EQ(lines.size(), 28u);
  ASSERT_EQ(expected.size(), 27u);
  EXPECT_EQ(lines[27], kReset);
  EXPECT_EQ(lines[0], kClearScreen + expected[0]);
  EXPECT_EQ(lines[1], expected[1]);  // 35 blanks on each side of "Colours"
  EXPECT_EQ(lines[3], expected[3]);
  EXPECT_EQ(lines[24], expected[24]);  // the 20th row, full stops only
}

// SECURITYLVL and SECFLAGS decide who is ranked. Record 1, the SysOp's,
// is never ranked without -S.
const std::vector<TestUser> kBoard = {
    user("The SysOp", 500, 500, 500).withSecurity(100).withFlags(0xFF, 0xFF, 0xFF, 0xFF),
    user("Low Level", 90, 40, 30).withSecurity(19).withFlags(0x81, 0x04),
    user("Exact Level", 80, 70, 60).withSecurity(20).withFlags(0x81, 0x04),
    user("Extra Flags", 50, 100, 10).withSecurity(200).withFlags(0xFF, 0x0C, 0x01, 0x81),
    user("Missing Bit", 95, 20, 80).withSecurity(200).withFlags(0x01, 0x04),
    user("Missing Set Two", 60, 90, 5).withSecurity(200).withFlags(0x81, 0x00),
    user("No Access", 70, 10, 20).withSecurity(0).withFlags(0x81, 0x04),
};

struct EligibilityCase {
  const char* name;
  std::string controlFile;
  std::vector<Ranked> callers;
  std::vector<Ranked> downloaders;
  std::vector<Ranked> uploaders;
};

void PrintTo(const EligibilityCase& c, std::ostream* os) { *os << c.name; }

// Minimum level 5, no flags: everyone but the SysOp and No Access.
const EligibilityCase kDefaultRanking = {
    "Defaults",
    "",
    {{95, "Missing Bit"}, {90, "Low Level"}, {80, "Exact Level"},
     {60, "Missing Set Two"}, {50, "Extra Flags"}},
    {{100, "Extra Flags"}, {90, "Missing Set Two"}, {70, "Exact Level"},
     {40, "Low Level"}, {20, "Missing Bit"}},
    {{80, "Missing Bit"}, {60, "Exact Level"}, {30, "Low Level"},
     {10, "Extra Flags"}, {5, "Missing Set Two"}},
};

EligibilityCase defaultRankingWith(const char* name, std::string controlFile) {
  EligibilityCase c = kDefaultRanking;
  c.name = name;
  c.controlFile = std::move(controlFile);
  return c;
}

const EligibilityCase kEligibility[] = {
    kDefaultRanking,
    {"LevelExcludesLower",
     "SECURITYLVL 20\r\n",
     {{95, "Missing Bit"}, {80, "Exact Level"}, {60, "Missing Set Two"},
      {50, "Extra Flags"}},
     {{100, "Extra Flags"}, {90, "Missing Set Two"}, {70, "Exact Level"},
      {20, "Missing Bit"}},
     {{80, "Missing Bit"}, {60, "Exact Level"}, {10, "Extra Flags"},
      {5, "Missing Set Two"}}},
    {"LevelZeroExcludesNobody",
     "securitylvl 0\r\n",
     {{95, "Missing Bit"}, {90, "Low Level"}, {80, "Exact Level"},
      {70, "No Access"}, {60, "Missing Set Two"}, {50, "Extra Flags"}},
     {{100, "Extra Flags"}, {90, "Missing Set Two"}, {70, "Exact Level"},
      {40, "Low Level"}, {20, "Missing Bit"}, {10, "No Access"}},
     {{80, "Missing Bit"}, {60, "Exact Level"}, {30, "Low Level"},
      {20, "No Access"}, {10, "Extra Flags"}, {5, "Missing Set Two"}}},
    defaultRankingWith("LevelOutOfRangeIsFive",
                       "SECURITYLVL 20\r\nSECURITYLVL 32001\r\n"),
    {"FlagsRequireEveryMaskBit",
     "SECFLAGS x------X --X-----\r\n",
     {{90, "Low Level"}, {80, "Exact Level"}, {50, "Extra Flags"}},
     {{100, "Extra Flags"}, {70, "Exact Level"}, {40, "Low Level"}},
     {{60, "Exact Level"}, {30, "Low Level"}, {10, "Extra Flags"}}},
    {"LevelAndFlags",
     "SECURITYLVL 20\r\nSECFLAGS x------X --X-----\r\n",
     {{80, "Exact Level"}, {50, "Extra Flags"}},
     {{100, "Extra Flags"}, {70, "Exact Level"}},
     {{60, "Exact Level"}, {10, "Extra Flags"}}},
    {"ThirdAndFourthSets",
     "SECFLAGS -------- -------- X------- X------X",
     {{50, "Extra Flags"}},
     {{100, "Extra Flags"}},
     {{10, "Extra Flags"}}},
    defaultRankingWith("LaterSecFlagsAloneRequiresNothing",
                       "SECFLAGS x------X --X-----\r\nSECFLAGS\r\n"),
};

class ControlFileEligibility
    : public ::testing::TestWithParam<EligibilityCase> {};

TEST_P(ControlFileEligibility, RanksOnlyEligibleUsers) {
  const EligibilityCase& c = GetParam();
  BbsDirectory bbs;
  bbs.write("USERS.BBS", buildUserFile(kBoard));
  bbs.write("BRIMLOW.CTL", c.controlFile);

  const ProgramResult result = runProgram(bbs, {});
  expectNormalRun(result, kBanner + readingLine("BRIMLOW.CTL"), c.name);

  const std::vector<std::string> plain = linesOf(bbs.read("BULLET01.ASC"));
  ASSERT_EQ(plain.size(), 27u) << c.name;
  const std::vector<std::string> rows =
      rowLines(tableOf(c.callers, c.downloaders, c.uploaders));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(plain[5 + i], rows[i]) << c.name << ", row " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ControlFileEligibility, ::testing::ValuesIn(kEligibility),
    [](const auto& param) { return std::string(param.param.name); });

// A control file that cannot be opened ends the run before the user file
// is touched; BRIMLOW.CTL is no fallback for a file named with -F.
struct UnopenableCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> directories;
  bool defaultFileOnDisk;
  std::string consoleAfterBanner;
  std::string shownName;
  std::string reason;  // of the console's note
};

void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }

const UnopenableCase kUnopenable[] = {
    {"NamedFileMissing", {"-F", "missing.ctl"}, {}, true,
     switching("MISSING.CTL"), "MISSING.CTL", "no such file"},
    {"NamedFileIsDirectory", {"-f", "conf"}, {"CONF"}, true, switching("CONF"),
     "CONF", "a directory stands there"},
    {"DefaultIsDirectory", {}, {"brimlow.ctl"}, false, "", "BRIMLOW.CTL",
     "a directory stands there"},
};

class ControlFileUnopenable : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(ControlFileUnopenable, EndsWithTheOpeningError) {
  const UnopenableCase& c = GetParam();
  BbsDirectory bbs;
  makeDirectories(bbs, c.directories);
  bbs.write("USERS.BBS", kTwoUsers);
  if (c.defaultFileOnDisk) bbs.write("BRIMLOW.CTL", "PATH NOT\\READ\r\n");
  const std::vector<std::string> before = filesBelow(bbs);

  const ProgramResult result = runProgram(bbs, c.arguments);
  EXPECT_EQ(result.status, 1) << c.name;
  EXPECT_EQ(result.output,
            "Error Opening Control File - " + c.shownName + ".\n")
      << c.name;
  EXPECT_EQ(result.console,
            kBanner + c.consoleAfterBanner + readingLine(c.shownName) +
                openFailureNote(c.shownName, c.reason))
      << c.name;
  EXPECT_EQ(filesBelow(bbs), before) << c.name << ": no file written";
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlFileUnopenable, ::testing::ValuesIn(kUnopenable),
    [](const auto& param) { return std::string(param.param.name); });

// The control file is found whatever the letter case on disk; the console
// shows the name in DOS form, and an exact spelling wins.
struct LookupCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  std::string consoleAfterBanner;
  std::string title;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

const LookupCase kLookups[] = {
    {"OtherInLowerCase",
     {"-f", "other.ctl"},
     {{"other.ctl", "TITLE Other File\r\n"},
      {"BRIMLOW.CTL", "TITLE Default File\r\n"}},
     switching("OTHER.CTL") + readingLine("OTHER.CTL"),
     "Other File"},
    {"OtherInMixedCase",
     {"-F", "Other.Ctl"},
     {{"oTHER.cTL", "TITLE Mixed Case\r\n"}},
     switching("OTHER.CTL") + readingLine("OTHER.CTL"),
     "Mixed Case"},
    {"DefaultInLowerCase",
     {},
     {{"brimlow.ctl", "TITLE Lower Case Default\r\n"}},
     readingLine("BRIMLOW.CTL"),
     "Lower Case Default"},
    {"ExactSpellingWins",
     {},
     {{"brimlow.ctl", "TITLE Folded\r\n"}, {"BRIMLOW.CTL", "TITLE Exact\r\n"}},
     readingLine("BRIMLOW.CTL"),
     "Exact"},
};

class ControlFileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ControlFileLookup, FindsAndReadsTheFile) {
  const LookupCase& c = GetParam();
  BbsDirectory bbs;
  bbs.write("USERS.BBS", kTwoUsers);
  for (const auto& [name, text] : c.files) bbs.write(name, text);

  const ProgramResult result = runProgram(bbs, c.arguments);
  expectNormalRun(result, kBanner + c.consoleAfterBanner, c.name);

  const std::vector<std::string> plain = linesOf(bbs.read("BULLET01.ASC"));
  ASSERT_GE(plain.size(), 2u) << c.name;
  EXPECT_EQ(plain[1], titleLine(c.title)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlFileLookup, ::testing::ValuesIn(kLookups),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

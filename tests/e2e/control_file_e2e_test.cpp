// The control file through the real program: where the bulletins go, the
// title, the colours, which users are ranked, how the file is found by its
// DOS name in any letter case, and the message when it cannot be opened.
// Bulletin lines are built by hand from the table's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

const std::string kBar = "\xB3";
const std::string kRunEnd = "Building Bulletin Files...Done.\r\n";

std::string switching(const std::string& name) {
  return "\r\nSwitching Control File to " + name + ".";
}

// The title's first character stands in column (80 - L) div 2.
std::string titleLine(const std::string& title) {
  const std::size_t start = (80 - title.size()) / 2;
  return kBar + std::string(start - 1, ' ') + title +
         std::string(78 - start - title.size(), ' ') + kBar;
}

struct Ranked {
  std::uint16_t count;
  std::string name;
};

std::string cell(const char* format, const Ranked& r, std::size_t width) {
  char number[16];
  std::snprintf(number, sizeof number, format, static_cast<unsigned>(r.count));
  std::string text = number + r.name + std::string(35 - r.name.size(), ' ');
  return text.substr(0, width);
}

// The table rows: the i-th caller, downloader and uploader side by side,
// full stops once a column has no more entries.
std::vector<std::string> tableRows(const std::vector<Ranked>& callers,
                                   const std::vector<Ranked>& downloaders,
                                   const std::vector<Ranked>& uploaders,
                                   std::size_t rows = 20) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::string c = i < callers.size() ? cell("%4u ", callers[i], 23)
                                             : std::string(23, '.');
    const std::string d = i < downloaders.size()
                              ? cell("%5uK ", downloaders[i], 26)
                              : std::string(26, '.');
    const std::string u = i < uploaders.size() ? cell("%5uK ", uploaders[i], 26)
                                               : std::string(26, '.');
    lines.push_back(kBar + c + kBar + d + kBar + u + kBar);
  }
  return lines;
}

// The lines of a bulletin, each without its CR LF.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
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
  EXPECT_EQ(plain[5], tableRows({{12, "Ann Caller"}}, {{34, "Ann Caller"}},
                                {{56, "Ann Caller"}})[0])
      << c.name;
  const std::string coloured = bbs.read(c.bulletins[1]);
  EXPECT_EQ(coloured.substr(0, 4), "\x1b[2J") << c.name;
  EXPECT_EQ(coloured.substr(coloured.size() - 4), "\x1b[0m") << c.name;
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
    {"EvenLengthLeansRight", "title Best Callers\r\n", "Best Callers"},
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
  const std::string frame = "\x1b[0;36;40m";
  const std::string title1 = "\x1b[0;37;40m";
  const std::size_t start = (80 - c.title.size()) / 2;
  const std::vector<std::string> coloured = linesOf(bbs.read("BULLET01.ANS"));
  ASSERT_GE(coloured.size(), 2u) << c.name;
  EXPECT_EQ(coloured[1], frame + kBar + std::string(start - 1, ' ') + title1 +
                             c.title +
                             std::string(78 - start - c.title.size(), ' ') +
                             frame + kBar)
      << c.name;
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

  const std::string f = "\x1b[1;31;44m";
  const std::string t1 = "\x1b[1;35;44m";
  const std::string t2 = "\x1b[1;37;44m";
  const std::string u = "\x1b[0;32;44m";
  // The 27 lines of the table and the reset, which has no line end.
  const std::vector<std::string> lines = linesOf(bbs.read("BULLET01.ANS"));
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[27], "\x1b[0m");
  EXPECT_EQ(lines[0], "\x1b[2J" + f + topLine());
  EXPECT_EQ(lines[1], f + kBar + std::string(35, ' ') + t1 + "Colours" +
                          std::string(35, ' ') + f + kBar);
  EXPECT_EQ(lines[3], f + kBar + std::string(5, ' ') + t2 + "C A L L E R S" +
                          std::string(5, ' ') + f + kBar + "  " + t2 +
                          "D O W N L O A D E R S" + std::string(3, ' ') + f +
                          kBar + std::string(4, ' ') + t2 +
                          "U P L O A D E R S" + std::string(5, ' ') + f + kBar);
  EXPECT_EQ(lines[24], f + kBar + u + std::string(23, '.') + f + kBar + u +
                           std::string(26, '.') + f + kBar + u +
                           std::string(26, '.') + f + kBar);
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
      tableRows(c.callers, c.downloaders, c.uploaders);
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
};

void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }

const UnopenableCase kUnopenable[] = {
    {"NamedFileMissing", {"-F", "missing.ctl"}, {}, true,
     switching("MISSING.CTL"), "MISSING.CTL"},
    {"NamedFileIsDirectory", {"-f", "conf"}, {"CONF"}, true, switching("CONF"),
     "CONF"},
    {"DefaultIsDirectory", {}, {"brimlow.ctl"}, false, "", "BRIMLOW.CTL"},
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
            kBanner + c.consoleAfterBanner + readingLine(c.shownName))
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

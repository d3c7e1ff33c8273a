// The two bulletin files through the real program: whole files compared
// byte for byte with the table built here from the layout rules, the
// coloured file's escapes, and bulletins that cannot be created or written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/host_only.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

using namespace std::string_view_literals;

// Taking the list by value lets a test pass a braced list in any order, and the copy is what gets
// sorted. The lists it is compared with come from `bbs.entries()`.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------
// The board of most tests: the SysOp (record 1, left out), then 25
// downloaders, three of whom also called, and no uploads at all.

const unsigned kDownloadK[25] = {65535, 40000, 12345, 9999, 5000, 1234, 999,
                                 800,   700,   650,   600,  500,  420,  400,
                                 300,   250,   200,   150,  100,  99,   50,
                                 10,    9,     2,     1};
// Too long for either column it appears in: after a five-digit count the callers cell has 17
// letters left, and the downloads cell has 19.
const std::string kLongestName = "Maximilian Alexander von Humboldt-X";  // 35

// Numbers count from 1, like the ranks by download. Number 1 gets a two-letter name to test
// padding and number 10 the 35-letter one to test cutting. The others are 13 characters long,
// since the number is padded to two places: 3 gives "Downloader  3".
std::string downloaderName(unsigned k) {
  if (k == 1) return "Al";
  if (k == 10) return kLongestName;
  return "Downloader " + rightAligned(k, 2);
}

std::vector<TestUser> threeCallersTwentyFiveDownloaders() {
  // With 9000 in every count, the SysOp would rank second among the callers, fifth among the
  // downloaders and first among the uploaders, so ranking him by mistake changes all three
  // columns.
  std::vector<TestUser> users{user("Sysop Sam", 9000, 9000, 9000)};
  for (unsigned k = 1; k <= 25; ++k) {
    // The three callers stand at 3, 10 and 17 with counts out of order, so the callers column must
    // be sorted by calls (10, 17, 3) and cannot pass by following record or download order. The
    // other 22 have zero calls and must not be listed.
    const std::uint16_t calls = k == 3 ? 57 : k == 10 ? 12345 : k == 17 ? 300 : 0;
    users.push_back(user(downloaderName(k), calls,
                         static_cast<std::uint16_t>(kDownloadK[k - 1]), 0));
  }
  return users;
}

// Builds the expected table by hand for the board above, so the ranks here must change together
// with the counts there. The uploaders stay empty, which stands for a column of full stops.
ExpectedTable threeCallersTwentyFiveDownloadersTable(std::size_t rows = 20,
                                                     std::string title = {}) {
  ExpectedTable table;
  table.title = std::move(title);
  table.rows = rows;
  table.callers = {callersCell(12345, downloaderName(10)),
                   callersCell(300, downloaderName(17)),
                   callersCell(57, downloaderName(3))};
  // The downloads already fall from 65535, so record order is rank order. Numbers 21 to 25 (50K
  // down to 1K) find no place in 20 rows. With `rows` at 10 the list still holds 20 entries, and
  // only the first ten may show.
  for (unsigned k = 1; k <= 20; ++k) {
    table.downloaders.push_back(kilobytesCell(kDownloadK[k - 1], downloaderName(k)));
  }
  return table;
}

class BulletinFiles : public ::testing::Test {
 protected:
  // Runs before each test, so a test that needs another board or control file writes over these
  // before it calls `run()`. The control file is empty but must exist, because a run without one
  // ends with an opening error.
  void SetUp() override {
    bbs.write("USERS.BBS", buildUserFile(threeCallersTwentyFiveDownloaders()));
    bbs.write("BRIMLOW.CTL", std::string());
  }

  ProgramResult run(const std::vector<std::string>& arguments = {}) {
    return runProgram(bbs, arguments);
  }

  // The size is checked first because a console shorter than "Done." would make the subtraction
  // wrap round and `compare` throw.
  static bool endsWithDone(const ProgramResult& result) {
    const std::string done = "Done.\r\n";
    return result.console.size() >= done.size() &&
           result.console.compare(result.console.size() - done.size(),
                                  done.size(), done) == 0;
  }

  BbsDirectory bbs;
};

TEST_F(BulletinFiles, ThreeCallersTwentyFiveDownloadersNoUploaders) {
  const ProgramResult result = run();
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(endsWithDone(result)) << result.console;
  EXPECT_EQ(bbs.entries(), sorted({"BRIMLOW.CTL", "BULLET01.ANS", "BULLET01.ASC",
                                   "USERS.BBS"}))
      << "the index files are deleted";

  const std::string plain = bbs.read("BULLET01.ASC");
  const ExpectedTable table = threeCallersTwentyFiveDownloadersTable();
  EXPECT_EQ(plain, plainBulletin(table));
  // A table line is 79 characters, 4 bars and cells of 23, 26 and 26, plus CR and LF, which makes
  // 81 bytes. There are 26 of them, the 20 rows and 6 lines around them, and then the credit line
  // with its own line end.
  EXPECT_EQ(plain.size(), 26 * 81 + kCreditLine.size() + 2);

  // The first row written out by hand: the five-digit count leaves 17
  // letters of the 35-character name, the short name is padded with blanks.
  const std::vector<std::string> lines = linesOf(plain);
  ASSERT_EQ(lines.size(), 27u);
  // Rows start at index 5, after five heading lines. The literal is split after \xB3 because the
  // digits that follow would otherwise be read as part of the hex escape.
  EXPECT_EQ(lines[5], "\xB3" "12345 Maximilian Alexan" "\xB3" "65535K Al" +
                          repeat(' ', 17) + "\xB3" + repeat('.', 26) + "\xB3");
  EXPECT_EQ(lines[7], "\xB3" "  57 Downloader  3     " "\xB3"
                      "12345K Downloader  3      " "\xB3" + repeat('.', 26) + "\xB3");
  // In a line the callers cell starts at 1, the downloads at 25 and the uploads at 52, with bars
  // at 0, 24, 51 and 78. Callers run out after the third row, while the downloaders fill all 20.
  for (std::size_t row = 0; row < 20; ++row) {
    const std::string& line = lines[5 + row];
    if (row >= 3) {
      EXPECT_EQ(line.substr(1, 23), repeat('.', 23)) << "row " << row + 1;
    }
    EXPECT_NE(line.substr(25, 26), repeat('.', 26)) << "row " << row + 1;
    EXPECT_EQ(line.substr(52, 26), repeat('.', 26)) << "row " << row + 1;
  }

  const std::string coloured = bbs.read("BULLET01.ANS");
  EXPECT_EQ(coloured, ansiBulletin(table, kDefaultEscapes));
  // An empty title: F, bar, 39 blanks, T1, 38 blanks, F, bar.
  const std::vector<std::string> colouredLines = linesOf(coloured);
  ASSERT_GE(colouredLines.size(), 2u);
  EXPECT_EQ(colouredLines[1], "\x1b[0;36;40m\xB3" + repeat(' ', 39) +
                                  "\x1b[0;37;40m" + repeat(' ', 38) +
                                  "\x1b[0;36;40m\xB3");
}

TEST_F(BulletinFiles, FewestRowsGiveSeventeenLines) {
  const ProgramResult result = run({"-U", "10"});
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string plain = bbs.read("BULLET01.ASC");
  EXPECT_EQ(plain, plainBulletin(threeCallersTwentyFiveDownloadersTable(10)));
  EXPECT_EQ(linesOf(plain).size(), 17u);
  // Ten rows and the same 6 surrounding lines make 16 lines of 81 bytes.
  EXPECT_EQ(plain.size(), 16 * 81 + kCreditLine.size() + 2);
}

TEST_F(BulletinFiles, LongerBulletinsFromAnEarlierRunAreEmptiedFirst) {
  // The old files are far longer than the new ones (the plain one needs 2106 bytes plus the credit
  // line), so writing over them without emptying them would leave a tail of X or Y.
  bbs.write("BULLET01.ASC", repeat('X', 20000));
  bbs.write("BULLET01.ANS", repeat('Y', 20000));
  const ProgramResult result = run();
  ASSERT_EQ(result.status, 0) << result.output;
  const ExpectedTable table = threeCallersTwentyFiveDownloadersTable();
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(table));
  EXPECT_EQ(bbs.read("BULLET01.ANS"), ansiBulletin(table, kDefaultEscapes));
}

struct TitleCase {
  const char* name;
  std::string title;
  std::string titleLine;  // the plain title line, written out by hand
};

// GoogleTest finds this overload by argument type and shows the case name in failures instead of
// the raw bytes of the struct.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

// The line has 77 places between the bars, and an odd blank goes to the left: a title of 20 leaves
// 57, split 29 and 28; one of 21 leaves 56, split evenly; one of 70 leaves 7, split 4 and 3.
const TitleCase kTitles[] = {
    {"EvenLengthLeansLeft", "Top Users This Month",
     "\xB3" + repeat(' ', 29) + "Top Users This Month" + repeat(' ', 28) + "\xB3"},
    {"OddLengthCentred", "Top Users of the Week",
     "\xB3" + repeat(' ', 28) + "Top Users of the Week" + repeat(' ', 28) + "\xB3"},
    {"Longest",
     "Starlight Express BBS - the busiest callers, downloaders and uploaders",
     "\xB3    Starlight Express BBS - the busiest callers, downloaders and "
     "uploaders   \xB3"},
};

class BulletinTitle : public BulletinFiles,
                      public ::testing::WithParamInterface<TitleCase> {};

TEST_P(BulletinTitle, FromTheControlFileIsPlacedInBothFiles) {
  const TitleCase& c = GetParam();
  bbs.write("BRIMLOW.CTL", "TITLE " + c.title + "\r\n");
  const ProgramResult result = run();
  ASSERT_EQ(result.status, 0) << result.output;

  const ExpectedTable table = threeCallersTwentyFiveDownloadersTable(20, c.title);
  const std::string plain = bbs.read("BULLET01.ASC");
  EXPECT_EQ(plain, plainBulletin(table));
  ASSERT_GE(linesOf(plain).size(), 2u);
  // Checks against the handwritten line, so a centring mistake shared by the program and the table
  // builder would still show.
  EXPECT_EQ(linesOf(plain)[1], c.titleLine);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), ansiBulletin(table, kDefaultEscapes));
}

INSTANTIATE_TEST_SUITE_P(
    Titles, BulletinTitle, ::testing::ValuesIn(kTitles),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// The coloured file with the SysOp's own colours: a title, columns that end
// at different rows, and names with control bytes and code page 437
// letters.

TEST_F(BulletinFiles, ColouredFileWithTheControlFilesColours) {
  // Colours 8 to 15 are the bold forms of 0 to 7, and red and blue swap places between these
  // numbers and the escapes: 9 is bold 1, blue, hence 1;34, and background 1 becomes 44.
  bbs.write("BRIMLOW.CTL",
            "TITLE Top Users of the Week\r\n"
            "FRAME 9\r\nTITLE1 14\r\nTITLE2 15\r\nUSERS 10\r\nBACKGROUND 1\r\n");
  // The `sv` suffix keeps the whole literal. As a plain C string it would end at the \0, after
  // "Lord".
  TestUser dark = user(std::string("Dark\x1b[5mLord\0X\rY\nZ\x7F!"sv), 57, 12, 0);
  bbs.write("USERS.BBS",
            buildUserFile({user("Sysop Sam", 900, 900, 900), dark,
                           user("M\x81ller \x94" "berall", 300, 65535, 400),
                           user("Al", 12345, 0, 0),
                           user("Grace Hopper", 9, 2048, 0)}));
  const ProgramResult result = run({"-U", "10"});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");

  // Light blue, yellow, white and light green, all on blue.
  const Escapes colours{"\x1b[1;34;44m", "\x1b[1;33;44m", "\x1b[1;37;44m",
                        "\x1b[1;32;44m"};
  // ESC, NUL, CR, LF and DEL each turn into one blank, so the length stays 20. The callers cell
  // shows 18 of these characters and the downloads cell 19, the last being the blank that replaced
  // DEL.
  const std::string darkShown = "Dark [5mLord X Y Z !";
  // The literal is split before "berall" because b, e and a are hex digits and would extend the
  // \x94 escape.
  const std::string mullerShown = "M\x81ller \x94" "berall";
  ExpectedTable table;
  table.title = "Top Users of the Week";
  table.rows = 10;
  table.callers = {callersCell(12345, "Al"), callersCell(300, mullerShown),
                   callersCell(57, darkShown), callersCell(9, "Grace Hopper")};
  table.downloaders = {kilobytesCell(65535, mullerShown),
                       kilobytesCell(2048, "Grace Hopper"),
                       kilobytesCell(12, darkShown)};
  table.uploaders = {kilobytesCell(400, mullerShown)};

  const std::string plain = bbs.read("BULLET01.ASC");
  const std::string coloured = bbs.read("BULLET01.ANS");
  EXPECT_EQ(plain, plainBulletin(table));
  EXPECT_EQ(coloured, ansiBulletin(table, colours));
  EXPECT_EQ(coloured.substr(0, 4), "\x1b[2J");
  EXPECT_EQ(coloured.substr(coloured.size() - 4), "\x1b[0m");
  // The "[5m" in the shown name has lost its ESC, so it is ordinary text that must survive the
  // removal of escapes and match the plain file.
  EXPECT_EQ(linesOf(withoutEscapes(coloured)), linesOf(plain));

  const std::vector<std::string> lines = linesOf(coloured);
  ASSERT_EQ(lines.size(), 18u) << "17 lines and the reset";
  EXPECT_EQ(lines[1], "\x1b[1;34;44m\xB3" + repeat(' ', 28) +
                          "\x1b[1;33;44mTop Users of the Week" + repeat(' ', 28) +
                          "\x1b[1;34;44m\xB3");
  // The third row, written out by hand: the control bytes are blanks.
  EXPECT_EQ(lines[7],
            "\x1b[1;34;44m\xB3\x1b[1;32;44m  57 Dark [5mLord X Y Z"
            "\x1b[1;34;44m\xB3\x1b[1;32;44m   12K Dark [5mLord X Y Z "
            "\x1b[1;34;44m\xB3\x1b[1;32;44m" + repeat('.', 26) +
            "\x1b[1;34;44m\xB3");
  const std::string exhaustedRow =
      "\x1b[1;34;44m\xB3\x1b[1;32;44m" + repeat('.', 23) +
      "\x1b[1;34;44m\xB3\x1b[1;32;44m" + repeat('.', 26) +
      "\x1b[1;34;44m\xB3\x1b[1;32;44m" + repeat('.', 26) + "\x1b[1;34;44m\xB3";
  // The longest column, the callers, has four entries, so rows 5 to 10 are full stops throughout.
  // Row n is at index 4 + n.
  for (std::size_t row = 5; row <= 10; ++row) {
    EXPECT_EQ(lines[4 + row], exhaustedRow) << "row " << row;
  }
  EXPECT_EQ(lines[17], "\x1b[0m");
}

// ---------------------------------------------------------------------------
// Bulletins that cannot be created or written.

TEST_F(BulletinFiles, MissingDirectoryIsReportedForBothFilesAndTheRunGoesOn) {
  // PATH gives the directory and the base name, and no NOWHERE directory exists, so opening fails
  // for both extensions. Unlike a write error, this lets the run reach its end.
  bbs.write("BRIMLOW.CTL", "PATH NOWHERE\\TOP\r\n");
  const ProgramResult result = run();
  EXPECT_EQ(result.status, 1) << "no bulletin was written";
  EXPECT_EQ(result.output,
            "Open error on NOWHERE\\TOP.ASC.\nOpen error on NOWHERE\\TOP.ANS.\n");
  EXPECT_TRUE(endsWithDone(result)) << result.console;
  EXPECT_EQ(bbs.entries(), sorted({"BRIMLOW.CTL", "USERS.BBS"}))
      << "no bulletin and no index file is left";
}

struct FullDisk {
  const char* name;
  const char* linked;  // the bulletin that is a link to /dev/full
};

void PrintTo(const FullDisk& c, std::ostream* os) { *os << c.name; }

const FullDisk kFullDisks[] = {
    {"Plain", "BULLET01.ASC"},
    {"Coloured", "BULLET01.ANS"},
};

class BulletinFullDisk : public BulletinFiles,
                         public ::testing::WithParamInterface<FullDisk> {};

// The pattern spells out the suite and test name below, so renaming either means changing it here
// too.
const HostRequirement kDevFull("*/BulletinFullDisk.WriteErrorEndsTheRun/*",
                               hostHasDevFull, "this host has no /dev/full");

TEST_P(BulletinFullDisk, WriteErrorEndsTheRun) {
  const FullDisk& c = GetParam();
  // On Linux /dev/full can be opened but refuses each write as if the disk were full, so the
  // failure comes while writing and not while opening.
  std::filesystem::create_symlink("/dev/full", bbs / c.linked);

  const ProgramResult result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, std::string("Write Error on ") + c.linked + ".\n");
  EXPECT_FALSE(endsWithDone(result)) << result.console;
  EXPECT_TRUE(bbs.exists("CALLS.BLW") && bbs.exists("DNLDS.BLW") &&
              bbs.exists("UPLDS.BLW"))
      << "the run ends at once, before the index files are deleted";
  // The plain file is written first. If it fails, the coloured one is never created; if the
  // coloured one fails, the plain one is already complete. The linked file itself is not read
  // back, since /dev/full yields zero bytes without end.
  if (std::string_view(c.linked) == "BULLET01.ASC") {
    EXPECT_FALSE(bbs.exists("BULLET01.ANS"));
  } else {
    EXPECT_EQ(bbs.read("BULLET01.ASC"),
              plainBulletin(threeCallersTwentyFiveDownloadersTable()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BulletinFullDisk, ::testing::ValuesIn(kFullDisks),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

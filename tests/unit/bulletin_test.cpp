// The bulletin table on the fake host: cells and filler drawn from
// hand-made index files, an index read that fails, and the place of the
// title. Whole runs whose bulletin fails (its file refused, an index read,
// a write, the close) are rows of the table in fault_injection_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_grid.h"
#include "rank/index_file.h"
#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/fake_host.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------
// Index files made by hand.

// One 38-byte record: the statistic little-endian, the name's bytes, blanks
// up to 35 characters, a NUL.
Bytes indexRecord(std::uint16_t statistic, std::string_view name) {
  // The low byte goes first: 12345 is 0x3039, so the record starts with 0x39, 0x30.
  Bytes record{static_cast<std::uint8_t>(statistic & 0xFF),
               static_cast<std::uint8_t>(statistic >> 8)};
  // The loop runs 35 times whatever the name's length, so a longer name is cut at 35 bytes and a
  // shorter one is filled with blanks. With the two statistic bytes and the closing NUL the record
  // is 2 + 35 + 1 = 38 bytes.
  for (std::size_t i = 0; i < 35; ++i) {
    // The length comes from the view and not from a NUL, so control bytes and NULs inside a name
    // reach the record unchanged.
    record.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i])
                                     : std::uint8_t{0x20});
  }
  record.push_back(0);
  return record;
}

// The parts keep their order, which is the order in which nextCell later meets the records. A part
// may be shorter than a record; the partial-record test relies on that.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Callers add the three files before they call this. The returned handles keep the read position
// between cells, so one IndexFiles must serve all the reads of a test that go on from one another.
IndexFiles openIndexFiles(FakeFileSystem& files) {
  IndexFiles index;
  for (RankCategory category : kRankCategories) {
    // The slot is indexOf(category), the same index that column() uses, so a column and its file
    // stay paired.
    index.files[indexOf(category)] = files.openReadOnly(indexFileName(category));
  }
  return index;
}

const BulletinColumn& column(RankCategory category) {
  return kBulletinColumns[indexOf(category)];
}

// ---------------------------------------------------------------------------
// Cells.

struct CellCase {
  const char* name;
  RankCategory category;
  std::uint16_t statistic;
  // A case with a NUL in the name needs the sv suffix: converted from a plain literal, the view
  // would end at the first NUL.
  std::string_view storedName;  // the raw bytes of the record's name field
  std::string expected;         // written out by hand
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure message
// in place of the struct's raw bytes.
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

// A Callers cell is 23 characters: the count right-aligned in 4, a blank and 18 of the name; a
// fifth digit takes its place from the name, leaving 17. The other two are 26: 5 digits, K, a
// blank and 19 of the name. In the control-byte name Z is byte 18 and DEL byte 19, so the Callers
// cell ends in Z and the Downloads cell in a blank. Literals such as "\x94" "berall" are split
// because b and e are hex digits and would otherwise join the escape.
const CellCase kCellCases[] = {
    {"CallsTwoDigits", RankCategory::Callers, 57, "Abcdefghijklmnopqrstuvwxyz",
     "  57 Abcdefghijklmnopqr"},
    {"CallsFourDigits", RankCategory::Callers, 9999,
     "Abcdefghijklmnopqrstuvwxyz", "9999 Abcdefghijklmnopqr"},
    {"CallsFiveDigitsShowOneLetterLess", RankCategory::Callers, 12345,
     "Abcdefghijklmnopqrstuvwxyz", "12345 Abcdefghijklmnopq"},
    {"CallsLargest", RankCategory::Callers, 65535,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789", "65535 ABCDEFGHIJKLMNOPQ"},
    {"CallsLongestName", RankCategory::Callers, 300,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789", " 300 ABCDEFGHIJKLMNOPQR"},
    {"CallsShortNamePaddedFromTheField", RankCategory::Callers, 1, "Al",
     "   1 Al" + repeat(' ', 16)},
    {"DownloadsLargest", RankCategory::Downloaders, 65535,
     "Abcdefghijklmnopqrstuvwxyz", "65535K Abcdefghijklmnopqrs"},
    {"DownloadsLongestName", RankCategory::Downloaders, 12,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789", "   12K ABCDEFGHIJKLMNOPQRS"},
    {"UploadsShortName", RankCategory::Uploaders, 7, "Bo",
     "    7K Bo" + repeat(' ', 17)},
    {"UploadsBlankName", RankCategory::Uploaders, 2, "",
     "    2K " + repeat(' ', 19)},
    // ESC, NUL, CR, LF and DEL show as blanks and the cell keeps its width.
    {"CallsControlBytes", RankCategory::Callers, 57,
     "Dark\x1b[5mLord\0X\rY\nZ\x7F!"sv, "  57 Dark [5mLord X Y Z"},
    {"DownloadsControlBytes", RankCategory::Downloaders, 12,
     "Dark\x1b[5mLord\0X\rY\nZ\x7F!"sv, "   12K Dark [5mLord X Y Z "},
    {"UploadsEdgesOfTheControlRange", RankCategory::Uploaders, 3,
     "\x01\x1f\t~\x80\xff\x7f"sv, "    3K    ~\x80\xff " + repeat(' ', 12)},
    // Code page 437 letters stand as they are.
    {"UploadsHighBytesStand", RankCategory::Uploaders, 400,
     "M\x81ller \x94" "berall", "  400K M\x81ller \x94" "berall" + repeat(' ', 5)},
    {"CallsNulFirst", RankCategory::Callers, 5, "\0\0\0Eve"sv,
     "   5    Eve" + repeat(' ', 12)},
};

// Two tables are instantiated on this one fixture, so each formatting check below applies to the
// hand-picked names and to the digit counts alike.
class BulletinCell : public ::testing::TestWithParam<CellCase> {};

// Only the column under test has a record; the other two files are empty. A cell drawn from the
// wrong file would therefore not give the expected text.
TEST_P(BulletinCell, IsFormattedAndCutToTheColumn) {
  const CellCase& c = GetParam();
  FakeFileSystem files;
  for (RankCategory category : kRankCategories) {
    files.addFile(indexFileName(category),
                  category == c.category ? indexRecord(c.statistic, c.storedName)
                                         : Bytes{});
  }
  IndexFiles index = openIndexFiles(files);
  CollectingOutput output;
  // The buffer is much wider than the widest column, 26 characters and a NUL, so a cell of the
  // wrong width shows up in the length check below.
  char cell[256];
  // This must be an ASSERT: the buffer is not initialised, and the checks below read it as a
  // string.
  ASSERT_EQ(nextCell(column(c.category), index, cell, output), IndexRead::Record);
  EXPECT_EQ(std::string(cell), c.expected);
  // The width is also compared with the column table itself, so the hand-written text and the
  // table cannot drift apart unnoticed.
  EXPECT_EQ(std::strlen(cell), column(c.category).width);
  EXPECT_EQ(output.text, "");
}

// GoogleTest wants test names that are unique within one instantiation and made of letters and
// digits, so each name in the table has to keep to that.
INSTANTIATE_TEST_SUITE_P(
    Cells, BulletinCell, ::testing::ValuesIn(kCellCases),
    [](const auto& param) { return std::string(param.param.name); });

// Every number of digits in every column, with one name of 35 bytes whose
// control bytes stand where the cells cut it: bytes 17 to 19 are ESC, DEL
// and 0x01, so an 18-byte cut (Callers, four digits), a 17-byte one
// (Callers, five digits) and a 19-byte one (the other two columns) each end
// among them.
constexpr std::string_view kCutName =
    "Abcdefghijklmnop\x1b\x7f\x01Tuvwxyz012345678";
// 16 letters, 3 control bytes, 7 letters and 9 digits make 35, which fills the name field with no
// padding. A hex escape that swallowed a following letter would change the size and stop the build
// here.
static_assert(kCutName.size() == 35);

// The cut always falls after byte 16, so the blanks at the end of a cell are control bytes shown
// as blanks, not padding. Callers with 9999 keeps 18 bytes and ends in two; with 10000 it keeps 17
// and ends in one; the K columns keep 19 and end in three. The rows lie on both sides of the step
// from four digits to five, where the Callers name loses a letter.
const CellCase kCountCases[] = {
    {"CallsZero", RankCategory::Callers, 0, kCutName, "   0 Abcdefghijklmnop  "},
    {"CallsNine", RankCategory::Callers, 9, kCutName, "   9 Abcdefghijklmnop  "},
    {"CallsTen", RankCategory::Callers, 10, kCutName, "  10 Abcdefghijklmnop  "},
    {"CallsHundred", RankCategory::Callers, 100, kCutName, " 100 Abcdefghijklmnop  "},
    {"CallsThousand", RankCategory::Callers, 1000, kCutName, "1000 Abcdefghijklmnop  "},
    {"Calls9999", RankCategory::Callers, 9999, kCutName, "9999 Abcdefghijklmnop  "},
    {"Calls10000", RankCategory::Callers, 10000, kCutName, "10000 Abcdefghijklmnop "},
    {"Calls65535", RankCategory::Callers, 65535, kCutName, "65535 Abcdefghijklmnop "},
    {"DownloadsZero", RankCategory::Downloaders, 0, kCutName,
     "    0K Abcdefghijklmnop   "},
    {"DownloadsTen", RankCategory::Downloaders, 10, kCutName,
     "   10K Abcdefghijklmnop   "},
    {"Downloads999", RankCategory::Downloaders, 999, kCutName,
     "  999K Abcdefghijklmnop   "},
    {"Downloads9999", RankCategory::Downloaders, 9999, kCutName,
     " 9999K Abcdefghijklmnop   "},
    {"Downloads10000", RankCategory::Downloaders, 10000, kCutName,
     "10000K Abcdefghijklmnop   "},
    {"Downloads65535", RankCategory::Downloaders, 65535, kCutName,
     "65535K Abcdefghijklmnop   "},
    {"UploadsZero", RankCategory::Uploaders, 0, kCutName,
     "    0K Abcdefghijklmnop   "},
    {"UploadsNine", RankCategory::Uploaders, 9, kCutName,
     "    9K Abcdefghijklmnop   "},
    {"Uploads100", RankCategory::Uploaders, 100, kCutName,
     "  100K Abcdefghijklmnop   "},
    {"Uploads1000", RankCategory::Uploaders, 1000, kCutName,
     " 1000K Abcdefghijklmnop   "},
    {"Uploads9999", RankCategory::Uploaders, 9999, kCutName,
     " 9999K Abcdefghijklmnop   "},
    {"Uploads65535", RankCategory::Uploaders, 65535, kCutName,
     "65535K Abcdefghijklmnop   "},
};

// The prefix differs from the one of the first table, which lets both tables run through the same
// fixture without a clash of names.
INSTANTIATE_TEST_SUITE_P(
    Counts, BulletinCell, ::testing::ValuesIn(kCountCases),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Filler and the end of an index file.

// The cells that `count` calls of nextCell give for one column.
std::vector<std::string> cellsOf(RankCategory category, IndexFiles& index,
                                 std::size_t count) {
  // Reading goes on from where the index handles stand, so a second call for the same category
  // continues and does not start over. The result has `count` entries unless a read fails.
  std::vector<std::string> cells;
  CollectingOutput output;
  char cell[256];
  for (std::size_t i = 0; i < count; ++i) {
    // Only a failed read ends the loop. A record and the filler after the last record are both
    // stored as cells, which is how the tests see filler. A failure becomes a marked entry with
    // the message in it, so the comparison with the expected cells fails and shows the reason.
    if (nextCell(column(category), index, cell, output) == IndexRead::Failed) {
      cells.push_back("<failed: " + output.text + ">");
      break;
    }
    cells.push_back(cell);
  }
  return cells;
}

// Filler has to be as wide as the cells it replaces, 4 + 1 + 18 = 23 here and 5 + 1 + 1 + 19 = 26
// for the two kilobyte columns, or the table's right-hand borders would shift.
const std::string kCallersFiller = repeat('.', 23);
const std::string kKilobytesFiller = repeat('.', 26);

// The files hold one, no and two records, and each column is asked for more cells than it has. The
// repeated filler shows that a column stays exhausted on later calls.
TEST(BulletinFiller, ExhaustedColumnsShowFullStopsWhileOthersGoOn) {
  FakeFileSystem files;
  files.addFile("CALLS.BLW", indexRecord(90, "Ann"));
  files.addFile("DNLDS.BLW", Bytes{});
  files.addFile("UPLDS.BLW",
                concat({indexRecord(800, "Ben"), indexRecord(700, "Cy")}));
  IndexFiles index = openIndexFiles(files);

  EXPECT_EQ(cellsOf(RankCategory::Callers, index, 3),
            (std::vector<std::string>{"  90 Ann" + repeat(' ', 15),
                                      kCallersFiller, kCallersFiller}));
  EXPECT_EQ(cellsOf(RankCategory::Downloaders, index, 2),
            (std::vector<std::string>{kKilobytesFiller, kKilobytesFiller}));
  // The other two columns have already run out here, yet this one still starts at its first
  // record: the columns advance independently.
  EXPECT_EQ(cellsOf(RankCategory::Uploaders, index, 4),
            (std::vector<std::string>{"  800K Ben" + repeat(' ', 16),
                                      "  700K Cy" + repeat(' ', 17),
                                      kKilobytesFiller, kKilobytesFiller}));
}

// A damaged index file may end in a partial record; from there on the
// column counts as exhausted.
TEST(BulletinFiller, PartialRecordCountsAsTheEndOfItsFile) {
  FakeFileSystem files;
  const Bytes second = indexRecord(40, "Dee");
  // 38 + 20 bytes: one whole record and the start of a second, whose statistic and name could be
  // read but must not be shown.
  files.addFile("CALLS.BLW",
                concat({indexRecord(50, "Cal"),
                        Bytes(second.begin(), second.begin() + 20)}));
  const Bytes only = indexRecord(65535, "Full Record Missing Its NUL");
  // 37 of 38 bytes, the closest a record can come to being whole. Statistic and name are complete,
  // and it still has to give filler.
  files.addFile("DNLDS.BLW", Bytes(only.begin(), only.end() - 1));
  // A single byte is the other extreme: it does not even hold a whole statistic.
  files.addFile("UPLDS.BLW", Bytes{0x07});
  IndexFiles index = openIndexFiles(files);

  // The third call matters as well: after the partial record the column must not return to the 20
  // bytes or report a failure.
  EXPECT_EQ(cellsOf(RankCategory::Callers, index, 3),
            (std::vector<std::string>{"  50 Cal" + repeat(' ', 15),
                                      kCallersFiller, kCallersFiller}));
  EXPECT_EQ(cellsOf(RankCategory::Downloaders, index, 2),
            (std::vector<std::string>{kKilobytesFiller, kKilobytesFiller}));
  EXPECT_EQ(cellsOf(RankCategory::Uploaders, index, 1),
            (std::vector<std::string>{kKilobytesFiller}));
}

// Whatever reads the index files a second time depends on this, as a run does when it builds the
// plain and then the coloured bulletin from them.
TEST(BulletinFiller, RewindStartsEveryColumnAtItsFirstRecordAgain) {
  FakeFileSystem files;
  files.addFile("CALLS.BLW", concat({indexRecord(9, "A"), indexRecord(8, "B")}));
  files.addFile("DNLDS.BLW", indexRecord(7, "C"));
  files.addFile("UPLDS.BLW", concat({indexRecord(6, "D"), indexRecord(5, "E")}));
  IndexFiles index = openIndexFiles(files);
  // Three cells from files of at most two records take each column past its end, so the rewind is
  // tested from the exhausted state and not just from the middle of a file.
  for (RankCategory category : kRankCategories) cellsOf(category, index, 3);

  rewindIndexFiles(index);
  // Each category has its own statistic and letter, so a column that was not rewound shows filler
  // and one that reads another file shows the wrong name.
  EXPECT_EQ(cellsOf(RankCategory::Callers, index, 1),
            (std::vector<std::string>{"   9 A" + repeat(' ', 17)}));
  EXPECT_EQ(cellsOf(RankCategory::Downloaders, index, 1),
            (std::vector<std::string>{"    7K C" + repeat(' ', 18)}));
  EXPECT_EQ(cellsOf(RankCategory::Uploaders, index, 1),
            (std::vector<std::string>{"    6K D" + repeat(' ', 18)}));
}

struct IndexReadFailure {
  const char* name;
  RankCategory category;
};

void PrintTo(const IndexReadFailure& c, std::ostream* os) { *os << c.name; }

const IndexReadFailure kIndexReadFailures[] = {
    {"Calls", RankCategory::Callers},
    {"Downloads", RankCategory::Downloaders},
    {"Uploads", RankCategory::Uploaders},
};

// One case for each file, because the message has to carry the name of the file that failed and
// not a fixed one.
class BulletinIndexRead : public ::testing::TestWithParam<IndexReadFailure> {};

TEST_P(BulletinIndexRead, FailureNamesTheIndexFile) {
  const IndexReadFailure& c = GetParam();
  const std::string fileName = indexFileName(c.category);
  FakeFileSystem files;
  for (RankCategory category : kRankCategories) {
    // Each file holds two records, so without the fault the second cell would be a record too; the
    // end of the file cannot be mistaken for the failure.
    files.addFile(indexFileName(category),
                  concat({indexRecord(3, "One"), indexRecord(2, "Two")}));
  }
  // Set before the files are opened. The first cell is still read normally and the second meets
  // the fault.
  files.faults(fileName).failReadCall = 2;
  IndexFiles index = openIndexFiles(files);
  CollectingOutput output;
  char cell[256];

  ASSERT_EQ(nextCell(column(c.category), index, cell, output), IndexRead::Record);
  // A failed read must be told apart from the end of the file: taken for the end, it would give
  // filler and a bulletin that looks complete.
  EXPECT_EQ(nextCell(column(c.category), index, cell, output), IndexRead::Failed);
  EXPECT_EQ(output.text, "Read Error on " + fileName + ".\n");
  // Shows that the failure came from the injected fault and not from some other cause.
  EXPECT_GE(files.faultsInjected(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BulletinIndexRead, ::testing::ValuesIn(kIndexReadFailures),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Whole runs on the fake host.

class BulletinRun : public ::testing::Test {
 protected:
  // Runs before each test on a fresh FakeHost. The control file is there but empty, so a run takes
  // the default title and colours, which is why the coloured bulletin is compared with
  // kDefaultEscapes.
  void SetUp() override {
    fake.files.addFile("USERS.BBS", buildUserFile(threeCallersTwentyFiveDownloaders()));
    control("");
  }

  void control(std::string_view text) { fake.files.addFile("BRIMLOW.CTL", text); }
  std::string plain() const { return fake.files.text("BULLET01.ASC"); }
  std::string coloured() const { return fake.files.text("BULLET01.ANS"); }

  // True only when none of the three is left; a single remaining index file makes it false.
  bool indexFilesGone() const {
    return !fake.files.exists("CALLS.BLW") && !fake.files.exists("DNLDS.BLW") &&
           !fake.files.exists("UPLDS.BLW");
  }

  FakeHost fake;
};

// The ranking has three callers and twenty-five downloaders, so the Callers column runs out long
// before its neighbour and the whole-file comparison covers filler beside real rows.
TEST_F(BulletinRun, WritesBothFilesFromTheRanking) {
  ASSERT_EQ(fake.run({}), 0) << fake.output.text;
  // The expected table comes from the support code and not from the index files, so a mistake in
  // ranking shows up here as well as one in layout.
  const ExpectedTable table = threeCallersTwentyFiveDownloadersTable();
  EXPECT_EQ(plain(), plainBulletin(table));
  EXPECT_EQ(coloured(), ansiBulletin(table, kDefaultEscapes));
  EXPECT_EQ(fake.output.text, "");
  // The index files are only working files of a run; after a good one neither they nor an open
  // handle may remain.
  EXPECT_TRUE(indexFilesGone());
  EXPECT_EQ(fake.files.openHandles(), 0);
}

// ---------------------------------------------------------------------------
// The title's place.

struct TitleCase {
  const char* name;
  std::string title;
  // Counted from 0 at the left border, so it is one more than leftMargin: border at 0, blanks from
  // 1 to 39, and an empty title would start at 40.
  std::size_t start;
  std::size_t leftMargin;
  std::size_t rightMargin;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

// The title starts at 40 minus half its length, rounded up: 20 characters give 40 - 10 = 30, and
// 21 give 40 - 11 = 29. Margins and title together fill 77 columns, as in 29 + 20 + 28 or 28 + 21
// + 28, so an even length has one blank more on the left and an odd one has equal margins. The
// longest title, 70 characters, leaves 4 and 3.
const TitleCase kTitleCases[] = {
    {"Empty", "", 40, 39, 38},
    {"OneCharacter", "X", 39, 38, 38},
    {"TwentyCharacters", "Top Users This Month", 30, 29, 28},
    {"TwentyOneCharacters", "Top Users of the Week", 29, 28, 28},
    {"Longest", "Starlight Express BBS - the busiest callers, downloaders and uploaders",
     5, 4, 3},
};

class BulletinTitle : public ::testing::TestWithParam<TitleCase> {
 protected:
  FakeHost fake;
};

TEST_P(BulletinTitle, StandsWhereThePlacementSays) {
  const TitleCase& c = GetParam();
  // The placement is checked on its own first, then through a whole run, so a failure tells
  // whether the calculation or the writing is wrong.
  const TitlePlacement place = placeTitle(c.title);
  EXPECT_EQ(place.start, c.start);
  EXPECT_EQ(place.length, c.title.size());

  fake.files.addFile("USERS.BBS", buildUserFile(threeCallersTwentyFiveDownloaders()));
  // The empty title is tested by leaving the TITLE line out altogether, not by a TITLE keyword
  // without a value.
  fake.files.addFile("BRIMLOW.CTL",
                     c.title.empty() ? std::string() : "TITLE " + c.title + "\r\n");
  ASSERT_EQ(fake.run({}), 0) << fake.output.text;

  const std::string plainTitle = "\xB3" + repeat(' ', c.leftMargin) + c.title +
                                 repeat(' ', c.rightMargin) + "\xB3";
  // The left margin is still in the frame colour. The title colour starts right before the text
  // and also covers the right margin, and the frame colour returns just before the border. An
  // escape moved across a margin would look much the same on a black background but fail here.
  const std::string colouredTitle =
      kDefaultEscapes.frame + "\xB3" + repeat(' ', c.leftMargin) +
      kDefaultEscapes.title1 + c.title + repeat(' ', c.rightMargin) +
      kDefaultEscapes.frame + "\xB3";
  const std::vector<std::string> plainLines = linesOf(fake.files.text("BULLET01.ASC"));
  const std::vector<std::string> colouredLines =
      linesOf(fake.files.text("BULLET01.ANS"));
  ASSERT_GE(plainLines.size(), 2u);
  ASSERT_GE(colouredLines.size(), 2u);
  EXPECT_EQ(plainLines[1], plainTitle);
  // 77 columns and two borders. The size counts bytes, which equals columns because the border is
  // a single byte, 0xB3.
  EXPECT_EQ(plainLines[1].size(), 79u);
  EXPECT_EQ(colouredLines[1], colouredTitle);
  // The rest of the plain bulletin must be the same table whatever the title's length.
  EXPECT_EQ(fake.files.text("BULLET01.ASC"),
            plainBulletin(threeCallersTwentyFiveDownloadersTable(c.title)));
}

// The names come from the table and not from the titles, which hold blanks and punctuation that
// GoogleTest does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Titles, BulletinTitle, ::testing::ValuesIn(kTitleCases),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

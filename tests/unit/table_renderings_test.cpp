// The one table in its four renderings, from hand-made index files on the
// fake host: the columns that the settings choose (cells at their widest,
// headings in every position, on the bulletins and the page), the Avatar
// bulletin (its name, the names it is refused under, a file that cannot be
// opened, names and titles holding control bytes) and the screens of the
// ANSI and the Avatar bulletin, drawn by the terminals of support/screen.h,
// which must be the same cell for cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin.h"
#include "bulletin/bulletin_grid.h"
#include "config/colour_escape.h"
#include "rank/index_file.h"
#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/fake_host.h"
#include "support/screen.h"

namespace brimlow::testing {
namespace {

using namespace std::string_literals;
using Rankings = std::array<RankCategory, 3>;

const std::string kName35 = "Abcdefghijklmnopqrstuvwxyz012345678";

// ---------------------------------------------------------------------------
// Cells at their widest, in every position.

struct WideCellCase {
  const char* name;
  RankCategory category;
  std::size_t position;
  std::uint32_t statistic;
  std::string expected;  // written out by hand
};

void PrintTo(const WideCellCase& c, std::ostream* os) { *os << c.name; }

const WideCellCase kWideCells[] = {
    // Five-digit counts in the 23-wide column take one name character.
    {"CallsFiveDigitsFirst", RankCategory::Callers, 0, 65535, "65535 Abcdefghijklmnopq"},
    {"PostsFiveDigitsFirst", RankCategory::Posters, 0, 12345, "12345 Abcdefghijklmnopq"},
    {"FilesDownFiveDigitsFirst", RankCategory::FilesDown, 0, 10000,
     "10000 Abcdefghijklmnopq"},
    {"FilesUpFiveDigitsFirst", RankCategory::FilesUp, 0, 99999, "99999 Abcdefghijklmnopq"},
    {"PostsFourDigitsFirst", RankCategory::Posters, 0, 9999, "9999 Abcdefghijklmnopqr"},
    {"PostsTwoDigitsSecond", RankCategory::Posters, 1, 42, "  42 Abcdefghijklmnopqrstu"},
    {"FilesUpOneDigitThird", RankCategory::FilesUp, 2, 3, "   3 Abcdefghijklmnopqrstu"},
    {"DownloadsFirst", RankCategory::Downloaders, 0, 800, "  800K Abcdefghijklmnop"},
    {"UploadsFirstFiveDigits", RankCategory::Uploaders, 0, 65535, "65535K Abcdefghijklmnop"},
    {"CallsThird", RankCategory::Callers, 2, 57, "  57 Abcdefghijklmnopqrstu"},
    // The 32-bit numbers of the large records: the whole number, the name
    // cut shorter, in every position.
    {"Calls32BitFirst", RankCategory::Callers, 0, 4294967295u, "4294967295 Abcdefghijkl"},
    {"Calls32BitSecond", RankCategory::Callers, 1, 4294967295u,
     "4294967295 Abcdefghijklmno"},
    {"Posts32BitThird", RankCategory::Posters, 2, 4294967295u,
     "4294967295 Abcdefghijklmno"},
    {"FilesDown32BitFirst", RankCategory::FilesDown, 0, 4294967295u,
     "4294967295 Abcdefghijkl"},
    {"FilesUp32BitSecond", RankCategory::FilesUp, 1, 2147483648u,
     "2147483648 Abcdefghijklmno"},
    {"Downloads32BitFirst", RankCategory::Downloaders, 0, 4294967295u,
     "4294967295K Abcdefghijk"},
    {"Downloads32BitSecond", RankCategory::Downloaders, 1, 4294967295u,
     "4294967295K Abcdefghijklmn"},
    {"Uploads32BitThird", RankCategory::Uploaders, 2, 4294967295u,
     "4294967295K Abcdefghijklmn"},
    {"UploadsSixDigitsThird", RankCategory::Uploaders, 2, 100000,
     "100000K Abcdefghijklmnopqr"},
};

class WideCell : public ::testing::TestWithParam<WideCellCase> {};

TEST_P(WideCell, PrintsTheWholeNumberAndIsCutToItsColumn) {
  const WideCellCase& c = GetParam();
  const BulletinColumn column = bulletinColumn(c.category, c.position);
  char cell[256];
  formatCell(column, c.statistic, kName35.c_str(), cell);
  EXPECT_EQ(std::string(cell), c.expected);
  EXPECT_EQ(std::strlen(cell), kColumnWidths[c.position]);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, WideCell, ::testing::ValuesIn(kWideCells),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// The writers on hand-made index files.

struct Ranked {
  std::uint16_t statistic;
  std::string name;
};

class Renderings : public ::testing::Test {
 public:
  void SetUp() override {
    fake.files.addFile("USERS.BBS", "the user file");
    fake.files.addFile("BRIMLOW.CTL", "the control file");
    std::snprintf(storage.userFileName, sizeof storage.userFileName, "USERS.BBS");
    buildColourEscapes(settings);
  }

  void columns(const Rankings& rankings) { settings.columns = rankings; }

  // The index file of the column at `position`, first rank first.
  void rank(std::size_t position, const std::vector<Ranked>& users) {
    std::string bytes;
    for (const Ranked& u : users) bytes += indexBytes(u.statistic, u.name);
    fake.files.addFile(indexFileName(settings.columns[position]), bytes);
  }

  // Every writer the settings ask for, in the run's order; the results.
  std::vector<BulletinResult> writeAll() {
    for (std::size_t p = 0; p < 3; ++p) {
      const char* name = indexFileName(settings.columns[p]);
      if (!fake.files.exists(name)) fake.files.addFile(name, "");
      index.files[p] = fake.files.openReadOnly(name);
    }
    std::vector<BulletinResult> results;
    results.push_back(writePlainBulletin(settings, index, fake.host, storage));
    results.push_back(writeAnsiBulletin(settings, index, fake.host, storage));
    if (outputLineOf(settings, OutputKind::Avatar)) {
      results.push_back(writeAvatarBulletin(settings, index, fake.host, storage));
    }
    if (outputLineOf(settings, OutputKind::Page)) {
      results.push_back(writeHtmlPage(settings, index, fake.host, storage));
    }
    return results;
  }

  std::string file(const std::string& name) const { return fake.files.text(name); }

  FakeHost fake;
  RunSettings settings;
  WorkingStorage storage{};
  IndexFiles index;
};

const std::vector<BulletinResult> kAllWritten(4, BulletinResult::Written);

// A board of every kind of cell: names of 35 characters, short names,
// columns that end at different rows and one that is empty.
void rankSmallBoard(Renderings& r, std::size_t emptyColumn = 3) {
  const std::vector<Ranked> users[3] = {
      {{65535, kName35}, {57, "Ann Smith"}, {9, "Bo"}},
      {{12345, "J\x81rgen M\x81ller"}, {300, kName35}},
      {{7, "Cy"}, {6, "Dee"}, {5, "Eve"}, {4, "Fay"}, {3, "Gus"}},
  };
  for (std::size_t p = 0; p < 3; ++p) r.rank(p, p == emptyColumn ? std::vector<Ranked>{} : users[p]);
}

// ---------------------------------------------------------------------------
// Headings of every ranking in every position.

struct HeadingCase {
  const char* name;
  Rankings rankings;
  std::size_t position;  // of the ranking looked at
  std::string_view heading;
  std::size_t before;
  std::size_t after;
  std::string_view pageHeading;
};

void PrintTo(const HeadingCase& c, std::ostream* os) { *os << c.name; }

constexpr RankCategory kCalls = RankCategory::Callers;
constexpr RankCategory kDown = RankCategory::Downloaders;
constexpr RankCategory kUp = RankCategory::Uploaders;
constexpr RankCategory kPosts = RankCategory::Posters;
constexpr RankCategory kFilesDown = RankCategory::FilesDown;
constexpr RankCategory kFilesUp = RankCategory::FilesUp;

const HeadingCase kHeadings[] = {
    {"CallersFirst", {kCalls, kDown, kUp}, 0, "C A L L E R S", 5, 5, "Callers"},
    {"CallersSecond", {kDown, kCalls, kUp}, 1, "C A L L E R S", 6, 7, "Callers"},
    {"CallersThird", {kPosts, kUp, kCalls}, 2, "C A L L E R S", 6, 7, "Callers"},
    {"DownloadersFirst", {kDown, kCalls, kUp}, 0, "D O W N L O A D E R S", 1, 1,
     "Downloaders"},
    {"DownloadersSecond", {kCalls, kDown, kUp}, 1, "D O W N L O A D E R S", 2, 3,
     "Downloaders"},
    {"DownloadersThird", {kUp, kCalls, kDown}, 2, "D O W N L O A D E R S", 2, 3,
     "Downloaders"},
    {"UploadersFirst", {kUp, kDown, kCalls}, 0, "U P L O A D E R S", 3, 3, "Uploaders"},
    {"UploadersSecond", {kCalls, kUp, kDown}, 1, "U P L O A D E R S", 4, 5, "Uploaders"},
    {"UploadersThird", {kCalls, kDown, kUp}, 2, "U P L O A D E R S", 4, 5, "Uploaders"},
    {"PostersFirst", {kPosts, kFilesDown, kFilesUp}, 0, "P O S T E R S", 5, 5, "Posters"},
    {"PostersSecond", {kCalls, kPosts, kUp}, 1, "P O S T E R S", 6, 7, "Posters"},
    {"PostersThird", {kCalls, kDown, kPosts}, 2, "P O S T E R S", 6, 7, "Posters"},
    {"FilesDownFirst", {kFilesDown, kDown, kUp}, 0, "F I L E S   D O W N", 2, 2,
     "Files down"},
    {"FilesDownSecond", {kPosts, kFilesDown, kFilesUp}, 1, "F I L E S   D O W N", 3, 4,
     "Files down"},
    {"FilesDownThird", {kCalls, kFilesUp, kFilesDown}, 2, "F I L E S   D O W N", 3, 4,
     "Files down"},
    {"FilesUpFirst", {kFilesUp, kPosts, kCalls}, 0, "F I L E S   U P", 4, 4, "Files up"},
    {"FilesUpSecond", {kCalls, kFilesUp, kDown}, 1, "F I L E S   U P", 5, 6, "Files up"},
    {"FilesUpThird", {kPosts, kFilesDown, kFilesUp}, 2, "F I L E S   U P", 5, 6,
     "Files up"},
};

class ColumnHeading : public Renderings, public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(ColumnHeading, StandsCentredInItsColumnOnEveryRendering) {
  const HeadingCase& c = GetParam();
  columns(c.rankings);
  rankSmallBoard(*this);
  askForOutput(settings, OutputKind::Avatar);
  askForOutput(settings, OutputKind::Page);
  ASSERT_EQ(writeAll(), kAllWritten) << fake.output.text;

  // The heading line: each column after its bar at 0, 24 and 51.
  const std::size_t start[] = {1, 25, 52};
  const std::vector<std::string> plain = linesOf(file("BULLET01.ASC"));
  ASSERT_GT(plain.size(), 3u);
  EXPECT_EQ(plain[3].size(), 79u);
  EXPECT_EQ(plain[3].substr(start[c.position], kColumnWidths[c.position]),
            repeat(' ', c.before) + std::string(c.heading) + repeat(' ', c.after));
  for (std::size_t bar : {0u, 24u, 51u, 78u}) EXPECT_EQ(plain[3][bar], '\xB3') << bar;

  // The coloured heading: the blanks before it in the frame colour, the
  // heading and the blanks after it in the TITLE2 colour.
  const std::string coloured = linesOf(file("BULLET01.ANS"))[3];
  const std::string segment = kDefaultEscapes.frame + "\xB3" + repeat(' ', c.before) +
                              kDefaultEscapes.title2 + std::string(c.heading) +
                              repeat(' ', c.after) + kDefaultEscapes.frame + "\xB3";
  EXPECT_NE(coloured.find(segment), std::string::npos) << coloured;
  EXPECT_EQ(withoutEscapes(coloured), plain[3]);

  // The page names the three columns in their order.
  std::string names;
  for (RankCategory category : c.rankings) {
    names += "<th scope=\"col\">" + std::string(bulletinColumn(category, 0).pageHeading) +
             "</th>";
  }
  const std::string page = file("BULLET01.HTM");
  EXPECT_NE(page.find("<tr>" + names + "</tr>"), std::string::npos);
  EXPECT_NE(page.find("<th scope=\"col\">" + std::string(c.pageHeading) + "</th>"),
            std::string::npos);

  // The Avatar bulletin shows what the ANSI one shows.
  EXPECT_EQ(differences(drawAnsi(file("BULLET01.ANS")), drawAvatar(file("BULLET01.AVT"))),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ColumnHeading, ::testing::ValuesIn(kHeadings),
    [](const auto& param) { return std::string(param.param.name); });

// The rows of chosen columns: each column's cells in its format and width
// from its own index file, the filler once it has ended, on the bulletin
// and on the page.
TEST_F(Renderings, ChosenColumnsShowTheirOwnRecordsInTheirFormats) {
  columns({kPosts, kUp, kFilesDown});
  rank(0, {{12345, "Ann Smith"}, {40, "Bo"}});
  rank(1, {{900, "Cy"}});
  rank(2, {{7, kName35}, {6, "Dee"}, {5, "Eve"}});
  askForOutput(settings, OutputKind::Page);
  settings.rows = 10;
  ASSERT_EQ(writeAll(), std::vector<BulletinResult>(3, BulletinResult::Written));

  ExpectedTable table;
  table.rows = 10;
  table.callers = {"12345 Ann Smith" + repeat(' ', 8), "  40 Bo" + repeat(' ', 16)};
  table.downloaders = {"  900K Cy" + repeat(' ', 17)};
  table.uploaders = {"   7 Abcdefghijklmnopqrstu", "   6 Dee" + repeat(' ', 18),
                     "   5 Eve" + repeat(' ', 18)};
  const std::vector<std::string> expectedRows = rowLines(table);
  const std::vector<std::string> plain = linesOf(file("BULLET01.ASC"));
  ASSERT_EQ(plain.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(plain.begin() + 5, plain.begin() + 15), expectedRows);

  const std::string page = file("BULLET01.HTM");
  EXPECT_NE(page.find("<tr><td><span class=\"n\">12345</span> Ann Smith</td>"
                      "<td><span class=\"n\">900K</span> Cy</td>"
                      "<td><span class=\"n\">7</span> " + kName35 + "</td></tr>\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<tr><td><span aria-hidden=\"true\">" + repeat('.', 23) +
                      "</span></td><td><span aria-hidden=\"true\">" + repeat('.', 26) +
                      "</span></td><td><span class=\"n\">5</span> Eve</td></tr>\n"),
            std::string::npos)
      << page;
}

// ---------------------------------------------------------------------------
// The Avatar bulletin.

TEST_F(Renderings, AvatarBulletinOfTheDefaultColoursByteForByte) {
  rank(0, {{57, "Ann"}});
  askForOutput(settings, OutputKind::Avatar);
  settings.title = "Top";
  settings.rows = 10;
  ASSERT_EQ(writeAll(), std::vector<BulletinResult>(3, BulletinResult::Written));
  const std::string frame = "\x16\x01\x03";  // cyan on black
  const std::string title = "\x16\x01\x07";  // light grey on black, also TITLE2
  const std::string users = "\x16\x01\x06";  // brown on black
  const std::string crlf = "\r\n";
  const auto rep = [](char c, int n) { return "\x19"s + c + static_cast<char>(n); };
  std::string expected =
      "\x0C" + frame + "\xD5\xCD" + "Brimlow " + std::string(kVersionText) +
      rep('\xCD', 79 - 3 - 8 - static_cast<int>(std::string(kVersionText).size())) + "\xB8" +
      crlf + "\xB3" + rep(' ', 37) + title + "Top" + rep(' ', 37) + frame + "\xB3" + crlf +
      "\xC6" + rep('\xCD', 23) + "\xD1" + rep('\xCD', 26) + "\xD1" + rep('\xCD', 26) + "\xB5" +
      crlf + "\xB3" + rep(' ', 5) + title + "C A L L E R S" + rep(' ', 5) + frame + "\xB3  " +
      title + "D O W N L O A D E R S   " + frame + "\xB3" + rep(' ', 4) + title +
      "U P L O A D E R S" + rep(' ', 5) + frame + "\xB3" + crlf + "\xC3" + rep('\xC4', 23) +
      "\xC5" + rep('\xC4', 26) + "\xC5" + rep('\xC4', 26) + "\xB4" + crlf + "\xB3" + users +
      "  57 Ann" + rep(' ', 15) + frame + "\xB3" + users + rep('.', 26) + frame + "\xB3" +
      users + rep('.', 26) + frame + "\xB3" + crlf;
  const std::string fillerRow = "\xB3" + users + rep('.', 23) + frame + "\xB3" + users +
                                rep('.', 26) + frame + "\xB3" + users + rep('.', 26) +
                                frame + "\xB3" + crlf;
  for (int i = 1; i < 10; ++i) expected += fillerRow;
  expected += "\xD4" + rep('\xCD', 23) + "\xCF" + rep('\xCD', 26) + "\xCF" +
              rep('\xCD', 26) + "\xBE" + crlf + " Created by Brimlow " +
              std::string(kVersionText) + "  " + std::string(kBulletinCreditNotice) + crlf +
              "\x16\x01\x07";
  EXPECT_EQ(file("BULLET01.AVT"), expected);
}

struct ScreenCase {
  const char* name;
  std::uint16_t frame, title1, title2, users, background;
  std::string title;
  std::uint16_t rows;
  Rankings rankings;
  std::size_t emptyColumn;  // 3 for none
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

const ScreenCase kScreens[] = {
    {"DefaultColours", 3, 7, 7, 6, 0, "Top Users", 20, {kCalls, kDown, kUp}, 3},
    {"BrightColours", 11, 15, 14, 10, 0, "Starlight Express BBS", 10, {kCalls, kDown, kUp},
     3},
    {"OnBlue", 15, 14, 13, 12, 1, "", 12, {kPosts, kFilesDown, kFilesUp}, 1},
    {"EveryForegroundOnBrown", 0, 8, 9, 7, 6, "x", 10, {kFilesUp, kCalls, kDown}, 0},
    {"SameColourEverywhere", 2, 2, 2, 2, 0, "Same green", 10, {kCalls, kDown, kUp}, 2},
    {"LongestTitle", 5, 4, 1, 13, 7,
     "Starlight Express BBS - the busiest callers, downloaders and uploaders", 10,
     {kUp, kDown, kCalls}, 3},
    // The colour numbers that pass through as ANSI codes.
    {"AnsiCodesGivenDirectly", 35, 36, 31, 33, 44, "Raw codes", 10, {kCalls, kDown, kUp}, 3},
    {"ManyRows", 3, 7, 7, 6, 0, "Top", 300, {kCalls, kDown, kUp}, 3},
};

class AvatarScreen : public Renderings, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(AvatarScreen, IsTheAnsiBulletinsScreenCellForCell) {
  const ScreenCase& c = GetParam();
  settings.frameColour = c.frame;
  settings.title1Colour = c.title1;
  settings.title2Colour = c.title2;
  settings.usersColour = c.users;
  settings.backgroundColour = c.background;
  buildColourEscapes(settings);
  settings.title = c.title;
  settings.rows = c.rows;
  askForOutput(settings, OutputKind::Avatar);
  columns(c.rankings);
  rankSmallBoard(*this, c.emptyColumn);
  ASSERT_EQ(writeAll(), std::vector<BulletinResult>(3, BulletinResult::Written));

  const Screen ansi = drawAnsi(file("BULLET01.ANS"));
  const Screen avatar = drawAvatar(file("BULLET01.AVT"));
  EXPECT_EQ(ansi.faults, std::vector<std::string>{});
  EXPECT_EQ(avatar.faults, std::vector<std::string>{});
  EXPECT_EQ(differences(ansi, avatar), std::vector<std::string>{});
  // Both end in light grey on black; the table is all there.
  EXPECT_EQ(avatar.foreground, 7);
  EXPECT_EQ(avatar.background, 0);
  EXPECT_EQ(ansi.foreground, 7);
  EXPECT_EQ(ansi.background, 0);
  ASSERT_GE(avatar.lines.size(), c.rows + 7u);
  for (std::size_t line = 0; line < c.rows + 7u; ++line) {
    EXPECT_EQ(avatar.lines[line].size(), line == c.rows + 6u ? kCreditLine.size() : 79u)
        << line;
  }
  // The Avatar file is the shorter one.
  EXPECT_LT(file("BULLET01.AVT").size(), file("BULLET01.ANS").size());
}

INSTANTIATE_TEST_SUITE_P(
    Colours, AvatarScreen, ::testing::ValuesIn(kScreens),
    [](const auto& param) { return std::string(param.param.name); });

// A comparison that cannot fail proves nothing: Avatar files with one fault
// each must show another screen than the ANSI file.
struct FaultCase {
  const char* name;
  void (*spoil)(std::string& avatar);
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// The position of the first `what` after the first `after`.
std::size_t findAfter(const std::string& text, const std::string& what,
                      const std::string& after) {
  return text.find(what, text.find(after));
}

const FaultCase kFaults[] = {
    {"UsersInTheFrameColour",
     [](std::string& avt) {
       const std::size_t at = findAfter(avt, "\x16\x01\x06", "\xB4\r\n");
       avt[at + 2] = '\x03';
     }},
    {"RepeatOneShort",
     [](std::string& avt) {
       const std::size_t at = avt.find("\x19\xCD");
       avt[at + 2] = static_cast<char>(avt[at + 2] - 1);
     }},
    {"ALetterChanged",
     [](std::string& avt) { avt[avt.find("Ann")] = 'E'; }},
    {"BackgroundChanged",
     [](std::string& avt) {
       const std::size_t at = avt.find("\x16\x01\x07");
       avt[at + 2] = '\x17';
     }},
    {"NoAttributeAfterTheClear",
     [](std::string& avt) { avt.erase(1, 3); }},
};

class FaultyAvatar : public Renderings, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultyAvatar, ShowsAnotherScreenThanTheAnsiBulletin) {
  // A frame colour other than the 3 that ^L sets.
  settings.frameColour = 11;
  buildColourEscapes(settings);
  rankSmallBoard(*this);
  rank(0, {{57, "Ann Smith"}});
  settings.title = "Top";
  askForOutput(settings, OutputKind::Avatar);
  ASSERT_EQ(writeAll(), std::vector<BulletinResult>(3, BulletinResult::Written));
  std::string avatar = file("BULLET01.AVT");
  const Screen ansi = drawAnsi(file("BULLET01.ANS"));
  ASSERT_EQ(differences(ansi, drawAvatar(avatar)), std::vector<std::string>{});
  GetParam().spoil(avatar);
  EXPECT_NE(differences(ansi, drawAvatar(avatar)), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultyAvatar, ::testing::ValuesIn(kFaults),
    [](const auto& param) { return std::string(param.param.name); });

// Colour numbers that are no PC colour: drawn as the page draws their
// escapes, a foreground that is no ANSI colour code as light grey, a
// background of 8 or more (no background code) as black.
TEST_F(Renderings, ColourNumbersThatAreNoPcColourAreLightGreyOnBlack) {
  settings.frameColour = 20;
  settings.title1Colour = 65535;
  settings.usersColour = 16;
  settings.backgroundColour = 9;
  buildColourEscapes(settings);
  settings.title = "Odd";
  askForOutput(settings, OutputKind::Avatar);
  rank(0, {{57, "Ann"}});
  ASSERT_EQ(writeAll(), std::vector<BulletinResult>(3, BulletinResult::Written));
  const std::string avatar = file("BULLET01.AVT");
  EXPECT_EQ(avatar.substr(0, 4), "\x0C\x16\x01\x07");
  // TITLE2 (7) is light grey on black too: one attribute all through.
  EXPECT_EQ(avatar.find("\x16\x01", 4), avatar.size() - 3);
  const Screen screen = drawAvatar(avatar);
  EXPECT_EQ(screen.faults, std::vector<std::string>{});
  for (const auto& line : screen.lines) {
    for (const ScreenCell& cell : line) {
      EXPECT_EQ(cell.foreground, 7);
      EXPECT_EQ(cell.background, 0);
    }
  }
}

// Names and a title holding control bytes: every one a blank in the Avatar
// file, so that none acts as a code; the screen is that of the plain file.
TEST_F(Renderings, ControlBytesOfNamesAndTitleAreBlanks) {
  const std::string hostile[] = {
      "Form\x0C" "feed", "Attr\x16\x01\x0E" "x", "Rep\x19" "A\x40" "b",
      "Esc\x1b[2J\x1b[5m", "Nul\0in"s, "Cr\rLf\nDel\x7F" "Tab\t",
  };
  rank(0, {{6, hostile[0]}, {5, hostile[1]}, {4, hostile[2]}});
  rank(1, {{3, hostile[3]}, {2, hostile[4]}});
  rank(2, {{1, hostile[5]}});
  settings.title = "T\x0C\x16\x01\x19X\x03!";
  askForOutput(settings, OutputKind::Avatar);
  settings.rows = 10;
  ASSERT_EQ(writeAll(), std::vector<BulletinResult>(3, BulletinResult::Written));
  const Screen avatar = drawAvatar(file("BULLET01.AVT"));
  EXPECT_EQ(avatar.faults, std::vector<std::string>{});

  // The plain file's characters, with the title's control bytes as blanks.
  std::vector<std::string> plain = linesOf(file("BULLET01.ASC"));
  for (char& c : plain[1]) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  ASSERT_EQ(avatar.lines.size(), plain.size() + 1);  // and the last line end's
  for (std::size_t l = 0; l < plain.size(); ++l) {
    std::string shown;
    for (const ScreenCell& cell : avatar.lines[l]) shown += cell.character;
    EXPECT_EQ(shown, plain[l]) << l;
  }
  EXPECT_EQ(plain[5].substr(1, 23), "   6 Form feed" + repeat(' ', 9));
  EXPECT_EQ(plain[6].substr(1, 23), "   5 Attr   x" + repeat(' ', 10));
  EXPECT_EQ(plain[7].substr(1, 23), "   4 Rep A@b" + repeat(' ', 11));
  EXPECT_EQ(plain[5].substr(25, 26), "    3K Esc [2J [5m" + repeat(' ', 8));
  EXPECT_EQ(plain[6].substr(25, 26), "    2K Nul in" + repeat(' ', 13));
  EXPECT_EQ(plain[5].substr(52, 26), "    1K Cr Lf Del Tab " + repeat(' ', 5));
}

// ---- Its name --------------------------------------------------------------

struct AvatarNameCase {
  const char* name;
  std::string basePath;
  std::string avatarPath;  // as the AVATAR line gives it
  std::vector<std::string> directories;
  std::string written;  // where the file is found
};

void PrintTo(const AvatarNameCase& c, std::ostream* os) { *os << c.name; }

const AvatarNameCase kAvatarNames[] = {
    {"WithoutAValueBesideTheBulletins", "BULLET01", "", {}, "BULLET01.AVT"},
    {"WithoutAValueOnTheBasePath", "txt/top", "", {"TXT"}, "TXT/top.AVT"},
    {"Named", "BULLET01", "avatar.avt", {}, "avatar.avt"},
    {"NamedInADirectory", "BULLET01", "AVT\\TOPUSERS.AVT", {"AVT"}, "AVT/TOPUSERS.AVT"},
};

class AvatarName : public Renderings, public ::testing::WithParamInterface<AvatarNameCase> {};

TEST_P(AvatarName, IsWrittenAfterTheAnsiBulletin) {
  const AvatarNameCase& c = GetParam();
  for (const std::string& d : c.directories) fake.files.addDirectory(d);
  settings.bulletinBasePath = c.basePath;
  askForOutput(settings, OutputKind::Avatar, c.avatarPath);
  rankSmallBoard(*this);
  ASSERT_EQ(writeAll(), std::vector<BulletinResult>(3, BulletinResult::Written))
      << fake.output.text;
  EXPECT_EQ(fake.output.text, "");
  ASSERT_TRUE(fake.files.exists(c.written));
  EXPECT_EQ(differences(drawAnsi(file(c.basePath == "BULLET01" ? "BULLET01.ANS"
                                                                : "TXT/top.ANS")),
                        drawAvatar(file(c.written))),
            std::vector<std::string>{});
  EXPECT_EQ(fake.files.openHandles(), 3);  // the index files alone
}

INSTANTIATE_TEST_SUITE_P(
    Names, AvatarName, ::testing::ValuesIn(kAvatarNames),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(Renderings, WithoutTheWordNoAvatarBulletin) {
  rankSmallBoard(*this);
  ASSERT_EQ(writeAll(), std::vector<BulletinResult>(2, BulletinResult::Written));
  EXPECT_FALSE(fake.files.exists("top.avt"));
  EXPECT_FALSE(fake.files.exists("BULLET01.AVT"));
}

// Names the Avatar bulletin may not have, and one it cannot be written
// under: "Open error", the file at the name as it was, the other files
// written.
struct RefusedAvatarCase {
  const char* name;
  std::string avatarPath;
  std::string untouched;  // a file that must keep its bytes, if any
  void (*setUp)(FakeFileSystem&);
};

void PrintTo(const RefusedAvatarCase& c, std::ostream* os) { *os << c.name; }

const RefusedAvatarCase kRefusedAvatars[] = {
    {"TheUserFile", "users.bbs", "USERS.BBS", nullptr},
    {"TheControlFile", "Brimlow.Ctl", "BRIMLOW.CTL", nullptr},
    {"AnIndexFile", "calls.blw", "CALLS.BLW", nullptr},
    {"AnIndexFileOfAChosenColumn", "POSTS.BLW", "POSTS.BLW", nullptr},
    {"ThePlainBulletin", "BULLET01.ASC", "", nullptr},
    {"TheAnsiBulletin", "bullet01.ans", "", nullptr},
    {"ALinkToTheUserFile", "TOP.AVT", "USERS.BBS",
     [](FakeFileSystem& files) { files.addSymbolicLink("TOP.AVT", "USERS.BBS"); }},
    {"AMissingDirectory", "AVT\\TOP.AVT", "", nullptr},
    {"AReadOnlyFile", "TOP.AVT", "TOP.AVT",
     [](FakeFileSystem& files) {
       files.addFile("TOP.AVT", "last night's bulletin");
       files.node("TOP.AVT").writable = false;
     }},
};

class RefusedAvatar : public Renderings,
                      public ::testing::WithParamInterface<RefusedAvatarCase> {};

TEST_P(RefusedAvatar, IsAnOpenErrorAndTheOthersAreWritten) {
  const RefusedAvatarCase& c = GetParam();
  if (c.setUp) c.setUp(fake.files);
  if (c.avatarPath == "POSTS.BLW") columns({kCalls, kPosts, kUp});
  askForOutput(settings, OutputKind::Avatar, c.avatarPath);
  askForOutput(settings, OutputKind::Page);
  rankSmallBoard(*this);
  const std::string before = c.untouched.empty() ? "" : file(c.untouched);
  EXPECT_EQ(writeAll(), (std::vector<BulletinResult>{
                            BulletinResult::Written, BulletinResult::Written,
                            BulletinResult::NotOpened, BulletinResult::Written}));
  EXPECT_EQ(fake.output.text, "Open error on " + c.avatarPath + ".\n");
  if (!c.untouched.empty()) {
    EXPECT_EQ(file(c.untouched), before);
  }
  EXPECT_TRUE(fake.files.exists("BULLET01.HTM"));
  for (const std::string& path : fake.files.paths()) {
    EXPECT_EQ(path.find(".brimlow-"), std::string::npos) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedAvatar, ::testing::ValuesIn(kRefusedAvatars),
    [](const auto& param) { return std::string(param.param.name); });

// The page comes after the Avatar bulletin and may not overwrite it.
TEST_F(Renderings, PageThatReachesTheAvatarBulletinIsRefused) {
  rankSmallBoard(*this);
  askForOutput(settings, OutputKind::Avatar);
  askForOutput(settings, OutputKind::Page, "bullet01.avt");
  EXPECT_EQ(writeAll(), (std::vector<BulletinResult>{
                            BulletinResult::Written, BulletinResult::Written,
                            BulletinResult::Written, BulletinResult::NotOpened}));
  EXPECT_EQ(fake.output.text, "Open error on bullet01.avt.\n");
  EXPECT_EQ(drawAvatar(file("BULLET01.AVT")).faults, std::vector<std::string>{});
  EXPECT_EQ(file("BULLET01.AVT").substr(0, 1), "\x0C");
}

TEST_F(Renderings, PageMayTakeTheAvatarNameWhenThereIsNoAvatarBulletin) {
  rankSmallBoard(*this);
  askForOutput(settings, OutputKind::Page, "BULLET01.AVT");
  EXPECT_EQ(writeAll(), std::vector<BulletinResult>(3, BulletinResult::Written));
  EXPECT_EQ(file("BULLET01.AVT").substr(0, 15), "<!DOCTYPE html>");
}

// A full disk under the Avatar bulletin ends the run as under the others.
TEST_F(Renderings, FullDiskUnderTheAvatarBulletinKeepsLastNightsFile) {
  rankSmallBoard(*this);
  fake.files.addFile("BULLET01.AVT", "last night's bulletin");
  fake.files.faults("BULLET01.AVT").capacity = 500;
  askForOutput(settings, OutputKind::Avatar);
  askForOutput(settings, OutputKind::Page);
  const std::vector<BulletinResult> results = writeAll();
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[2], BulletinResult::RunEnds);
  EXPECT_EQ(fake.output.text, "Write Error on BULLET01.AVT.\n");
  EXPECT_EQ(file("BULLET01.AVT"), "last night's bulletin");
  EXPECT_GT(fake.files.faultsInjected(), 0);
}

// Each bulletin before it reads the three records of the first column;
// the Avatar bulletin's first read fails and ends the run, last night's
// file staying whole.
TEST_F(Renderings, IndexReadFailureWhileWritingTheAvatarBulletinEndsTheRun) {
  rankSmallBoard(*this);
  fake.files.addFile("BULLET01.AVT", "last night's bulletin");
  fake.files.faults(indexFileName(settings.columns[0])).failReadCall = 7;
  askForOutput(settings, OutputKind::Avatar);
  const std::vector<BulletinResult> results = writeAll();
  EXPECT_EQ(results, (std::vector<BulletinResult>{BulletinResult::Written,
                                                  BulletinResult::Written,
                                                  BulletinResult::RunEnds}));
  EXPECT_EQ(fake.output.text, "Read Error on CALLS.BLW.\n");
  EXPECT_EQ(fake.files.faultsInjected(), 1);
  EXPECT_EQ(file("BULLET01.AVT"), "last night's bulletin");
  EXPECT_TRUE(fake.files.exists("BULLET01.ANS"));
}

}  // namespace
}  // namespace brimlow::testing

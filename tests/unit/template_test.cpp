// Templates: the SysOp's art with placeholders, parsed into art and
// placeholders with the notes of the texts that are none, the places they
// need read from the index files, and the targets written from them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bulletin/template.h"
#include "platform/block_file.h"
#include "rank/index_file.h"
#include "support/expected.h"
#include "support/fake_host.h"

namespace brimlow::testing {
namespace {

// A user's place is the position in the list, the first being place 1. Nothing here sorts the
// rows, so a board must list them in the order its index file is to hold.
struct Ranked {
  std::uint32_t statistic;
  std::string name;  // at most 35 bytes
};

// The board of most cases: three callers, two downloaders, no uploader,
// posters whose names hold "@" and a placeholder, file downloaders with
// control bytes in their names, the largest 32-bit count. The names'
// fields end in blanks, as the ranking writes them.
const std::array<std::vector<Ranked>, kTemplateRankings> kBoard = {{
    {{23817, "Dana Whitlock"}, {10482, "Running Bear"}, {1930, "Sally Forth"}},
    {{41236, "Running Bear"}, {7, "Kim Tanaka"}},
    {},
    {{873, "sysop@board.org"}, {522, "@TITLE@ @CALLS.1.NAME@"}},
    {{2871, std::string("\x1B[2J\x07Zap\x00", 9)}, {12, "Bell\x07\x07"},
     {11, std::string("\x16\x01\x0C", 3)}},
    {{4294967295u, "Bartholomew J. Higginbotham-Fairfax"}},
}};

// The title is 19 bytes long, which the width cases count on: "@title:21@" gains two blanks and
// "@Title:9@" keeps "The Rusty".
const TemplateFacts kFacts = {"The Rusty Modem BBS", {1996, 12, 19, 23, 58}, ""};

// Expected notes begin with this name, since noted() puts it before the line and column.
constexpr std::string_view kSourceName = "TOP10.TPL";

// A template of the board above, parsed, its places read from the index
// files of the fake host (40-byte records unless the format says else).
struct Rendered {
  std::string target;
  std::vector<std::string> notes;
  std::string output;  // standard output of the reads
};

// Builds index files in memory from a board, then runs a source through parsing, gathering of
// places, reading and writing. The files are written by the constructor and opened as late as
// read(), so a test can replace a file or set how it reads between the two.
class TemplateBoard {
 public:
  explicit TemplateBoard(UserFileFormat format = UserFileFormat::Ra2,
                         const std::array<std::vector<Ranked>, kTemplateRankings>& board = kBoard)
      : format_(format) {
    // The list's index is cast to the ranking, so the six lists of a board must stand in the order
    // of RankCategory's values. A ranking without users still gets a file, an empty one: read()
    // takes a file that doesn't open as a failure, while an empty file just has no places.
    for (std::size_t r = 0; r < kTemplateRankings; ++r) {
      std::string bytes;
      for (const Ranked& user : board[r]) bytes += record(user.statistic, user.name);
      files_.addFile(indexFileName(static_cast<RankCategory>(r)), bytesOf(bytes));
    }
  }

  // The cast keeps the low 16 bits of a count, so boards for the short records must stay at 65535
  // or below; 65536 would be written as 0.
  std::string record(std::uint32_t statistic, const std::string& name) const {
    return format_ == UserFileFormat::Ra2
               ? wideIndexBytes(statistic, name)
               : indexBytes(static_cast<std::uint16_t>(statistic), name);
  }

  FakeFileSystem& files() { return files_; }

  // Reads every place of `records` from the index files; false as the
  // first failing read returns.
  bool read(TemplateRecords& records) {
    for (std::size_t r = 0; r < kTemplateRankings; ++r) {
      const auto ranking = static_cast<RankCategory>(r);
      // A ranking that no added template names is passed over before its file is opened, so its
      // file need not even exist.
      if (!records.needs(ranking)) continue;
      std::unique_ptr<File> file = files_.openReadOnly(indexFileName(ranking));
      // The null test comes first because the next operand dereferences the file. Messages of a
      // failing read go to output_, where render() finds them for its own failure text.
      if (!file || !records.read(ranking, *file, format_, output_)) return false;
    }
    return true;
  }

  // The steps depend on each other: the places are known after parsing, must be added before the
  // read, and must be read before the target is written. The notes come from the parse alone.
  Rendered render(const std::string& source, const TemplateFacts& facts = kFacts,
                  std::size_t bufferSize = 4096) {
    Rendered rendered;
    const Template parsed = Template::parse(kSourceName, source, rendered.notes);
    TemplateRecords records;
    records.add(parsed);
    // EXPECT and not ASSERT, as GoogleTest's ASSERT macros return without a value and so can't
    // stand in a function that returns a Rendered. After a failed read the rendering therefore
    // goes on, and the test is already marked as failed.
    EXPECT_TRUE(read(records)) << output_.text;
    std::vector<char> buffer(bufferSize);
    // Pieces may end anywhere, even inside a name, so they are joined before anything is compared.
    // Returning true asks for the next piece; false would end the rendering.
    EXPECT_TRUE(renderTemplate(parsed, records, facts, buffer, [&](std::string_view piece) {
      rendered.target += piece;
      return true;
    }));
    // The output belongs to the board and is not cleared, so a second render() on one board would
    // also return the text of the first one's reads.
    rendered.output = output_.text;
    return rendered;
  }

 private:
  UserFileFormat format_;
  FakeFileSystem files_;
  CollectingOutput output_;
};

// The name becomes the end of the GoogleTest test name, so it must be unique in its table and hold
// letters, digits or underscores. Source and target are std::string so that a case with NUL bytes
// can give its length.
struct RenderCase {
  const char* name;
  std::string source;
  std::string target;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the struct as a dump of raw bytes.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

// Exactly 35 bytes, the longest name a record takes. It must stay above the table that uses it:
// globals of one source file are initialized from top to bottom, and the table would otherwise
// copy a string not yet constructed.
const std::string kFarName = "Bartholomew J. Higginbotham-Fairfax";

// The brackets make blanks at either end of a text visible. "Dana Whitlock" has 13 bytes, so width
// 16 adds 3 blanks after it and width 79 adds 66, while "7K" at width 4 gets its 2 blanks in
// front. Some literals are split in two because an escape takes every digit it can: "\xCD"
// directly before "Dana" would swallow the "Da", and "\0" before "23:58" would swallow the "23".
const RenderCase kPlaceholders[] = {
    // Names: their own length, or the width, cut or filled after them.
    {"Name", "[@CALLS.1.NAME@]", "[Dana Whitlock]"},
    {"NameWidened", "[@CALLS.1.NAME:16@]", "[Dana Whitlock   ]"},
    {"NameCut", "[@CALLS.1.NAME:4@]", "[Dana]"},
    {"NameOfItsOwnWidth", "[@CALLS.2.NAME:12@]", "[Running Bear]"},
    {"NameWidthOne", "[@CALLS.3.NAME:1@]", "[S]"},
    {"NameWidth79", "[@CALLS.1.NAME:79@]", "[Dana Whitlock" + std::string(66, ' ') + "]"},
    {"NameOf35Characters", "[@FILESUP.1.NAME@]", "[" + kFarName + "]"},
    {"NameOf35CharactersCut", "[@FILESUP.1.NAME:11@]", "[Bartholomew]"},
    {"AnyLetterCase", "[@calls.2.Name@|@Posts.1.nAmE@]", "[Running Bear|sysop@board.org]"},
    {"PlaceWithLeadingZeros", "[@CALLS.0003.NAME@]", "[Sally Forth]"},
    // Values: decimal, "K" after kilobytes, right-aligned, whole when wider.
    {"Value", "[@CALLS.1.VALUE@]", "[23817]"},
    {"ValueWidened", "[@CALLS.3.VALUE:6@]", "[  1930]"},
    {"ValueOfItsOwnWidth", "[@CALLS.1.VALUE:5@]", "[23817]"},
    {"ValueWiderThanItsWidth", "[@CALLS.1.VALUE:2@]", "[23817]"},
    {"Kilobytes", "[@DOWNLOADS.1.VALUE@]", "[41236K]"},
    {"KilobytesWidened", "[@DOWNLOADS.2.VALUE:4@]", "[  7K]"},
    {"KilobytesWiderThanItsWidth", "[@DOWNLOADS.1.VALUE:1@]", "[41236K]"},
    {"Posts", "[@POSTS.2.VALUE@]", "[522]"},
    {"FilesDown", "[@FILESDOWN.1.VALUE:5@]", "[ 2871]"},
    {"WidestValue", "[@FILESUP.1.VALUE@]", "[4294967295]"},
    {"WidestValueWidened", "[@FILESUP.1.VALUE:12@]", "[  4294967295]"},
    // Places beyond the ranked users: blanks of the width, or nothing.
    {"NameBeyond", "[@CALLS.4.NAME@]", "[]"},
    {"NameBeyondWidened", "[@CALLS.4.NAME:7@]", "[       ]"},
    {"ValueBeyond", "[@DOWNLOADS.3.VALUE@]", "[]"},
    {"ValueBeyondWidened", "[@DOWNLOADS.3.VALUE:6@]", "[      ]"},
    {"RankingWithoutUsers", "[@UPLOADS.1.NAME@|@UPLOADS.1.VALUE:3@]", "[|   ]"},
    {"LastPlace", "[@CALLS.32000.NAME:2@|@CALLS.32000.VALUE@]", "[  |]"},
    // Names with control bytes and "@": the bytes as blanks, the blanks
    // that end the name dropped, nothing inserted scanned again.
    {"ControlBytesAsBlanks", "[@FILESDOWN.1.NAME@]", "[ [2J Zap]"},
    {"ControlBytesEndingTheName", "[@FILESDOWN.2.NAME@]", "[Bell]"},
    {"ControlBytesEndingTheNameWidened", "[@FILESDOWN.2.NAME:6@]", "[Bell  ]"},
    {"OnlyControlBytes", "[@FILESDOWN.3.NAME@|@FILESDOWN.3.NAME:2@]", "[|  ]"},
    {"AtInAName", "[@POSTS.1.NAME@]", "[sysop@board.org]"},
    {"PlaceholderInANameStaysAsItIs", "[@POSTS.2.NAME@]", "[@TITLE@ @CALLS.1.NAME@]"},
    // The run's texts.
    {"Title", "[@TITLE@]", "[The Rusty Modem BBS]"},
    {"TitleWidened", "[@title:21@]", "[The Rusty Modem BBS  ]"},
    {"TitleCut", "[@Title:9@]", "[The Rusty]"},
    {"Date", "[@DATE@]", "[12-19-96]"},
    {"DateWidened", "[@DATE:10@]", "[12-19-96  ]"},
    {"DateCut", "[@date:5@]", "[12-19]"},
    {"Time", "[@TIME@]", "[23:58]"},
    {"TimeWidened", "[@TIME:7@]", "[23:58  ]"},
    {"TimeCut", "[@Time:2@]", "[23]"},
    {"Period", "[@PERIOD@]", "[]"},
    {"PeriodWidened", "[@PERIOD:4@]", "[    ]"},
    // Every other byte as it stands, line ends and escapes included.
    {"ArtAround", "\x1B[2J\x1B[1;33m\xC9\xCD@CALLS.1.NAME:5@\xCD\xBB\r\n\x1A",
     "\x1B[2J\x1B[1;33m\xC9\xCD" "Dana \xCD\xBB\r\n\x1A"},
    {"NulBytesInArt", std::string("\0@TIME@\0", 8), std::string("\0" "23:58\0", 7)},
    {"AdjacentPlaceholders", "@TITLE@@DATE@@TIME@", "The Rusty Modem BBS12-19-9623:58"},
    {"ClosingAtTakenByThePlaceholder", "@TITLE@DATE@", "The Rusty Modem BBSDATE@"},
    {"EmptySource", "", ""},
    {"OnlyArt", "No placeholder here.\r\n", "No placeholder here.\r\n"},
};

class Placeholder : public ::testing::TestWithParam<RenderCase> {};

// Every row must also leave no note and print nothing, so a placeholder that gives the right text
// but is reported as art still fails.
TEST_P(Placeholder, IsReplacedByItsText) {
  const RenderCase& c = GetParam();
  TemplateBoard board;
  const Rendered rendered = board.render(c.source);
  EXPECT_EQ(rendered.target, c.target);
  // The message is evaluated only if the check fails, which is when there is at least one note;
  // front() is thus not called on an empty vector.
  EXPECT_TRUE(rendered.notes.empty()) << rendered.notes.front();
  EXPECT_EQ(rendered.output, "");
}

// The lambda names each test after its row, as in
// Templates/Placeholder.IsReplacedByItsText/NameCut, in place of a bare index that would shift
// when rows are added.
INSTANTIATE_TEST_SUITE_P(Templates, Placeholder, ::testing::ValuesIn(kPlaceholders),
                         [](const auto& param) { return std::string(param.param.name); });

// Texts that are art, with the notes they get (none for a text that is
// not of the placeholders' shape).
struct ArtCase {
  const char* name;
  std::string source;
  std::string target;  // empty: the source as it stands
  std::vector<std::string> notes;
};

void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.name; }

// Gives the whole note, so the wording is kept in one place for both tables and single tests. The
// text is passed as the note shows it, already cut if it is long; line and column default to a
// text that opens the source.
std::string noted(const std::string& text, unsigned line = 1, unsigned column = 1) {
  return std::string(kSourceName) + ", line " + std::to_string(line) + ", column " +
         std::to_string(column) + ": " + text + " is no placeholder; it stands as written.";
}

// A note shows up to 32 bytes of its text: "@" with 30 letters and the closing "@" fits, while "@"
// with 40 letters is cut after 32 bytes and gets "...". The long numbers guard against overflow:
// 4294967297 is 2^32 + 1 and would become a valid width of 1 if it wrapped at 32 bits. Columns
// count from the text's first "@": "\x1B[1;33m" is 7 bytes, so what follows it stands in column 8.
const ArtCase kArt[] = {
    // Not of the shape: no note.
    {"LoneAt", "@", "", {}},
    {"AtsAlone", "@ @@ @@@", "", {}},
    {"MailAddress", "sysop@board.org", "", {}},
    {"MailAddressBeforeAPlaceholder", "sysop@board.org @TIME@", "sysop@board.org 23:58", {}},
    {"AtAfterAWord", "Write to sysop@ the board", "", {}},
    {"NoWord", "@.1.NAME@ @:5@ @5@", "", {}},
    {"PlaceWithoutItsField", "@CALLS.1@", "", {}},
    {"PlaceNotDigits", "@CALLS.one.NAME@ @CALLS.-1.NAME@", "", {}},
    {"EmptyPlace", "@CALLS..NAME@", "", {}},
    {"EmptyWidth", "@TITLE:@ @CALLS.1.NAME:@", "", {}},
    {"WidthNotDigits", "@TITLE:x@ @TITLE:+5@", "", {}},
    {"TwoWidths", "@TITLE:5:6@", "", {}},
    {"BlankInside", "@CALLS. 1.NAME@ @TITLE @", "", {}},
    {"SpanningALineEnd", "@CALLS.1.\r\nNAME@ @TITLE\r\n@", "", {}},
    {"SpanningALineFeed", "@TI\nTLE@", "", {}},
    {"CutByTheEndOfTheFile", "Top: @CALLS.1.NAME:20", "", {}},
    {"CutAfterItsWord", "@TITLE", "", {}},
    {"CodePage437LettersAreNoLetters", "@TITL\x90@", "", {}},
    // Of the shape, but no placeholder: a note each.
    {"UnknownWord", "@SYSOP@", "", {noted("@SYSOP@")}},
    {"RankingWithoutPlace", "@CALLS@", "", {noted("@CALLS@")}},
    {"UnknownRanking", "@BYTES.1.NAME@", "", {noted("@BYTES.1.NAME@")}},
    {"UnknownField", "@CALLS.1.SCORE@", "", {noted("@CALLS.1.SCORE@")}},
    {"RunWordWithPlace", "@TITLE.1.NAME@", "", {noted("@TITLE.1.NAME@")}},
    {"NameWithoutPlace", "@NAME@", "", {noted("@NAME@")}},
    {"PlaceZero", "@CALLS.0.NAME@", "", {noted("@CALLS.0.NAME@")}},
    {"Place32001", "@POSTS.32001.VALUE@", "", {noted("@POSTS.32001.VALUE@")}},
    {"PlaceOfManyDigits", "@POSTS.99999999999999999999.VALUE@", "",
     {noted("@POSTS.99999999999999999999.VALU...")}},
    {"WidthZero", "@TITLE:0@", "", {noted("@TITLE:0@")}},
    {"Width80", "@CALLS.1.NAME:80@", "", {noted("@CALLS.1.NAME:80@")}},
    {"WidthOfManyDigits", "@DATE:4294967297@", "", {noted("@DATE:4294967297@")}},
    {"LowerCaseAsWritten", "@sysop.1.name@", "", {noted("@sysop.1.name@")}},
    {"LongWordCut", "@" + std::string(40, 'A') + "@", "",
     {noted("@" + std::string(31, 'A') + "...")}},
    {"LongestShownWhole", "@" + std::string(30, 'B') + "@", "",
     {noted("@" + std::string(30, 'B') + "@")}},
    // The "@" that ended a text may begin the next placeholder.
    {"EndingAtBeginsAPlaceholder", "sysop@board@TITLE@", "sysop@boardThe Rusty Modem BBS",
     {noted("@board@", 1, 6)}},
    {"ChainOfTexts", "@a@b@TIME@", "@a@b23:58", {noted("@a@"), noted("@b@", 1, 3)}},
    {"DoubledAt", "@@TIME@", "@23:58", {}},
    // Lines end at LF; columns count bytes from 1, escapes and CRs included.
    {"SecondLine", "Top users\r\n  @FOO@", "", {noted("@FOO@", 2, 3)}},
    {"AfterEscapes", "\x1B[1;33m@FOO@", "", {noted("@FOO@", 1, 8)}},
    {"TabIsOneByte", "\t@FOO@", "", {noted("@FOO@", 1, 2)}},
    {"LoneCrIsNoLineEnd", "a\rb@FOO@", "", {noted("@FOO@", 1, 4)}},
    {"ManyLines", "\n\n\n@A@\n\n@B@ @C@\r\n", "",
     {noted("@A@", 4, 1), noted("@B@", 6, 1), noted("@C@", 6, 5)}},
    {"EmptyLines", "@TITLE@\n\n\n\n@X@", "The Rusty Modem BBS\n\n\n\n@X@", {noted("@X@", 5, 1)}},
};

class Art : public ::testing::TestWithParam<ArtCase> {};

TEST_P(Art, StandsAsWrittenWithItsNotes) {
  const ArtCase& c = GetParam();
  TemplateBoard board;
  const Rendered rendered = board.render(c.source);
  // An empty target stands for the source, so most rows need not repeat it. A row can't expect a
  // non-empty source to vanish, as its empty target would be read the other way.
  EXPECT_EQ(rendered.target, c.target.empty() ? c.source : c.target);
  // The vectors are compared whole, so the order of the notes, their number and their positions
  // count as well as their words.
  EXPECT_EQ(rendered.notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Templates, Art, ::testing::ValuesIn(kArt),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TemplateNotes, CountTheTextsBeyondTheirLimit) {
  std::string source;
  // One text per line, so the text of round i stands on line i + 1 in column 1.
  for (int i = 0; i < 25; ++i) source += "@X@\n";
  std::vector<std::string> notes;
  Template::parse(kSourceName, source, notes);
  ASSERT_EQ(notes.size(), kMaxTemplateNotes + 1);
  EXPECT_EQ(notes.front(), noted("@X@", 1, 1));
  EXPECT_EQ(notes[kMaxTemplateNotes - 1], noted("@X@", 20, 1));
  EXPECT_EQ(notes.back(), "TOP10.TPL: 5 more texts are no placeholders; they stand as written.");
}

TEST(TemplateNotes, ShowTheSourceNameWithoutControlBytes) {
  std::vector<std::string> notes;
  // The name is shown in a message on the screen, so the escape and the bell in it become blanks
  // while the printable "[2J" stays.
  Template::parse("ART\x1B[2J\x07.TPL", "@FOO@", notes);
  EXPECT_EQ(notes, std::vector<std::string>{
                       "ART [2J .TPL, line 1, column 1: @FOO@ is no placeholder; it "
                       "stands as written."});
}

TEST(TemplateNotes, OneForEachTextSharingItsAts) {
  std::string source;
  for (int i = 0; i < 20; ++i) source += "@X";
  source += "@";  // "@X@X@...@X@": twenty texts, each "@" ending one and beginning the next
  std::vector<std::string> notes;
  Template::parse(kSourceName, source, notes);
  // Twenty texts reach the limit without passing it, so no closing note with a count follows.
  ASSERT_EQ(notes.size(), kMaxTemplateNotes);
  // Each text begins two bytes after the one before, so text n starts in column 2n - 1, and the
  // twentieth in column 39.
  EXPECT_EQ(notes.back(), noted("@X@", 1, 39));
}

// Which rankings a template names and the places it needs, in the order
// in which the index files are best read.
TEST(TemplatePlaces, AreEachNamedOnceInRankingAndPlaceOrder) {
  std::vector<std::string> notes;
  const Template parsed = Template::parse(
      kSourceName,
      "@POSTS.3.NAME@ @CALLS.10.VALUE:5@ @calls.2.name@ @POSTS.3.VALUE@ @CALLS.0.NAME@ "
      "@FILESUP.0010.NAME@ @UPLOADS.1.SCORE@ @TITLE@ @CALLS.2.VALUE@ @FILESUP.9.VALUE@",
      notes);
  // The two notes are for "@CALLS.0.NAME@", whose place is out of range, and "@UPLOADS.1.SCORE@",
  // whose field is unknown. Neither may add a place below.
  EXPECT_EQ(notes.size(), 2u);
  // Places are ordered by number and not by their digits: 2 comes before 10, and "0010" is place
  // 10, after 9. Place 2 of the callers and place 3 of the posters are asked for twice, by name
  // and by value, and are listed once.
  const std::vector<RankingPlace> expected = {{RankCategory::Callers, 2},
                                              {RankCategory::Callers, 10},
                                              {RankCategory::Posters, 3},
                                              {RankCategory::FilesUp, 9},
                                              {RankCategory::FilesUp, 10}};
  EXPECT_EQ(parsed.places(), expected);
  EXPECT_TRUE(parsed.names(RankCategory::Callers));
  EXPECT_FALSE(parsed.names(RankCategory::Downloaders));
  EXPECT_FALSE(parsed.names(RankCategory::Uploaders));  // only in a note's text
  EXPECT_TRUE(parsed.names(RankCategory::Posters));
  EXPECT_FALSE(parsed.names(RankCategory::FilesDown));
  EXPECT_TRUE(parsed.names(RankCategory::FilesUp));
  // Ten texts less the two noted ones. Repeated places count again here, and "@TITLE@" counts
  // although it needs no place.
  EXPECT_EQ(parsed.placeholders().size(), 8u);
}

TEST(TemplatePlaces, OfTheRunsTextsNameNoRanking) {
  std::vector<std::string> notes;
  const Template parsed = Template::parse(kSourceName, "@TITLE@ @DATE@ @TIME@ @PERIOD@", notes);
  EXPECT_TRUE(parsed.places().empty());
  // With no ranking named, a run with such a template has no index file to open.
  for (std::size_t r = 0; r < kTemplateRankings; ++r) {
    EXPECT_FALSE(parsed.names(static_cast<RankCategory>(r)));
  }
}

TEST(TemplatePlaces, OfSeveralTemplatesAreGatheredOnce) {
  std::vector<std::string> notes;
  const Template first = Template::parse("A", "@POSTS.1.NAME@ @CALLS.3.NAME@", notes);
  const Template second = Template::parse("B", "@CALLS.3.VALUE@ @CALLS.1.NAME@", notes);
  TemplateRecords records;
  records.add(first);
  records.add(second);
  // Adding the same template again must change nothing. The place shared by both templates, the
  // third caller, must also be kept once.
  records.add(first);
  const std::vector<RankingPlace> expected = {
      {RankCategory::Callers, 1}, {RankCategory::Callers, 3}, {RankCategory::Posters, 1}};
  EXPECT_EQ(records.places(), expected);
  EXPECT_TRUE(records.needs(RankCategory::Callers));
  EXPECT_TRUE(records.needs(RankCategory::Posters));
  EXPECT_FALSE(records.needs(RankCategory::Downloaders));

  // Both targets come from the one reading.
  TemplateBoard board;
  ASSERT_TRUE(board.read(records));
  std::string target;
  // Shorter buffers than the target would do as well; the buffer is reused because nothing of the
  // first rendering is needed once its pieces are handed over.
  std::array<char, 64> buffer;
  auto collect = [&](std::string_view piece) {
    target += piece;
    return true;
  };
  ASSERT_TRUE(renderTemplate(first, records, kFacts, buffer, collect));
  ASSERT_TRUE(renderTemplate(second, records, kFacts, buffer, collect));
  // The two targets meet without a separator, hence "Sally Forth1930": the first ends with the
  // name of the third caller and the second begins with that caller's count.
  EXPECT_EQ(target, "sysop@board.org Sally Forth1930 Dana Whitlock");
}

// The 38-byte records of the 158-byte user files: 16-bit counts.
TEST(TemplateRecordsOf38Bytes, ShowTheirCountsAndNames) {
  // 65535 is the largest count 16 bits hold; it must come back unsigned and with its "K" among the
  // downloaders. The third caller is beyond the list and gives two blanks.
  const std::array<std::vector<Ranked>, kTemplateRankings> board = {{
      {{65535, "Dana Whitlock"}, {1, "Running Bear"}},
      {{65535, "Kim Tanaka"}},
      {}, {}, {}, {},
  }};
  TemplateBoard quick(UserFileFormat::QuickBbs, board);
  const Rendered rendered = quick.render(
      "@CALLS.1.VALUE@ @CALLS.1.NAME@|@CALLS.2.VALUE:3@ @CALLS.2.NAME@|"
      "@DOWNLOADS.1.VALUE@|@CALLS.3.NAME:2@|");
  EXPECT_EQ(rendered.target, "65535 Dana Whitlock|  1 Running Bear|65535K|  |");
}

// Under NAMES ALIAS the index files hold the handles; the template shows
// them as it shows names.
TEST(TemplateRecordsOfHandles, ShowTheHandles) {
  UserRecord user;
  const std::string name = "John Smith";
  const std::string handle = "The \x1BZapper";
  // Names are kept as a length and a fixed array without a terminator, so the length must be set
  // along with the bytes.
  user.nameLength = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), user.name.begin());
  user.handleLength = static_cast<std::uint8_t>(handle.size());
  std::copy(handle.begin(), handle.end(), user.handle.begin());
  RunSettings settings;
  settings.format = UserFileFormat::Ra2;
  // This switch makes copyIndexName take the handle. The name is filled in too, so that taking the
  // wrong one would show as "John Smith" in the target.
  settings.showAliases = true;
  IndexRecord record = makeIndexRecord(300);
  copyIndexName(record, user, settings);
  std::uint8_t bytes[kLongestIndexRecordSize];
  encodeIndexRecord(record, UserFileFormat::Ra2, bytes);

  TemplateBoard board(UserFileFormat::Ra2, {});
  // Replaces the empty file that the constructor wrote for the callers. Just the bytes of one
  // record go in, even where the buffer is longer, as anything after them would belong to a second
  // record.
  board.files().addFile("CALLS.BLW", Bytes(bytes, bytes + kRa2Layout.indexRecordSize));
  // The handle has 11 bytes with its escape, which becomes a blank inside the text and is
  // therefore kept. Width 12 adds one more at the end, in front of the blank between the
  // placeholders.
  EXPECT_EQ(board.render("@CALLS.1.NAME@ @CALLS.1.NAME:12@ @CALLS.1.VALUE@").target,
            "The  Zapper The  Zapper  300");
}

// The index files are read once, first place first: near places through
// the file's block (64 KiB, 1638 records of 40 bytes), far ones sought.
struct ReadCase {
  const char* name;
  std::string source;
  std::string target;
  // An exact count and not an upper limit: fewer reads than expected fail the test too.
  int hostReads;  // of CALLS.BLW
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// 8000 callers, each named by their place.
std::array<std::vector<Ranked>, kTemplateRankings> manyCallers() {
  std::array<std::vector<Ranked>, kTemplateRankings> board;
  for (std::uint32_t place = 1; place <= 8000; ++place) {
    // Counts fall by one from place to place, so a value tells which record was read: 8500 can
    // only be place 1500. The subtraction stays positive, as the last place gives 2000.
    board[0].push_back({10000 - place, "Caller " + std::to_string(place)});
  }
  return board;
}

// Place n starts at byte (n - 1) * 40. Place 1500 starts at 59960, inside the first 65536 bytes,
// but place 1700 starts at 67960 and needs a second block. Place 4000 starts at 159960, in the
// third block, so a single read proves that the file was sought and not read through. After the
// end is found at place 8001, place 32000 costs no further read.
const ReadCase kReads[] = {
    {"TopTenInOneBlock",
     "@CALLS.1.NAME@ @CALLS.2.NAME@ @CALLS.3.NAME@ @CALLS.4.NAME@ @CALLS.5.NAME@ "
     "@CALLS.6.NAME@ @CALLS.7.NAME@ @CALLS.8.NAME@ @CALLS.9.NAME@ @CALLS.10.VALUE@",
     "Caller 1 Caller 2 Caller 3 Caller 4 Caller 5 Caller 6 Caller 7 Caller 8 Caller 9 9990",
     1},
    {"EachPlaceReadOnce",
     "@CALLS.10.VALUE@ @CALLS.1.NAME@ @CALLS.10.NAME@ @CALLS.1.VALUE@ @CALLS.1.NAME:3@",
     "9990 Caller 1 Caller 10 9999 Cal", 1},
    {"NearPlacesReadOn", "@CALLS.1.VALUE@ @CALLS.1500.VALUE@ @CALLS.1700.VALUE@",
     "9999 8500 8300", 2},
    {"FarPlaceSought", "@CALLS.4000.NAME@", "Caller 4000", 1},
    {"FarPlacesSoughtInTurn", "@CALLS.2.VALUE@ @CALLS.2500.VALUE@ @CALLS.5000.VALUE@",
     "9998 7500 5000", 3},
    // The block that reaches the end takes a second read, which finds it.
    {"BeyondTheLast", "@CALLS.8000.VALUE@ @CALLS.8001.VALUE:4@ @CALLS.32000.NAME:2@",
     "2000        ", 2},
};

class IndexReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IndexReads, ReadEachPlaceOnceInFewBlocks) {
  const ReadCase& c = GetParam();
  TemplateBoard board(UserFileFormat::Ra2, manyCallers());
  // Must come before render(), which opens the file and reads it; the expected counts hold for
  // this block size.
  board.files().readInBlocks(kFileBlockSize, kFileBlockSize);
  const Rendered rendered = board.render(c.source);
  EXPECT_EQ(rendered.target, c.target);
  EXPECT_EQ(board.files().hostReads("CALLS.BLW"), c.hostReads);
}

INSTANTIATE_TEST_SUITE_P(Templates, IndexReads, ::testing::ValuesIn(kReads),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TemplateIndexReads, EndAtAPartialLastRecord) {
  TemplateBoard board;
  // Seven bytes after a whole record of 40 are too few for a second one. Place 2 is then treated
  // as beyond the last user, with no error and nothing of "partial" in the target.
  board.files().addFile("CALLS.BLW", bytesOf(wideIndexBytes(5, "Only One") + "partial"));
  EXPECT_EQ(board.render("@CALLS.1.NAME@|@CALLS.2.NAME:3@|@CALLS.2.VALUE@|").target,
            "Only One|   ||");
}

TEST(TemplateIndexReads, FailWithTheReadErrorOfTheIndexFile) {
  // Place 1 comes from the first host read and place 4000 from the second, as it lies outside the
  // first block. The failure is thus tried both before any place is read and after one has been.
  for (int failing : {1, 2}) {
    TemplateBoard board(UserFileFormat::Ra2, manyCallers());
    board.files().readInBlocks(kFileBlockSize, kFileBlockSize);
    board.files().faults("CALLS.BLW").failHostRead = failing;
    std::vector<std::string> notes;
    const Template parsed =
        Template::parse(kSourceName, "@CALLS.1.NAME@ @CALLS.4000.NAME@", notes);
    TemplateRecords records;
    records.add(parsed);
    // Opened by hand, and not through the board's read(), so that the call's result and its output
    // can be checked directly.
    std::unique_ptr<File> file = board.files().openReadOnly("CALLS.BLW");
    CollectingOutput output;
    EXPECT_FALSE(records.read(RankCategory::Callers, *file, UserFileFormat::Ra2, output))
        << failing;
    EXPECT_EQ(output.text, "Read Error on CALLS.BLW.\n") << failing;
    // Shows that the planned failure did take place, so the false result is not owed to something
    // else.
    EXPECT_GE(board.files().faultsInjected(), 1) << failing;
  }
}

// The target goes out in pieces of the buffer's size, and a large piece of
// art directly; every buffer gives the same bytes.
TEST(TemplateTargets, AreWrittenInPiecesOfTheBuffer) {
  // Longer than the 4096-byte buffer and shorter than a file block, so this art is passed on
  // directly with some buffers and copied with the largest.
  const std::string art(10000, '\xB1');
  const std::string source = "@TITLE@" + art + "@CALLS.1.NAME:20@\r\n" + art.substr(0, 30) +
                             "@CALLS.2.VALUE:9@";
  const std::string expected = "The Rusty Modem BBS" + art + "Dana Whitlock       \r\n" +
                               art.substr(0, 30) + "    10482";
  // Size 1 makes every byte a full buffer, 7 splits the title and the name, and a file block holds
  // the whole target of 19 + 10000 + 20 + 2 + 30 + 9 = 10080 bytes.
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096},
                           kFileBlockSize}) {
    TemplateBoard board;
    std::vector<std::string> notes;
    const Template parsed = Template::parse(kSourceName, source, notes);
    TemplateRecords records;
    records.add(parsed);
    ASSERT_TRUE(board.read(records));
    std::vector<char> buffer(size);
    std::vector<std::size_t> pieces;
    std::string target;
    ASSERT_TRUE(renderTemplate(parsed, records, kFacts, buffer, [&](std::string_view piece) {
      pieces.push_back(piece.size());
      target += piece;
      return true;
    }));
    EXPECT_EQ(target, expected) << size;
    // Every piece but the last fills the buffer, or is art of its size or more.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      // The last piece is left out as it may be short. The loop compares i + 1 because size() - 1
      // would wrap to a huge number if there were no pieces.
      EXPECT_GE(pieces[i], size) << size << " piece " << i;
    }
    // Holds in both directions: the block-sized buffer must give a single piece, and every smaller
    // one must give more.
    EXPECT_EQ(pieces.size() == 1, size > expected.size()) << size;
  }
}

TEST(TemplateTargets, StopAtTheFirstFailedWrite) {
  TemplateBoard board;
  std::vector<std::string> notes;
  const Template parsed =
      Template::parse(kSourceName, std::string(100, 'x') + "@TITLE@" + std::string(100, 'y'), notes);
  TemplateRecords records;
  records.add(parsed);
  // With 16 bytes the 100 x's go out directly. The title's 19 bytes fill the buffer once and leave
  // 3, which 13 of the y's complete to a second full one; the other 87 go out directly as the
  // fourth piece.
  std::array<char, 16> buffer;
  int pieces = 0;
  ASSERT_TRUE(renderTemplate(parsed, records, kFacts, buffer, [&](std::string_view) {
    ++pieces;
    return true;
  }));
  ASSERT_EQ(pieces, 4);  // the x's, the buffer filled twice, the rest of the y's
  // Each of the four writes fails once, so both kinds are covered, art passed on directly and a
  // filled buffer.
  for (int failing = 1; failing <= pieces; ++failing) {
    int calls = 0;
    EXPECT_FALSE(renderTemplate(parsed, records, kFacts, buffer, [&](std::string_view) {
      return ++calls != failing;
    })) << failing;
    // Equal counts show that nothing was written after the failure; a later call would have raised
    // the number.
    EXPECT_EQ(calls, failing);
  }
}

struct TimeCase {
  TemplateTime time;
  std::string expected;  // @DATE@ @TIME@
};

TEST(TemplateTimes, ShowTheRunsStart) {
  // Times are given as year, month, day, hour and minute, but shown with the month first and two
  // digits for each part. The year keeps its last two digits, so 2000 gives "00" and 2109 gives
  // "09".
  const TimeCase cases[] = {
      {{1996, 12, 19, 23, 58}, "12-19-96 23:58"},
      {{2000, 1, 1, 0, 0}, "01-01-00 00:00"},
      {{2027, 1, 3, 9, 5}, "01-03-27 09:05"},
      {{2109, 10, 31, 12, 30}, "10-31-09 12:30"},
  };
  for (const TimeCase& c : cases) {
    TemplateBoard board;
    // A copy, so that changing the start leaves the shared facts as they are for the other tests.
    TemplateFacts facts = kFacts;
    facts.start = c.time;
    EXPECT_EQ(board.render("@DATE@ @TIME@", facts).target, c.expected);
  }
}

TEST(TemplateTexts, ShowControlBytesAsBlanks) {
  TemplateBoard board;
  TemplateFacts facts = kFacts;
  // Eleven bytes, the last four a blank and three control bytes. Unlike a name from an index file,
  // the title keeps the blanks that end it: the whole text is "Top [5m" with 4 blanks, and width
  // 12 adds just one more. A cut counts the blanks as well, so width 4 gives "Top ".
  facts.title = std::string_view("Top\x1B[5m \x16\x01\x0C", 11);
  facts.period = "Dec\x07";
  EXPECT_EQ(board.render("[@TITLE@|@TITLE:4@|@TITLE:12@|@PERIOD@|@PERIOD:6@]", facts).target,
            "[Top [5m    |Top |Top [5m     |Dec |Dec   ]");
}

}  // namespace
}  // namespace brimlow::testing

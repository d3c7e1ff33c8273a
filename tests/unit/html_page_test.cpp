// The web page's text: a whole page of a small table; the head with its
// title, caption and colours; rows with counts, names and the filler of a
// column that has run out; the foot; the text of every code page 437 byte;
// the colours that each escape stands for; the largest pieces, and a page
// of 32000 rows written through one block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/html_page.h"
#include "config/run_settings.h"
#include "support/cp437.h"
#include "support/expected_bulletin.h"

namespace brimlow::testing {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// The pieces as strings.

std::string headOf(std::string_view title, const ColourEscapes& escapes) {
  // The array stays uninitialised, so only the first `size` bytes mean anything. The returned
  // string is built from pointer and length, since no terminating NUL is counted on.
  std::array<char, kHtmlPageHeadMaxSize> buffer;
  const std::size_t size = appendHtmlPageHead(title, escapes, buffer);
  return std::string(buffer.data(), size);
}

// Leaves out the columns argument, so the row is laid out with the default three columns: callers
// as a plain count, then downloaders and uploaders as counts with a K. Tests that need other
// columns call appendHtmlPageRow themselves.
std::string rowOf(const HtmlPageRow& row) {
  std::array<char, kHtmlPageRowMaxSize> buffer;
  const std::size_t size = appendHtmlPageRow(row, buffer);
  return std::string(buffer.data(), size);
}

std::string footOf() {
  std::array<char, kHtmlPageFootMaxSize> buffer;
  const std::size_t size = appendHtmlPageFoot(buffer);
  return std::string(buffer.data(), size);
}

// A name field as an index record holds it: the name, blanks up to 35.
std::string field(std::string_view name) {
  // resize pads a shorter name with blanks and would cut a longer one, so the result is 35 bytes
  // whatever is passed in. NUL bytes in the view are copied like any others.
  std::string bytes(name);
  bytes.resize(35, ' ');
  return bytes;
}

// The cell keeps only a view of the name, so the string behind `nameField` must live until the row
// has been written. The leading false marks the cell as holding a user; without it the cell would
// be drawn as filler.
HtmlPageCell ranked(std::uint32_t statistic, std::string_view nameField) {
  return {false, statistic, nameField};
}
// A cell with nothing set is expected to draw as the dotted filler, not as a user with count 0.
// The two differ: ranked(0, ...) still shows "0" or "0K" and the name.
const HtmlPageCell kExhausted{};

// All four parameters are strings, so two swapped arguments would still compile. The order is
// frame, column-independent title, column headings, users.
ColourEscapes escapes(const std::string& frame, const std::string& title1,
                      const std::string& title2, const std::string& users) {
  return {frame, title1, title2, users};
}
// The colour sequences of the default colours: FRAME 3, TITLE1 7, TITLE2 7,
// USERS 6 on BACKGROUND 0.
const ColourEscapes kDefaultColours = escapes(
    "\x1b[0;36;40m", "\x1b[0;37;40m", "\x1b[0;37;40m", "\x1b[0;33;40m");

// ---------------------------------------------------------------------------
// The page text, written out.

const std::string kDocumentStart =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// Compared byte for byte, so a change to the page's style sheet has to be made here as well. The
// widths add up to 30.77 + 2 * 34.61 = 99.99 percent. The dashed line between rows applies to
// narrow screens and is taken away again from 50em up, where the count gets a minimum width
// instead: 4ch in the first column and 6ch in the others, enough for "65535K".
const std::string kFixedStyles =
    "html{color:#AAAAAA;background-color:#000000}\n"
    "body{margin:0;padding:.5rem .25rem;font:1rem/1.25 monospace}\n"
    "main,footer{max-width:79ch;margin:0 auto}\n"
    "h1{margin:0;font:inherit}\n"
    ".v{position:absolute;width:1px;height:1px;margin:-1px;overflow:hidden;"
    "clip-path:inset(50%);white-space:nowrap}\n"
    "table{width:100%;table-layout:fixed;border-collapse:collapse;"
    "border-style:double solid;border-width:3px 1px}\n"
    "caption{padding:0 1ch;border-style:double solid none;"
    "border-width:3px 1px 0;white-space:pre-wrap;overflow-wrap:break-word}\n"
    ".c{width:30.77%}\n"
    ".k{width:34.61%}\n"
    "th,td{padding:0 .5ch;border-style:none solid;border-width:0 1px;"
    "font-weight:normal;text-align:left;vertical-align:top;"
    "white-space:pre-wrap;overflow-wrap:break-word}\n"
    "th{font-size:min(1em,3.9vw);text-align:center;border-bottom-style:solid;"
    "border-bottom-width:1px;overflow-wrap:normal}\n"
    "tbody tr+tr td{border-top-style:dashed;border-top-width:1px}\n"
    "footer{text-align:center;white-space:pre-wrap;overflow-wrap:break-word}\n"
    "td>[aria-hidden]{font-size:.4em}\n"
    "@media (min-width:50em){\n"
    "th{font-size:1.25em;line-height:1;letter-spacing:.5ch;"
    "font-variant-caps:all-small-caps}\n"
    "tbody tr+tr td{border-top-style:none}\n"
    ".n{display:inline-block;min-width:4ch;text-align:right}\n"
    "td+td .n{min-width:6ch}\n"
    "td>[aria-hidden]{font-size:1em}\n"
    "}\n";

// CSS colours of one escape, foreground then background.
struct Css {
  std::string foreground;
  std::string background;
};

// The frame's foreground is used twice, for all borders and for the text of table and footer. The
// rules for caption, th and td come after the one for the table, each giving its part a foreground
// and a background of its own.
std::string colourRules(const Css& frame, const Css& title1, const Css& title2,
                        const Css& users) {
  return "table,caption,th,td{border-color:" + frame.foreground + "}\n" +
         "table,footer{color:" + frame.foreground +
         ";background-color:" + frame.background + "}\n" +
         "caption{color:" + title1.foreground +
         ";background-color:" + title1.background + "}\n" +
         "th{color:" + title2.foreground +
         ";background-color:" + title2.background + "}\n" +
         "td{color:" + users.foreground +
         ";background-color:" + users.background + "}\n";
}

// The values are written by hand instead of being looked up in kPcPalette, so a wrong palette
// entry shows up in the head tests too. This string must stay below kFixedStyles and above its
// users: namespace-scope objects in one source file are initialised from top to bottom.
const std::string kDefaultColourRules =
    colourRules({"#00AAAA", "#000000"}, {"#AAAAAA", "#000000"},
                {"#AAAAAA", "#000000"}, {"#AA5500", "#000000"});

// One column of class c for the callers and two of class k for the kilobyte columns, matching the
// widths in kFixedStyles. The tbody opened at the end is closed by kFoot, with the rows standing
// between them.
const std::string kTableHead =
    "<colgroup><col class=\"c\"><col class=\"k\"><col class=\"k\"></colgroup>\n"
    "<thead>\n"
    "<tr><th scope=\"col\">Callers</th><th scope=\"col\">Downloaders</th>"
    "<th scope=\"col\">Uploaders</th></tr>\n"
    "</thead>\n"
    "<tbody>\n";

// The head for the page title `pageTitle` (already in its page form) and a
// caption holding `caption` as the level-one heading; when it is empty, no
// caption and the page title as a heading for screen readers only.
std::string expectedHead(const std::string& pageTitle, const std::string& caption,
                         const std::string& rules = kDefaultColourRules) {
  // The level-one heading appears once in either form. With a caption it sits inside the table;
  // without one it stands before the table and carries class v, which the fixed styles shrink to a
  // clipped single pixel. The page title is then repeated there, so a title of "" gives "Brimlow
  // 3.1" in both places.
  return kDocumentStart + "<title>" + pageTitle + "</title>\n" + "<style>\n" +
         kFixedStyles + rules + "</style>\n" + "</head>\n" + "<body>\n" +
         "<main>\n" +
         (caption.empty()
              ? "<h1 class=\"v\">" + pageTitle + "</h1>\n<table>\n"
              : "<table>\n<caption><h1>" + caption + "</h1></caption>\n") +
         kTableHead;
}

// Closes in reverse order what the head left open: tbody, table and main, then body and html after
// the footer. The two blanks after the version survive on screen because the footer's style is
// pre-wrap.
const std::string kFoot =
    "</tbody>\n"
    "</table>\n"
    "</main>\n"
    "<footer>Created by Brimlow 3.1  "
    "Free software for the SysOps who keep the boards alive</footer>\n"
    "</body>\n"
    "</html>\n";

// A ranked user's cell: `count` as shown ("57", "9000K"), a blank, the
// name as the page shows it.
std::string cell(const std::string& count, const std::string& name) {
  // Nothing is escaped or converted here. The caller passes the name already in its page form,
  // such as "Dee &amp; Co", and adds the K to the count itself.
  return "<td><span class=\"n\">" + count + "</span> " + name + "</td>";
}
// 23 dots for the callers column against 26 for a kilobyte column. The aria-hidden attribute keeps
// screen readers from reading the dots aloud.
const std::string kCallersFiller =
    "<td><span aria-hidden=\"true\">" + repeat('.', 23) + "</span></td>";
const std::string kKilobytesFiller =
    "<td><span aria-hidden=\"true\">" + repeat('.', 26) + "</span></td>";

// Expects three finished td elements in column order and ends the row with a newline, which counts
// towards the row's size in the size tests.
std::string row(const std::string& callers, const std::string& downloaders,
                const std::string& uploaders) {
  return "<tr>" + callers + downloaders + uploaders + "</tr>\n";
}

// ---------------------------------------------------------------------------
// A whole page.

TEST(HtmlPage, SmallTableIsTheWholeDocument) {
  // The padded names are kept in variables of their own because the cells hold views. A field(...)
  // passed straight into ranked would be destroyed at the end of its statement.
  const std::string ann = field("Ann Smith");
  const std::string bob = field("Bob");
  // Byte 0x81 is u umlaut in code page 437 and becomes the two bytes C3 BC on the page. The hex
  // escapes end where they should because r and l are not hex digits.
  const std::string cy = field("J\x81rgen M\x81ller");
  const std::string dee = field("Dee & Co");
  std::string page = headOf("The Rusty Modem", kDefaultColours);
  page += rowOf({ranked(57, ann), ranked(9000, bob), ranked(400, cy)});
  page += rowOf({ranked(3, dee), ranked(12, ann), kExhausted});
  // Two columns have run out here while the middle one still holds a user with a count of 0, which
  // must show as "0K" and not as filler.
  page += rowOf({kExhausted, ranked(0, cy), kExhausted});
  page += footOf();

  // Head, headings and rows are spelled out instead of built with expectedHead, row and cell, so a
  // mistake in those helpers cannot hide one in the page. Only the fixed styles and the foot are
  // shared with the other tests.
  const std::string expected =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>The Rusty Modem</title>\n"
      "<style>\n" +
      kFixedStyles +
      "table,caption,th,td{border-color:#00AAAA}\n"
      "table,footer{color:#00AAAA;background-color:#000000}\n"
      "caption{color:#AAAAAA;background-color:#000000}\n"
      "th{color:#AAAAAA;background-color:#000000}\n"
      "td{color:#AA5500;background-color:#000000}\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<main>\n"
      "<table>\n"
      "<caption><h1>The Rusty Modem</h1></caption>\n"
      "<colgroup><col class=\"c\"><col class=\"k\"><col class=\"k\"></colgroup>\n"
      "<thead>\n"
      "<tr><th scope=\"col\">Callers</th><th scope=\"col\">Downloaders</th>"
      "<th scope=\"col\">Uploaders</th></tr>\n"
      "</thead>\n"
      "<tbody>\n"
      "<tr><td><span class=\"n\">57</span> Ann Smith</td>"
      "<td><span class=\"n\">9000K</span> Bob</td>"
      "<td><span class=\"n\">400K</span> J\xC3\xBCrgen M\xC3\xBCller</td></tr>\n"
      "<tr><td><span class=\"n\">3</span> Dee &amp; Co</td>"
      "<td><span class=\"n\">12K</span> Ann Smith</td>"
      "<td><span aria-hidden=\"true\">..........................</span></td>"
      "</tr>\n"
      "<tr><td><span aria-hidden=\"true\">.......................</span></td>"
      "<td><span class=\"n\">0K</span> J\xC3\xBCrgen M\xC3\xBCller</td>"
      "<td><span aria-hidden=\"true\">..........................</span></td>"
      "</tr>\n" +
      kFoot;
  EXPECT_EQ(page, expected);
}

// ---------------------------------------------------------------------------
// The head: page title and caption.

struct TitleCase {
  const char* name;
  std::string title;      // code page 437, as the settings hold it
  std::string pageTitle;  // the text of <title>
  std::string caption;    // the text of <caption>; empty for none
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure, instead of dumping the bytes of the struct.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

// 29 characters up to the blank after the colon, 26 capitals, a blank and 14 small letters make
// 70, the most the head takes from a title. With "XYZ" added the result must stay the same.
const std::string kSeventy =
    "Seventy characters of title: ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmn";

// In the last case the literal is split before the D, since "\x7FD" would be read as one hex
// escape. Its s suffix keeps the text after the NUL byte, which a conversion from a plain literal
// would drop. An escape sequence loses just its first byte to a blank, so "\x1b[5m" shows as "
// [5m".
const TitleCase kTitleCases[] = {
    {"Plain", "Top Users of The Rusty Modem", "Top Users of The Rusty Modem",
     "Top Users of The Rusty Modem"},
    {"EmptyGivesTheProgramAndNoCaption", "", "Brimlow 3.1", ""},
    {"BlanksOnlyCountAsEmpty", "     ", "Brimlow 3.1", ""},
    {"ControlBytesOnlyCountAsEmpty", "\x1b\t\x7F \x01"s, "Brimlow 3.1", ""},
    {"SeventyCharactersStandWhole", kSeventy, kSeventy, kSeventy},
    {"BeyondSeventyIsNotRead", kSeventy + "XYZ", kSeventy, kSeventy},
    {"InnerAndLeadingBlanksStay", "  Top   Users", "  Top   Users",
     "  Top   Users"},
    {"MarkupIsEscaped", "<b>Tom & Jerry's \"BBS\"</b>",
     "&lt;b&gt;Tom &amp; Jerry&#39;s &quot;BBS&quot;&lt;/b&gt;",
     "&lt;b&gt;Tom &amp; Jerry&#39;s &quot;BBS&quot;&lt;/b&gt;"},
    {"CodePageLetters", "M\x81nchen \x94\xE1\x9B \xC9\xCD\xBB \x9E",
     "M\xC3\xBCnchen \xC3\xB6\xC3\x9F\xC2\xA2 \xE2\x95\x94\xE2\x95\x90"
     "\xE2\x95\x97 \xE2\x82\xA7",
     "M\xC3\xBCnchen \xC3\xB6\xC3\x9F\xC2\xA2 \xE2\x95\x94\xE2\x95\x90"
     "\xE2\x95\x97 \xE2\x82\xA7"},
    {"ControlBytesShowAsBlanks", "A\x1b[5mB\0C\x7F" "D"s, "A [5mB C D",
     "A [5mB C D"},
};

class HtmlPageTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(HtmlPageTitle, IsThePageTitleAndTheCaption) {
  const TitleCase& c = GetParam();
  // An empty expected caption makes expectedHead choose the form with the heading outside the
  // table, so titles made of blanks or control bytes are checked for the missing caption as well
  // as for the replacement title.
  EXPECT_EQ(headOf(c.title, kDefaultColours), expectedHead(c.pageTitle, c.caption));
}

// The case name becomes part of the test's name, so each must be unique in its table and consist
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Titles, HtmlPageTitle, ::testing::ValuesIn(kTitleCases),
    [](const auto& param) { return std::string(param.param.name); });

TEST(HtmlPageHead, EachEscapeColoursItsOwnPart) {
  // The four escapes give different colour pairs, so a mix-up between two parts of the page would
  // show. The third keeps the default foreground, since -1 is no colour code and the 1 before it
  // does not brighten the default; the fourth keeps the black background, since 9 is no background
  // code.
  const ColourEscapes colours =
      escapes("\x1b[0;36;44m", "\x1b[1;35;40m", "\x1b[1;-1;42m", "\x1b[0;33;9m");
  EXPECT_EQ(headOf("T", colours),
            expectedHead("T", "T",
                         colourRules({"#00AAAA", "#0000AA"}, {"#FF55FF", "#000000"},
                                     {"#AAAAAA", "#00AA00"},
                                     {"#AA5500", "#000000"})));
}

// ---------------------------------------------------------------------------
// Rows.

struct RowCase {
  const char* name;
  // In column order: callers, downloaders, uploaders. The cells hold views of the name constants
  // below, not copies.
  std::array<HtmlPageCell, 3> cells;
  std::string expected;  // written out by hand
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// The name fields of the cases; they must outlive the table's views.
const std::string kAnn = field("Ann Smith");
// 26 letters and 9 digits fill the 35 bytes of a name field with no blank at the end, so there is
// nothing to trim.
const std::string kLongest = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
// Byte 36 is a NUL. If it were read it would show as a blank after the name, so the cell must
// match the one for kLongest exactly.
const std::string kLongestAndNul = kLongest + '\0';
const std::string kLongestAndMore = kLongest + "XYZ";
const std::string kMarkup = field("<Tom> & \"Jerry's\"");
const std::string kLetters = field("\x81\x94\xE1\x9B \x8E\xA5\x87\x82\x84\xA0");
// The s suffix is needed here and in the next two constants: without it the text would end at the
// first NUL byte. Every control byte must turn into exactly one blank, line ends included.
const std::string kControls = field("Dark\x1b[5mLord\0X\rY\nZ\x7F!"s);
const std::string kTrailingControls = field("Eve\x1b\0\x7F\t"s);
// Two NUL bytes and a blank before the name must give three blanks on the page. Trimming happens
// at the end of a name only.
const std::string kLeading = field("\0\0 Eve"s);
const std::string kBlank = field("");
// 0xFF is the code page's no-break space. It has to stay as C2 A0, while the 32 ordinary blanks
// after it go.
const std::string kNoBreakSpace = field("Al\xFF");
// Not padded, so the view ends after two bytes. The row must take the length from the view and not
// read on to 35.
const std::string kShort = "Bo";

// The table is filled after the name constants above, because objects in one source file are
// initialised in order; moved above them, its views would refer to strings that do not exist yet.
// Most cases put the same name in all three columns, so a rule that held for just one column would
// be caught.
const RowCase kRowCases[] = {
    {"Counts",
     {ranked(57, kAnn), ranked(9000, kAnn), ranked(123, kAnn)},
     row(cell("57", "Ann Smith"), cell("9000K", "Ann Smith"),
         cell("123K", "Ann Smith"))},
    {"FiveDigitCounts",
     {ranked(65535, kAnn), ranked(65535, kAnn), ranked(10000, kAnn)},
     row(cell("65535", "Ann Smith"), cell("65535K", "Ann Smith"),
         cell("10000K", "Ann Smith"))},
    {"ZeroCounts",
     {ranked(0, kAnn), ranked(0, kAnn), ranked(0, kAnn)},
     row(cell("0", "Ann Smith"), cell("0K", "Ann Smith"), cell("0K", "Ann Smith"))},
    {"CallersRunOut",
     {kExhausted, ranked(1, kAnn), ranked(2, kAnn)},
     row(kCallersFiller, cell("1K", "Ann Smith"), cell("2K", "Ann Smith"))},
    {"DownloadersRunOut",
     {ranked(1, kAnn), kExhausted, ranked(2, kAnn)},
     row(cell("1", "Ann Smith"), kKilobytesFiller, cell("2K", "Ann Smith"))},
    {"UploadersRunOut",
     {ranked(1, kAnn), ranked(2, kAnn), kExhausted},
     row(cell("1", "Ann Smith"), cell("2K", "Ann Smith"), kKilobytesFiller)},
    {"AllRunOut",
     {kExhausted, kExhausted, kExhausted},
     row(kCallersFiller, kKilobytesFiller, kKilobytesFiller)},
    {"ExhaustedIgnoresItsFields",
     {HtmlPageCell{true, 99, kAnn}, HtmlPageCell{true, 99, kAnn},
      HtmlPageCell{true, 99, kAnn}},
     row(kCallersFiller, kKilobytesFiller, kKilobytesFiller)},
    {"WholeNameNothingCut",
     {ranked(12345, kLongest), ranked(65535, kLongest), ranked(1, kLongest)},
     row(cell("12345", kLongest), cell("65535K", kLongest), cell("1K", kLongest))},
    {"OnlyThirtyFiveBytesOfTheField",
     {ranked(1, kLongestAndNul), ranked(2, kLongestAndMore), ranked(3, kShort)},
     row(cell("1", kLongest), cell("2K", kLongest), cell("3K", "Bo"))},
    {"MarkupIsEscaped",
     {ranked(1, kMarkup), ranked(2, kMarkup), ranked(3, kMarkup)},
     row(cell("1", "&lt;Tom&gt; &amp; &quot;Jerry&#39;s&quot;"),
         cell("2K", "&lt;Tom&gt; &amp; &quot;Jerry&#39;s&quot;"),
         cell("3K", "&lt;Tom&gt; &amp; &quot;Jerry&#39;s&quot;"))},
    {"CodePageLettersInUnicode",
     {ranked(1, kLetters), ranked(2, kLetters), ranked(3, kLetters)},
     row(cell("1", "\xC3\xBC\xC3\xB6\xC3\x9F\xC2\xA2 \xC3\x84\xC3\x91\xC3\xA7"
                   "\xC3\xA9\xC3\xA4\xC3\xA1"),
         cell("2K", "\xC3\xBC\xC3\xB6\xC3\x9F\xC2\xA2 \xC3\x84\xC3\x91\xC3\xA7"
                    "\xC3\xA9\xC3\xA4\xC3\xA1"),
         cell("3K", "\xC3\xBC\xC3\xB6\xC3\x9F\xC2\xA2 \xC3\x84\xC3\x91\xC3\xA7"
                    "\xC3\xA9\xC3\xA4\xC3\xA1"))},
    {"ControlBytesShowAsBlanks",
     {ranked(1, kControls), ranked(2, kControls), ranked(3, kControls)},
     row(cell("1", "Dark [5mLord X Y Z !"), cell("2K", "Dark [5mLord X Y Z !"),
         cell("3K", "Dark [5mLord X Y Z !"))},
    {"TrailingControlBytesGoWithTheBlanks",
     {ranked(1, kTrailingControls), ranked(2, kTrailingControls),
      ranked(3, kTrailingControls)},
     row(cell("1", "Eve"), cell("2K", "Eve"), cell("3K", "Eve"))},
    {"LeadingBlanksAndControlBytesStay",
     {ranked(1, kLeading), ranked(2, kLeading), ranked(3, kLeading)},
     row(cell("1", "   Eve"), cell("2K", "   Eve"), cell("3K", "   Eve"))},
    {"BlankName",
     {ranked(1, kBlank), ranked(2, kBlank), ranked(3, kBlank)},
     row(cell("1", ""), cell("2K", ""), cell("3K", ""))},
    {"NoBreakSpaceIsNoBlank",
     {ranked(1, kNoBreakSpace), ranked(2, kNoBreakSpace),
      ranked(3, kNoBreakSpace)},
     row(cell("1", "Al\xC2\xA0"), cell("2K", "Al\xC2\xA0"),
         cell("3K", "Al\xC2\xA0"))},
};

class HtmlPageRowText : public ::testing::TestWithParam<RowCase> {};

TEST_P(HtmlPageRowText, IsWrittenOutByHand) {
  const RowCase& c = GetParam();
  // rowOf uses the default columns, which is why the expected cells carry a K in the second and
  // third places only.
  EXPECT_EQ(rowOf(c.cells), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HtmlPageRowText, ::testing::ValuesIn(kRowCases),
    [](const auto& param) { return std::string(param.param.name); });

// The bytes of the buffer beyond what a row takes keep what they held, and
// a row leaves nothing of an earlier, longer row in its own bytes.
TEST(HtmlPageRowText, OverwritesNothingBeyondItsText) {
  // A quotation mark grows to the six bytes of "&quot;", the longest replacement there is, so this
  // name takes 35 * 6 = 210 bytes on the page.
  const std::string quotes(35, '"');
  // Ends in a character that takes a single byte, so the name's text is 34 * 6 + 1 = 205 bytes,
  // just short of the longest one.
  const std::string ending = std::string(34, '"') + "a";
  for (const std::string* name : {&quotes, &ending, &kAnn}) {
    // Sixteen bytes more than a row may take, filled with '#', serve as a guard behind the space
    // handed to the function.
    std::array<char, kHtmlPageRowMaxSize + 16> buffer;
    buffer.fill('#');
    // Written first so that the buffer is full of old text when the row under test goes in over
    // it.
    const HtmlPageRow longest{ranked(65535, quotes), ranked(65535, quotes),
                              ranked(65535, quotes)};
    // The span is made by hand because the array is larger than the fixed extent the function
    // takes, so it would not convert by itself.
    appendHtmlPageRow(longest,
                      std::span<char, kHtmlPageRowMaxSize>(buffer.data(),
                                                           kHtmlPageRowMaxSize));
    const HtmlPageRow r{ranked(7, *name), ranked(8, *name), ranked(9, *name)};
    const std::size_t size = appendHtmlPageRow(
        r, std::span<char, kHtmlPageRowMaxSize>(buffer.data(), kHtmlPageRowMaxSize));
    // rowOf writes the same row into a buffer of its own, so any byte left over from the longer
    // row would make the two texts differ.
    EXPECT_EQ(std::string(buffer.data(), size), rowOf(r)) << *name;
    EXPECT_EQ(std::string(buffer.begin() + kHtmlPageRowMaxSize, buffer.end()),
              std::string(16, '#'))
        << *name;
  }
}

// ---------------------------------------------------------------------------
// The foot.

TEST(HtmlPageFoot, IsTheCreditLineAndTheEndOfTheDocument) {
  EXPECT_EQ(footOf(), kFoot);
}

// ---------------------------------------------------------------------------
// The largest pieces: the buffers the caller must offer are exactly as large
// as the worst text.

TEST(HtmlPageSizes, LargestRowFillsItsBufferExactly) {
  // Ten-digit numbers in three kilobyte columns: more than any COLUMNS line
  // can ask for, which the buffer does not rely on.
  const std::string quotes(35, '"');
  // 4294967295 is the largest 32-bit value and has ten digits. One cell is then 20 bytes of
  // opening tags, 11 of count and K, 8 for the closing span and blank, 210 of name and 5 for the
  // closing td, 254 in all. Three cells and the 10 bytes of the row's own tags and newline make
  // 772.
  const HtmlPageRow worst{ranked(4294967295u, quotes), ranked(4294967295u, quotes),
                          ranked(4294967295u, quotes)};
  // The callers column shows its count without a K and would make the row one byte shorter, so all
  // three columns are kilobyte columns.
  const BulletinColumns kilobytesOnly = bulletinColumns(
      {RankCategory::Downloaders, RankCategory::Uploaders, RankCategory::Downloaders});
  const std::string escaped = [] {
    std::string text;
    for (int i = 0; i < 35; ++i) text += "&quot;";
    return text;
  }();
  const std::string expected = row(cell("4294967295K", escaped),
                                   cell("4294967295K", escaped),
                                   cell("4294967295K", escaped));
  std::array<char, kHtmlPageRowMaxSize> buffer;
  const std::size_t size = appendHtmlPageRow(worst, buffer, kilobytesOnly);
  EXPECT_EQ(std::string(buffer.data(), size), expected);
  // Equality instead of an upper limit: a buffer constant that is larger than needed fails as well
  // as one that is too small.
  EXPECT_EQ(expected.size(), kHtmlPageRowMaxSize);
}

TEST(HtmlPageSizes, LargestHeadFillsItsBufferExactly) {
  // The longest column name three times over.
  const std::string quotes(70, '"');
  // 70 quotation marks become 420 bytes, and the title appears twice in the head, in the title
  // element and in the caption.
  std::string escaped;
  for (int i = 0; i < 70; ++i) escaped += "&quot;";
  const BulletinColumns longestNames = bulletinColumns(
      {RankCategory::Downloaders, RankCategory::Downloaders, RankCategory::Downloaders});
  std::string expected = expectedHead(escaped, escaped);
  const std::string defaultNames =
      "<tr><th scope=\"col\">Callers</th><th scope=\"col\">Downloaders</th>"
      "<th scope=\"col\">Uploaders</th></tr>";
  // expectedHead writes the default headings, so they are swapped for the long ones, which adds 4
  // + 2 = 6 bytes. Should the heading row in kTableHead change without this copy, find returns
  // npos and replace throws std::out_of_range, so the test cannot pass by accident.
  expected.replace(expected.find(defaultNames), defaultNames.size(),
                   "<tr><th scope=\"col\">Downloaders</th><th scope=\"col\">Downloaders</th>"
                   "<th scope=\"col\">Downloaders</th></tr>");
  std::array<char, kHtmlPageHeadMaxSize> buffer;
  // The choice of colours does not affect the size, because every palette entry is seven
  // characters long.
  const std::size_t size =
      appendHtmlPageHead(quotes, kDefaultColours, buffer, longestNames);
  EXPECT_EQ(std::string(buffer.data(), size), expected);
  EXPECT_EQ(expected.size(), kHtmlPageHeadMaxSize);
}

TEST(HtmlPageSizes, FootFillsItsBufferExactly) {
  // Compares the constant with the expected text alone. That the function really writes this text
  // is checked by the HtmlPageFoot test.
  EXPECT_EQ(kFoot.size(), kHtmlPageFootMaxSize);
}

// ---------------------------------------------------------------------------
// The largest board: 32000 rows, one column running out after 10922 users
// (a full user file), written through one 64 KiB block as a writer would.

std::string usersName(unsigned i) {
  // Each name holds two markup characters and a code page letter, so every user cell of the big
  // page goes through escaping and conversion. The longest, for user 31999, has 14 bytes and is
  // never cut by the resize.
  std::string name = "User " + std::to_string(i) + " <\x81>";
  name.resize(35, ' ');
  return name;
}

TEST(HtmlPageSizes, PageOfThirtyTwoThousandRowsThroughOneBlock) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<char> block(kBlock);
  std::size_t used = 0;
  std::string page;
  // Must be called before each piece, with the most that piece can take and not its real size,
  // since the fixed-size span built next has to lie wholly inside the block. For a row of at most
  // 772 bytes, a block with 64764 bytes used still has just enough room, while one more byte used
  // empties it first.
  const auto flushIfFull = [&](std::size_t needed) {
    if (kBlock - used < needed) {
      page.append(block.data(), used);
      used = 0;
    }
  };
  flushIfFull(kHtmlPageHeadMaxSize);
  used += appendHtmlPageHead(
      "Largest", kDefaultColours,
      std::span<char, kHtmlPageHeadMaxSize>(block.data() + used,
                                            kHtmlPageHeadMaxSize));
  for (unsigned i = 0; i < 32000; ++i) {
    // Lives for one turn of the loop, which is enough: the cell's view of it is used up once the
    // row has been written.
    const std::string name = usersName(i);
    // Counts fall from 65535 to 33536, as in a ranking, and stay within 16 bits over all 32000
    // rows.
    const auto statistic = static_cast<std::uint16_t>(65535 - i);
    const HtmlPageCell user = ranked(statistic, name);
    flushIfFull(kHtmlPageRowMaxSize);
    used += appendHtmlPageRow(
        {i < 10922 ? user : kExhausted, user, user},
        std::span<char, kHtmlPageRowMaxSize>(block.data() + used,
                                             kHtmlPageRowMaxSize));
  }
  flushIfFull(kHtmlPageFootMaxSize);
  used += appendHtmlPageFoot(std::span<char, kHtmlPageFootMaxSize>(
      block.data() + used, kHtmlPageFootMaxSize));
  // Hands over what is still in the block. flushIfFull empties it only when the next piece needs
  // room, and after the foot there is none.
  page.append(block.data(), used);

  std::string expected = expectedHead("Largest", "Largest");
  for (unsigned i = 0; i < 32000; ++i) {
    const std::string shown = "User " + std::to_string(i) + " &lt;\xC3\xBC&gt;";
    const std::string count = std::to_string(65535 - i);
    // The loop starts at 0, so rows 0 to 10921 hold the 10922 callers and the filler begins with
    // row 10922. The count is worked out again from the row number, not taken from the cells.
    expected += row(i < 10922 ? cell(count, shown) : kCallersFiller,
                    cell(count + "K", shown), cell(count + "K", shown));
  }
  expected += kFoot;
  // The sizes are compared first and end the test if they differ. The texts are then compared as a
  // plain condition, because EXPECT_EQ would print two strings of about six megabytes on a
  // failure.
  ASSERT_EQ(page.size(), expected.size());
  EXPECT_TRUE(page == expected);
}

// ---------------------------------------------------------------------------
// Code page 437 bytes.

// What the page shows for each byte, from the rules and the test's own
// table of the code page.
std::string expectedTextOf(unsigned byte) {
  // Control bytes have glyphs in the code page, but the page shows a blank for them, so they are
  // settled before the table is asked.
  if (byte < 0x20 || byte == 0x7F) return " ";
  switch (byte) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: break;
  }
  // Below 0x80 the code page and UTF-8 agree, so the byte stands for itself. From 0x80 up the
  // table takes the byte as it is, not an offset from 0x80.
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  return std::string(utf8OfCp437High(static_cast<unsigned char>(byte)));
}

TEST(HtmlPageCodePage, EveryByteAsTheTableSays) {
  // The counter is an unsigned int because an unsigned char would wrap from 255 to 0 and the loop
  // would never end.
  for (unsigned byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(htmlTextOfCp437(static_cast<unsigned char>(byte)),
              expectedTextOf(byte))
        << "byte 0x" << std::hex << byte;
  }
}

// A few characters with their UTF-8 bytes written out, so that the test's
// table cannot share a mistake with the page's.
TEST(HtmlPageCodePage, UnicodeBytesOfSomeCharacters) {
  // For example, 0x81 is U+00FC, which UTF-8 splits into C3 and BC, and 0x9E is U+20A7, which
  // takes the three bytes E2 82 A7.
  const struct {
    unsigned char byte;
    std::string_view utf8;
  } cases[] = {
      {0x80, "\xC3\x87"},      // C cedilla
      {0x81, "\xC3\xBC"},      // u umlaut
      {0x94, "\xC3\xB6"},      // o umlaut
      {0x9B, "\xC2\xA2"},      // cent sign
      {0x9E, "\xE2\x82\xA7"},  // peseta sign
      {0x9F, "\xC6\x92"},      // f with hook
      {0xB3, "\xE2\x94\x82"},  // light vertical
      {0xCD, "\xE2\x95\x90"},  // double horizontal
      {0xDB, "\xE2\x96\x88"},  // full block
      {0xE1, "\xC3\x9F"},      // sharp s
      {0xE6, "\xC2\xB5"},      // micro sign
      {0xF9, "\xE2\x88\x99"},  // bullet operator
      {0xFE, "\xE2\x96\xA0"},  // black square
      {0xFF, "\xC2\xA0"},      // no-break space
  };
  for (const auto& c : cases) {
    // The byte is cast for the message because a stream prints an unsigned char as a character,
    // even after std::hex.
    EXPECT_EQ(htmlTextOfCp437(c.byte), c.utf8) << "byte 0x" << std::hex
                                               << static_cast<unsigned>(c.byte);
  }
}

// ---------------------------------------------------------------------------
// Colours.

TEST(HtmlPageColours, PaletteOfTheSixteenPcColours) {
  // The index is a sum of 1 for blue, 2 for green and 4 for red, each giving AA, while 8 adds 55
  // to all three parts. So 5 is "#AA00AA" and 13 is "#FF55FF". Index 6 breaks the pattern: its
  // green is halved to 55, which makes brown instead of dark yellow.
  const std::array<std::string_view, 16> expected = {
      "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
      "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
      "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};
  EXPECT_EQ(kPcPalette, expected);
}

struct EscapeCase {
  const char* name;
  std::string escape;
  // Foreground and background as indexes into the palette, 0 to 15 and 0 to 7 in these cases.
  PcColours expected;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

// Worked through for "\x1b[1;33;44m": 1 sets the bright intensity, 33 is ANSI red plus green and
// so PC 4 + 2 = 6, raised by 8 to 14, and 44 is ANSI blue, PC 1. Intensity alone does not change
// the default 7, as "\x1b[1;44;40m" shows. A number that is merely out of range is skipped and the
// rest still counts, so 44 after 99999999999 gives background 1, whereas a malformed number such
// as "3x" voids the whole sequence and leaves 7 on 0.
const EscapeCase kEscapeCases[] = {
    // The default colours' escapes.
    {"DefaultFrame", "\x1b[0;36;40m", {3, 0}},
    {"DefaultTitle", "\x1b[0;37;40m", {7, 0}},
    {"DefaultUsers", "\x1b[0;33;40m", {6, 0}},
    // Every foreground code in both intensities: ANSI red 1, green 2,
    // blue 4 turned into PC blue 1, green 2, red 4.
    {"Black", "\x1b[0;30;40m", {0, 0}},
    {"Red", "\x1b[0;31;40m", {4, 0}},
    {"Green", "\x1b[0;32;40m", {2, 0}},
    {"Brown", "\x1b[0;33;40m", {6, 0}},
    {"Blue", "\x1b[0;34;40m", {1, 0}},
    {"Magenta", "\x1b[0;35;40m", {5, 0}},
    {"Cyan", "\x1b[0;36;40m", {3, 0}},
    {"LightGrey", "\x1b[0;37;40m", {7, 0}},
    {"DarkGrey", "\x1b[1;30;40m", {8, 0}},
    {"LightRed", "\x1b[1;31;40m", {12, 0}},
    {"LightGreen", "\x1b[1;32;40m", {10, 0}},
    {"Yellow", "\x1b[1;33;40m", {14, 0}},
    {"LightBlue", "\x1b[1;34;40m", {9, 0}},
    {"LightMagenta", "\x1b[1;35;40m", {13, 0}},
    {"LightCyan", "\x1b[1;36;40m", {11, 0}},
    {"White", "\x1b[1;37;40m", {15, 0}},
    // Every background code.
    {"OnRed", "\x1b[0;37;41m", {7, 4}},
    {"OnGreen", "\x1b[0;37;42m", {7, 2}},
    {"OnBrown", "\x1b[0;37;43m", {7, 6}},
    {"OnBlue", "\x1b[0;37;44m", {7, 1}},
    {"OnMagenta", "\x1b[0;37;45m", {7, 5}},
    {"OnCyan", "\x1b[0;37;46m", {7, 3}},
    {"OnLightGrey", "\x1b[0;37;47m", {7, 7}},
    {"BrightOnBlue", "\x1b[1;33;44m", {14, 1}},
    // Codes outside 30 to 37 and 40 to 47 leave the default.
    {"ForegroundMinusOne", "\x1b[1;-1;40m", {7, 0}},
    {"ForegroundMinusOneNormal", "\x1b[0;-1;40m", {7, 0}},
    {"ForegroundBelowThirty", "\x1b[1;29;40m", {7, 0}},
    {"ForegroundAboveThirtySeven", "\x1b[1;38;40m", {7, 0}},
    {"ForegroundLowest", "\x1b[1;-32768;40m", {7, 0}},
    {"BackgroundNine", "\x1b[0;36;9m", {3, 0}},
    {"BackgroundFifteen", "\x1b[1;36;15m", {11, 0}},
    {"BackgroundThirtyNine", "\x1b[0;36;39m", {3, 0}},
    {"BackgroundFortyEight", "\x1b[0;36;48m", {3, 0}},
    {"BackgroundMinusOne", "\x1b[0;36;-1m", {3, 0}},
    {"NumberBeyondAnInt", "\x1b[1;99999999999;44m", {7, 1}},
    // The numbers take effect in order, whatever their place.
    {"BackgroundCodeFirstThenBlack", "\x1b[1;44;40m", {7, 0}},
    {"SecondForegroundWins", "\x1b[0;36;35m", {5, 0}},
    {"ResetAtTheEnd", "\x1b[1;36;0m", {7, 0}},
    {"EmptyNumberIsZero", "\x1b[;36;44m", {3, 1}},
    {"NoNumbers", "\x1b[m", {7, 0}},
    // Anything else is not drawn as a colour at all.
    {"Empty", "", {7, 0}},
    {"NoFinalM", "\x1b[0;36;44", {7, 0}},
    {"NoEscape", "[0;36;44m", {7, 0}},
    {"NotANumber", "\x1b[0;3x;44m", {7, 0}},
    {"PlusSign", "\x1b[0;+36;44m", {7, 0}},
};

class HtmlPageEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlPageEscape, IsDrawnAsATerminalDrawsIt) {
  const EscapeCase& c = GetParam();
  const PcColours colours = pcColoursOfEscape(c.escape);
  // The casts to int make a failure print the colour as a number, whatever integer type the fields
  // have.
  EXPECT_EQ(static_cast<int>(colours.foreground),
            static_cast<int>(c.expected.foreground));
  EXPECT_EQ(static_cast<int>(colours.background),
            static_cast<int>(c.expected.background));
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, HtmlPageEscape, ::testing::ValuesIn(kEscapeCases),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

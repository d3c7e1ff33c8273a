// The control file: how its text is cut into pieces, what each keyword line
// sets, the flag masks derived from the patterns, the file's lookup by DOS
// name, and the messages when it cannot be opened or read.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bulletin/outputs.h"
#include "config/control_file.h"
#include "config/run_settings.h"
#include "support/control_settings.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

// Every setting of RunSettings apart from the escapes, one per line.
std::string describe(const RunSettings& s) {
  // The whole record goes into one text, so that comparing two settings is one string comparison
  // and a failed test shows the field that differs. A setting left out here is not checked by the
  // tests that compare descriptions; the escapes are such a case and have tests of their own.
  std::ostringstream out;
  out << "control file [" << s.controlFileName << "] sysop " << s.includeSysOp
      << " rows " << s.rows << "\n"
      << "path [" << printable(s.bulletinBasePath) << "]\n"
      << "title [" << printable(s.title) << "]\n"
      << "title1 " << s.title1Colour << " title2 " << s.title2Colour
      << " users " << s.usersColour << " frame " << s.frameColour
      << " background " << s.backgroundColour << "\n"
      << "minimum security " << s.minimumSecurity << "\n"
      << "patterns";
  for (const std::string& pattern : s.flagPatterns) {
    out << " [" << printable(pattern) << "]";
  }
  out << "\nmasks";
  // A std::uint8_t streamed as it is comes out as a character; as an int, mask 129 is written as
  // "129".
  for (const std::uint8_t mask : s.flagMasks) out << " " << int{mask};
  // No page asked for gives a null pointer. The 0 or 1 written for it keeps "no page" apart from a
  // page whose name is empty, which would both read [] otherwise.
  const OutputLine* page = outputLineOf(s, OutputKind::Page);
  out << "\npage " << (page != nullptr) << " [" << printable(page ? page->name : "")
      << "]\n"
      << "excluded";
  for (const std::string& name : s.excludedNames) out << " [" << printable(name) << "]";
  out << " ignored " << s.excludeLinesIgnored << "\n";
  return out.str();
}

// Puts a carriage return before each line feed and adds nothing else: a last line without a line
// end stays without one, and a text that already holds "\r\n" gets "\r\r\n".
std::string withCrLf(const std::string& text) {
  std::string crlf;
  for (const char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

// The pattern that requires no flag. The SECFLAGS cases expect it in each of the four places for
// which the line gives no word, or a word that is not eight characters long.
const std::string kNoFlags = "--------";

using Change = void (*)(RunSettings&);

// A case names only what differs from a default RunSettings; everything else that describe writes
// must still be at its default. Change is a plain function pointer, so the lambdas in the table
// cannot capture anything.
struct ControlFileCase {
  const char* name;
  std::string text;  // with LF line ends
  Change change;     // from the defaults to the expected settings
};

// googletest finds this overload by argument-dependent lookup and uses it to name the case in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const ControlFileCase& c, std::ostream* os) { *os << c.name; }

// In several cases an earlier line first moves a setting off its default, so that a later line
// that works can be told from one that is passed over. FRAME 12 followed by FRAME 3 ends at the
// default 3 and needs no change, while FRAME 12 followed by a commented FRAME 3 must stay at 12.
const ControlFileCase kCases[] = {
    {"EmptyFile", "", [](RunSettings&) {}},
    {"IgnoredLines", "\n   \n;FRAME 12\nHELLO 12\nFRAME12\nFRAMES 12\n\t\n",
     [](RunSettings&) {}},
    {"FrameLowerCase", "frame 12\n", [](RunSettings& s) { s.frameColour = 12; }},
    {"FrameMixedCase", "Frame 12\n", [](RunSettings& s) { s.frameColour = 12; }},
    {"FrameUpperCase", "FRAME 12\n", [](RunSettings& s) { s.frameColour = 12; }},
    {"FramesIsNoKeyword", "FRAMES 12\n", [](RunSettings&) {}},
    {"UsersAloneWithLineEnd", "USERS\n",
     [](RunSettings& s) { s.usersColour = 14; }},
    {"UsersAloneAsLastLineWithoutLineEnd", "FRAME 12\nUSERS",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"UsersAloneWithTabAtEndOfFile", "USERS\t",
     [](RunSettings& s) { s.usersColour = 14; }},
    {"UsersIsAColourNotRows", "USERS 30\n",
     [](RunSettings& s) { s.usersColour = 30; }},
    {"CommentAfterValue", "FRAME 12\nFRAME 3 ; cyan\n", [](RunSettings&) {}},
    {"CommentLine", "FRAME 12\n;FRAME 3\n",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"CommentAfterLeadingBlanks", "FRAME 12\n   ; FRAME 3\n",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"CommentRightAfterKeyword", "FRAME 12\nFRAME;13\n",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"AtBeforeNumber", "BACKGROUND @1\n",
     [](RunSettings& s) { s.backgroundColour = 1; }},
    {"AtBetweenNumbers", "FRAME 12@13\nTITLE1 @@ 9 8\n",
     [](RunSettings& s) {
       // The @ parts words as a blank does, and a run of them makes no empty word: 12@13 gives its
       // first word, 12, and "@@ 9 8" gives 9.
       s.frameColour = 12;
       s.title1Colour = 9;
     }},
    {"WordWithoutDigitsIsZero", "BACKGROUND 5\nBACKGROUND blue\n",
     [](RunSettings&) {}},
    {"DigitsBeforeLetters", "TITLE1 12abc\n",
     [](RunSettings& s) { s.title1Colour = 12; }},
    {"LettersBeforeDigits", "TITLE1 abc12\n",
     [](RunSettings& s) { s.title1Colour = 0; }},
    {"OnlyFirstWordCounts", "TITLE2 9\nTITLE2 7 8\nUSERS 9 8\n",
     [](RunSettings& s) { s.usersColour = 9; }},
    {"TabsAsBlanks", "\tFRAME\t12\t; cyan\n\tTITLE\tTop\tTen\t\nSECURITYLVL\t9\n",
     [](RunSettings& s) {
       s.frameColour = 12;
       // The tab between the two words comes out as a blank, and the one after them is trimmed
       // away.
       s.title = "Top Ten";
       s.minimumSecurity = 9;
     }},
    {"KeywordsAlone",
     "FRAME 12\nBACKGROUND 4\nSECURITYLVL 9\nTITLE Old\nPATH OLD\n"
     "TITLE1\nTITLE2\nUSERS\nFRAME\nBACKGROUND\nSECURITYLVL\nTITLE\nPATH\n",
     [](RunSettings& s) {
       // A colour keyword without a value has a value of its own, which need not be the default:
       // 15 for the titles against 7, and 14 for the users against 6. FRAME, BACKGROUND,
       // SECURITYLVL and TITLE go back to their defaults and so are not listed, although the first
       // lines had changed them. PATH alone leaves an empty base path.
       s.title1Colour = 15;
       s.title2Colour = 15;
       s.usersColour = 14;
       s.bulletinBasePath = "";
     }},
    {"TitleKeywordsAreDistinct", "TITLE1 9\nTITLE2 10\nTITLE 1 2\n",
     [](RunSettings& s) {
       s.title1Colour = 9;
       s.title2Colour = 10;
       // Only the blank after TITLE makes this the title keyword; the digits that follow are the
       // title's text and touch neither title colour.
       s.title = "1 2";
     }},
    {"SecurityLevelUpperBound", "SECURITYLVL 32000\n",
     [](RunSettings& s) { s.minimumSecurity = 32000; }},
    {"SecurityLevelAboveBound", "SECURITYLVL 100\nSECURITYLVL 32001\n",
     [](RunSettings&) {}},
    {"SecurityLevelMinusOne", "SECURITYLVL 100\nSECURITYLVL -1\n",
     [](RunSettings&) {}},
    {"SecurityLevelAlone", "SECURITYLVL 100\nSECURITYLVL\n",
     [](RunSettings&) {}},
    {"SecurityLevelZero", "SECURITYLVL 0\n",
     [](RunSettings& s) { s.minimumSecurity = 0; }},
    // The low 16 bits of 65636 are 100, which is in range.
    {"SecurityLevelWrapsBeforeRangeTest", "SECURITYLVL 65636\n",
     [](RunSettings& s) { s.minimumSecurity = 100; }},
    {"NumbersKeepLowSixteenBits",
     "FRAME -1\nBACKGROUND 65536\nTITLE1 +9\nTITLE2 70000\nUSERS -32768\n",
     [](RunSettings& s) {
       // Each value is taken modulo 65536 into an unsigned 16-bit field: -1 becomes 65535, 65536
       // becomes 0, 70000 becomes 70000 - 65536 = 4464, and -32768 becomes 32768.
       s.frameColour = 65535;
       s.backgroundColour = 0;
       s.title1Colour = 9;
       s.title2Colour = 4464;
       s.usersColour = 32768;
     }},
    {"SignWithoutDigits", "FRAME -\n", [](RunSettings& s) { s.frameColour = 0; }},
    {"SecFlagsTwoWords", "SECFLAGS x------- --X-----\n",
     [](RunSettings& s) {
       // The words are put in capitals before they are stored, so the small x counts. The first
       // character stands for bit 0: an X in the first place gives 1, one in the third place gives
       // 4.
       s.flagPatterns = {"X-------", "--X-----", kNoFlags, kNoFlags};
       s.flagMasks = {1, 4, 0, 0};
     }},
    {"SecFlagsNineCharacters", "SECFLAGS xxxxxxxxx\n",
     [](RunSettings& s) {
       // A word of nine characters is not cut to eight but dropped whole, so the masks stay 0.
       s.flagPatterns = {kNoFlags, kNoFlags, kNoFlags, kNoFlags};
     }},
    {"SecFlagsSevenCharacters", "SECFLAGS X------ xxxxxxxx\n",
     [](RunSettings& s) {
       // The word that is too short still uses up its place: the second word goes to the second
       // pattern and does not move up to the first.
       s.flagPatterns = {kNoFlags, "XXXXXXXX", kNoFlags, kNoFlags};
       s.flagMasks = {0, 255, 0, 0};
     }},
    {"SecFlagsLastLineWithLineEnd",
     "FRAME 12\nSECFLAGS X------- -X------ --X----- ---X----\n",
     [](RunSettings& s) {
       s.frameColour = 12;
       s.flagPatterns = {"X-------", "-X------", "--X-----", "---X----"};
       s.flagMasks = {1, 2, 4, 8};
     }},
    {"SecFlagsLastLineWithoutLineEnd",
     "FRAME 12\nSECFLAGS X------- -X------ --X----- ---X----",
     [](RunSettings& s) {
       s.frameColour = 12;
       s.flagPatterns = {"X-------", "-X------", "--X-----", "---X----"};
       s.flagMasks = {1, 2, 4, 8};
     }},
    {"SecFlagsAlone", "SECFLAGS\n",
     [](RunSettings& s) {
       s.flagPatterns = {kNoFlags, kNoFlags, kNoFlags, kNoFlags};
     }},
    {"SecFlagsAtSeparatorsAndFifthWord",
     "SECFLAGS @x------x@--x-----  -------- -------X XXXXXXXX\n",
     [](RunSettings& s) {
       // Double blanks make no empty word, so the third pattern is the one written out as dashes.
       // X in the first and last places gives 1 + 128 = 0x81, and the fifth word has no place to
       // go.
       s.flagPatterns = {"X------X", "--X-----", kNoFlags, "-------X"};
       s.flagMasks = {0x81, 4, 0, 128};
     }},
    {"SecFlagsOtherCharactersLeaveFlagsFree", "SECFLAGS abcdefgx\n",
     [](RunSettings& s) {
       // The other letters stay in the pattern as text but set no bit. Only the X in the eighth
       // place counts, which gives 128.
       s.flagPatterns = {"ABCDEFGX", kNoFlags, kNoFlags, kNoFlags};
       s.flagMasks = {128, 0, 0, 0};
     }},
    {"SecFlagsCommentEndsWords", "SECFLAGS X------- ; --X-----\n",
     [](RunSettings& s) {
       s.flagPatterns = {"X-------", kNoFlags, kNoFlags, kNoFlags};
       s.flagMasks = {1, 0, 0, 0};
     }},
    {"LaterSecFlagsReplacesAllFour",
     "SECFLAGS XXXXXXXX XXXXXXXX XXXXXXXX XXXXXXXX\nSECFLAGS -x------\n",
     [](RunSettings& s) {
       // The three places that the later line does not fill are cleared as well; none of the
       // earlier 255 masks may remain.
       s.flagPatterns = {"-X------", kNoFlags, kNoFlags, kNoFlags};
       s.flagMasks = {2, 0, 0, 0};
     }},
    {"TitleKeepsInnerBlanks", "TITLE   Top  Users of @Board@   ; weekly\n",
     [](RunSettings& s) { s.title = "Top  Users of @Board@"; }},
    // 69 letters, two blanks and a Z: the cut at 70 leaves one blank.
    {"TitleCutAfterTrimmingCanEndInBlank",
     "TITLE " + std::string(69, 'T') + "  Z\n",
     [](RunSettings& s) { s.title = std::string(69, 'T') + " "; }},
    {"TitleOfSeventyKept", "TITLE " + std::string(70, 'T') + "  \n",
     [](RunSettings& s) { s.title = std::string(70, 'T'); }},
    {"TwoPathLines", "PATH FIRST\nPATH C:\\BBS\\TOPUSERS\n",
     [](RunSettings& s) { s.bulletinBasePath = "C:\\BBS\\TOPUSERS"; }},
    {"PathSlashesAndTrailingSeparator", "PATH C:/BBS/\n",
     [](RunSettings& s) { s.bulletinBasePath = "C:\\BBS"; }},
    {"PathLosesOnlyOneTrailingSeparator", "PATH C:\\BBS\\\\\n",
     [](RunSettings& s) { s.bulletinBasePath = "C:\\BBS\\"; }},
    {"PathKeepsBlanksAndCase", "path  My Files/Top   ; bulletins\n",
     [](RunSettings& s) { s.bulletinBasePath = "My Files\\Top"; }},
    // A line of 78 characters and its line end is still one piece.
    {"KeywordBeforeLineEndAtPieceLimit", std::string(73, ' ') + "USERS\n",
     [](RunSettings& s) { s.usersColour = 14; }},
    // One character more and the keyword ends the first piece without a
    // blank; the line end alone is the second piece.
    {"KeywordEndsFirstPiece", std::string(74, ' ') + "USERS\n",
     [](RunSettings&) {}},
    {"KeywordSplitAcrossPieces", std::string(77, ' ') + "FRAME 12\n",
     [](RunSettings&) {}},
    {"LongCommentLineSecondPieceHasKeyword",
     ";" + std::string(78, '-') + "FRAME 12\n",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"LongTitleLineSecondPieceHasKeyword",
     "TITLE " + std::string(73, 'A') + "USERS 9\n",
     [](RunSettings& s) {
       // "TITLE " and 73 letters fill the first piece of 79 characters, so USERS 9 opens the
       // second piece and is obeyed as if it were a line of its own. The 73 letters are then cut
       // to the title's limit of 70.
       s.title = std::string(70, 'A');
       s.usersColour = 9;
     }},
    {"LongTitleLineSecondPieceWithoutKeyword",
     "TITLE " + std::string(73, 'A') + "more FRAME 12\n",
     [](RunSettings& s) { s.title = std::string(70, 'A'); }},
    {"LineOfThreePieces",
     ";" + std::string(78, '-') + std::string(79, 'x') + "FRAME 12\n",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"CarriageReturnsInsideLineDropped", "FRA\rME 1\r2\r\n",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"CtrlZEndsTheFile", "FRAME 12\n\x1a" "FRAME 13\nUSERS 9\n",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"CtrlZInsideLine", "FRAME 1\x1a" "2\nUSERS 9\n",
     [](RunSettings& s) { s.frameColour = 1; }},

    // The web page's name follows the base path's rules; alone it is the
    // base path with ".HTM" as the whole file leaves it.
    {"HtmlWithName", "html web/Top Users.htm   \n",
     [](RunSettings& s) {
       // Slashes become backslashes and the blanks at the end go, while inner blanks and the case
       // of the letters are kept.
       askForOutput(s, OutputKind::Page, "web\\Top Users.htm");
     }},
    {"HtmlWithDriveLetter", "HTML C:\\BBS\\WWW\\TOP.HTM\n",
     [](RunSettings& s) {
       askForOutput(s, OutputKind::Page, "C:\\BBS\\WWW\\TOP.HTM");
     }},
    {"HtmlAloneTakesThePathReadAfterIt", "HTML\nPATH TXT/BULLET3\n",
     [](RunSettings& s) {
       // The name cannot be settled when the HTML line is read, since PATH comes later; it has to
       // be worked out from the base path once the whole file has been read.
       s.bulletinBasePath = "TXT\\BULLET3";
       askForOutput(s, OutputKind::Page, "TXT\\BULLET3.HTM");
     }},
    {"HtmlAloneWithoutPath", "HTML   ; the page too\n",
     [](RunSettings& s) {
       askForOutput(s, OutputKind::Page, "BULLET01.HTM");
     }},
    {"HtmlLastLineWins", "HTML first.htm\nHTML\n",
     [](RunSettings& s) {
       // The bare HTML line does not just leave the earlier name alone: it replaces it with the
       // name taken from the base path.
       askForOutput(s, OutputKind::Page, "BULLET01.HTM");
     }},
    {"HtmlLongLineReadInPieces", "HTML " + std::string(90, 'p') + "\n",
     [](RunSettings& s) {
       // "HTML " takes 5 of the first piece's 79 characters, which leaves 74 for the name. The
       // other 16 letters form a second piece that has no keyword and is passed over.
       askForOutput(s, OutputKind::Page, std::string(74, 'p'));
     }},
    {"HtmlxIsNoKeyword", "HTMLX top.htm\n;HTML top.htm\n", [](RunSettings&) {}},

    // Excluded names are kept in the form in which they are compared, code
    // page 437's letter pairs in capitals too.
    {"ExcludeNamesInCompareForm",
     "EXCLUDE   Guest  \nexclude co-sysop\nExclude J\x81rgen\tM\x81ller\n",
     [](RunSettings& s) {
       // In code page 437 byte 0x81 is the small u with two dots and 0x9A its capital, so folding
       // only A to Z would not be enough. The tab between the two names becomes a blank.
       s.excludedNames = {"GUEST", "CO-SYSOP", "J\x9ARGEN M\x9ALLER"};
     }},
    {"ExcludeEmptyAndRepeatedNamesTakeNoPlace",
     "EXCLUDE\nEXCLUDE    \nEXCLUDE guest\nEXCLUDE GUEST \nEXCLUDE ; comment\n",
     [](RunSettings& s) { s.excludedNames = {"GUEST"}; }},
    {"ExcludeControlBytesAsBlanks", "EXCLUDE \x01" "Ann\x1b" "Lee\x7f\n",
     [](RunSettings& s) { s.excludedNames = {"ANN LEE"}; }},
};

// 103 different names: the first 100 are kept, the others counted.
std::string manyExcludeLines(int count) {
  // The names count from 1, so the n-th line holds "User n" and the test can tell from the last
  // name kept where the list stopped.
  std::string text;
  for (int i = 1; i <= count; ++i) text += "EXCLUDE User " + std::to_string(i) + "\n";
  return text;
}

TEST(ControlFileExclude, KeepsTheFirstHundredNamesAndCountsTheOthers) {
  // Users 1 to 100 fill the list and 101 to 103 are counted as ignored. The last line repeats user
  // 7 when the list is already full, so the search for a repeated name has to come before the test
  // for room; the other way round the count would be 4.
  const RunSettings settings = settingsFrom(manyExcludeLines(103) + "EXCLUDE user 7\n",
                                            "103 names");
  // An ASSERT, because front and back on an empty vector are undefined: with a wrong size the test
  // must stop here.
  ASSERT_EQ(settings.excludedNames.size(), kMaxExcludedUsers);
  EXPECT_EQ(settings.excludedNames.front(), "USER 1");
  EXPECT_EQ(settings.excludedNames.back(), "USER 100");
  EXPECT_EQ(settings.excludeLinesIgnored, 3) << "a name already kept is no further line";
}

class ControlFileSettings : public ::testing::TestWithParam<ControlFileCase> {};

TEST_P(ControlFileSettings, LfFileGivesTheSettings) {
  const ControlFileCase& c = GetParam();
  RunSettings expected;
  // The change is made to fresh defaults and the file is read separately, so the two descriptions
  // share nothing but the defaults.
  c.change(expected);
  EXPECT_EQ(describe(settingsFrom(c.text, c.name)), describe(expected))
      << c.name;
}

TEST_P(ControlFileSettings, CrLfFileGivesTheSameSettings) {
  const ControlFileCase& c = GetParam();
  RunSettings expected;
  c.change(expected);
  // The added carriage returns must not count towards a piece's length. In
  // KeywordBeforeLineEndAtPieceLimit 78 characters and the line feed just make up 79; with a
  // carriage return counted, the line feed would fall into the next piece.
  EXPECT_EQ(describe(settingsFrom(withCrLf(c.text), c.name)),
            describe(expected))
      << c.name;
}

// The case names become part of the test names, so within a table they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, ControlFileSettings, ::testing::ValuesIn(kCases),
    [](const auto& param) { return std::string(param.param.name); });

// The escapes are built at the end of the read, from whatever colours the
// file left: the defaults for an empty file.
TEST(ControlFileEscapes, EmptyFileBuildsTheDefaultEscapes) {
  // Frame colour 3 has the bits 011; with the blue and red bits exchanged it is 110, or 6, hence
  // 36. In the same way users colour 6 becomes 3, hence 33, while 7 and the background's 0 stay as
  // they are.
  const RunSettings settings = settingsFrom("", "EmptyFile");
  EXPECT_EQ(settings.escapes.frame, "\x1b[0;36;40m");
  EXPECT_EQ(settings.escapes.title1, "\x1b[0;37;40m");
  EXPECT_EQ(settings.escapes.title2, "\x1b[0;37;40m");
  EXPECT_EQ(settings.escapes.users, "\x1b[0;33;40m");
}

TEST(ControlFileEscapes, BuiltFromTheColoursRead) {
  // Frame 12 is bright red, which leaves the intensity at 1. TITLE1 40 is no PC colour, so it
  // passes through as it stands and takes over that 1. TITLE2 alone is 15, bright white, and USERS
  // 2 sets the intensity back to 0.
  const RunSettings settings = settingsFrom(
      "FRAME 12\nTITLE1 40\nTITLE2\nUSERS 2\nBACKGROUND 1\nFRAME 12\n",
      "Colours");
  EXPECT_EQ(settings.escapes.frame, "\x1b[1;31;44m");
  EXPECT_EQ(settings.escapes.title1, "\x1b[1;40;44m");
  EXPECT_EQ(settings.escapes.title2, "\x1b[1;37;44m");
  EXPECT_EQ(settings.escapes.users, "\x1b[0;32;44m");
}

// applyControlLine takes a piece as the reader hands it over: the line end
// is part of it when the piece ends the line.
struct PieceCase {
  const char* name;
  std::string piece;
  // The colour expected after the piece; 6, the default, means that the piece set nothing.
  std::uint16_t usersColour;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

// A keyword counts only with a blank, a tab or the line end after it. A piece that stops right
// after USERS therefore leaves the 6, while the same word with its line end gives the 14 of a
// keyword without a value.
const PieceCase kPieces[] = {
    {"KeywordAndLineEnd", "USERS\n", 14},
    {"KeywordAndTab", "USERS\t", 14},
    {"KeywordAndBlank", "  users ", 14},
    {"KeywordAtEndOfPiece", "USERS", 6},
    {"KeywordGluedToValue", "USERS9\n", 6},
    {"ValueAfterBlanks", "USERS     9\n", 9},
    {"Empty", "", 6},
};

class ControlLinePiece : public ::testing::TestWithParam<PieceCase> {};

TEST_P(ControlLinePiece, SetsTheUsersColourOrNot) {
  const PieceCase& c = GetParam();
  RunSettings settings;
  applyControlLine(c.piece, settings);
  EXPECT_EQ(settings.usersColour, c.usersColour) << c.name;
  // Defaults with just this one colour changed: comparing the whole descriptions shows that the
  // piece set nothing else on the way.
  RunSettings untouched;
  untouched.usersColour = c.usersColour;
  EXPECT_EQ(describe(settings), describe(untouched)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, ControlLinePiece, ::testing::ValuesIn(kPieces),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ControlFlagMasks, OnePerPatternBitByPosition) {
  RunSettings settings;
  // The last pattern has capitals in the second and fourth places, 2 + 8 = 0x0A; the small x in
  // the sixth would add 0x20 if it counted. The control file's words arrive in capitals, so a
  // small x gets here only when a pattern is set directly, as in this test.
  settings.flagPatterns = {"X-------", "-------X", "XXXXXXXX", "-X-X-x--"};
  deriveFlagMasks(settings);
  EXPECT_EQ(settings.flagMasks[0], 0x01);
  EXPECT_EQ(settings.flagMasks[1], 0x80);
  EXPECT_EQ(settings.flagMasks[2], 0xFF);
  EXPECT_EQ(settings.flagMasks[3], 0x0A) << "only a capital X requires";
}

TEST(ControlFlagMasks, EmptyPatternsRequireNothing) {
  RunSettings settings;
  // Compared with untouched defaults, so the call may not rewrite the patterns either, for
  // instance by filling in dashes.
  deriveFlagMasks(settings);
  EXPECT_EQ(describe(settings), describe(RunSettings{}));
}

// A setting the control file does not have and a name it cannot open:
// the message names the file as the settings hold it.
struct OpenFailureCase {
  const char* name;
  std::string controlFileName;
  // True puts the file in place and makes its opening fail; false leaves it out of the directory
  // altogether.
  bool presentButRefused;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

const OpenFailureCase kOpenFailures[] = {
    {"DefaultMissing", "BRIMLOW.CTL", false},
    {"OtherMissing", "OTHER.CTL", false},
    {"RefusesToOpen", "BRIMLOW.CTL", true},
};

class ControlFileOpenFailure
    : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(ControlFileOpenFailure, ReportsAndChangesNothing) {
  const OpenFailureCase& c = GetParam();
  FakeFileSystem files;
  // A file that must not be taken in place of the missing one: its FRAME 12 would show in the
  // description compared below.
  files.addFile("ELSE.CTL", "FRAME 12\n");
  if (c.presentButRefused) {
    files.addFile(c.controlFileName, "FRAME 12\nTITLE Top\n");
    files.faults(c.controlFileName).refuseOpen = true;
  }
  RunSettings settings;
  settings.controlFileName = c.controlFileName;
  // Taken after the name is set, since the name is part of the description and differs from the
  // default in one case.
  const std::string before = describe(settings);
  CollectingOutput output;
  CollectingConsole console;
  // Room for 79 characters and a closing zero, which agrees with the longest piece that the cases
  // above expect.
  char line[80];
  EXPECT_FALSE(readControlFile(settings, files, output, console, line)) << c.name;
  EXPECT_EQ(output.text,
            "Error Opening Control File - " + c.controlFileName + ".\n")
      << c.name;
  EXPECT_EQ(describe(settings), before) << c.name;
  // describe leaves the escapes out, so this is checked by itself: a failed open returns before
  // any escape is built.
  EXPECT_EQ(settings.escapes.frame, "") << c.name;
  if (c.presentButRefused) {
    // Shows that the run failed through the refusal and not because the file was never found,
    // which gives the same message.
    EXPECT_GE(files.faultsInjected(), 1) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlFileOpenFailure, ::testing::ValuesIn(kOpenFailures),
    [](const auto& param) { return std::string(param.param.name); });

// A control file longer than one 512-byte read, failing on the given read.
struct ReadFailureCase {
  const char* name;
  std::string controlFileName;
  // Counted from 1: the second read is the one that would bring in what follows the first 512
  // bytes.
  int failingRead;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.name; }

const ReadFailureCase kReadFailures[] = {
    {"FirstRead", "BRIMLOW.CTL", 1},
    {"MiddleOfTheFile", "BRIMLOW.CTL", 2},
    {"MiddleOfOtherFile", "NIGHT.CTL", 2},
};

class ControlFileReadFailure
    : public ::testing::TestWithParam<ReadFailureCase> {};

TEST_P(ControlFileReadFailure, ReportsTheReadError) {
  const ReadFailureCase& c = GetParam();
  // The 9 characters of this line and eleven comment lines of 63 make 702, so the loop ends there
  // and USERS 9 starts at offset 702, well inside the second read. Shorter padding could move it
  // into the first read, and the check on the users colour would then fail.
  std::string text = "FRAME 12\n";
  while (text.size() < 700) text += "; " + std::string(60, '-') + "\n";
  text += "USERS 9\n";
  FakeFileSystem files;
  files.addFile(c.controlFileName, text);
  files.faults(c.controlFileName).failReadCall = c.failingRead;
  RunSettings settings;
  settings.controlFileName = c.controlFileName;
  CollectingOutput output;
  CollectingConsole console;
  char line[80];
  EXPECT_FALSE(readControlFile(settings, files, output, console, line)) << c.name;
  EXPECT_EQ(output.text, "Read Error on " + c.controlFileName + ".\n")
      << c.name;
  EXPECT_GE(files.faultsInjected(), 1) << c.name;
  // The default is still there: neither the rest of the second block nor anything left in the
  // buffer may be applied once a read has failed.
  EXPECT_EQ(settings.usersColour, 6) << c.name << ": nothing after the error";
  // The file has to be closed on the failing way out as well.
  EXPECT_EQ(files.openHandles(), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ControlFileReadFailure, ::testing::ValuesIn(kReadFailures),
    [](const auto& param) { return std::string(param.param.name); });

// The DOS name is matched against the fake's directory with the letters
// folded: an exact spelling wins, else the first match in byte order.
struct LookupCase {
  const char* name;
  std::string controlFileName;
  std::vector<std::pair<std::string, std::string>> files;  // path, text
  // The files of one case each set a different frame colour, so this number tells which of them
  // was read.
  std::uint16_t frameColour;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// Capitals come before small letters in byte order, so Brimlow.Ctl goes before brimlow.ctl. That
// case lists them the other way round, so taking the first file added would give 4 and not 1.
const LookupCase kLookups[] = {
    {"LowerCaseOnDisk", "BRIMLOW.CTL", {{"brimlow.ctl", "FRAME 12\n"}}, 12},
    {"ExactSpellingWins", "BRIMLOW.CTL",
     {{"Brimlow.ctl", "FRAME 1\n"},
      {"BRIMLOW.CTL", "FRAME 2\n"},
      {"brimlow.ctl", "FRAME 4\n"}},
     2},
    {"ExactLowerCaseWins", "brimlow.ctl",
     {{"BRIMLOW.CTL", "FRAME 2\n"}, {"brimlow.ctl", "FRAME 4\n"}}, 4},
    {"FirstFoldedMatchInByteOrder", "BRIMLOW.CTL",
     {{"brimlow.ctl", "FRAME 4\n"}, {"Brimlow.Ctl", "FRAME 1\n"}}, 1},
    {"DirectoryFoldedToo", "CONF\\NIGHT.CTL",
     {{"conf/Night.ctl", "FRAME 9\n"}}, 9},
};

class ControlFileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ControlFileLookup, FindsTheFile) {
  const LookupCase& c = GetParam();
  FakeFileSystem files;
  // Only the case with a directory in its name needs this; it is made for all of them so that the
  // body stays the same.
  files.addDirectory("conf");
  for (const auto& [path, text] : c.files) files.addFile(path, text);
  RunSettings settings;
  settings.controlFileName = c.controlFileName;
  CollectingOutput output;
  CollectingConsole console;
  char line[80];
  EXPECT_TRUE(readControlFile(settings, files, output, console, line)) << c.name;
  EXPECT_EQ(output.text, "") << c.name;
  EXPECT_EQ(settings.frameColour, c.frameColour) << c.name;
  EXPECT_EQ(settings.controlFileName, c.controlFileName)
      << c.name << ": the name stays in DOS form";
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlFileLookup, ::testing::ValuesIn(kLookups),
    [](const auto& param) { return std::string(param.param.name); });

// A lead byte of an overlong form (0xC0, 0xC1) is no UTF-8: a file that
// holds one is read as it stands, its code page 437 letters and all, and
// never has them turned into other characters.
class OverlongUtf8 : public ::testing::TestWithParam<const char*> {};

TEST_P(OverlongUtf8, MakesTheFileBeReadAsItStands) {
  // The bytes C3 BC alone are valid UTF-8 and would be converted if the file passed as UTF-8. The
  // pair from the parameter has to rule that out for the whole file, not just for itself: a
  // lenient decoder would read C1 81, for one, as the letter A.
  const std::string title = std::string("M\xC3\xBCller ") + GetParam() + "BC";
  FakeHost fake;
  fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  fake.files.addFile("BRIMLOW.CTL", "TITLE " + title + "\r\n");
  ASSERT_EQ(fake.run({}), 0) << fake.output.text;
  // Looks for the exact bytes in the finished bulletin, so the title is followed from the control
  // file through the whole run.
  EXPECT_NE(fake.files.text("BULLET01.ASC").find(title), std::string::npos)
      << printable(fake.files.text("BULLET01.ASC").substr(0, 240));
}

INSTANTIATE_TEST_SUITE_P(Leads, OverlongUtf8,
                         ::testing::Values("\xC0\x80", "\xC1\x81", "\xC1\xBF"),
                         [](const auto& param) {
                           // The parameters are bytes that a test name may not hold, so the names
                           // go by position and must be kept in step with the order of the values
                           // above.
                           return std::string(param.index == 0   ? "C0_80"
                                              : param.index == 1 ? "C1_81"
                                                                 : "C1_BF");
                         });

}  // namespace
}  // namespace brimlow::testing

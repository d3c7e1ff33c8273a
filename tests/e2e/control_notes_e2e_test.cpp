// The control file's notes through the real program: the block after the
// reading line, byte for byte, and UTF-8 control files whose code page 437
// letters reach the bulletins. Each run is set beside a run of the same
// board whose control file needs fewer notes: apart from the block the
// console, the exit status, standard output and every file are the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/boards.h"
#include "support/expected.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

struct NotesCase {
  const char* name;
  std::string control;      // the control file with its notes
  std::string plain;        // the same settings with fewer notes
  std::string block;        // what `control` shows after the reading line
  std::string plainBlock;   // what `plain` shows there
  // What both show after the last pass for the EXCLUDE names no user bears;
  // `plain` shows `plainUnmatched` instead where it is given.
  std::string unmatched = "";
  std::optional<std::string> plainUnmatched = std::nullopt;
  // What `control` shows after the sizing line: the notes of HIDDEN SHOW and
  // NAMES ALIAS lines that wait for the user file's format.
  std::string userFileNotes = "";
};

void PrintTo(const NotesCase& c, std::ostream* os) { *os << c.name; }

std::string excludes(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += "EXCLUDE Nobody " + std::to_string(i) + "\r\n";
  return lines;
}

// The notes for the first 100 names of excludes(), which name nobody.
std::string nobodyNamed() {
  std::string notes;
  for (int i = 1; i <= 100; ++i) {
    notes += "EXCLUDE: no user is named NOBODY " + std::to_string(i) + ".\r\n";
  }
  return notes + "\r\n";
}

const std::string kUtf8Note =
    "The control file is UTF-8: TITLE and EXCLUDE take its letters as code page 437.\r\n";
const std::string kLimitNote =
    "EXCLUDE: only the first 100 names are left out; 1 more EXCLUDE lines are "
    "ignored.\r\n";

const NotesCase kCases[] = {
    // No usable FORMAT line: the user file decides the format, and the
    // notes of NAMES ALIAS and HIDDEN SHOW follow its sizing line.
    {"WordsAndValuesNotKnown",
     "TITLE Top\r\nFORMAT RA3\r\nnames alias\r\nCOLUMNS CALLS POSTS\r\n"
     "HIDDEN SHOW\r\n;" + std::string(85, '=') + "\r\nUSERFILE\r\n",
     "TITLE Top\r\n",
     "Line 2: FORMAT does not know RA3; the line is ignored.\r\n"
     "Line 4: COLUMNS needs three words, not 2; the line is ignored.\r\n"
     "Line 6 is longer than 79 characters; the rest was read as a line of its own.\r\n"
     "Line 7: USERFILE needs a value; the line is ignored.\r\n\r\n",
     "", "", std::nullopt,
     "Line 3: NAMES ALIAS does not apply to FORMAT QUICKBBS; the line is ignored.\n\r"
     "Line 5: HIDDEN SHOW does not apply to FORMAT QUICKBBS; the line is ignored.\n\r"},
    {"FormatGivenKeepsTheNotesInTheBlock",
     "FORMAT QUICKBBS\r\nNAMES ALIAS\r\n", "",
     "Line 2: NAMES ALIAS does not apply to FORMAT QUICKBBS; the line is ignored.\r\n\r\n",
     ""},
    // Mistyped keywords and numbers without a digit, each line ignored or
    // read as 0 as before; words two edits away stay silent.
    {"MistypedWordsAndNumbers",
     "EXLCUDE Ann Caller\r\nTITEL Top\r\n  frames 12\r\nSECURITYLVL ten\r\n"
     "USERS blue\r\nTITLE11 9\r\nEXCLDUEE Ann\r\nBACKGROUND -x\r\nFRAME @+7\r\n"
     "PA 1\r\n",
     "SECURITYLVL 0\r\nUSERS 0\r\nBACKGROUND 0\r\nFRAME 7\r\n",
     "Line 1: EXLCUDE is not a keyword, but is close to EXCLUDE; the line is ignored.\r\n"
     "Line 2: TITEL is not a keyword, but is close to TITLE; the line is ignored.\r\n"
     "Line 3: frames is not a keyword, but is close to FRAME; the line is ignored.\r\n"
     "Line 4: SECURITYLVL ten does not begin with a digit; 0 is used.\r\n"
     "Line 5: USERS blue does not begin with a digit; 0 is used.\r\n"
     "Line 6: TITLE11 is not a keyword, but is close to TITLE1; the line is ignored.\r\n"
     "Line 8: BACKGROUND -x does not begin with a digit; 0 is used.\r\n\r\n",
     ""},
    {"UsableLinesNeedNoNote",
     "COLUMNS CALLS DOWNLOADS UPLOADS\r\nFORMAT QUICKBBS\r\nUSERFILE users.bbs\r\n"
     "COLUMNS CALLS POSTS POSTS\r\n",
     "", "Line 4: COLUMNS names POSTS twice; the line is ignored.\r\n\r\n", ""},
    {"ExcludeLimitLast", "FORMAT X\r\n" + excludes(101) + "COLUMNS A B C\r\n",
     excludes(101),
     "Line 1: FORMAT does not know X; the line is ignored.\r\n"
     "Line 103: COLUMNS does not know A; the line is ignored.\r\n" + kLimitNote + "\r\n",
     kLimitNote + "\r\n", nobodyNamed()},
    {"Utf8TitleAsItsCp437Twin", "TITLE Die Zürcher Mailbox ░▒▓\r\n",
     "TITLE Die Z\x81rcher Mailbox \xB0\xB1\xB2\r\n", kUtf8Note + "\r\n", ""},
    // The title line is 110 bytes as written and 78 characters once its
    // letters are code page 437 bytes: one piece, no note.
    {"Utf8ExcludeAsItsCp437Twin",
     "\xEF\xBB\xBF" "EXCLUDE Renée Dupré\r\nTITLE " + std::string(40, 'x') +
         "éééééééééééééééééééééééééééééééé\r\nFORMAT R\r\n",
     "EXCLUDE Ren\x82" "e Dupr\x82\r\nTITLE " + std::string(40, 'x') +
         std::string(30, '\x82') + "\r\n",
     kUtf8Note + "Line 3: FORMAT does not know R; the line is ignored.\r\n\r\n", ""},
    // A character that code page 437 lacks no longer makes the file be read
    // byte for byte: it stands as its nearest ASCII, with a note.
    {"Utf8CharactersCp437LacksGetTheirStandIns",
     "TITLE „Zürich“ – 5 € … ok\r\n; ≠ in a comment\r\nEXCLUDE Renée\u200bDupré\r\n",
     "TITLE \"Z\x81rich\" - 5 ? ... ok\r\nEXCLUDE Ren\x82" "e?Dupr\x82\r\n",
     kUtf8Note +
         "Line 1, column 7: U+201E „ is not in code page 437; a quotation mark stands for "
         "it.\r\n"
         "Line 1, column 14: U+201C “ is not in code page 437; a quotation mark stands for "
         "it.\r\n"
         "Line 1, column 16: U+2013 – is not in code page 437; a hyphen stands for it.\r\n"
         "Line 1, column 20: U+20AC € is not in code page 437; a question mark stands for "
         "it.\r\n"
         "Line 1, column 22: U+2026 … is not in code page 437; three full stops stand for "
         "it.\r\n"
         "Line 3, column 14: U+200B is not in code page 437; a question mark stands for "
         "it.\r\n\r\n",
     "", "EXCLUDE: no user is named Renée Dupré.\r\n\r\n",
     "EXCLUDE: no user is named REN\x82" "E?DUPR\x82.\r\n\r\n"},
};

// Renée Dupré is left out by the UTF-8 EXCLUDE line as by its twin.
const std::vector<std::uint8_t> kBoard = buildUserFile(
    {user("The SysOp", 900, 900, 900), user("Ann Caller", 12, 34, 56),
     user("Ren\x82" "e Dupr\x82", 40, 30, 20)});

// Every regular file below the directory but the control file, with its
// contents.
std::vector<std::pair<std::string, std::string>> filesOf(const BbsDirectory& bbs) {
  std::vector<std::pair<std::string, std::string>> files = filesWithContents(bbs);
  std::erase_if(files, [](const auto& file) { return file.first == "BRIMLOW.CTL"; });
  return files;
}

class ControlNotesRun : public ::testing::TestWithParam<NotesCase> {};

TEST_P(ControlNotesRun, ShowsTheBlockAndChangesNothingElse) {
  const NotesCase& c = GetParam();
  BbsDirectory noted;
  noted.write("USERS.BBS", kBoard);
  noted.write("BRIMLOW.CTL", c.control);
  const ProgramResult withNotes = runProgram(noted, {});
  BbsDirectory plain;
  plain.write("USERS.BBS", kBoard);
  plain.write("BRIMLOW.CTL", c.plain);
  const ProgramResult without = runProgram(plain, {});

  const std::string head = kBanner + readingLine("BRIMLOW.CTL");
  const bool renee = c.plain.find("EXCLUDE Ren\x82" "e Dupr") != std::string::npos;
  const std::string ranking =
      rankingConsole(3, "without", 1, renee ? 1 : 2, renee ? 1 : 2, renee ? 1 : 2);
  const std::size_t sized = ranking.find("\n\r") + 2;
  const std::string end = (renee ? "1 user named by EXCLUDE is left out.\r\n\r\n" : "") +
                          std::string("Building Bulletin Files...Done.\r\n");
  EXPECT_EQ(without.console,
            head + c.plainBlock + ranking + c.plainUnmatched.value_or(c.unmatched) + end)
      << c.name;
  EXPECT_EQ(withNotes.console, head + c.block + ranking.substr(0, sized) + c.userFileNotes +
                                   ranking.substr(sized) + c.unmatched + end)
      << c.name;
  EXPECT_EQ(withNotes.status, 0) << c.name;
  EXPECT_EQ(without.status, 0) << c.name;
  EXPECT_EQ(withNotes.output, "") << c.name;
  EXPECT_EQ(without.output, "") << c.name;
  EXPECT_EQ(filesOf(noted), filesOf(plain)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ControlNotesRun, ::testing::ValuesIn(kCases),
    [](const auto& param) { return std::string(param.param.name); });

// The title reaches the bulletin as code page 437 bytes.
TEST(ControlNotesUtf8, TheBulletinHoldsTheCp437Title) {
  BbsDirectory bbs;
  bbs.write("USERS.BBS", kBoard);
  bbs.write("BRIMLOW.CTL", "TITLE Die Zürcher Mailbox\r\n");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0);
  const std::string plain = bbs.read("BULLET01.ASC");
  EXPECT_NE(plain.find("Die Z\x81rcher Mailbox"), std::string::npos);
  EXPECT_EQ(plain.find("\xC3\xBC"), std::string::npos);
}

}  // namespace
}  // namespace brimlow::testing

namespace brimlow::testing {
namespace {

// One dash that code page 437 lacks no longer spoils a UTF-8 control file:
// the title keeps its umlauts in every rendering, Jürgen Müller is left out,
// and the notes name the names in UTF-8, as the file has them.
TEST(ControlNotesUtf8, ADashKeepsTheLettersAndTheExcludeLines) {
  BbsDirectory bbs;
  bbs.write("USERS.BBS", buildUserFile({user("The SysOp", 900, 900, 900),
                                        user("Ann Caller", 12, 34, 56),
                                        user("J\x81rgen M\x81ller", 40, 30, 20)}));
  bbs.write("BRIMLOW.CTL",
            "TITLE Die Zürcher Mailbox — Top\r\nEXCLUDE Jürgen Müller\r\n"
            "EXCLUDE Jörg Niemand\r\nHTML\r\nAVATAR\r\n");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_NE(result.console.find(
                kUtf8Note +
                "Line 1, column 27: U+2014 — is not in code page 437; a hyphen stands for "
                "it.\r\n\r\n"),
            std::string::npos)
      << result.console;
  EXPECT_NE(result.console.find(" Users Processed.\r\n\r\n"
                                "EXCLUDE: no user is named Jörg Niemand.\r\n\r\n"
                                "1 user named by EXCLUDE is left out.\r\n\r\n"
                                "Building Bulletin Files..."),
            std::string::npos)
      << result.console;
  const std::string title = "Die Z\x81rcher Mailbox - Top";
  for (const char* bulletin : {"BULLET01.ASC", "BULLET01.ANS", "BULLET01.AVT"}) {
    const std::string text = bbs.read(bulletin);
    EXPECT_NE(text.find(title), std::string::npos) << bulletin;
    EXPECT_EQ(text.find("M\x81ller"), std::string::npos) << bulletin;
    EXPECT_NE(text.find("Ann Caller"), std::string::npos) << bulletin;
  }
  const std::string page = bbs.read("BULLET01.HTM");
  EXPECT_NE(page.find("Die Zürcher Mailbox - Top"), std::string::npos);
  EXPECT_EQ(page.find("Müller"), std::string::npos);
}

}  // namespace
}  // namespace brimlow::testing

// The control file's words for the user file, the columns and the Avatar
// bulletin, the notes a control file calls for and their order, and UTF-8
// control files whose code page 437 letters reach TITLE and EXCLUDE.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bulletin/outputs.h"
#include "config/control_file.h"
#include "config/cp437.h"
#include "config/run_settings.h"
#include "support/cp437.h"
#include "support/control_settings.h"
#include "support/fake_host.h"
#include "support/printable.h"

namespace brimlow::testing {
namespace {

// There is no default label, so a compiler that warns about unhandled enumerators points here when
// a category is added. The "?" after the switch is reached only for a value that is none of the
// enumerators.
const char* categoryName(RankCategory category) {
  switch (category) {
    case RankCategory::Callers: return "Callers";
    case RankCategory::Downloaders: return "Downloaders";
    case RankCategory::Uploaders: return "Uploaders";
    case RankCategory::Posters: return "Posters";
    case RankCategory::FilesDown: return "FilesDown";
    case RankCategory::FilesUp: return "FilesUp";
  }
  return "?";
}

// The settings these words reach and the ones UTF-8 changes, one per line,
// then the notes.
std::string describe(const RunSettings& s) {
  // Everything a table case compares goes into this one string, so a failure shows the expected
  // and the actual settings side by side as text. A setting that is not printed here is not
  // compared by the cases that go through describe; a new one needs its own output here.
  std::ostringstream out;
  out << "format " << static_cast<int>(s.format) << " given " << s.formatGiven
      << " userfile [" << printable(s.userFilePath) << "] hidden " << s.showHidden
      << " aliases " << s.showAliases << " waiting";
  // The HIDDEN and NAMES lines that wait for the user file's format, each as its line number and
  // its word. For {{1, false}, {2, true}} this prints " 1 NAMES 2 HIDDEN", so both the order and
  // the repeats count.
  for (const FormatWordLine& w : s.formatWordLines) {
    out << " " << w.line << (w.hidden ? " HIDDEN" : " NAMES");
  }
  out << "\ncolumns";
  for (const RankCategory c : s.columns) out << " " << categoryName(c);
  // The pointer is null when the settings ask for no output of that kind. The flag is printed
  // beside the name, so that an output with an empty name still differs from no output at all.
  const OutputLine* avatar = outputLineOf(s, OutputKind::Avatar);
  const OutputLine* page = outputLineOf(s, OutputKind::Page);
  out << "\navatar " << (avatar != nullptr) << " [" << printable(avatar ? avatar->name : "")
      << "]"
      << "\npage " << (page != nullptr) << " [" << printable(page ? page->name : "") << "]"
      << "\ntemplates";
  for (const OutputLine& line : s.outputLines) {
    // The row holds the output kind as a plain number, hence the cast. Lines of other kinds are
    // passed over, and templates come out in their stored order with repeats kept, which is what
    // the tests of their order rely on.
    if (line.row == static_cast<std::uint8_t>(OutputKind::Template)) {
      out << " [" << printable(line.source) << " " << printable(line.name) << "]";
    }
  }
  out
      << "\npath [" << printable(s.bulletinBasePath) << "] title ["
      << printable(s.title) << "] frame " << s.frameColour << "\nexcluded";
  // Two lists that describe the same names: the first is the form used for comparing, in capitals,
  // the second the form for showing. They are printed apart because UTF-8 cases expect different
  // text in each.
  for (const std::string& name : s.excludedNames) out << " [" << printable(name) << "]";
  out << " shown";
  for (const std::string& name : s.excludedShownNames) out << " [" << printable(name) << "]";
  out << " ignored " << s.excludeLinesIgnored << "\n";
  // The notes are printed in the order they are stored, so a case with the right notes in the
  // wrong order fails.
  for (const std::string& note : s.controlNotes) out << "note " << printable(note) << "\n";
  return out.str();
}

std::string ignored(int line, const std::string& text) {
  return "Line " + std::to_string(line) + ": " + text + "; the line is ignored.";
}

// The number is that of the line in the file, not of the piece. A line that falls into three
// pieces is expected to give this note once.
std::string longLine(int line) {
  return "Line " + std::to_string(line) +
         " is longer than 79 characters; the rest was read as a line of its own.";
}

// Expected before the other notes, and once per file however many lines hold such letters. It is
// also expected when the letters are only in a PATH line or a comment, but not for a file that is
// plain ASCII behind a byte order mark.
const std::string kUtf8Note =
    "The control file is UTF-8: TITLE and EXCLUDE take its letters as code page 437.";

// The note of a stand-in: `shown` is the character as written, empty for a
// control or format character.
std::string standInNote(int line, int column, const std::string& number,
                        const std::string& shown, const std::string& standIn) {
  return "Line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
         number + (shown.empty() ? "" : " " + shown) + " is not in code page 437; " +
         standIn + (standIn == "three full stops" ? " stand" : " stands") + " for it.";
}

using Change = void (*)(RunSettings&);

// One control file and the settings it must lead to. The change is a plain function pointer, so
// the lambdas in the tables cannot capture anything. The name becomes part of the test's name:
// letters, digits and underscores only, and no two alike within one table.
struct WordCase {
  const char* name;
  std::string text;
  Change change;  // from the defaults to the expected settings, notes included
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be shown as
// a dump of the structure's bytes instead of by its name.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

// Replaces the whole list instead of adding to it, so a case passes all its notes in one call, in
// the order they are expected.
void notes(RunSettings& s, std::vector<std::string> texts) { s.controlNotes = std::move(texts); }

// Each case starts from default settings and states only what differs. The case for FORMAT
// QUICKBBS changes nothing but formatGiven, so that format is also the one the defaults hold. Text
// without a closing line end is deliberate where a case is about the end of the file.
const WordCase kWords[] = {
    // FORMAT
    {"FormatQuickBbs", "FORMAT QUICKBBS\n", [](RunSettings& s) { s.formatGiven = true; }},
    {"FormatRa1", "FORMAT RA1\n",
     [](RunSettings& s) { s.format = UserFileFormat::Ra1; s.formatGiven = true; }},
    {"FormatRa2AnyCase", "format Ra2\n",
     [](RunSettings& s) { s.format = UserFileFormat::Ra2; s.formatGiven = true; }},
    {"FormatProBoard", "FORMAT proboard\n",
     [](RunSettings& s) { s.format = UserFileFormat::ProBoard; s.formatGiven = true; }},
    {"FormatAfterAtAndWithComment", "FORMAT @RA2 ; remote access\n",
     [](RunSettings& s) { s.format = UserFileFormat::Ra2; s.formatGiven = true; }},
    {"FormatLastLineCounts", "FORMAT RA2\nFORMAT RA1\n",
     [](RunSettings& s) { s.format = UserFileFormat::Ra1; s.formatGiven = true; }},
    {"FormatUnknown", "FORMAT RA3\n",
     [](RunSettings& s) { notes(s, {ignored(1, "FORMAT does not know RA3")}); }},
    {"FormatUnknownKeepsTheLineBefore", "FORMAT RA2\n\nFORMAT ra9\n",
     [](RunSettings& s) {
       // A FORMAT line with an unknown value changes nothing, so RA2 from the first line stands.
       // The empty line between them counts, which makes the refused line number 3.
       s.format = UserFileFormat::Ra2;
       s.formatGiven = true;
       notes(s, {ignored(3, "FORMAT does not know ra9")});
     }},
    {"FormatTwoWords", "FORMAT RA2 RA1  \n",
     [](RunSettings& s) { notes(s, {ignored(1, "FORMAT does not know RA2 RA1")}); }},
    {"FormatAlone", "FORMAT\n",
     [](RunSettings& s) { notes(s, {ignored(1, "FORMAT needs a value")}); }},
    {"FormatGluedIsNoKeyword", "FORMATRA2\n", [](RunSettings&) {}},
    {"FormatControlByteShownAsBlank", "FORMAT R\x1b" "A\n",
     [](RunSettings& s) { notes(s, {ignored(1, "FORMAT does not know R A")}); }},
    // USERFILE
    {"UserFileLastLineCounts", "USERFILE ONE.BBS\nUSERFILE TWO.BBS\n",
     [](RunSettings& s) { s.userFilePath = "TWO.BBS"; }},
    {"UserFileAlone", "USERFILE ONE.BBS\nUSERFILE\n",
     [](RunSettings& s) {
       // A USERFILE line without a name does not clear the name set before it; it only earns a
       // note.
       s.userFilePath = "ONE.BBS";
       notes(s, {ignored(2, "USERFILE needs a value")});
     }},
    // HIDDEN
    {"HiddenShowRa1", "FORMAT RA1\nHIDDEN SHOW\n",
     [](RunSettings& s) { s.format = UserFileFormat::Ra1; s.formatGiven = true; s.showHidden = true; }},
    {"HiddenShowBeforeFormatRa2", "hidden show\nformat ra2\n",
     [](RunSettings& s) { s.format = UserFileFormat::Ra2; s.formatGiven = true; s.showHidden = true; }},
    {"HiddenShowProBoard", "FORMAT PROBOARD\nHIDDEN SHOW\n",
     [](RunSettings& s) { s.format = UserFileFormat::ProBoard; s.formatGiven = true; s.showHidden = true; }},
    {"HiddenShowQuickBbs", "FORMAT QUICKBBS\nHIDDEN SHOW\n",
     [](RunSettings& s) {
       // The format stays at its default and showHidden stays false: the word is refused for this
       // format, and the note carries the number of the HIDDEN line, not of the FORMAT line.
       s.formatGiven = true;
       notes(s, {ignored(2, "HIDDEN SHOW does not apply to FORMAT QUICKBBS")});
     }},
    // Without a usable FORMAT line the user file decides, and the line waits.
    {"HiddenShowWaitsForTheFile", "HIDDEN SHOW\nFORMAT RA3\n",
     [](RunSettings& s) {
       s.showHidden = true;
       s.formatWordLines = {{1, true}};
       notes(s, {ignored(2, "FORMAT does not know RA3")});
     }},
    {"HiddenShowThenQuickBbsAgain", "FORMAT RA1\nHIDDEN SHOW\nFORMAT QUICKBBS\n",
     [](RunSettings& s) {
       s.formatGiven = true;
       notes(s, {ignored(2, "HIDDEN SHOW does not apply to FORMAT QUICKBBS")});
     }},
    {"HiddenUnknown", "FORMAT RA2\nHIDDEN HIDE\n",
     [](RunSettings& s) {
       s.format = UserFileFormat::Ra2;
       s.formatGiven = true;
       notes(s, {ignored(2, "HIDDEN does not know HIDE")});
     }},
    {"HiddenAlone", "HIDDEN \n",
     [](RunSettings& s) { notes(s, {ignored(1, "HIDDEN needs a value")}); }},
    // NAMES
    {"NamesAliasRa2", "FORMAT RA2\nNAMES ALIAS\n",
     [](RunSettings& s) { s.format = UserFileFormat::Ra2; s.formatGiven = true; s.showAliases = true; }},
    {"NamesAliasBeforeFormat", "Names Alias\nFORMAT RA2\n",
     [](RunSettings& s) { s.format = UserFileFormat::Ra2; s.formatGiven = true; s.showAliases = true; }},
    {"NamesAliasProBoard", "NAMES ALIAS\nFORMAT PROBOARD\n",
     [](RunSettings& s) { s.format = UserFileFormat::ProBoard; s.formatGiven = true; s.showAliases = true; }},
    {"NamesAliasQuickBbs", "NAMES ALIAS\nFORMAT quickbbs\n",
     [](RunSettings& s) {
       s.formatGiven = true;
       notes(s, {ignored(1, "NAMES ALIAS does not apply to FORMAT QUICKBBS")});
     }},
    {"NamesAliasRa1", "FORMAT RA1\nNAMES ALIAS\n",
     [](RunSettings& s) {
       // The two words apply to different formats: RA1 takes HIDDEN SHOW, as HiddenShowRa1
       // expects, but refuses NAMES ALIAS.
       s.format = UserFileFormat::Ra1; s.formatGiven = true;
       notes(s, {ignored(2, "NAMES ALIAS does not apply to FORMAT RA1")});
     }},
    {"NamesAliasThenOtherFormat", "FORMAT RA2\nNAMES ALIAS\nFORMAT QUICKBBS\n",
     [](RunSettings& s) {
       s.formatGiven = true;
       notes(s, {ignored(2, "NAMES ALIAS does not apply to FORMAT QUICKBBS")});
     }},
    {"NamesAliasTwiceTwoNotes", "FORMAT RA1\nNAMES ALIAS\nNAMES ALIAS\n",
     [](RunSettings& s) {
       s.format = UserFileFormat::Ra1; s.formatGiven = true;
       // Each refused line gets its own note; a repeated word is not merged into one.
       notes(s, {ignored(2, "NAMES ALIAS does not apply to FORMAT RA1"),
                 ignored(3, "NAMES ALIAS does not apply to FORMAT RA1")});
     }},
    {"NamesAliasTwiceWaitForTheFile", "NAMES ALIAS\nHIDDEN SHOW\nNAMES ALIAS\n",
     [](RunSettings& s) {
       s.showAliases = true;
       s.showHidden = true;
       s.formatWordLines = {{1, false}, {2, true}, {3, false}};
     }},
    {"NamesUnknown", "FORMAT RA2\nNAMES REAL\n",
     [](RunSettings& s) {
       s.format = UserFileFormat::Ra2;
       s.formatGiven = true;
       notes(s, {ignored(2, "NAMES does not know REAL")});
     }},
    // AVATAR
    {"AvatarAloneTakesTheFinalBasePath", "AVATAR\nPATH out/top\n",
     [](RunSettings& s) {
       // AVATAR comes before PATH here, so the name cannot be worked out when the AVATAR line is
       // read. It is filled in from the final base path: out/top becomes out\top, and .AVT is
       // added to it.
       s.bulletinBasePath = "out\\top";
       askForOutput(s, OutputKind::Avatar, "out\\top.AVT");
     }},
    {"AvatarAloneDefaultBasePath", "avatar ; on\n",
     [](RunSettings& s) { askForOutput(s, OutputKind::Avatar, "BULLET01.AVT"); }},
    {"AvatarLastLineCounts", "AVATAR one\nAVATAR two\n",
     [](RunSettings& s) { askForOutput(s, OutputKind::Avatar, "two"); }},
    {"AvatarAloneAtEndWithoutLineEndIsNoKeyword", "AVATAR", [](RunSettings&) {}},
    {"AvatarAndPageBothFilledIn", "HTML\nAVATAR\nPATH top\n",
     [](RunSettings& s) {
       // Both words without a name take the same base path and differ only in the extension, .HTM
       // for the page and .AVT for the Avatar bulletin.
       s.bulletinBasePath = "top";
       askForOutput(s, OutputKind::Page, "top.HTM");
       askForOutput(s, OutputKind::Avatar, "top.AVT");
     }},
    // TEMPLATE: two names each, taken as PATH's are, in the order of the
    // lines; other than two names a note; beyond 32 lines one note, after
    // the EXCLUDE limit's.
    {"TemplateTwoNames", "TEMPLATE top10.tpl TOP10.ANS\n",
     [](RunSettings& s) { askForOutput(s, OutputKind::Template, "TOP10.ANS", "top10.tpl"); }},
    {"TemplateNamesTakenAsPathIs", "template\tart/top.tpl   out/ ; the art\n",
     [](RunSettings& s) { askForOutput(s, OutputKind::Template, "out", "art\\top.tpl"); }},
    {"TemplateLinesInTheirOrder", "TEMPLATE b.tpl B.ANS\nTEMPLATE a.tpl A.ANS\nTEMPLATE b.tpl B.ANS\n",
     [](RunSettings& s) {
       // Templates are neither sorted nor reduced: the third line repeats the first and is still
       // expected as an entry of its own. This differs from AVATAR, where a later line replaces
       // the earlier one.
       askForOutput(s, OutputKind::Template, "B.ANS", "b.tpl");
       askForOutput(s, OutputKind::Template, "A.ANS", "a.tpl");
       askForOutput(s, OutputKind::Template, "B.ANS", "b.tpl");
     }},
    {"TemplateOneName", "TEMPLATE top10.tpl\n",
     [](RunSettings& s) {
       notes(s, {ignored(1, "TEMPLATE needs two names, a source and a target, not 1")});
     }},
    {"TemplateAlone", "TEMPLATE \n",
     [](RunSettings& s) {
       // The blank after TEMPLATE makes it a keyword although nothing follows it, so the line is
       // read and found to have no names.
       notes(s, {ignored(1, "TEMPLATE needs two names, a source and a target, not 0")});
     }},
    {"TemplateThreeNames", "TEMPLATE top 10.tpl TOP10.ANS\n",
     [](RunSettings& s) {
       // Blanks separate the names and cannot be part of one: "top", "10.tpl" and "TOP10.ANS"
       // count as three.
       notes(s, {ignored(1, "TEMPLATE needs two names, a source and a target, not 3")});
     }},
    {"Template32Lines",
     [] {
       // The text is built by a lambda that is called on the spot, since the table needs a
       // finished string. 32 lines are exactly the limit, so no note is expected; the targets T1
       // to T32 differ so that a lost or misplaced line would show.
       std::string text;
       for (int i = 1; i <= 32; ++i) text += "TEMPLATE a.tpl T" + std::to_string(i) + "\n";
       return text;
     }(),
     [](RunSettings& s) {
       for (int i = 1; i <= 32; ++i) {
         askForOutput(s, OutputKind::Template, std::string("T").append(std::to_string(i)), "a.tpl");
       }
     }},
    {"Template34LinesAfterTheExcludeLimit",
     [] {
       std::string text = "TEMPLATE x.tpl\n";
       for (int i = 1; i <= 34; ++i) text += "TEMPLATE a.tpl T" + std::to_string(i) + "\n";
       for (int i = 1; i <= 101; ++i) text += "EXCLUDE User " + std::to_string(i) + "\n";
       return text;
     }(),
     [](RunSettings& s) {
       for (int i = 1; i <= 32; ++i) {
         askForOutput(s, OutputKind::Template, "T" + std::to_string(i), "a.tpl");
       }
       // The text says "User 1", but both lists expect "USER 1": in a control file that is not
       // UTF-8 the shown form has its ASCII letters in capitals too.
       for (int i = 1; i <= 100; ++i) {
         s.excludedNames.push_back("USER " + std::to_string(i));
         s.excludedShownNames.push_back("USER " + std::to_string(i));
       }
       s.excludeLinesIgnored = 1;
       // Notes about single lines come first, then the limits, EXCLUDE before TEMPLATE, although
       // the TEMPLATE lines stand first in the file.
       notes(s, {ignored(1, "TEMPLATE needs two names, a source and a target, not 1"),
                 "EXCLUDE: only the first 100 names are left out; 1 more EXCLUDE lines are "
                 "ignored.",
                 "TEMPLATE: only the first 32 lines are used; 2 more TEMPLATE lines are "
                 "ignored."});
     }},
    {"TemplateAtTheEndWithoutLineEndIsNoKeyword", "TEMPLATE", [](RunSettings&) {}},
    // Notes in the order of the file, the EXCLUDE limit last.
    {"NotesInFileOrder",
     "NAMES ALIAS\nFORMAT RA3\nCOLUMNS CALLS\n; " + std::string(90, '-') +
         "\nHIDDEN maybe\nFORMAT RA1\n",
     [](RunSettings& s) {
       s.format = UserFileFormat::Ra1; s.formatGiven = true;
       notes(s, {ignored(1, "NAMES ALIAS does not apply to FORMAT RA1"),
                 ignored(2, "FORMAT does not know RA3"),
                 ignored(3, "COLUMNS needs three words, not 1"), longLine(4),
                 ignored(5, "HIDDEN does not know maybe")});
     }},
    // Long lines: the rest is read as a line of its own and may set a word.
    {"SeventyNineCharactersAndLineEnd", std::string(79, ';') + "\n", [](RunSettings&) {}},
    {"EightyCharactersAndLineEnd", "\n\n" + std::string(80, ';') + "\n",
     [](RunSettings& s) { notes(s, {longLine(3)}); }},
    {"EightyCharactersAtTheEnd", "FRAME 2\n" + std::string(80, ' '),
     [](RunSettings& s) { s.frameColour = 2; notes(s, {longLine(2)}); }},
    {"RestSetsItsWord", "TITLE " + std::string(73, 'x') + "FRAME 12\n",
     [](RunSettings& s) {
       // "TITLE " and 73 letters fill the 79 characters of the first piece exactly, so "FRAME 12"
       // begins the next piece and counts as a line. Two limits meet here: the piece holds 73
       // letters of the title, but the title itself keeps 70.
       s.title = std::string(70, 'x');
       s.frameColour = 12;
       notes(s, {longLine(1)});
     }},
    {"RestMakesItsOwnNoteAfterTheLongLine",
     "TITLE " + std::string(73, 'x') + "FORMAT RA3\nNAMES x\n",
     [](RunSettings& s) {
       s.title = std::string(70, 'x');
       notes(s, {longLine(1), ignored(1, "FORMAT does not know RA3"),
                 ignored(2, "NAMES does not know x")});
     }},
    {"ThreePiecesOneNote", std::string(200, ';') + "\n",
     [](RunSettings& s) { notes(s, {longLine(1)}); }},
    {"CarriageReturnsDoNotCount", "TITLE " + std::string(72, 'x') + "\r\r\n",
     [](RunSettings& s) { s.title = std::string(70, 'x'); }},
};

class ControlWords : public ::testing::TestWithParam<WordCase> {};

// Shared by the four tables instantiated with this fixture. The expected settings are the defaults
// with the case's change applied, so a word that also alters some other printed setting fails the
// test.
TEST_P(ControlWords, SetTheirSettingsAndNotes) {
  const WordCase& c = GetParam();
  RunSettings expected;
  c.change(expected);
  EXPECT_EQ(describe(settingsFrom(c.text, c.name)), describe(expected)) << c.name;
}

// The last argument turns a case's name into the test's name. GoogleTest requires these names to
// be unique within one prefix, so the same name may appear again under another prefix.
INSTANTIATE_TEST_SUITE_P(
    Words, ControlWords, ::testing::ValuesIn(kWords),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ControlNotes, ExcludeLimitComesLastAsToday) {
  std::string text = "FORMAT RA5\n";
  for (int i = 1; i <= 102; ++i) text += "EXCLUDE User " + std::to_string(i) + "\n";
  text += "COLUMNS CALLS UPLOADS UPLOADS\n";
  const RunSettings settings = settingsFrom(text, "limit");
  EXPECT_EQ(settings.controlNotes,
            (std::vector<std::string>{
                ignored(1, "FORMAT does not know RA5"),
                ignored(104, "COLUMNS names UPLOADS twice"),
                "EXCLUDE: only the first 100 names are left out; 2 more EXCLUDE "
                "lines are ignored."}));
}

// Each line is chosen to stay just inside the rules: RA2 takes both NAMES ALIAS and HIDDEN SHOW,
// the three columns differ, and the comment of 78 characters is one short of the limit.
TEST(ControlNotes, NoneForAFileWithoutThem) {
  const RunSettings settings = settingsFrom(
      "PATH top\nTITLE Top\nFORMAT RA2\nNAMES ALIAS\nHIDDEN SHOW\nCOLUMNS POSTS "
      "CALLS FILESUP\nAVATAR\nUSERFILE MSG\\USERS.BBS\n" +
          std::string(78, ';') + "\n",
      "quiet");
  EXPECT_TRUE(settings.controlNotes.empty());
}

// ---- File names ------------------------------------------------------------

// USERFILE and AVATAR take their names by PATH's rules, as HTML does.
struct NameWord {
  const char* keyword;
  // Returns a reference into the settings it is given, so those must outlive its use. The lambdas
  // below spell out their return type because one that returned a copy would not convert to this
  // pointer type.
  const std::string& (*setting)(const RunSettings&);
};

void PrintTo(const NameWord& w, std::ostream* os) { *os << w.keyword; }

// PATH and USERFILE have settings of their own, while HTML and AVATAR keep their names in the
// output line of their kind. The getters hide that difference, so one test body serves all four
// words.
const NameWord kNameWords[] = {
    {"PATH", [](const RunSettings& s) -> const std::string& { return s.bulletinBasePath; }},
    {"HTML",
     [](const RunSettings& s) -> const std::string& {
       return outputLineOf(s, OutputKind::Page)->name;
     }},
    {"USERFILE", [](const RunSettings& s) -> const std::string& { return s.userFilePath; }},
    {"AVATAR",
     [](const RunSettings& s) -> const std::string& {
       return outputLineOf(s, OutputKind::Avatar)->name;
     }},
};

struct NameValue {
  const char* name;
  std::string value;  // after the keyword and its blank, line end included
  std::string dosName;
};

void PrintTo(const NameValue& v, std::ostream* os) { *os << v.name; }

// Slashes become backslashes, blanks and tabs at the ends go, and then one trailing backslash
// goes: of the two in the third value, one remains. A tab inside a name becomes a blank. The
// longest value has 70 characters, which after "USERFILE " makes exactly 79, the most that fits in
// one piece.
const NameValue kNameValues[] = {
    {"DriveAndSlashes", "C:/RA/MSGBASE/USERS.BBS\n", "C:\\RA\\MSGBASE\\USERS.BBS"},
    {"CaseAndInnerBlanksKept", "  My Files/Top.Bbs   ; board\n", "My Files\\Top.Bbs"},
    {"OneTrailingBackslashGoes", "data\\\\\n", "data\\"},
    {"TrailingSlashGoes", "C:/BBS/\t\n", "C:\\BBS"},
    {"TabsAreBlanks", "\tnight\tfile\n", "night file"},
    {"LongestOfOnePiece", std::string(60, 'n') + "/" + std::string(9, 'x') + "\n",
     std::string(60, 'n') + "\\" + std::string(9, 'x')},
};

// The four words are combined with the six values, which makes 24 tests.
class ControlFileNames
    : public ::testing::TestWithParam<std::tuple<NameWord, NameValue>> {};

TEST_P(ControlFileNames, TakeTheNameByPathsRules) {
  const auto& [word, value] = GetParam();
  // The blank after the keyword is added here, so a value that itself begins with blanks or a tab
  // tests extra leading blanks. The whole text also serves as the second argument of settingsFrom
  // and as the message on failure.
  const std::string text = std::string(word.keyword) + " " + value.value;
  const RunSettings settings = settingsFrom(text, text);
  EXPECT_EQ(printable(word.setting(settings)), printable(value.dosName)) << text;
  // No value may earn a note. For the longest one this shows that a line of exactly 79 characters
  // does not yet count as too long.
  EXPECT_TRUE(settings.controlNotes.empty()) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ControlFileNames,
    ::testing::Combine(::testing::ValuesIn(kNameWords), ::testing::ValuesIn(kNameValues)),
    [](const auto& param) {
      // Gives names such as USERFILE_TrailingSlashGoes. The underscore is allowed, and both parts
      // hold only letters and digits.
      return std::string(std::get<0>(param.param).keyword) + "_" +
             std::get<1>(param.param).name;
    });

// ---- COLUMNS ---------------------------------------------------------------

struct ColumnsCase {
  // The name is a std::string here, unlike in WordCase, because most of the names are put together
  // in a loop. For a refused line, the columns are the ones that must still be in force.
  std::string name;
  std::string text;
  std::array<RankCategory, 3> columns;
  std::vector<std::string> notes;
};

void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.name; }

// The columns expected when no COLUMNS line was usable. The cases name them outright, so a change
// of the defaults in RunSettings makes those cases fail instead of passing unnoticed.
constexpr std::array<RankCategory, 3> kToday = {
    RankCategory::Callers, RankCategory::Downloaders, RankCategory::Uploaders};

struct Ranking {
  const char* word;
  RankCategory category;
};

// The order matters: columnsCases takes the neighbours in this table as the other two words. The
// words must be capitals from A to Z, since the change to lower case there is done by arithmetic
// on the letter.
constexpr Ranking kRankings[] = {
    {"CALLS", RankCategory::Callers},     {"DOWNLOADS", RankCategory::Downloaders},
    {"UPLOADS", RankCategory::Uploaders}, {"POSTS", RankCategory::Posters},
    {"FILESDOWN", RankCategory::FilesDown}, {"FILESUP", RankCategory::FilesUp},
};

// Each ranking in each position, the other two positions taken by the
// rankings after it, the words in lower case for every other case.
std::vector<ColumnsCase> columnsCases() {
  // Six rankings in three positions make 18 cases. For CALLS in the second position, DOWNLOADS and
  // UPLOADS fill the first and third. The counter runs over words, not cases, so that line takes
  // numbers 4 to 6 and reads "COLUMNS downloads CALLS uploads".
  std::vector<ColumnsCase> cases;
  int number = 0;
  for (std::size_t r = 0; r < std::size(kRankings); ++r) {
    for (std::size_t position = 0; position < 3; ++position) {
      std::array<std::size_t, 3> chosen{};
      std::size_t other = r;
      for (std::size_t p = 0; p < 3; ++p) {
        if (p == position) {
          chosen[p] = r;
        } else {
          // Wraps round at the end of the table: for FILESUP the others are CALLS and DOWNLOADS.
          // One or two steps from r among six entries never lead back to r or to the same word
          // twice, and that is needed because a repeated word would make the line refused.
          other = (other + 1) % std::size(kRankings);
          chosen[p] = other;
        }
      }
      std::string text = "COLUMNS";
      std::array<RankCategory, 3> columns{};
      for (std::size_t p = 0; p < 3; ++p) {
        std::string word = kRankings[chosen[p]].word;
        if (++number % 2 == 0) {
          for (char& ch : word) ch = static_cast<char>(ch - 'A' + 'a');
        }
        text += " " + word;
        columns[p] = kRankings[chosen[p]].category;
      }
      // Positions are counted from 1 in the name, as in CALLSAtPosition2. No notes are expected,
      // so a word that was not recognised in lower case would fail the case twice over, by its
      // columns and by its note.
      cases.push_back({std::string(kRankings[r].word) + "AtPosition" +
                           std::to_string(position + 1),
                       text + "\n", columns, {}});
    }
  }
  const std::array<RankCategory, 3> posters = {
      RankCategory::Posters, RankCategory::FilesUp, RankCategory::Callers};
  cases.push_back({"TodaysOrder", "COLUMNS CALLS DOWNLOADS UPLOADS\n", kToday, {}});
  // A tab, an @ and a run of blanks separate words alike, and a semicolon ends the line's value,
  // so "top" is not counted as a fourth word.
  cases.push_back({"AtAndTabsSeparate", "COLUMNS\tposts@filesup  Calls ; top\n", posters, {}});
  cases.push_back({"RepeatedWord", "COLUMNS CALLS POSTS CALLS\n", kToday,
                   {ignored(1, "COLUMNS names CALLS twice")}});
  // Words are compared without regard to case, and the note names the repeated one in capitals,
  // although the line has it first in lower case.
  cases.push_back({"RepeatedInOtherCase", "COLUMNS posts POSTS CALLS\n", kToday,
                   {ignored(1, "COLUMNS names POSTS twice")}});
  cases.push_back({"UnknownWord", "COLUMNS CALLS SENT POSTS\n", kToday,
                   {ignored(1, "COLUMNS does not know SENT")}});
  cases.push_back({"TwoWords", "COLUMNS CALLS POSTS\n", kToday,
                   {ignored(1, "COLUMNS needs three words, not 2")}});
  cases.push_back({"FourWords", "COLUMNS CALLS POSTS UPLOADS FILESUP\n", kToday,
                   {ignored(1, "COLUMNS needs three words, not 4")}});
  cases.push_back({"Alone", "COLUMNS\n", kToday,
                   {ignored(1, "COLUMNS needs three words, not 0")}});
  cases.push_back({"LastUsableLineCounts",
                   "COLUMNS CALLS UPLOADS POSTS\nCOLUMNS POSTS FILESUP CALLS\n"
                   "COLUMNS FILESUP FILESUP CALLS\n",
                   posters, {ignored(3, "COLUMNS names FILESUP twice")}});
  return cases;
}

class ControlColumns : public ::testing::TestWithParam<ColumnsCase> {};

// The whole description is compared, not only the columns, so a COLUMNS line that changed another
// printed setting would fail too.
TEST_P(ControlColumns, ChooseTheRankingsOrNote) {
  const ColumnsCase& c = GetParam();
  RunSettings expected;
  expected.columns = c.columns;
  expected.controlNotes = c.notes;
  EXPECT_EQ(describe(settingsFrom(c.text, c.name)), describe(expected)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ControlColumns, ::testing::ValuesIn(columnsCases()),
    [](const auto& param) { return param.param.name; });

// ---- UTF-8 -----------------------------------------------------------------

std::string repeated(std::string_view text, int count) {
  // Takes a string because a letter such as ü is two bytes in UTF-8, which the count-and-character
  // constructor of std::string cannot repeat.
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// The letters in the control file texts are UTF-8; the expected values are written as code page
// 437 bytes in hexadecimal, so ü in a title appears as \x81. A case without the UTF-8 note expects
// the file to be read byte by byte.
const WordCase kUtf8[] = {
    {"TitleWithCp437Letter", "TITLE Die Zürcher Mailbox\n",
     [](RunSettings& s) {
       s.title = "Die Z\x81rcher Mailbox";
       notes(s, {kUtf8Note});
     }},
    // Compared in capitals, code page 437's letter pairs too; shown in
    // UTF-8 as written.
    {"ExcludeWithCp437Letters", "EXCLUDE Renée Dupré\nEXCLUDE Ça Va\n",
     [](RunSettings& s) {
       // The literals are split because a \x escape takes in all hexadecimal digits that follow:
       // without the break, the E after \x90 would become part of the number. The letter é is
       // compared as its capital, 0x90, and ç as 0x80, while the shown form keeps both the letters
       // and their case.
       s.excludedNames = {"REN\x90" "E DUPR\x90", "\x80" "A VA"};
       s.excludedShownNames = {"Renée Dupré", "Ça Va"};
       notes(s, {kUtf8Note});
     }},
    {"FileNamesKeepTheirBytes",
     "PATH Zürich/top\nHTML Zürich.htm\nAVATAR Zürich.avt\nUSERFILE Zürich.bbs\n"
     "TITLE Zürich\n",
     [](RunSettings& s) {
       // Within one file ü is expected in two forms: the file names keep the two UTF-8 bytes C3
       // BC, and only the title gets the single byte 0x81. Slashes are still turned into
       // backslashes in the path.
       s.bulletinBasePath = "Z\xC3\xBCrich\\top";
       askForOutput(s, OutputKind::Page, "Z\xC3\xBCrich.htm");
       askForOutput(s, OutputKind::Avatar, "Z\xC3\xBCrich.avt");
       s.userFilePath = "Z\xC3\xBCrich.bbs";
       s.title = "Z\x81rich";
       notes(s, {kUtf8Note});
     }},
    {"BoxDrawingAndGreek", "TITLE ╔═ αß ═╗\n",
     [](RunSettings& s) {
       s.title = "\xC9\xCD \xE0\xE1 \xCD\xBB";
       notes(s, {kUtf8Note});
     }},
    {"ByteOrderMarkDropped", "\xEF\xBB\xBFTITLE Zürich\n",
     [](RunSettings& s) { s.title = "Z\x81rich"; notes(s, {kUtf8Note}); }},
    {"ByteOrderMarkOfAnAsciiFile", "\xEF\xBB\xBF" "FRAME 12\n",
     [](RunSettings& s) { s.frameColour = 12; }},
    {"ByteOrderMarkOfAFileThatIsNotUtf8", "\xEF\xBB\xBF" "FRAME 12\nTITLE \x81" "ber\n",
     [](RunSettings& s) { s.title = "\x81" "ber"; }},
    {"ByteOrderMarkInsideIsAFormatCharacter", "TITLE Zürich\nTITLE a\xEF\xBB\xBF" "b\n",
     [](RunSettings& s) {
       // Only at the very start of the file is the mark dropped. Here it is the character after
       // the a, at column 8, and becomes a question mark; the note gives its number alone because
       // it has no visible form.
       s.title = "a?b";
       notes(s, {kUtf8Note, standInNote(2, 8, "U+FEFF", "", "a question mark")});
     }},
    {"CharacterCp437LacksStandsAsAQuestionMark", "TITLE Zürich 5 €\n",
     [](RunSettings& s) {
       s.title = "Z\x81rich 5 ?";
       notes(s, {kUtf8Note, standInNote(1, 16, "U+20AC", "€", "a question mark")});
     }},
    // The first such character no longer makes the whole file be read as
    // it stands; characters outside TITLE and EXCLUDE values need no note.
    {"OtherLinesAndCommentsNeedNoStandIn",
     "TITLE Zürich ; 5 € a month\nEXCLUDE Renée\n; ≠ ≠\nPATH €uro\n",
     [](RunSettings& s) {
       s.title = "Z\x81rich";
       s.bulletinBasePath = "\xE2\x82\xACuro";
       s.excludedNames = {"REN\x90" "E"};
       s.excludedShownNames = {"Renée"};
       notes(s, {kUtf8Note});
     }},
    {"InvalidSequenceReadAsToday", "TITLE Z\xC3rich\nEXCLUDE Renée\n",
     [](RunSettings& s) {
       // The letter r cannot follow the lead byte C3, and this one fault makes the whole file be
       // read as bytes. The é on the next line, though well formed, therefore stays as C3 A9 in
       // both lists, and there is no UTF-8 note.
       s.title = "Z\xC3rich";
       s.excludedNames = {"REN\xC3\xA9" "E"};
       s.excludedShownNames = {"REN\xC3\xA9" "E"};
     }},
    {"OverlongFormIsInvalid", "TITLE \xC0\xBC\n", [](RunSettings& s) { s.title = "\xC0\xBC"; }},
    // Beside a letter of the upper half, so that taking the overlong form
    // for "<" would make the file UTF-8.
    {"OverlongLeadsMakeTheFileNoUtf8", "TITLE ü\xC0\xBC\nTITLE ü\xC1\x81\n",
     [](RunSettings& s) { s.title = "\xC3\xBC\xC1\x81"; }},
    {"SurrogateIsInvalid", "TITLE \xED\xA0\x80\n",
     [](RunSettings& s) { s.title = "\xED\xA0\x80"; }},
    {"CutSequenceAtTheEndIsInvalid", "TITLE Zürich\n\xC3",
     [](RunSettings& s) { s.title = "Z\xC3\xBCrich"; }},
    // Code page 437 text: "├╝" are two box-drawing bytes that UTF-8 would
    // read as one letter, but the plain 0x81 beside them is no UTF-8.
    {"Cp437FileWithBytesOfUtf8Form", "TITLE \xC3\xBC Box\nEXCLUDE M\x81ller\n",
     [](RunSettings& s) {
       // In a file read as code page 437 the compared form turns ü, 0x81, into its capital 0x9A.
       // The shown form puts only the ASCII letters into capitals and leaves 0x81 as it is.
       s.title = "\xC3\xBC Box";
       s.excludedNames = {"M\x9ALLER"};
       s.excludedShownNames = {"M\x81LLER"};
     }},
    {"LongerThan79OnlyBeforeConversion", "TITLE " + repeated("ü", 40) + "\n",
     [](RunSettings& s) { s.title = std::string(40, '\x81'); notes(s, {kUtf8Note}); }},
    {"FitsExactlyAfterConversion", "TITLE " + repeated("ü", 72) + "\n",
     [](RunSettings& s) { s.title = std::string(70, '\x81'); notes(s, {kUtf8Note}); }},
    {"LongerThan79AfterConversion", "TITLE " + repeated("ü", 73) + "FRAME 9\n",
     [](RunSettings& s) {
       // The length is measured after the conversion for TITLE: 6 characters and 73 converted
       // letters make 79, although the line had 152 bytes up to there. FRAME 9 therefore begins
       // the next piece, as it would in an ASCII file.
       s.title = std::string(70, '\x81');
       s.frameColour = 9;
       notes(s, {kUtf8Note, longLine(1)});
     }},
    {"ExcludeCutAfterConversion", "EXCLUDE " + repeated("é", 80) + "\n",
     [](RunSettings& s) {
       // "EXCLUDE " takes 8 of the 79 characters and leaves room for 71 letters. The shown name
       // must be cut at the same letter as the compared one, although there each letter takes two
       // bytes.
       s.excludedNames = {std::string(71, '\x90')};
       s.excludedShownNames = {repeated("é", 71)};
       notes(s, {kUtf8Note, longLine(1)});
     }},
    {"FileNameLinesCountTheirBytes", "PATH " + repeated("ü", 40) + "\n",
     [](RunSettings& s) {
       // A path keeps its UTF-8 bytes, so its line is measured in bytes: 5 for "PATH " leave 74,
       // which is 37 letters of two bytes. The line has only 45 characters but 85 bytes, and so
       // still counts as too long.
       s.bulletinBasePath = repeated("ü", 37);
       notes(s, {kUtf8Note, longLine(1)});
     }},
    {"OneNoteForManyLines", "TITLE ä\nTITLE ö\nEXCLUDE ü\n",
     [](RunSettings& s) {
       s.title = "\x94";
       s.excludedNames = {"\x9A"};
       s.excludedShownNames = {"ü"};
       notes(s, {kUtf8Note});
     }},
};

INSTANTIATE_TEST_SUITE_P(
    Utf8, ControlWords, ::testing::ValuesIn(kUtf8),
    [](const auto& param) { return std::string(param.param.name); });

// Each stand-in, its column in characters of the line, and what it makes
// of the value's length.
const WordCase kStandIns[] = {
    {"SingleQuotes", "TITLE ‘a’ ‚b‛ ′c‵\n",
     [](RunSettings& s) {
       // Six different quotation characters all become the plain apostrophe. Each takes three
       // bytes in the file, yet the columns advance by one per character: the opening quotes are
       // at 7, 11 and 15, the closing ones at 9, 13 and 17.
       s.title = "'a' 'b' 'c'";
       notes(s, {kUtf8Note, standInNote(1, 7, "U+2018", "‘", "an apostrophe"),
                 standInNote(1, 9, "U+2019", "’", "an apostrophe"),
                 standInNote(1, 11, "U+201A", "‚", "an apostrophe"),
                 standInNote(1, 13, "U+201B", "‛", "an apostrophe"),
                 standInNote(1, 15, "U+2032", "′", "an apostrophe"),
                 standInNote(1, 17, "U+2035", "‵", "an apostrophe")});
     }},
    {"DoubleQuotes", "TITLE “a” „b‟ ″c‶\n",
     [](RunSettings& s) {
       s.title = "\"a\" \"b\" \"c\"";
       notes(s, {kUtf8Note, standInNote(1, 7, "U+201C", "“", "a quotation mark"),
                 standInNote(1, 9, "U+201D", "”", "a quotation mark"),
                 standInNote(1, 11, "U+201E", "„", "a quotation mark"),
                 standInNote(1, 13, "U+201F", "‟", "a quotation mark"),
                 standInNote(1, 15, "U+2033", "″", "a quotation mark"),
                 standInNote(1, 17, "U+2036", "‶", "a quotation mark")});
     }},
    {"Dashes", "TITLE ‐‑‒–—―−\n",
     [](RunSettings& s) {
       s.title = "-------";
       notes(s, {kUtf8Note, standInNote(1, 7, "U+2010", "‐", "a hyphen"),
                 standInNote(1, 8, "U+2011", "‑", "a hyphen"),
                 standInNote(1, 9, "U+2012", "‒", "a hyphen"),
                 standInNote(1, 10, "U+2013", "–", "a hyphen"),
                 standInNote(1, 11, "U+2014", "—", "a hyphen"),
                 standInNote(1, 12, "U+2015", "―", "a hyphen"),
                 standInNote(1, 13, "U+2212", "−", "a hyphen")});
     }},
    {"EllipsisAndNarrowBlanks", "EXCLUDE Ann…Lee\u2007Jr\u202Fx\n",
     [](RunSettings& s) {
       // The ellipsis becomes three bytes in the compared name but is one character of the line,
       // so the narrow blank after "Lee" is at column 16 and not 18. The shown name keeps the
       // characters as they were written.
       s.excludedNames = {"ANN...LEE JR X"};
       s.excludedShownNames = {"Ann…Lee\u2007Jr\u202Fx"};
       notes(s, {kUtf8Note, standInNote(1, 12, "U+2026", "…", "three full stops"),
                 standInNote(1, 16, "U+2007", "\u2007", "a blank"),
                 standInNote(1, 19, "U+202F", "\u202F", "a blank")});
     }},
    // The lower half's glyphs are no stand-ins' characters: they become "?",
    // never the control byte they stand for on the DOS screen.
    {"LowerHalfGlyphsAndOthers", "TITLE ☺♥ ¼€\n",
     [](RunSettings& s) {
       s.title = "?? \xAC?";
       notes(s, {kUtf8Note, standInNote(1, 7, "U+263A", "☺", "a question mark"),
                 standInNote(1, 8, "U+2665", "♥", "a question mark"),
                 standInNote(1, 11, "U+20AC", "€", "a question mark")});
     }},
    // Control and format characters are named by their number alone.
    {"ControlAndFormatCharacters", "TITLE a\u0085b\u200Bc\u00ADd\U000E0041e\n",
     [](RunSettings& s) {
       // The number has at least four digits, padded as in U+0085, and more where it needs them,
       // as in U+E0041. Each of these characters still takes up one column.
       s.title = "a?b?c?d?e";
       notes(s, {kUtf8Note, standInNote(1, 8, "U+0085", "", "a question mark"),
                 standInNote(1, 10, "U+200B", "", "a question mark"),
                 standInNote(1, 12, "U+00AD", "", "a question mark"),
                 standInNote(1, 14, "U+E0041", "", "a question mark")});
     }},
    {"BeyondTheBasicPlane", "TITLE 😀\n",
     [](RunSettings& s) {
       s.title = "?";
       notes(s, {kUtf8Note, standInNote(1, 7, "U+1F600", "😀", "a question mark")});
     }},
    // Lengths count the bytes after the stand-ins: 24 ellipses are 72.
    {"TitleCutAfterStandIns", "TITLE " + repeated("…", 24) + "\n",
     [](RunSettings& s) {
       s.title = std::string(70, '.');
       std::vector<std::string> expected = {kUtf8Note};
       for (int i = 0; i < 24; ++i) {
         expected.push_back(standInNote(1, 7 + i, "U+2026", "…", "three full stops"));
       }
       notes(s, expected);
     }},
    // A stand-in is not cut: the piece ends before an ellipsis that does not
    // fit, and the rest begins with it.
    {"EllipsisAtThePiecesEnd", "TITLE " + std::string(71, 'x') + "…FRAME 9\n",
     [](RunSettings& s) {
       // "TITLE " and 71 letters make 77, and three full stops would reach 80, so the piece ends
       // at 77. The rest then begins with the stops and not with FRAME, which leaves the frame
       // colour alone; and as the ellipsis is in no TITLE value, it gets no note.
       s.title = std::string(70, 'x');
       notes(s, {kUtf8Note, longLine(1)});
     }},
    // Only the value: a comment and the lines of other words keep their
    // characters, with no note.
    {"CommentsAndOtherWords", "TITLE Top ; “quoted”\nHTML “page”.htm\n",
     [](RunSettings& s) {
       s.title = "Top";
       askForOutput(s, OutputKind::Page, "\xE2\x80\x9Cpage\xE2\x80\x9D.htm");
       notes(s, {kUtf8Note});
     }},
    // The EXCLUDE name as the notes show it: as written, control and format
    // characters as blanks, the blanks at its ends dropped.
    {"ExcludeShownAsWritten", "EXCLUDE \u00A0 Jürgen\u200BMüller\u0085 \t\n",
     [](RunSettings& s) {
       // The no-break space, 0xFF in code page 437, is not treated as a blank at the start of the
       // value and stays in both forms. The control character at the end becomes a question mark
       // in the compared name, but a blank in the shown one, where it is then dropped with the
       // blanks after it.
       s.excludedNames = {"\xFF J\x9ARGEN?M\x9ALLER?"};
       s.excludedShownNames = {"\u00A0 Jürgen Müller"};
       notes(s, {kUtf8Note, standInNote(1, 17, "U+200B", "", "a question mark"),
                 standInNote(1, 24, "U+0085", "", "a question mark")});
     }},
};

INSTANTIATE_TEST_SUITE_P(
    StandIns, ControlWords, ::testing::ValuesIn(kStandIns),
    [](const auto& param) { return std::string(param.param.name); });

// ---- Mistyped words and numbers -------------------------------------------

std::string nearMiss(int line, const std::string& word, const std::string& keyword) {
  return ignored(line, word + " is not a keyword, but is close to " + keyword);
}

std::string noDigit(int line, const std::string& keyword, const std::string& word) {
  return "Line " + std::to_string(line) + ": " + keyword + " " + word +
         " does not begin with a digit; 0 is used.";
}

// One edit is a character changed, added or dropped, or two neighbours swapped, compared without
// regard to case. A near miss only earns a note: its value is not used, so the cases expect the
// settings to stay as they would be without the line.
const WordCase kMistyped[] = {
    {"OneChanged", "PATX top\n", [](RunSettings& s) { notes(s, {nearMiss(1, "PATX", "PATH")}); }},
    {"OneAdded", "EXCLUDES Ann\n",
     [](RunSettings& s) { notes(s, {nearMiss(1, "EXCLUDES", "EXCLUDE")}); }},
    {"OneDropped", "  SECFLAG X-------\n",
     [](RunSettings& s) { notes(s, {nearMiss(1, "SECFLAG", "SECFLAGS")}); }},
    {"NeighboursSwapped", "EXLCUDE Bonsai\n",
     [](RunSettings& s) { notes(s, {nearMiss(1, "EXLCUDE", "EXCLUDE")}); }},
    {"AnyAsciiCase", "tItEl Top\n", [](RunSettings& s) { notes(s, {nearMiss(1, "tItEl", "TITLE")}); }},
    {"FirstKeywordOfTheTable", "TITLE3 9\nTITLE 12\n",
     [](RunSettings& s) { s.title = "12"; notes(s, {nearMiss(1, "TITLE3", "TITLE")}); }},
    {"TabAndComment", "\tUSER\t14 ; colour\n",
     [](RunSettings& s) { notes(s, {nearMiss(1, "USER", "USERS")}); }},
    {"WordAtTheEndWithoutLineEnd", "FRAME 2\nHTM", [](RunSettings& s) {
       // HTM at the very end is noted even without a blank or line end after it, whereas a
       // correctly spelled keyword in that place, as in KeywordWithoutItsBlank, is passed over in
       // silence.
       s.frameColour = 2;
       notes(s, {nearMiss(2, "HTM", "HTML")});
     }},
    {"ControlByteShownAsBlank", "FR\x01ME 3\n",
     [](RunSettings& s) { notes(s, {nearMiss(1, "FR ME", "FRAME")}); }},
    // Silent: two edits, fewer than three characters, a keyword without its
    // blank, a keyword glued to its value, a comment, the rest of a long line.
    {"TwoEditsAway", "EXCLDUEE Ann\nTILET1 3\nPTAHS x\n", [](RunSettings&) {}},
    {"ShortWords", "PA x\nAT y\n", [](RunSettings&) {}},
    {"KeywordWithoutItsBlank", "FRAME 2\nUSERS", [](RunSettings& s) { s.frameColour = 2; }},
    {"KeywordGluedToItsValue", "FRAME=3\nFORMATRA2\n", [](RunSettings&) {}},
    {"CommentedOut", ";EXLCUDE Ann\n  ; TITEL x\n", [](RunSettings&) {}},
    {"RestOfALongLine", "; " + std::string(77, '-') + "TITEL x\n",
     [](RunSettings& s) { notes(s, {longLine(1)}); }},
    // In a UTF-8 file a character is one, however many bytes it takes.
    {"Utf8CharacterCountsOnce", "TITLÉ Zürich\n",
     [](RunSettings& s) { notes(s, {kUtf8Note, nearMiss(1, "TITLÉ", "TITLE")}); }},
    {"Cp437ByteCountsOnce", "TITL\x90 x\n",
     [](RunSettings& s) { notes(s, {nearMiss(1, "TITL\x90", "TITLE")}); }},
    // Numbers: each of the six words, a sign without a digit, words of
    // other characters; a digit after one sign, or the word alone, is silent.
    {"NumbersWithoutADigit",
     "TITLE1 ten\nTITLE2 +x\nUSERS -\nFRAME cyan\nBACKGROUND @blue@\nSECURITYLVL ++5\n",
     [](RunSettings& s) {
       s.title1Colour = s.title2Colour = s.usersColour = s.frameColour = 0;
       s.backgroundColour = 0;
       s.minimumSecurity = 0;
       // An @ separates words like a blank, so the fifth note names blue without the signs around
       // it. One sign may stand before a digit, but "++5" has a second sign where the digit should
       // be.
       notes(s, {noDigit(1, "TITLE1", "ten"), noDigit(2, "TITLE2", "+x"),
                 noDigit(3, "USERS", "-"), noDigit(4, "FRAME", "cyan"),
                 noDigit(5, "BACKGROUND", "blue"), noDigit(6, "SECURITYLVL", "++5")});
     }},
    {"NumbersWithADigit", "TITLE1 12abc\nTITLE2 -1\nUSERS +9 x\nFRAME @4\nBACKGROUND\n",
     [](RunSettings& s) {
       // None of these lines earns a note: letters after the digits, one sign before them, a
       // further word, an @ in front, and a keyword without a value are all accepted. The 65535 is
       // -1 taken modulo 65536.
       s.title1Colour = 12;
       s.title2Colour = 65535;
       s.usersColour = 9;
       s.frameColour = 4;
     }},
    {"NumberWordShownWithControlBytesAsBlanks", "SECURITYLVL t\x1b[2J\n",
     [](RunSettings& s) {
       // The escape byte is turned into a blank in the note, so text from a control file cannot
       // send a terminal sequence to the screen that shows the note. The rest of the word, "[2J",
       // is kept.
       s.minimumSecurity = 0;
       notes(s, {noDigit(1, "SECURITYLVL", "t [2J")});
     }},
};

INSTANTIATE_TEST_SUITE_P(
    Mistyped, ControlWords, ::testing::ValuesIn(kMistyped),
    [](const auto& param) { return std::string(param.param.name); });

// Every character of the upper half, from the code page's published table,
// becomes its own byte.
TEST(ControlUtf8Table, EveryUpperHalfCharacterBecomesItsByte) {
  // The 128 characters are spread over four EXCLUDE lines of 32. With the keyword and its blank a
  // line has 40 characters, well below 79; all of them on one line would be cut into pieces.
  std::string text;
  std::vector<std::string> names;
  for (unsigned start = 0x80; start < 0x100; start += 32) {
    text += "EXCLUDE ";
    std::string name;
    for (unsigned b = start; b < start + 32; ++b) {
      // The text gets the character in UTF-8 and the name the byte it must become, so both are
      // built from the same number and stay in step.
      text += utf8OfCp437High(static_cast<unsigned char>(b));
      name += static_cast<char>(b);
    }
    text += "\n";
    names.push_back(name);
  }
  for (std::string& name : names) {
    // Excluded names are stored in capitals, so the expected bytes must be changed the same way,
    // such as 0x81 to 0x9A. This is done after the text is complete; the control file itself still
    // holds the small letters.
    for (char& c : name) c = upperCp437Letter(c);
  }
  const RunSettings settings = settingsFrom(text, "table");
  EXPECT_EQ(settings.excludedNames, names);
  EXPECT_EQ(settings.controlNotes, std::vector<std::string>{kUtf8Note});
}

}  // namespace
}  // namespace brimlow::testing

// Whole runs with TEMPLATE lines on the fake host: each target from its
// source with the run's names and figures, the sources' notes and the
// templates' passes on the console, and every way a source or a target
// fails or is refused, with the other files written and the status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bulletin/template.h"
#include "support/expected.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

// Every figure not given here stays zero, so a caller from this helper ranks by calls, posts and
// files up alone. The uploads field feeds the FILESUP ranking, not the UPLOADS one.
TestUser poster(std::string name, std::uint16_t calls, std::uint16_t messages,
                std::uint16_t filesUp = 0) {
  TestUser u = user(std::move(name), calls, 0, 0);
  u.messages = messages;
  u.uploads = filesUp;
  return u;
}

// The SysOp (left out), then three callers who post; names with "@" and
// with control bytes.
std::vector<TestUser> board() {
  TestUser sysOp = poster("Sysop", 900, 900, 900);
  TestUser ann = poster("Ann Example", 12, 7);
  ann.downloadK = 30;
  return {sysOp, ann, poster("Bo \x1B[2J", 7, 40), poster("sysop@board.org", 3, 2, 5)};
}

// Traced with board(): TITLE:12 pads the 9 letters of "Top users" to 12. POSTS.1.NAME:10 is Bo,
// whose escape byte becomes a blank, padded from 7 to 10, while the art's own escape codes pass
// unchanged. Values are set to the right, so 40 in 4 places gets two blanks in front. POSTS.9 has
// no such caller and leaves three blanks. The lone "@" in the mail address starts no placeholder
// and earns no note, unlike the unknown ranking and the rank 0 after it.
const std::string kArt =
    "\x1B[1m@TITLE:12@|@DATE@ @TIME@\r\n"
    "@POSTS.1.NAME:10@|@posts.1.value:4@|@CALLS.2.NAME@|@DOWNLOADS.1.VALUE@|"
    "@POSTS.9.NAME:3@|@FILESUP.1.NAME@ @FILESUP.1.VALUE:3@\r\n"
    "mail sysop@board.org @bad.1.NAME@ @CALLS.0.NAME@\r\n";
// The run's start on the fake clock: 1996-12-19 23:58 UTC.
const std::string kTarget =
    "\x1B[1mTop users   |12-19-96 23:58\r\n"
    "Bo  [2J   |  40|Bo  [2J|30K|   |sysop@board.org   5\r\n"
    "mail sysop@board.org @bad.1.NAME@ @CALLS.0.NAME@\r\n";

// The source is named as its TEMPLATE line spells it, not as the disk does. Lines and columns
// count from 1.
std::string noteOf(const std::string& source, int line, int column, const std::string& text) {
  return source + ", line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": " + text + " is no placeholder; it stands as written.\r\n";
}

class TemplateRun : public ::testing::Test {
 protected:
  // A test that needs other users adds USERS.BBS again before its run, which replaces this board.
  void SetUp() override { fake.files.addFile("USERS.BBS", buildUserFile(board())); }
  // Returns the exit status of the run. Faults and sources must be in place before the call, since
  // the whole run happens inside it.
  int runWith(const std::string& control) {
    fake.files.addFile("BRIMLOW.CTL", control);
    return fake.run({});
  }
  bool consoleHas(const std::string& text) const {
    return fake.console.text.find(text) != std::string::npos;
  }

  // Holds the files, the console and the standard output of one run. The test framework builds a
  // new fixture for each test, so nothing carries over.
  FakeHost fake;
};

TEST_F(TemplateRun, TargetIsTheSourceWithEachPlaceholderReplaced) {
  fake.files.addFile("ART.TPL", kArt);
  ASSERT_EQ(runWith("TITLE Top users\r\nTEMPLATE art.tpl OUT.ANS\r\n"), 0) << fake.output.text;
  EXPECT_EQ(fake.output.text, "");
  EXPECT_EQ(printable(fake.files.text("OUT.ANS")), printable(kTarget));
  EXPECT_EQ(fake.files.text("ART.TPL"), kArt);

  // The notes after the control file's and before the sizing line; the
  // passes of the templates' rankings after the columns', the last one
  // closed by the empty line.
  const std::string& console = fake.console.text;
  const std::string notes = noteOf("art.tpl", 3, 22, "@bad.1.NAME@") +
                            noteOf("art.tpl", 3, 35, "@CALLS.0.NAME@") + "\r\n" +
                            "Allocating Space for 4 users without SysOp.\n\r";
  EXPECT_NE(console.find("Reading Control File BRIMLOW.CTL.\r\n\r\n" + notes),
            std::string::npos)
      << printable(console);
  // Nobody counts as an uploader although one caller has 5 files up, because the two rankings use
  // different figures.
  const std::size_t uploaders = console.find("Processing Uploaders        0 Users Processed.\r\n");
  const std::size_t posters = console.find("Processing Posters          3 Users Processed.\r\n");
  const std::size_t filesUp =
      console.find("Processing Files up         1 Users Processed.\r\n\r\nBuilding");
  ASSERT_NE(uploaders, std::string::npos) << printable(console);
  EXPECT_LT(uploaders, posters);
  EXPECT_LT(posters, filesUp);
  // No placeholder names this ranking, so no pass may be spent on it.
  EXPECT_EQ(console.find("Processing Files down"), std::string::npos);
  EXPECT_TRUE(consoleHas("Building Bulletin Files...Done.\r\n"));
  // The full list shows that the index files are gone at the end and that no other file is left
  // behind.
  EXPECT_EQ(fake.files.paths(),
            (std::vector<std::string>{"ART.TPL", "BRIMLOW.CTL", "BULLET01.ANS", "BULLET01.ASC",
                                      "OUT.ANS", "USERS.BBS"}));
  EXPECT_EQ(fake.files.openHandles(), 0);
}

TEST_F(TemplateRun, RankingsThatAreColumnsAreNotRankedAgain) {
  // UPLOADS.1.NAME has no caller to show and no width to fill, so it gives nothing at all and the
  // target is just the first caller's name.
  fake.files.addFile("ART.TPL", "@UPLOADS.1.NAME@@CALLS.1.NAME@");
  ASSERT_EQ(runWith("TEMPLATE ART.TPL OUT.TXT\r\n"), 0) << fake.output.text;
  EXPECT_EQ(fake.files.text("OUT.TXT"), "Ann Example");
  EXPECT_EQ(fake.console.text.find("Processing Posters"), std::string::npos);
}

TEST_F(TemplateRun, NamesAreTheHandlesUnderNamesAlias) {
  std::vector<LongTestUser> users = {longUser("Sysop", 1, 1, 1),
                                     longUser("Ann Example", 12, 0, 0).withHandle("Nightowl"),
                                     longUser("Bo Jones", 7, 0, 0)};
  fake.files.addFile("USERS.BBS", buildLongUserFile(users));
  // Ann has a handle and shows it; Bo has none and falls back to his name, cut by the width from
  // "Bo Jones" to "Bo J". The value 12 is padded to five places, which with the blank of the art
  // makes four blanks before it.
  fake.files.addFile("ART.TPL", "@CALLS.1.NAME@ @CALLS.2.NAME:4@ @CALLS.1.VALUE:5@");
  ASSERT_EQ(runWith("NAMES ALIAS\r\nTEMPLATE ART.TPL OUT.TXT\r\n"), 0) << fake.output.text;
  EXPECT_EQ(fake.files.text("OUT.TXT"), "Nightowl Bo J    12");
}

TEST_F(TemplateRun, EachTargetInTheOrderOfItsLinesAfterTheBuiltInOutputs) {
  fake.files.addFile("A.TPL", "a @CALLS.1.VALUE@");
  fake.files.addFile("B.TPL", "b @POSTS.1.VALUE@");
  // The HTML and AVATAR lines stand between and after the TEMPLATE lines on purpose: their outputs
  // must still come first. B.TPL serves two targets that are not neighbours.
  ASSERT_EQ(runWith("TEMPLATE B.TPL TWO.TXT\r\nHTML\r\nTEMPLATE A.TPL ONE.TXT\r\n"
                    "TEMPLATE B.TPL THREE.TXT\r\nAVATAR\r\n"),
            0)
      << fake.output.text;
  EXPECT_EQ(fake.files.text("TWO.TXT"), "b 40");
  EXPECT_EQ(fake.files.text("ONE.TXT"), "a 12");
  EXPECT_EQ(fake.files.text("THREE.TXT"), "b 40");
  std::vector<std::string> moved;
  for (const std::string& step : fake.files.steps()) {
    // An output reaches its name by a move, so the order of the moves is the order in which the
    // outputs are finished. The last word of the step is the name moved to.
    if (step.rfind("move ", 0) == 0) moved.push_back(step.substr(step.rfind(' ') + 1));
  }
  EXPECT_EQ(moved, (std::vector<std::string>{"BULLET01.ASC", "BULLET01.ANS", "BULLET01.AVT",
                                              "BULLET01.HTM", "TWO.TXT", "ONE.TXT",
                                              "THREE.TXT"}));
}

// Sources and targets that fail or are refused: the message and its note
// at the target's turn, the other files written, the run at its end with
// status 1; nothing written at a refused name.
struct FailedTemplateCase {
  const char* name;
  std::string control;
  // Compared with the whole of standard output, so a second failure in the same run would fail the
  // case too.
  std::string message;  // standard output
  // Searched for as a part of the console text, so a case may give only the start or the end of a
  // note.
  std::string note;     // on the console; empty for none
  // Also decides about OUT.ANS: if it is not listed here, it must not exist after the run.
  std::vector<std::string> written;    // files the run must have written
  std::vector<std::string> untouched;  // files that keep their bytes
  // Runs after USERS.BBS and ART.TPL are there and before the control file is. Null where these
  // files are enough.
  void (*setUp)(FakeFileSystem&) = nullptr;
};

// The test framework finds this by the type's namespace and prints the name of a failing case
// instead of its raw bytes.
void PrintTo(const FailedTemplateCase& c, std::ostream* os) { *os << c.name; }

// Must stay above kFailedTemplates: objects of one source file are initialized from top to bottom,
// and that table reads this list through bulletinsAnd while it is built.
const std::vector<std::string> kBulletins = {"BULLET01.ASC", "BULLET01.ANS"};

std::vector<std::string> bulletinsAnd(std::vector<std::string> more) {
  more.insert(more.begin(), kBulletins.begin(), kBulletins.end());
  return more;
}

// The refused targets are spelled in another case than the file they hit, as bullet01.asc for
// BULLET01.ASC, or reach it through a link, so a plain comparison of names would let them through.
// The note gives the name of the file that is hit. In the last two cases it is a built-in output
// that would land on a template's source: that output is refused, the source keeps its bytes, and
// OUT.ANS is still written from it.
const FailedTemplateCase kFailedTemplates[] = {
    {"MissingSource", "TEMPLATE NONE.TPL OUT.ANS\r\nTEMPLATE ART.TPL LAST.ANS\r\n",
     "Open error on NONE.TPL.\n", "\r\nNONE.TPL: no such file.\r\n", bulletinsAnd({"LAST.ANS"}),
     {}},
    {"SourceInAMissingDirectory", "TEMPLATE ART\\TOP.TPL OUT.ANS\r\n",
     "Open error on ART\\TOP.TPL.\n", "\r\nART\\TOP.TPL: no such directory on the way",
     kBulletins, {}},
    {"SourceThatMayNotBeRead", "TEMPLATE ART.TPL OUT.ANS\r\n", "Open error on ART.TPL.\n",
     "\r\nART.TPL: permission denied.\r\n", kBulletins, {"ART.TPL"},
     [](FakeFileSystem& files) {
       files.faults("ART.TPL").refuseOpen = true;
       files.faults("ART.TPL").refusal = {OpenFailure::Reason::Denied, ""};
     }},
    {"SourceThatFailsToRead", "TEMPLATE ART.TPL OUT.ANS\r\nTEMPLATE B.TPL B.ANS\r\n",
     "Read Error on ART.TPL.\n", "", bulletinsAnd({"B.ANS"}), {"ART.TPL"},
     [](FakeFileSystem& files) {
       // The open succeeds and the first read fails, which gives another message than a refused
       // open and no note. The second template shows that the run goes on.
       files.faults("ART.TPL").failReadCall = 1;
       files.addFile("B.TPL", "b");
     }},
    {"SourceLargerThanOneMebibyte", "TEMPLATE BIG.TPL OUT.ANS\r\n", "Read Error on BIG.TPL.\n",
     "\r\nBIG.TPL: larger than 1048576 bytes, not read.\r\n", kBulletins, {"BIG.TPL"},
     [](FakeFileSystem& files) {
       // One byte over the limit; ASourceOfOneMebibyteIsRead covers the limit itself.
       files.addFile("BIG.TPL", std::string(kMaxTemplateSize + 1, '@'));
     }},
    {"TargetInAMissingDirectory", "TEMPLATE ART.TPL OUT\\TOP.ANS\r\n",
     "Open error on OUT\\TOP.ANS.\n", "\r\nOUT\\TOP.ANS: no such directory on the way",
     kBulletins, {}},
    {"TargetAtThePlainBulletin", "TEMPLATE ART.TPL bullet01.asc\r\n",
     "Open error on bullet01.asc.\n", "\r\nbullet01.asc: the same file as BULLET01.ASC.\r\n",
     kBulletins, {}},
    {"TargetAtTheAvatarBulletin", "AVATAR\r\nTEMPLATE ART.TPL BULLET01.avt\r\n",
     "Open error on BULLET01.avt.\n", "the same file as BULLET01.AVT.",
     bulletinsAnd({"BULLET01.AVT"}), {}},
    {"TargetAtThePage", "HTML TOP.HTM\r\nTEMPLATE ART.TPL top.htm\r\n",
     "Open error on top.htm.\n", "the same file as TOP.HTM.", bulletinsAnd({"TOP.HTM"}), {}},
    {"TargetAtAnEarlierTarget", "TEMPLATE ART.TPL ONE.ANS\r\nTEMPLATE ART.TPL one.ans\r\n",
     "Open error on one.ans.\n", "the same file as ONE.ANS.", bulletinsAnd({"ONE.ANS"}), {}},
    {"TargetAtTheUserFile", "TEMPLATE ART.TPL users.bbs\r\n", "Open error on users.bbs.\n",
     "the same file as USERS.BBS.", kBulletins, {"USERS.BBS"}},
    {"TargetAtTheControlFile", "TEMPLATE ART.TPL brimlow.ctl\r\n",
     "Open error on brimlow.ctl.\n", "the same file as BRIMLOW.CTL.", kBulletins,
     {"BRIMLOW.CTL"}},
    {"TargetAtAColumnsIndexFile", "TEMPLATE ART.TPL calls.blw\r\n",
     "Open error on calls.blw.\n", "the same file as CALLS.BLW.", kBulletins, {}},
    {"TargetAtATemplatesIndexFile", "TEMPLATE ART.TPL posts.blw\r\n",
     "Open error on posts.blw.\n", "the same file as POSTS.BLW.", kBulletins, {}},
    {"TargetAtItsOwnSource", "TEMPLATE ART.TPL art.tpl\r\n", "Open error on art.tpl.\n",
     "the same file as ART.TPL.", kBulletins, {"ART.TPL"}},
    {"TargetAtAnotherTemplatesSource", "TEMPLATE ART.TPL b.tpl\r\nTEMPLATE B.TPL B.ANS\r\n",
     "Open error on b.tpl.\n", "the same file as B.TPL.", bulletinsAnd({"B.ANS"}), {"B.TPL"},
     [](FakeFileSystem& files) { files.addFile("B.TPL", "b"); }},
    {"TargetThroughALinkToTheUserFile", "TEMPLATE ART.TPL LINK.ANS\r\n",
     "Open error on LINK.ANS.\n", "the same file as USERS.BBS.", kBulletins, {"USERS.BBS"},
     [](FakeFileSystem& files) { files.addSymbolicLink("LINK.ANS", "USERS.BBS"); }},
    {"ThePlainBulletinAtASource", "TEMPLATE BULLET01.ASC OUT.ANS\r\n",
     "Open error on BULLET01.ASC.\n", "the same file as BULLET01.ASC.",
     {"BULLET01.ANS", "OUT.ANS"}, {"BULLET01.ASC"},
     [](FakeFileSystem& files) { files.addFile("BULLET01.ASC", "last night's @TITLE@"); }},
    {"ThePageAtASource", "HTML art.tpl\r\nTEMPLATE ART.TPL OUT.ANS\r\n",
     "Open error on art.tpl.\n", "the same file as ART.TPL.", bulletinsAnd({"OUT.ANS"}),
     {"ART.TPL"}},
};

class FailedTemplate : public TemplateRun,
                       public ::testing::WithParamInterface<FailedTemplateCase> {};

TEST_P(FailedTemplate, IsReportedAtItsTurnAndTheRunGoesOn) {
  const FailedTemplateCase& c = GetParam();
  // The two placeholders need both CALLS.BLW and POSTS.BLW, so the cases that aim at an index file
  // hit one this run really uses.
  fake.files.addFile("ART.TPL", "@CALLS.1.NAME@ @POSTS.1.VALUE@\r\n");
  if (c.setUp) c.setUp(fake.files);
  // Written here and not through runWith, because the control file is itself among the untouched
  // files and its bytes must be on disk before they are saved below.
  fake.files.addFile("BRIMLOW.CTL", c.control);
  std::vector<std::string> before;
  for (const std::string& path : c.untouched) before.push_back(fake.files.text(path));
  EXPECT_EQ(fake.run({}), 1);
  EXPECT_EQ(fake.output.text, c.message);
  if (!c.note.empty()) {
    EXPECT_TRUE(consoleHas(c.note)) << printable(fake.console.text);
  }
  // Even with a refused output the run must reach its last line; only the status tells of the
  // failure.
  EXPECT_TRUE(fake.console.text.ends_with("Done.\r\n")) << printable(fake.console.text);
  for (const std::string& path : c.written) {
    EXPECT_TRUE(fake.files.exists(path)) << path;
  }
  for (std::size_t i = 0; i < c.untouched.size(); ++i) {
    EXPECT_EQ(fake.files.text(c.untouched[i]), before[i]) << c.untouched[i];
  }
  // OUT.ANS may exist only where the case lists it as written, as when a bulletin is refused and
  // the template is not.
  EXPECT_FALSE(fake.files.exists("OUT.ANS") &&
               std::find(c.written.begin(), c.written.end(), "OUT.ANS") == c.written.end());
  // A refusal still leads to the normal end, so the index files are removed, unlike in EndsTheRun.
  EXPECT_FALSE(fake.files.exists("CALLS.BLW"));
  EXPECT_FALSE(fake.files.exists("POSTS.BLW"));
  EXPECT_EQ(fake.files.openHandles(), 0);
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Templates, FailedTemplate, ::testing::ValuesIn(kFailedTemplates),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TemplateRun, ASourceOfTwoLinesIsReadOnceWithItsNotesOnce) {
  // The good placeholder is 15 long and a blank follows, so the bad one starts at column 17.
  fake.files.addFile("ART.TPL", "@CALLS.1.VALUE@ @no@");
  ASSERT_EQ(runWith("TEMPLATE ART.TPL ONE.TXT\r\nTEMPLATE ART.TPL TWO.TXT\r\n"), 0);
  EXPECT_EQ(fake.files.text("ONE.TXT"), "12 @no@");
  EXPECT_EQ(fake.files.text("TWO.TXT"), "12 @no@");
  EXPECT_EQ(fake.files.node("ART.TPL").openHandles, 0);
  const std::string note = noteOf("ART.TPL", 1, 17, "@no@");
  const std::size_t first = fake.console.text.find(note);
  ASSERT_NE(first, std::string::npos) << printable(fake.console.text);
  // Searching again from just past the first hit proves that the second TEMPLATE line adds no
  // second note.
  EXPECT_EQ(fake.console.text.find(note, first + 1), std::string::npos);
  EXPECT_TRUE(consoleHas(note + "\r\nAllocating"));
}

// Art in a directory shared with other users is read under the rules of a
// control file: another user's is not the SysOp's art.
TEST_F(TemplateRun, AnotherUsersArtInASharedDirectoryIsNotRead) {
  fake.files.currentDirectory() = FakeDirectory{true, true, kRunningUser};
  fake.files.addFile("ART.TPL", "@CALLS.1.NAME@");
  // The owner is changed after the file is added; the source is otherwise an ordinary one that
  // would be read.
  fake.files.node("ART.TPL").owner = kOtherUser;
  EXPECT_EQ(runWith("TEMPLATE ART.TPL OUT.TXT\r\n"), 1);
  EXPECT_EQ(fake.output.text, "Open error on ART.TPL.\n");
  EXPECT_TRUE(consoleHas("\r\nART.TPL: ")) << printable(fake.console.text);
  EXPECT_FALSE(fake.files.exists("OUT.TXT"));
}

// A ranking that only a template shows may be the callers': its pass takes
// the board's lock, CALLS.BLW, as its index file, and it goes last.
TEST_F(TemplateRun, TheCallersOfATemplateAloneAreRankedInTheBoardsLock) {
  fake.files.addFile("ART.TPL", "@CALLS.1.NAME@ @CALLS.1.VALUE@");
  // CALLS is left out of the columns, so only the template asks for the callers.
  ASSERT_EQ(runWith("COLUMNS POSTS DOWNLOADS UPLOADS\r\nTEMPLATE ART.TPL OUT.TXT\r\n"), 0)
      << fake.output.text;
  EXPECT_EQ(fake.files.text("OUT.TXT"), "Ann Example 12");
  const std::string& console = fake.console.text;
  EXPECT_LT(console.find("Processing Uploaders"), console.find("Processing Callers"));
  // The empty line and "Building" right after the pass show that it was the last one.
  EXPECT_NE(console.find("Processing Callers          3 Users Processed.\r\n\r\nBuilding"),
            std::string::npos)
      << printable(console);
  EXPECT_FALSE(fake.files.exists("CALLS.BLW"));
  EXPECT_EQ(fake.files.openHandles(), 0);
}

TEST_F(TemplateRun, ASourceOfOneMebibyteIsRead) {
  // The placeholder is 14 bytes long, so the source is exactly as large as allowed. Standing at
  // the very end, it would come out broken if the last bytes were lost.
  fake.files.addFile("BIG.TPL", std::string(kMaxTemplateSize - 14, 'x') + "@CALLS.1.NAME@");
  ASSERT_EQ(runWith("TEMPLATE BIG.TPL OUT.ANS\r\n"), 0) << fake.output.text;
  EXPECT_EQ(fake.files.text("OUT.ANS"), std::string(kMaxTemplateSize - 14, 'x') + "Ann Example");
}

// A target that cannot be written, or an index file that cannot be read for
// it, ends the run there as a bulletin's failure does: the index files stay.
struct EndingCase {
  const char* name;
  std::string message;
  // Called without a null check, so every case must set it.
  void (*setUp)(FakeFileSystem&);
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// The target would be "Ann Example 40" and a line end, 16 bytes, so a capacity of 3 stops it
// midway. POSTS is no column here, so its index file is first read for the template, after the
// bulletins are written.
const EndingCase kEndings[] = {
    {"TargetOnAFullDisk", "Write Error on OUT.ANS.\n",
     [](FakeFileSystem& files) { files.faults("OUT.ANS").capacity = 3; }},
    {"IndexFileThatFailsToRead", "Read Error on POSTS.BLW.\n",
     [](FakeFileSystem& files) { files.faults("POSTS.BLW").failReadCall = 1; }},
};

class EndingTemplate : public TemplateRun, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTemplate, EndsTheRun) {
  const EndingCase& c = GetParam();
  fake.files.addFile("ART.TPL", "@CALLS.1.NAME@ @POSTS.1.VALUE@\r\n");
  // Faults are set by name before the run, when neither OUT.ANS nor POSTS.BLW exists yet.
  c.setUp(fake.files);
  EXPECT_EQ(runWith("TEMPLATE ART.TPL OUT.ANS\r\nTEMPLATE ART.TPL LAST.ANS\r\n"), 1);
  EXPECT_EQ(fake.output.text, c.message);
  // Guards against a case that passes without its fault ever having struck.
  EXPECT_GE(fake.files.faultsInjected(), 1);
  // Nothing of the half-written target may remain, and the second TEMPLATE line is never reached,
  // while the bulletins finished earlier stay.
  EXPECT_FALSE(fake.files.exists("OUT.ANS"));
  EXPECT_FALSE(fake.files.exists("LAST.ANS"));
  EXPECT_TRUE(fake.files.exists("BULLET01.ANS"));
  EXPECT_TRUE(fake.files.exists("POSTS.BLW"));
  EXPECT_EQ(fake.console.text.find("Done."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Templates, EndingTemplate, ::testing::ValuesIn(kEndings),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TemplateRun, ASourceOfTwentyOneBadTextsHasTwentyNotesAndACount) {
  std::string art;
  for (int i = 0; i < 21; ++i) art += "@NO@\n";
  fake.files.addFile("ART.TPL", art);
  ASSERT_EQ(runWith("TEMPLATE ART.TPL OUT.ANS\r\n"), 0);
  EXPECT_TRUE(consoleHas(noteOf("ART.TPL", 20, 1, "@NO@") +
                         "ART.TPL: 1 more texts are no placeholders; they stand as written.\r\n"
                         "\r\nAllocating"))
      << printable(fake.console.text);
  EXPECT_EQ(fake.files.text("OUT.ANS"), art);
}

}  // namespace
}  // namespace brimlow::testing

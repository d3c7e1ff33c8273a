// A run with the control file's HTML and EXCLUDE lines, on the fake host:
// the page written after the two bulletins from the same rankings, the
// names it is refused under, its failures in the exit status, and the
// users that EXCLUDE leaves out of every file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected.h"
#include "support/expected_page.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

const std::string kDone = "Building Bulletin Files...Done.\r\n";

// Each user's numbers are its calls, downloads and uploads. The first user leads with 500 in each,
// so it would top each ranking if it were let in. The quotes, ampersand and angle brackets in the
// names must come out right in HTML, and \x81 is a single code page 437 byte.
std::vector<TestUser> board() {
  return {user("Sysop", 500, 500, 500), user("Ann <Example>", 12, 30, 0),
          user("Bo & \"Sample\"", 7, 0, 4), user("J\x81rgen", 3, 9000, 65535)};
}

// The page of board() with the default settings and `title`.
ExpectedPage pageOfBoard(const std::string& title, std::size_t rows = 20) {
  ExpectedPage page;
  page.title = title;
  page.rows = rows;
  // The highest number comes first, and the first user is absent because a run without -S leaves
  // the SysOp out.
  page.callers = {{12, "Ann <Example>"}, {7, "Bo & \"Sample\""}, {3, "J\x81rgen"}};
  // A user with 0 is not ranked: Bo has no downloads and is missing here, as Ann is from the
  // uploaders.
  page.downloaders = {{9000, "J\x81rgen"}, {30, "Ann <Example>"}};
  page.uploaders = {{65535, "J\x81rgen"}, {4, "Bo & \"Sample\""}};
  return page;
}

class HtmlRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.files.addFile("USERS.BBS", buildUserFile(board()));
  }
  // The control file has to be in place before the run reads it. The result is the run's exit
  // status: 0, or 1 after a failure.
  int runWith(const std::string& control, const std::vector<std::string>& arguments = {}) {
    fake.files.addFile("BRIMLOW.CTL", control);
    return fake.run(arguments);
  }
  std::string consoleEnd() const {
    const std::string& text = fake.console.text;
    // The smaller of the two lengths keeps the subtraction from wrapping below zero. Five
    // characters of text give 5 - 5 = 0 and come back whole; longer text gives its last 33
    // characters.
    return text.substr(text.size() - std::min(text.size(), kDone.size()));
  }

  FakeHost fake;
};

// One accepted spelling of the HTML line. The directories are created before the run, and pagePath
// is spelled as the fake file system stores it, which can differ in case from the control file.
struct PageNameCase {
  const char* name;
  std::string control;
  std::vector<std::string> directories;
  std::string pagePath;  // where the page is found
};

void PrintTo(const PageNameCase& c, std::ostream* os) { *os << c.name; }

const PageNameCase kPageNames[] = {
    {"NamedPage", "TITLE Top\r\nHTML top.htm\r\n", {}, "top.htm"},
    {"AloneBesideTheBulletins", "TITLE Top\r\nHTML\r\n", {}, "BULLET01.HTM"},
    {"AloneAfterAPathReadLater", "HTML\r\nTITLE Top\r\nPATH txt/bullet3\r\n", {"TXT"},
     "TXT/bullet3.HTM"},
    {"InADirectoryOfAnotherCase", "TITLE Top\r\nHTML www\\TOP.HTM\r\n", {"WWW"},
     "WWW/TOP.HTM"},
};

class HtmlPageName : public HtmlRun, public ::testing::WithParamInterface<PageNameCase> {};

TEST_P(HtmlPageName, PageIsWrittenAfterTheBulletinsFromTheSameRankings) {
  const PageNameCase& c = GetParam();
  for (const std::string& directory : c.directories) fake.files.addDirectory(directory);
  ASSERT_EQ(runWith(c.control), 0) << fake.output.text;
  EXPECT_EQ(fake.output.text, "");
  EXPECT_EQ(consoleEnd(), kDone);
  // The assertion stops the test here if there is no page, before its text is asked for.
  ASSERT_TRUE(fake.files.exists(c.pagePath));
  EXPECT_EQ(fake.files.text(c.pagePath), expectedPage(pageOfBoard("Top")));
  EXPECT_EQ(fake.files.openHandles(), 0);
  EXPECT_FALSE(fake.files.exists("CALLS.BLW"));

  // The page is made after both bulletins have their names.
  const std::vector<std::string>& steps = fake.files.steps();
  // Gives the position of the first move whose text ends with the suffix. Without such a move it
  // gives steps.size(), which compares as later than any real step.
  const auto moveOf = [&](const std::string& suffix) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].rfind("move ", 0) == 0 && steps[i].ends_with(suffix)) return i;
    }
    return steps.size();
  };
  EXPECT_LT(moveOf(".ASC"), moveOf(".ANS"));
  // This proves that the coloured bulletin was moved at all. With the line before, it proves the
  // same of the plain one, whose position is lower still.
  EXPECT_LT(moveOf(".ANS"), steps.size());
  EXPECT_LT(moveOf(".ANS"), moveOf(c.pagePath));
}

// GoogleTest takes the case name as part of the test name, so it must be unique in the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Names, HtmlPageName, ::testing::ValuesIn(kPageNames),
                         [](const auto& param) { return std::string(param.param.name); });

// A semicolon before the word turns the line off. The exact list of paths also shows that the run
// leaves no index file behind.
TEST_F(HtmlRun, WithoutTheWordNoPageAndTheSameBulletins) {
  ASSERT_EQ(runWith("TITLE Top\r\n;HTML\r\n"), 0);
  EXPECT_EQ(fake.files.paths(),
            (std::vector<std::string>{"BRIMLOW.CTL", "BULLET01.ANS", "BULLET01.ASC",
                                      "USERS.BBS"}));
}

TEST_F(HtmlRun, PageHasAsManyRowsAsTheBulletins) {
  // The switch replaces the default of 20 rows. There is no TITLE line, so the expected title is
  // empty.
  ASSERT_EQ(runWith("HTML\r\n", {"-U", "12"}), 0);
  EXPECT_EQ(fake.files.text("BULLET01.HTM"), expectedPage(pageOfBoard("", 12)));
}

// Names the page may not have: each reaches a file that the run reads or
// writes, or cannot be written. The run writes both bulletins, reports the
// page and ends with status 1; the file at the name is as it was.
struct RefusedPageCase {
  const char* name;
  std::string pageLine;
  // The name as the control file spells it, which the error repeats: users.bbs stays in small
  // letters although the reason speaks of USERS.BBS.
  std::string message;
  std::string reason;     // of the console's note
  std::string untouched;  // a file that must keep its bytes, if any
  // Prepares the file system before the run; null where the case needs nothing more than the user
  // file.
  void (*setUp)(FakeFileSystem&);
};

void PrintTo(const RefusedPageCase& c, std::ostream* os) { *os << c.name; }

// The index file and the bulletins do not exist before the run, so those cases have no bytes to
// compare. The link has a harmless name of its own and is refused for the file it leads to.
const RefusedPageCase kRefusedPages[] = {
    {"TheUserFile", "HTML USERS.BBS", "USERS.BBS",
     "the same file as USERS.BBS", "USERS.BBS", nullptr},
    {"TheUserFileInAnotherCase", "HTML users.bbs", "users.bbs",
     "the same file as USERS.BBS", "USERS.BBS", nullptr},
    {"TheControlFile", "HTML Brimlow.Ctl", "Brimlow.Ctl",
     "the same file as BRIMLOW.CTL", "BRIMLOW.CTL", nullptr},
    {"AnIndexFile", "HTML dnlds.blw", "dnlds.blw",
     "the same file as DNLDS.BLW", "", nullptr},
    {"ThePlainBulletin", "HTML BULLET01.ASC", "BULLET01.ASC",
     "the same file as BULLET01.ASC", "", nullptr},
    {"TheColouredBulletin", "HTML bullet01.ans", "bullet01.ans",
     "the same file as BULLET01.ANS", "", nullptr},
    {"ALinkToTheUserFile", "HTML PAGE.HTM", "PAGE.HTM",
     "the same file as USERS.BBS", "USERS.BBS",
     [](FakeFileSystem& files) { files.addSymbolicLink("PAGE.HTM", "USERS.BBS"); }},
    {"AnUnmappedDrive", "HTML C:\\WWW\\TOP.HTM", "C:\\WWW\\TOP.HTM",
     "the drive letter has no BRIMLOW_DRIVE_C", "", nullptr},
    {"AMissingDirectory", "HTML WWW\\TOP.HTM", "WWW\\TOP.HTM",
     "no such directory on the way (WWW)", "", nullptr},
    {"AReadOnlyPage", "HTML TOP.HTM", "TOP.HTM", "permission denied", "TOP.HTM",
     [](FakeFileSystem& files) {
       files.addFile("TOP.HTM", "last night's page");
       files.node("TOP.HTM").writable = false;
     }},
};

class RefusedPage : public HtmlRun, public ::testing::WithParamInterface<RefusedPageCase> {};

TEST_P(RefusedPage, IsAnOpenErrorAndTheRunFails) {
  const RefusedPageCase& c = GetParam();
  if (c.setUp) c.setUp(fake.files);
  const std::string control = "TITLE Top\r\n" + c.pageLine + "\r\n";
  // The control file is added here and not through runWith, because one case needs its bytes read
  // between adding it and running.
  fake.files.addFile("BRIMLOW.CTL", control);
  const std::string before = c.untouched.empty() || !fake.files.exists(c.untouched)
                                 ? std::string()
                                 : fake.files.text(c.untouched);
  // The status is 1 although both bulletins are written: a refused page does not stop the run, but
  // it does count as a failure.
  EXPECT_EQ(fake.run({}), 1);
  EXPECT_EQ(fake.output.text, "Open error on " + c.message + ".\n");
  // The note stands between the opening words and Done, so the run reported the page while
  // building and then carried on.
  EXPECT_TRUE(fake.console.text.ends_with("Building Bulletin Files..." +
                                          openFailureNote(c.message, c.reason) +
                                          "Done.\r\n"))
      << "the note, and the run goes on to its end: " << printable(fake.console.text);
  if (!c.untouched.empty()) {
    EXPECT_EQ(fake.files.text(c.untouched), before);
  }
  EXPECT_TRUE(fake.files.exists("BULLET01.ASC"));
  EXPECT_TRUE(fake.files.exists("BULLET01.ANS"));
  EXPECT_FALSE(fake.files.exists("CALLS.BLW")) << "the index files are removed";
  EXPECT_FALSE(fake.files.exists("DNLDS.BLW"));
  EXPECT_EQ(fake.files.openHandles(), 0);
  for (const std::string& path : fake.files.paths()) {
    EXPECT_EQ(path.find(".brimlow-"), std::string::npos) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, RefusedPage, ::testing::ValuesIn(kRefusedPages),
                         [](const auto& param) { return std::string(param.param.name); });

// A page that cannot be made whole ends the run at once, as a bulletin's
// write error does; last night's page stays.
TEST_F(HtmlRun, FullDiskUnderThePageKeepsLastNightsPage) {
  fake.files.addFile("TOP.HTM", "last night's page");
  // The page needs more than 4000 bytes, so its writing breaks off partway. The old text can
  // survive only if the new page does not overwrite it before it is complete.
  fake.files.faults("TOP.HTM").capacity = 4000;
  EXPECT_EQ(runWith("HTML TOP.HTM\r\n"), 1);
  EXPECT_EQ(fake.output.text, "Write Error on TOP.HTM.\n");
  EXPECT_EQ(fake.files.text("TOP.HTM"), "last night's page");
  // Shows that the error came from the injected limit and not from some other cause.
  EXPECT_GT(fake.files.faultsInjected(), 0);
  EXPECT_TRUE(fake.files.exists("CALLS.BLW")) << "a run that ends early leaves them";
  EXPECT_EQ(fake.files.openHandles(), 0);
}

// Three callers are ranked without the SysOp, so the two bulletins take 2 x 3 = 6 reads and the
// seventh belongs to the page.
TEST_F(HtmlRun, IndexReadFailureWhileWritingThePageEndsTheRun) {
  // Each bulletin reads CALLS.BLW's three records and finds its end; the
  // page's first read is the next.
  fake.files.faults("CALLS.BLW").failReadCall = 7;
  EXPECT_EQ(runWith("HTML\r\n"), 1);
  EXPECT_EQ(fake.output.text, "Read Error on CALLS.BLW.\n");
  EXPECT_EQ(fake.files.faultsInjected(), 1);
  EXPECT_FALSE(fake.files.exists("BULLET01.HTM"));
  EXPECT_TRUE(fake.files.exists("BULLET01.ANS"));
}

// ---- EXCLUDE -------------------------------------------------------------

TEST_F(HtmlRun, ExcludedUsersAreInNoFile) {
  // The names match in spite of different case and extra blanks before them. EXCLUDE also wins
  // over -S, which would otherwise rank the SysOp.
  ASSERT_EQ(runWith("HTML\r\nEXCLUDE ann <example>\r\nEXCLUDE   SYSOP\r\n", {"-S"}), 0);
  const std::string plain = fake.files.text("BULLET01.ASC");
  EXPECT_EQ(plain.find("Ann"), std::string::npos);
  EXPECT_EQ(plain.find("Sysop"), std::string::npos);
  EXPECT_NE(plain.find("Bo & \"Sample\""), std::string::npos);
  EXPECT_EQ(fake.files.text("BULLET01.ANS").find("Ann"), std::string::npos);
  ExpectedPage page = pageOfBoard("");
  // Ann leaves the callers and downloaders. The uploaders stay as they were, since she had none
  // and was not among them.
  page.callers = {{7, "Bo & \"Sample\""}, {3, "J\x81rgen"}};
  page.downloaders = {{9000, "J\x81rgen"}};
  EXPECT_EQ(fake.files.text("BULLET01.HTM"), expectedPage(page));
  // All four users are still counted as read; the last three numbers are the ranked callers,
  // downloaders and uploaders: 2, 1 and 2.
  EXPECT_NE(fake.console.text.find(rankingConsole(4, "with", 1, 2, 1, 2)),
            std::string::npos)
      << fake.console.text;
}

TEST_F(HtmlRun, TheSysOpIsRankedWithTheSwitchUnlessExcluded) {
  ASSERT_EQ(runWith("HTML\r\nEXCLUDE nobody of this board\r\n", {"-S"}), 0);
  EXPECT_NE(fake.files.text("BULLET01.HTM").find("<span class=\"n\">500</span> Sysop"), std::string::npos);
  // With the SysOp in, all 4 users have calls. Bo has no downloads and Ann no uploads, which
  // leaves 3 in each of those rankings.
  EXPECT_NE(fake.console.text.find(rankingConsole(4, "with", 1, 4, 3, 3)),
            std::string::npos)
      << fake.console.text;
}

TEST_F(HtmlRun, ExcludeLinesBeyondTheLimitAreNamedOnTheConsole) {
  std::string control = "EXCLUDE ann <example>\r\n";
  // With Ann's line this makes 102 EXCLUDE lines. The first 100 count, so the last two, Someone
  // 100 and Someone 101, are ignored.
  for (int i = 1; i <= 101; ++i) control += "EXCLUDE Someone " + std::to_string(i) + "\r\n";
  EXPECT_EQ(runWith(control), 0);
  EXPECT_EQ(fake.output.text, "");
  const std::string expected =
      readingLine("BRIMLOW.CTL") +
      "EXCLUDE: only the first 100 names are left out; 2 more EXCLUDE lines are "
      "ignored.\r\n\r\n" +
      rankingConsole(4, "without", 1, 2, 1, 2);
  EXPECT_NE(fake.console.text.find(expected), std::string::npos) << fake.console.text;
}

}  // namespace
}  // namespace brimlow::testing

// The reason note after every open failure, on fake host services: each
// reason at each kind of open, the console and standard output byte for
// byte; then the reasons that the fake host and the write policy make
// themselves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "support/expected.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

const std::string kControl = "TITLE The Board\r\nAVATAR\r\nHTML\r\n";
// This has to fit the users that FakeBoard puts into USERS.BBS: a change to them may change the
// console text of the passes, and with it the expectations built on this string.
const std::string kPasses = rankingConsole(3, "without", 1, 2, 1, 1);
// kMadeReasons reads this string while it is itself being built at start-up. Strings in one source
// file are built in the order they are defined, so this one, kPasses and kBuilding must stay above
// that table.
const std::string kStart = kBanner + readingLine("BRIMLOW.CTL");

// A run until `stage` is shown, with the note, and the rest of a run
// that goes on: `after`.
std::string consoleThrough(const std::string& stage, const std::string& note,
                           const std::string& after = "") {
  // The cut falls right after the first occurrence of `stage`, so the passes that would follow it
  // are left out. A stage that kPasses lacks does not throw: npos plus the stage's size wraps to
  // size - 1, so a stage of 33 characters yields the first 32 of kPasses, and the comparison fails
  // on wrong text.
  return kStart + kPasses.substr(0, kPasses.find(stage) + stage.size()) + note + after;
}

// One kind of open: the file's path on the fake host, the name the message
// shows, the message, and the console around the note.
struct OpenKind {
  const char* name;
  // The key under which the test plants its refusal, so it must be the path the run really opens.
  std::string path;
  std::string shown;
  std::string output;
  // A function rather than a finished text, because the note depends on the reason, which is
  // paired with the kind only when a test runs.
  std::function<std::string(const std::string& note)> console;
};

// It carries no line end: the note brings its own "\r\n" in front, and in a good run "Done.\r\n"
// follows on the same line.
const std::string kBuilding = "Building Bulletin Files...";

// A bulletin that cannot be opened does not end the run, so the console goes on to "Done." after
// the note. The message says "Open error" here, where the user file and the index files have "Open
// failure".
OpenKind bulletinKind(const char* name, const std::string& file) {
  return {name, file, file, "Open error on " + file + ".\n",
          [](const std::string& note) {
            return kStart + kPasses + kBuilding + note + "Done.\r\n";
          }};
}

// Where the note stands shows how far each run gets: a refused control file or user file ends it
// straight after the reading line, an index file ends it amid the passes, and a bulletin lets it
// finish.
const OpenKind kKinds[] = {
    {"ControlFile", "BRIMLOW.CTL", "BRIMLOW.CTL",
     "Error Opening Control File - BRIMLOW.CTL.\n",
     [](const std::string& note) { return kStart + note; }},
    {"UserFile", "USERS.BBS", "USERS.BBS", "Open failure on USERS.BBS.\n",
     [](const std::string& note) { return kStart + note; }},
    {"IndexFile", "DNLDS.BLW", "DNLDS.BLW", "Open failure on DNLDS.BLW.\n",
     [](const std::string& note) {
       // The index file is opened once its column has been sorted, so the console already holds
       // the passes up to and including this one.
       return consoleThrough("Processing Downloaders  (Sorting)", note);
     }},
    bulletinKind("PlainBulletin", "BULLET01.ASC"),
    bulletinKind("ColouredBulletin", "BULLET01.ANS"),
    bulletinKind("AvatarBulletin", "BULLET01.AVT"),
    bulletinKind("Page", "BULLET01.HTM"),
};

// Plain texts only: GCC 12 at -O3 takes a table of strings built at start-up
// for one that may be read before it is made.
struct ReasonCase {
  const char* name;
  OpenFailure::Reason reason;
  // Handed to the run inside OpenFailure. Some reasons work it into their text: "Q" ends up in
  // BRIMLOW_DRIVE_Q, and "WWW" in parentheses that vanish when the detail is empty.
  const char* detail;
  const char* text;  // as the note shows it
};

using Reason = OpenFailure::Reason;

// Each row runs against each row of kKinds, so the 19 reasons and 7 kinds make 133 tests, and one
// new row here adds seven.
const ReasonCase kReasons[] = {
    {"NoFile", Reason::NoFile, "", "no such file"},
    {"NoDirectory", Reason::NoDirectory, "WWW", "no such directory on the way (WWW)"},
    {"NoDirectoryUnnamed", Reason::NoDirectory, "", "no such directory on the way"},
    {"ManyNames", Reason::ManyNames, "", "a file with more than one name"},
    {"UntrustedOnTheWay", Reason::UntrustedOnTheWay, "TXT",
     "another user's directory or link on the way: TXT"},
    {"AnotherUsersFile", Reason::AnotherUsersFile, "", "another user's file"},
    {"Denied", Reason::Denied, "", "permission denied"},
    {"Directory", Reason::Directory, "", "a directory stands there"},
    {"NoDrive", Reason::NoDrive, "Q", "the drive letter has no BRIMLOW_DRIVE_Q"},
    {"SameFile", Reason::SameFile, "USERS.BBS", "the same file as USERS.BBS"},
    {"SharedUntrusted", Reason::SharedUntrusted, "",
     "another user's link, FIFO or file in a shared directory"},
    {"SharedManyNames", Reason::SharedManyNames, "",
     "a file with more than one name in a shared directory"},
    {"TooManyLinks", Reason::TooManyLinks, "", "too many links"},
    {"NoReader", Reason::NoReader, "", "a FIFO without a reader"},
    {"HeldByAnotherRun", Reason::HeldByAnotherRun, "", "held by another run"},
    {"NotRegular", Reason::NotRegular, "", "not a regular file"},
    {"LinkAtName", Reason::LinkAtName, "", "a link stands there"},
    {"HostText", Reason::Host, "Stale file handle", "Stale file handle"},
    // A host that gives no text of its own still gives the note a reason.
    {"HostWithoutText", Reason::Host, "", "the host gave no reason"},
};

// The small board both test suites and the good run start from. Each test makes its own, so faults
// and files set in one do not reach the next.
class FakeBoard {
 public:
  FakeBoard() {
    fake.files.addFile("USERS.BBS",
                       buildUserFile({user("Sysop", 500, 500, 500),
                                      user("Ann Example", 12, 30, 0),
                                      user("Bo Sample", 7, 0, 4)}));
    fake.files.addFile("BRIMLOW.CTL", kControl);
  }
  FakeHost fake;
};

class EveryReasonAtEveryOpen
    : public ::testing::TestWithParam<std::tuple<OpenKind, ReasonCase>> {};

TEST_P(EveryReasonAtEveryOpen, FollowsTheMessageOnTheConsole) {
  const auto& [kind, reason] = GetParam();
  FakeBoard board;
  // The fault is tied to one path and has to be set before the run; the board is otherwise
  // complete, so the planted refusal is the one thing that can account for the note.
  FileFaults& faults = board.fake.files.faults(kind.path);
  faults.refuseOpen = true;
  faults.refusal = OpenFailure{reason.reason, reason.detail};
  EXPECT_EQ(board.fake.run({}), 1);
  EXPECT_GE(board.fake.files.faultsInjected(), 1) << "the refusal never fired";
  EXPECT_EQ(board.fake.output.text, kind.output);
  // Put together by hand instead of through openFailureNote, so that the wording is checked
  // against plain text, such as "\r\nDNLDS.BLW: permission denied.\r\n".
  const std::string note = "\r\n" + kind.shown + ": " + std::string(reason.text) + ".\r\n";
  EXPECT_EQ(printable(board.fake.console.text), printable(kind.console(note)));
}

INSTANTIATE_TEST_SUITE_P(
    Opens, EveryReasonAtEveryOpen,
    ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kReasons)),
    [](const auto& param) {
      // Gives names such as IndexFile_Denied. GoogleTest wants them unique and made of letters,
      // digits and underscores, which binds the `name` fields of both tables.
      return std::string(std::get<0>(param.param).name) + "_" +
             std::get<1>(param.param).name;
    });

// The reasons the fake host's own files and the write policy give, each
// made as a board would make it.
struct MadeReason {
  const char* name;
  std::string control;  // the control file's lines after kControl's
  std::vector<std::string> arguments;
  // Changes the fake files before the run; nullptr where the board needs no change.
  std::function<void(FakeFileSystem&)> arrange;
  std::string output;
  std::string console;
};

void PrintTo(const MadeReason& c, std::ostream* os) { *os << c.name; }

std::string note(const std::string& name, const std::string& reason) {
  return openFailureNote(name, reason);
}

// For a page that is refused: the note comes after all passes, and the run still ends with "Done."
std::string pageConsole(const std::string& name, const std::string& reason) {
  return kStart + kPasses + kBuilding + note(name, reason) + "Done.\r\n";
}

std::string pageRefused(const std::string& name) { return "Open error on " + name + ".\n"; }

// A page's row adds a second HTML line after kControl's bare one, and the expected messages show
// that the later name is the one used. Names given with -F are expected in capitals
// ("d:brimlow.ctl" as D:BRIMLOW.CTL), while names from the control file keep their spelling, as
// "Users.Bbs" does.
const MadeReason kMadeReasons[] = {
    {"ControlFileMissing", "", {"-F", "NIGHT.CTL"}, nullptr,
     "Error Opening Control File - NIGHT.CTL.\n",
     kBanner + "\r\nSwitching Control File to NIGHT.CTL." + readingLine("NIGHT.CTL") +
         note("NIGHT.CTL", "no such file")},
    {"ControlFileInAMissingDirectory", "", {"-F", "NIGHT\\BRIMLOW.CTL"}, nullptr,
     "Error Opening Control File - NIGHT\\BRIMLOW.CTL.\n",
     kBanner + "\r\nSwitching Control File to NIGHT\\BRIMLOW.CTL." +
         readingLine("NIGHT\\BRIMLOW.CTL") +
         note("NIGHT\\BRIMLOW.CTL", "no such directory on the way (NIGHT)")},
    {"ControlFileOnADrive", "", {"-F", "d:brimlow.ctl"}, nullptr,
     "Error Opening Control File - D:BRIMLOW.CTL.\n",
     kBanner + "\r\nSwitching Control File to D:BRIMLOW.CTL." +
         readingLine("D:BRIMLOW.CTL") +
         note("D:BRIMLOW.CTL", "the drive letter has no BRIMLOW_DRIVE_D")},
    {"ControlFileADirectory", "", {"-F", "CONF"},
     [](FakeFileSystem& files) { files.addDirectory("CONF"); },
     "Error Opening Control File - CONF.\n",
     kBanner + "\r\nSwitching Control File to CONF." + readingLine("CONF") +
         note("CONF", "a directory stands there")},
    {"UserFileMissing", "", {}, [](FakeFileSystem& files) { files.remove("USERS.BBS"); },
     "Open failure on USERS.BBS.\n", kStart + note("USERS.BBS", "no such file")},
    {"UserFileInAMissingDirectory", "USERFILE BBS\\USERS.BBS\r\n", {}, nullptr,
     "Open failure on BBS\\USERS.BBS.\n",
     kStart + note("BBS\\USERS.BBS", "no such directory on the way (BBS)")},
    // CALLS.BLW is the board's lock, taken before the user file is opened.
    {"IndexFileHeldByAnotherRun", "", {},
     [](FakeFileSystem& files) { files.holdForAnotherRun("CALLS.BLW"); },
     "Open failure on CALLS.BLW.\n", kStart + note("CALLS.BLW", "held by another run")},
    {"IndexFileALink", "", {},
     [](FakeFileSystem& files) { files.addSymbolicLink("UPLDS.BLW", "NOTES.TXT"); },
     "Open failure on UPLDS.BLW.\n",
     consoleThrough("Processing Uploaders    (Sorting)",
                    note("UPLDS.BLW", "a link stands there"))},
    {"IndexFileReachingTheUserFile", "", {},
     [](FakeFileSystem& files) { files.addSymbolicLink("CALLS.BLW", "USERS.BBS"); },
     "Open failure on CALLS.BLW.\n", kStart + note("CALLS.BLW", "the same file as USERS.BBS")},
    {"PageNamedLikeTheUserFile", "HTML Users.Bbs\r\n", {}, nullptr,
     pageRefused("Users.Bbs"), pageConsole("Users.Bbs", "the same file as USERS.BBS")},
    {"AvatarThroughALinkToTheControlFile", "AVATAR NIGHT.AVT\r\n", {},
     [](FakeFileSystem& files) { files.addSymbolicLink("NIGHT.AVT", "BRIMLOW.CTL"); },
     pageRefused("NIGHT.AVT"), pageConsole("NIGHT.AVT", "the same file as BRIMLOW.CTL")},
    {"PageInAMissingDirectory", "HTML WWW\\TOP.HTM\r\n", {}, nullptr,
     pageRefused("WWW\\TOP.HTM"),
     pageConsole("WWW\\TOP.HTM", "no such directory on the way (WWW)")},
    {"PageADirectory", "HTML WWW\r\n", {},
     [](FakeFileSystem& files) { files.addDirectory("WWW"); }, pageRefused("WWW"),
     pageConsole("WWW", "a directory stands there")},
    {"PageOnADrive", "HTML C:\\WWW\\TOP.HTM\r\n", {}, nullptr,
     pageRefused("C:\\WWW\\TOP.HTM"),
     pageConsole("C:\\WWW\\TOP.HTM", "the drive letter has no BRIMLOW_DRIVE_C")},
    {"PageReadOnly", "HTML TOP.HTM\r\n", {},
     [](FakeFileSystem& files) {
       files.addFile("TOP.HTM", "last night's page");
       // The file must exist before its node can be changed, so addFile comes first.
       files.node("TOP.HTM").writable = false;
     },
     pageRefused("TOP.HTM"), pageConsole("TOP.HTM", "permission denied")},
    {"PageAnotherUsersLinkInASharedDirectory", "HTML TOP.HTM\r\n", {},
     [](FakeFileSystem& files) {
       // The shared directory is what makes this link a refusal of its own: in the AVATAR row
       // above, where nothing is marked as shared, the link is followed to the control file and
       // the reason is "the same file".
       files.currentDirectory().shared = true;
       // With the target present, the refusal cannot come from a link that leads nowhere.
       files.addFile("REAL.HTM", "the other user's");
       files.addSymbolicLink("TOP.HTM", "REAL.HTM", kOtherUser);
     },
     pageRefused("TOP.HTM"),
     pageConsole("TOP.HTM", "another user's link, FIFO or file in a shared directory")},
    {"PageWithTwoNamesInASharedDirectory", "HTML TOP.HTM\r\n", {},
     [](FakeFileSystem& files) {
       files.currentDirectory().shared = true;
       files.addFile("TOP.HTM", "last night's page");
       // SECRET.TXT becomes a second name of the file already at TOP.HTM, so that file has to be
       // added first.
       files.addHardLink("SECRET.TXT", "TOP.HTM");
     },
     pageRefused("TOP.HTM"),
     pageConsole("TOP.HTM", "a file with more than one name in a shared directory")},
    {"PageAtALoopOfLinks", "HTML TOP.HTM\r\n", {},
     [](FakeFileSystem& files) {
       // Each link names the other, so following them never reaches a file.
       files.addSymbolicLink("TOP.HTM", "LOOP.HTM");
       files.addSymbolicLink("LOOP.HTM", "TOP.HTM");
     },
     pageRefused("TOP.HTM"), pageConsole("TOP.HTM", "too many links")},
    {"PageAFifoWithoutReader", "HTML TOP.HTM\r\n", {},
     [](FakeFileSystem& files) {
       files.addDevice("TOP.HTM");
       // The fault sits on opening in place, and a device is put at the name to bring the run to
       // that kind of open.
       files.faults("TOP.HTM").openInPlace = HostError::NoReader;
     },
     pageRefused("TOP.HTM"), pageConsole("TOP.HTM", "a FIFO without a reader")},
    {"PageAnyOtherHostError", "HTML TOP.HTM\r\n", {},
     [](FakeFileSystem& files) {
       files.addDevice("TOP.HTM");
       files.faults("TOP.HTM").openInPlace = HostError::Other;
       // For HostError::Other the note repeats this text word for word, adding only the name
       // before it and the full stop after it.
       files.hostErrorText = "No such device or address";
     },
     pageRefused("TOP.HTM"), pageConsole("TOP.HTM", "No such device or address")},
};

class MadeReasons : public ::testing::TestWithParam<MadeReason> {};

TEST_P(MadeReasons, AreTheNoteAfterTheMessage) {
  const MadeReason& c = GetParam();
  FakeBoard board;
  // Replaces the control file that FakeBoard wrote. It comes before `arrange`, so that a row's
  // changes apply to the final set of files.
  board.fake.files.addFile("BRIMLOW.CTL", kControl + c.control);
  // An empty std::function throws when called, hence the test for rows that have nullptr.
  if (c.arrange) c.arrange(board.fake.files);
  // The status is 1 even for rows whose console ends with "Done.": a refused bulletin counts as a
  // failure although the run goes on.
  EXPECT_EQ(board.fake.run(c.arguments), 1);
  EXPECT_EQ(board.fake.output.text, c.output);
  EXPECT_EQ(printable(board.fake.console.text), printable(c.console));
  // A refused open must not leave behind any handle that the run had opened earlier, such as the
  // user file's.
  EXPECT_EQ(board.fake.files.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Hosts, MadeReasons, ::testing::ValuesIn(kMadeReasons),
                         [](const auto& param) { return std::string(param.param.name); });

// A run that needs no note shows none: the good run's console is as it was.
TEST(OpenReasons, AGoodRunShowsNoNote) {
  FakeBoard board;
  EXPECT_EQ(board.fake.run({}), 0);
  EXPECT_EQ(board.fake.output.text, "");
  // This also checks the shared strings themselves: if they no longer match a run without faults,
  // the expectations built from them in both tables are wrong too.
  EXPECT_EQ(board.fake.console.text, kStart + kPasses + kBuilding + "Done.\r\n");
}

}  // namespace
}  // namespace brimlow::testing

// The reason note after an open failure, with the real program: each reason
// that the host makes, on a board made for it, with the message on standard
// output as before and the note on the console right after it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/boards.h"
#include "support/expected.h"
#include "support/host_only.h"
#include "support/printable.h"
#include "support/program.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

// Selects which console ending the test demands; the exit status is 1 either way. With Run the
// console must end in the note itself, with Bulletin the note must stand between the bulletin line
// and "Done.", which shows that the run carried on after the refusal.
enum class Failing {
  Run,       // the run ends with the note
  Bulletin,  // the run goes on: the note stands after "Building Bulletin Files..."
};

// One row of the table. The test writes the board with the control lines, lets arrange spoil it,
// runs the program and compares standard output with message. The expected note is built from
// shown and the reason for the platform.
struct ReasonCase {
  const char* name;
  std::string control;  // the control file's lines
  // Makes what the case needs; returns a descriptor to close after the
  // run, or -1.
  std::function<int(const BbsDirectory&)> arrange;
  std::string shown;  // the name in the message and the note
  std::string message;
  Failing failing;
  const char* posixReason;
  const char* windowsReason;  // null where Windows makes no such case (below)
  bool unprivileged = false;  // run as "nobody" when the tests run as root
};

// GoogleTest finds this by argument lookup and prints the case name in its reports instead of the
// raw bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

// For cases whose control line alone causes the failure; -1 tells the test that there is no
// descriptor to close.
int nothing(const BbsDirectory&) { return -1; }

// Frees the name before the step runs, because create_symlink and mkfifo fail on a name that
// already exists. The step is captured by value, so it outlives this call and can run later from
// the table.
std::function<int(const BbsDirectory&)> removeUsersAnd(
    std::function<void(const BbsDirectory&)> then) {
  return [then](const BbsDirectory& bbs) {
    fs::remove(bbs / "USERS.BBS");
    then(bbs);
    return -1;
  };
}

// Replaces the permission bits with none. Root is not stopped by permission bits, so the cases
// that use this also set unprivileged.
std::function<int(const BbsDirectory&)> unreadable(const char* name) {
  return [name](const BbsDirectory& bbs) {
    fs::permissions(bbs / name, fs::perms::none);
    return -1;
  };
}

// Both strings must stay above kCases: objects in one source file are initialized in order, and
// the table copies them while it is being built.
const std::string kPageName = "TOP.HTM";
const std::string kPageLine = "HTML TOP.HTM\r\n";

// Pages are refused with "Open error", while the user and index files give "Open failure". The
// name inside must match kPageName.
std::string pageRefused() { return "Open error on TOP.HTM.\n"; }

// A row with a null Windows reason must also be named in the kPosixReasons filter below, or it
// would stop at the null check on Windows. The first field becomes part of the test name, so it
// must be unique and made of letters and digits.
const ReasonCase kCases[] = {
    {"UserFileMissing", "", removeUsersAnd([](const BbsDirectory&) {}), "USERS.BBS",
     "Open failure on USERS.BBS.\n", Failing::Run, "no such file", "no such file"},
    {"UserFileInAMissingDirectory", "USERFILE NOWHERE\\USERS.BBS\r\n", nothing,
     "NOWHERE\\USERS.BBS", "Open failure on NOWHERE\\USERS.BBS.\n", Failing::Run,
     "no such directory on the way (NOWHERE)", "no such directory on the way (NOWHERE)"},
    {"UserFileADirectory", "",
     removeUsersAnd([](const BbsDirectory& bbs) { fs::create_directory(bbs / "USERS.BBS"); }),
     "USERS.BBS", "Open failure on USERS.BBS.\n", Failing::Run, "a directory stands there",
     "a directory stands there"},
    {"UserFileUnreadable", "", unreadable("USERS.BBS"), "USERS.BBS",
     "Open failure on USERS.BBS.\n", Failing::Run, "permission denied", nullptr, true},
    {"UserFileOnAnUnmappedDrive", "USERFILE Q:\\BBS\\USERS.BBS\r\n", nothing,
     "Q:\\BBS\\USERS.BBS", "Open failure on Q:\\BBS\\USERS.BBS.\n", Failing::Run,
     "the drive letter has no BRIMLOW_DRIVE_Q", nullptr},
    {"UserFileALoopOfLinks", "",
     removeUsersAnd([](const BbsDirectory& bbs) {
       // USERS.BBS leads to LOOP.BBS and back again, so resolving the path never reaches a file.
       // The first link can be made while its target is still missing.
       fs::create_symlink("LOOP.BBS", bbs / "USERS.BBS");
       fs::create_symlink("USERS.BBS", bbs / "LOOP.BBS");
     }),
     "USERS.BBS", "Open failure on USERS.BBS.\n", Failing::Run, "too many links", nullptr},
    {"UserFileAFifo", "",
     removeUsersAnd([](const BbsDirectory& bbs) {
       // ASSERT_EQ is possible here because this lambda returns void; the lambdas that return a
       // descriptor have to use EXPECT.
       ASSERT_EQ(::mkfifo((bbs / "USERS.BBS").c_str(), 0644), 0);
     }),
     "USERS.BBS", "Open failure on USERS.BBS.\n", Failing::Run, "not a regular file",
     nullptr},
    {"ControlFileUnreadable", "", unreadable("BRIMLOW.CTL"), "BRIMLOW.CTL",
     "Error Opening Control File - BRIMLOW.CTL.\n", Failing::Run, "permission denied",
     nullptr, true},
    {"IndexFileLockedByAnotherRun", "",
     [](const BbsDirectory& bbs) {
       // The lock belongs to this open descriptor and ends when it is closed, so it is handed back
       // to the test instead of being closed here.
       const int fd = ::open((bbs / "CALLS.BLW").c_str(), O_RDWR | O_CREAT, 0644);
       EXPECT_GE(fd, 0);
       // LOCK_NB makes a lock that is already taken fail at once instead of hanging the test.
       EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
       return fd;
     },
     "CALLS.BLW", "Open failure on CALLS.BLW.\n", Failing::Run, "held by another run",
     nullptr},
    {"IndexFileADirectory", "",
     [](const BbsDirectory& bbs) {
       fs::create_directory(bbs / "DNLDS.BLW");
       return -1;
     },
     "DNLDS.BLW", "Open failure on DNLDS.BLW.\n", Failing::Run, "a directory stands there",
     "a directory stands there"},
    {"IndexFileALink", "",
     [](const BbsDirectory& bbs) {
       // The link itself is the expected reason, whatever its target; this case does not create
       // NOTES.TXT.
       fs::create_symlink("NOTES.TXT", bbs / "UPLDS.BLW");
       return -1;
     },
     "UPLDS.BLW", "Open failure on UPLDS.BLW.\n", Failing::Run, "a link stands there",
     nullptr},
    {"PageInAMissingDirectory", "HTML WWW\\TOP.HTM\r\n", nothing, "WWW\\TOP.HTM",
     "Open error on WWW\\TOP.HTM.\n", Failing::Bulletin,
     "no such directory on the way (WWW)", "no such directory on the way (WWW)"},
    {"PageADirectory", kPageLine,
     [](const BbsDirectory& bbs) {
       fs::create_directory(bbs / kPageName);
       return -1;
     },
     kPageName, pageRefused(), Failing::Bulletin, "a directory stands there",
     "a directory stands there"},
    {"PageReadOnly", kPageLine,
     [](const BbsDirectory& bbs) {
       // The page has to exist already, since its own permission bits are what must refuse the
       // write.
       bbs.write(kPageName, std::string("last night's page"));
       fs::permissions(bbs / kPageName, fs::perms::owner_read | fs::perms::group_read |
                                            fs::perms::others_read);
       return -1;
     },
     kPageName, pageRefused(), Failing::Bulletin, "permission denied", nullptr, true},
    {"PageNamedLikeTheUserFile", "HTML users.bbs\r\n", nothing, "users.bbs",
     "Open error on users.bbs.\n", Failing::Bulletin, "the same file as USERS.BBS",
     "the same file as USERS.BBS"},
    {"PageALinkToTheUserFile", kPageLine,
     [](const BbsDirectory& bbs) {
       // The relative target is resolved in the board directory, so the page name leads to the
       // board's own user file.
       fs::create_symlink("USERS.BBS", bbs / kPageName);
       return -1;
     },
     kPageName, pageRefused(), Failing::Bulletin, "the same file as USERS.BBS", nullptr},
    {"PageAFifoWithoutReader", kPageLine,
     [](const BbsDirectory& bbs) {
       // No one opens the reading end. An open for writing that blocks would wait for a reader, so
       // this case would then hang rather than fail.
       EXPECT_EQ(::mkfifo((bbs / kPageName).c_str(), 0644), 0);
       return -1;
     },
     kPageName, pageRefused(), Failing::Bulletin, "a FIFO without a reader", nullptr},
};

// What only a POSIX host makes: permission bits, drive mappings, links,
// FIFOs and locks.
const HostRequirement kPosixReasons(
    "Hosts/OpenReason.*/UserFileUnreadable:Hosts/OpenReason.*/UserFileOnAnUnmappedDrive:"
    "Hosts/OpenReason.*/UserFileALoopOfLinks:Hosts/OpenReason.*/UserFileAFifo:"
    "Hosts/OpenReason.*/ControlFileUnreadable:Hosts/OpenReason.*/IndexFileLockedByAnotherRun:"
    "Hosts/OpenReason.*/IndexFileALink:Hosts/OpenReason.*/PageReadOnly:"
    "Hosts/OpenReason.*/PageALinkToTheUserFile:Hosts/OpenReason.*/PageAFifoWithoutReader",
    programIsPosixBuild, "only a POSIX program makes these reasons");

class OpenReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(OpenReason, FollowsTheMessageOnTheConsole) {
  const ReasonCase& c = GetParam();
  const char* reason = programIsWindowsBuild() ? c.windowsReason : c.posixReason;
  // Checked before the reason is used to build the expected note.
  ASSERT_NE(reason, nullptr) << "a case for POSIX hosts only runs on Windows";
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard(), c.control);
  if (c.unprivileged) {
    // The board open to the user the program runs as, so that only the
    // case's own file refuses it.
    fs::permissions(bbs.scratch(), fs::perms::all);
    // Creating files needs write permission on the directory itself, not just on the files in it.
    fs::permissions(bbs.path(), fs::perms::all);
    for (const char* name : {"USERS.BBS", "BRIMLOW.CTL"}) {
      fs::permissions(bbs / name, fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
    }
  }
  // Must come after the permissions above, which would otherwise give back the bits that the case
  // takes away.
  const int held = c.arrange(bbs);
  StartOptions options;
  options.unprivileged = c.unprivileged;
  const ProgramResult result = StartedProgram(bbs, {}, options).wait();
  // Closed after wait() has returned, so that a lock taken by the case lasts for the whole run.
  if (held >= 0) ::close(held);

  EXPECT_EQ(result.status, 1);
  // Compared whole, so a note that strayed onto standard output would fail here.
  EXPECT_EQ(result.output, c.message);
  const std::string note = openFailureNote(c.shown, reason);
  if (c.failing == Failing::Run) {
    EXPECT_TRUE(result.console.ends_with(note)) << printable(result.console);
  } else {
    EXPECT_TRUE(result.console.ends_with("Building Bulletin Files..." + note + "Done.\r\n"))
        << printable(result.console);
  }
  // The note stands once.
  EXPECT_EQ(result.console.find(note), result.console.rfind(note));
}

// The prefix Hosts is part of the full test names, which the kPosixReasons filter spells out;
// rename both together.
INSTANTIATE_TEST_SUITE_P(Hosts, OpenReason, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

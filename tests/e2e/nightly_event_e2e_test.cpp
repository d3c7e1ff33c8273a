// The program as the board's nightly event runs it, unattended: it never
// blocks on a file that is not a regular file, writes bulletins to devices
// and FIFOs as the SysOp names them, lets only one run at a time work in a
// directory, and never leaves a part of a bulletin or a stray file behind,
// whether a write fails, the run is interrupted or it is killed outright.
//
// Most cases need what only a POSIX host has (FIFOs, devices, signals,
// resource limits, a process that can be stopped); they are not registered
// for a Windows build, and the case of DOS device names only for one. Two
// runs at once are kept apart on every host.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/expected.h"
#include "support/host_only.h"
#include "support/boards.h"
#include "support/printable.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

bool isFifo(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

const HostRequirement kPosixHost(
    "*/NonRegularFile.*:BulletinTarget.AFifo*:BulletinTarget.ATerminal*:"
    "BulletinTarget.TheNullDevice*:BulletinReplaced.*:*/BulletinWritePartWay.*:"
    "TwoRuns.TheSecondEnds*:KilledRun.*:*/InterruptedRun.*:*/IgnoredAtStart.*:"
    "DriveLetters.*",
    programIsPosixBuild,
    "FIFOs, devices, signals, resource limits and mapped drives are a POSIX "
    "host's; under wine the Windows program runs in a process of wine's, "
    "which a stop of the started process does not hold");
const HostRequirement kWindowsHost("BulletinTarget.TheNulDevice*:CtrlC.*",
                                   programIsWindowsBuild,
                                   "DOS device names are a Windows host's");

// ---------------------------------------------------------------------------
// The input and index files are used only when they are regular files:
// anything else is refused at once with the file's own open message.

struct NonRegularCase {
  const char* name;
  std::function<void(const BbsDirectory&)> arrange;
  std::string output;
  std::vector<std::string> entries;  // what the directory holds after
};

void PrintTo(const NonRegularCase& c, std::ostream* os) { *os << c.name; }

void makeFifo(const BbsDirectory& bbs, const std::string& name) {
  ASSERT_EQ(::mkfifo((bbs / name).c_str(), 0644), 0) << name;
}

void linkTo(const BbsDirectory& bbs, const std::string& name,
            const std::string& target) {
  fs::remove(bbs / name);
  fs::create_symlink(target, bbs / name);
}

const std::string kUserFileFailure = "Open failure on USERS.BBS.\n";
const std::string kControlFileFailure =
    "Error Opening Control File - BRIMLOW.CTL.\n";

const NonRegularCase kNonRegularCases[] = {
    {"UserFileIsAFifo",
     [](const BbsDirectory& bbs) {
       fs::remove(bbs / "USERS.BBS");
       makeFifo(bbs, "USERS.BBS");
     },
     kUserFileFailure, {"BRIMLOW.CTL", "USERS.BBS"}},
    {"UserFileLinksToDevZero",
     [](const BbsDirectory& bbs) { linkTo(bbs, "USERS.BBS", "/dev/zero"); },
     kUserFileFailure, {"BRIMLOW.CTL", "USERS.BBS"}},
    {"ControlFileIsAFifo",
     [](const BbsDirectory& bbs) {
       fs::remove(bbs / "BRIMLOW.CTL");
       makeFifo(bbs, "BRIMLOW.CTL");
     },
     kControlFileFailure, {"BRIMLOW.CTL", "USERS.BBS"}},
    {"ControlFileLinksToDevZero",
     [](const BbsDirectory& bbs) { linkTo(bbs, "BRIMLOW.CTL", "/dev/zero"); },
     kControlFileFailure, {"BRIMLOW.CTL", "USERS.BBS"}},
    {"CallsIndexIsAFifo",
     [](const BbsDirectory& bbs) { makeFifo(bbs, "CALLS.BLW"); },
     "Open failure on CALLS.BLW.\n", {"BRIMLOW.CTL", "CALLS.BLW", "USERS.BBS"}},
    {"DownloadsIndexIsAFifo",
     [](const BbsDirectory& bbs) { makeFifo(bbs, "DNLDS.BLW"); },
     "Open failure on DNLDS.BLW.\n",
     {"BRIMLOW.CTL", "CALLS.BLW", "DNLDS.BLW", "USERS.BBS"}},
};

class NonRegularFile : public ::testing::TestWithParam<NonRegularCase> {
 protected:
  BbsDirectory bbs;
};

TEST_P(NonRegularFile, IsRefusedAtOnceWithItsOpenMessage) {
  const NonRegularCase& c = GetParam();
  writeBoard(bbs, smallBoard());
  const std::string users = bbs.read("USERS.BBS");
  c.arrange(bbs);

  StartedProgram run(bbs, {});
  const ProgramResult result = run.wait(20);
  ASSERT_FALSE(run.hung()) << "the run waited on the file";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(bbs.entries(), c.entries);
  if (fs::is_regular_file(fs::symlink_status(bbs / "USERS.BBS"))) {
    EXPECT_EQ(bbs.read("USERS.BBS"), users);
  }
  for (const char* name : {"USERS.BBS", "BRIMLOW.CTL", "CALLS.BLW", "DNLDS.BLW"}) {
    if (std::string(c.name).find("Fifo") != std::string::npos &&
        c.output.find(name) != std::string::npos) {
      EXPECT_TRUE(isFifo(bbs / name)) << name << " is left as it was";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, NonRegularFile, ::testing::ValuesIn(kNonRegularCases),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Bulletins go to whatever the SysOp names, devices and FIFOs included,
// written in sequence.

class BulletinTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBoard(bbs, smallBoard());
    tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  }
  BbsDirectory bbs;
  Bulletins tonight;
};

TEST_F(BulletinTarget, AFifoWithoutAReaderIsAnOpenErrorAndTheRunGoesOn) {
  makeFifo(bbs, "BULLET01.ASC");
  StartedProgram run(bbs, {});
  const ProgramResult result = run.wait(20);
  ASSERT_FALSE(run.hung()) << "the run waited for a reader";
  EXPECT_EQ(result.status, 1) << "the plain bulletin was not written";
  EXPECT_EQ(result.output, "Open error on BULLET01.ASC.\n");
  EXPECT_TRUE(result.console.ends_with("Done.\r\n")) << result.console;
  EXPECT_TRUE(isFifo(bbs / "BULLET01.ASC"));
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{
                               "BRIMLOW.CTL", "BULLET01.ANS", "BULLET01.ASC",
                               "USERS.BBS"}));
}

// Reads `fd` until the program has ended and nothing more comes.
std::string readWhileRunning(int fd, StartedProgram& run) {
  std::string received;
  char block[4096];
  bool ended = false;
  for (int idle = 0; idle < 20000;) {
    pollfd ready{fd, POLLIN, 0};
    ::poll(&ready, 1, 5);
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      received.append(block, static_cast<std::size_t>(n));
      continue;
    }
    if (ended) break;
    ended = run.ended();
    ++idle;
  }
  return received;
}

TEST_F(BulletinTarget, AFifoWithAReaderGetsTheWholeBulletin) {
  makeFifo(bbs, "BULLET01.ASC");
  const int reader = ::open((bbs / "BULLET01.ASC").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  StartedProgram run(bbs, {});
  const std::string received = readWhileRunning(reader, run);
  ::close(reader);
  const ProgramResult result = run.wait(20);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(received, tonight.plain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

TEST_F(BulletinTarget, ATerminalGetsTheWholeBulletin) {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  struct termios raw {};
  ::cfmakeraw(&raw);
  ASSERT_EQ(::openpty(&master, &slave, name, &raw, nullptr), 0);
  linkTo(bbs, "BULLET01.ANS", name);
  StartedProgram run(bbs, {});
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  const std::string received = readWhileRunning(master, run);
  ::close(slave);
  ::close(master);
  const ProgramResult result = run.wait(20);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(received, tonight.coloured);
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);
}

TEST_F(BulletinTarget, TheNullDeviceTakesItAndStaysLinked) {
  linkTo(bbs, "BULLET01.ASC", "/dev/null");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(fs::read_symlink(bbs / "BULLET01.ASC"), "/dev/null");
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
}

// On Windows a device is named as on DOS: NUL with any extension.
TEST_F(BulletinTarget, TheNulDeviceTakesBothBulletins) {
  bbs.write("BRIMLOW.CTL", std::string("PATH NUL\r\n"));
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(result.console.ends_with("Done.\r\n")) << result.console;
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{"BRIMLOW.CTL", "USERS.BBS"}))
      << "nothing made beside the device";
}

// ---------------------------------------------------------------------------
// A regular bulletin is replaced, never rewritten: everything else about it
// stays as the SysOp set it up.

class BulletinReplaced : public BulletinTarget {
 protected:
  void lastNight() { testing::lastNight(bbs); }
  // The directories open to the user the program runs as.
  void openToAnyone() {
    fs::permissions(bbs.scratch(), fs::perms::all);
    fs::permissions(bbs.path(), fs::perms::all);
    for (const char* name : {"USERS.BBS", "BRIMLOW.CTL"}) {
      fs::permissions(bbs / name, fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
    }
  }
  ProgramResult runUnprivileged() {
    StartOptions options;
    options.unprivileged = true;
    StartedProgram run(bbs, {}, options);
    return run.wait();
  }
};

TEST_F(BulletinReplaced, KeepsThePermissionBits) {
  lastNight();
  ::chmod((bbs / "BULLET01.ASC").c_str(), 0640);
  ::chmod((bbs / "BULLET01.ANS").c_str(), 0604);
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  struct stat plain {}, coloured {};
  ASSERT_EQ(::stat((bbs / "BULLET01.ASC").c_str(), &plain), 0);
  ASSERT_EQ(::stat((bbs / "BULLET01.ANS").c_str(), &coloured), 0);
  EXPECT_EQ(plain.st_mode & 07777, 0640u);
  EXPECT_EQ(coloured.st_mode & 07777, 0604u);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

TEST_F(BulletinReplaced, ASymbolicLinkStaysALinkAndItsTargetGetsTheBulletin) {
  fs::create_directory(bbs.scratch() / "www");
  { std::ofstream(bbs.scratch() / "www" / "top.asc") << kLastNightsPlain; }
  fs::create_symlink("../www/top.asc", bbs / "BULLET01.ASC");
  // A link to a bulletin that is not there yet makes it there.
  fs::create_symlink(bbs.scratch() / "www" / "top.ans", bbs / "BULLET01.ANS");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(fs::read_symlink(bbs / "BULLET01.ASC"), "../www/top.asc");
  EXPECT_EQ(fs::read_symlink(bbs / "BULLET01.ANS"), bbs.scratch() / "www" / "top.ans");
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  std::vector<std::string> web;
  for (const auto& entry : fs::directory_iterator(bbs.scratch() / "www")) {
    web.push_back(entry.path().filename().string());
  }
  std::sort(web.begin(), web.end());
  EXPECT_EQ(web, (std::vector<std::string>{"top.ans", "top.asc"}));
}

TEST_F(BulletinReplaced, AReadOnlyBulletinIsAnOpenErrorAndKeepsLastNights) {
  lastNight();
  openToAnyone();
  ::chmod((bbs / "BULLET01.ASC").c_str(), 0444);
  ::chmod((bbs / "BULLET01.ANS").c_str(), 0666);
  const ProgramResult result = runUnprivileged();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open error on BULLET01.ASC.\n");
  EXPECT_EQ(bbs.read("BULLET01.ASC"), kLastNightsPlain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

TEST_F(BulletinReplaced, AReadOnlyDirectoryIsAnOpenErrorForNewBulletins) {
  openToAnyone();
  fs::create_directory(bbs / "TXT");
  ::chmod((bbs / "TXT").c_str(), 0555);
  writeBoard(bbs, smallBoard(), "PATH TXT\\BULLET3\r\n");
  openToAnyone();
  const ProgramResult result = runUnprivileged();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "Open error on TXT\\BULLET3.ASC.\nOpen error on TXT\\BULLET3.ANS.\n");
  EXPECT_TRUE(fs::is_empty(bbs / "TXT"));
}

TEST_F(BulletinReplaced, AReadOnlyDirectoryWithWritableBulletinsIsWrittenInPlace) {
  openToAnyone();
  fs::create_directory(bbs / "TXT");
  for (const char* name : {"BULLET3.ASC", "BULLET3.ANS"}) {
    { std::ofstream(bbs / "TXT" / name) << "last night"; }
    ::chmod((bbs / "TXT" / name).c_str(), 0666);
  }
  ::chmod((bbs / "TXT").c_str(), 0555);
  writeBoard(bbs, smallBoard(), "PATH TXT\\BULLET3\r\n");
  openToAnyone();
  const ProgramResult result = runUnprivileged();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(bbs.read("TXT/BULLET3.ASC"), tonight.plain);
  EXPECT_EQ(bbs.read("TXT/BULLET3.ANS"), tonight.coloured);
}

// ---------------------------------------------------------------------------
// A bulletin whose write fails part way leaves last night's as it was.

struct PartWayCase {
  const char* name;
  std::uint64_t sizeLimit;  // bytes a file of the run may hold
  const char* failing;
  bool plainWritten;  // tonight's plain bulletin is complete before
};

void PrintTo(const PartWayCase& c, std::ostream* os) { *os << c.name; }

// The small board's plain bulletin is 2 KiB and change, the coloured one
// more than 3 KiB; the index files and the console stay far below 1 KiB.
const PartWayCase kPartWayCases[] = {
    {"PlainOverTheFileSizeLimit", 1024, "BULLET01.ASC", false},
    {"ColouredOverTheFileSizeLimit", 3000, "BULLET01.ANS", true},
};

class BulletinWritePartWay : public BulletinReplaced,
                             public ::testing::WithParamInterface<PartWayCase> {};

TEST_P(BulletinWritePartWay, LeavesLastNightsBulletinAndNoStrayFile) {
  const PartWayCase& c = GetParam();
  ASSERT_GT(tonight.plain.size(), 2048u);
  ASSERT_GT(tonight.coloured.size(), c.sizeLimit);
  lastNight();
  StartOptions options;
  options.fileSizeLimit = c.sizeLimit;
  StartedProgram run(bbs, {}, options);
  const ProgramResult result = run.wait();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, std::string("Write Error on ") + c.failing + ".\n");
  EXPECT_EQ(bbs.read("BULLET01.ASC"), c.plainWritten ? tonight.plain : kLastNightsPlain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), kLastNightsColoured);
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{
                               "BRIMLOW.CTL", "BULLET01.ANS", "BULLET01.ASC",
                               "CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW", "USERS.BBS"}));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BulletinWritePartWay, ::testing::ValuesIn(kPartWayCases),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// One run at a time in a directory.

const std::string kNightControl = "PATH NIGHT\r\nTITLE Top Users Tonight\r\n";
const std::string kNodeTwoControl = "PATH NODE2\r\nTITLE Node Two\r\nFRAME 4\r\n";

// True when another process holds the file's lock.
bool heldByAnotherProcess(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

class TwoRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    bbs.write("USERS.BBS", largestBoardFile());
    bbs.write("BRIMLOW.CTL", kNightControl);
    bbs.write("NODE2.CTL", kNodeTwoControl);
  }
  bool indexFilesLeft() const {
    return bbs.exists("CALLS.BLW") || bbs.exists("DNLDS.BLW") ||
           bbs.exists("UPLDS.BLW");
  }
  BbsDirectory bbs;
};

// The first run is held while it holds the index file of its first pass:
// the second finds it locked, ends at once and changes nothing.
TEST_F(TwoRuns, TheSecondEndsWithTheOpenFailureWhileTheFirstHoldsTheIndex) {
  const Bulletins night = aloneOn(largestBoardFile(), kNightControl, {"-U", "500"}, "NIGHT");
  const Bulletins node2 = aloneOn(largestBoardFile(), kNodeTwoControl, {}, "NODE2");

  // The file exists a moment before it is locked: the run is caught only
  // once another opener would find the lock.
  StartedProgram first(bbs, {"-U", "500"});
  bool holding = false;
  for (int look = 0; look < 200000 && !holding && !first.ended(); ++look) {
    if (!bbs.exists("CALLS.BLW") || !first.stop()) continue;
    holding = heldByAnotherProcess(bbs / "CALLS.BLW");
    if (!holding) first.signal(SIGCONT);
  }
  ASSERT_TRUE(holding) << "the first run was never seen holding CALLS.BLW";
  const std::string held = bbs.read("CALLS.BLW");

  const ProgramResult second = runProgram(bbs, {"-F", "NODE2.CTL"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, "Open failure on CALLS.BLW.\n");
  EXPECT_TRUE(second.console.ends_with(openFailureNote("CALLS.BLW", "held by another run")))
      << second.console;
  EXPECT_TRUE(bbs.read("CALLS.BLW") == held) << "nothing emptied or written";
  EXPECT_FALSE(bbs.exists("NODE2.ASC"));

  first.signal(SIGCONT);
  const ProgramResult result = first.wait();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(sameBytes(bbs.read("NIGHT.ASC"), night.plain));
  EXPECT_TRUE(sameBytes(bbs.read("NIGHT.ANS"), night.coloured));
  EXPECT_FALSE(indexFilesLeft());

  // Once the first is done the directory is free again.
  const ProgramResult again = runProgram(bbs, {"-F", "NODE2.CTL"});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(sameBytes(bbs.read("NODE2.ASC"), node2.plain));
  EXPECT_TRUE(sameBytes(bbs.read("NODE2.ANS"), node2.coloured));
}

// Started together, many times: a run either writes exactly what it writes
// alone or ends with the open failure, and no index file is left.
TEST_F(TwoRuns, StartedTogetherNeverMixTheirBulletins) {
  const Bulletins night = aloneOn(largestBoardFile(), kNightControl, {}, "NIGHT");
  const Bulletins node2 = aloneOn(largestBoardFile(), kNodeTwoControl, {}, "NODE2");
  int refused = 0;
  const int rounds = stressRounds(25);
  for (int round = 0; round < rounds; ++round) {
    for (const char* name : {"NIGHT.ASC", "NIGHT.ANS", "NODE2.ASC", "NODE2.ANS"}) {
      fs::remove(bbs / name);
    }
    StartedProgram one(bbs, {});
    StartedProgram two(bbs, {"-F", "NODE2.CTL"});
    const ProgramResult a = one.wait();
    const ProgramResult b = two.wait();
    for (const auto& [result, expected, base] :
         {std::tuple{&a, &night, "NIGHT"}, std::tuple{&b, &node2, "NODE2"}}) {
      if (result->status == 0) {
        EXPECT_EQ(result->output, "") << "round " << round;
        EXPECT_TRUE(sameBytes(bbs.read(std::string(base) + ".ASC"), expected->plain))
            << "round " << round;
        EXPECT_TRUE(sameBytes(bbs.read(std::string(base) + ".ANS"), expected->coloured))
            << "round " << round;
      } else {
        ++refused;
        EXPECT_EQ(result->status, 1) << "round " << round;
        EXPECT_EQ(result->output, "Open failure on CALLS.BLW.\n") << "round " << round;
        EXPECT_FALSE(bbs.exists(std::string(base) + ".ASC")) << "round " << round;
      }
    }
    EXPECT_FALSE(a.status == 1 && b.status == 1) << "round " << round
                                                 << ": one of them runs";
    EXPECT_FALSE(indexFilesLeft()) << "round " << round;
    EXPECT_TRUE(temporaryFiles(bbs).empty()) << "round " << round;
  }
  std::cout << "[          ] " << refused << " of " << 2 * rounds
            << " runs met the other's lock\n";
}

// The board's lock, CALLS.BLW, is taken before the user file is opened,
// whatever the columns: a second run whose columns share no ranking with
// the first's, started while the first is stopped with a bulletin written
// aside, ends at once and touches nothing of the first's, whose bulletins
// then come out whole.
TEST_F(TwoRuns, TheSecondEndsAtTheBoardsLockWhateverItsColumns) {
  const std::vector<std::string> wide = {"-U", "32000"};
  const Bulletins night = aloneOn(largestBoardFile(), kNightControl, wide, "NIGHT");
  bbs.write("OTHER.CTL", kNightControl + "COLUMNS POSTS FILESDOWN FILESUP\r\n");

  StartedProgram first(bbs, wide);
  std::vector<std::string> aside;
  ASSERT_TRUE(stopWhileWritingAside(first, bbs, aside))
      << "the first run was never caught writing a bulletin aside";
  ASSERT_TRUE(heldByAnotherProcess(bbs / "CALLS.BLW"));
  const std::vector<std::string> entries = bbs.entries();
  std::vector<std::string> contents;
  for (const std::string& name : entries) contents.push_back(bbs.read(name));

  const ProgramResult second = runProgram(bbs, {"-F", "OTHER.CTL"});

  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, "Open failure on CALLS.BLW.\n");
  EXPECT_EQ(second.console, kBanner + "\r\nSwitching Control File to OTHER.CTL." +
                                readingLine("OTHER.CTL") +
                                openFailureNote("CALLS.BLW", "held by another run"))
      << printable(second.console);
  EXPECT_EQ(bbs.entries(), entries) << "nothing made or removed";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_TRUE(bbs.read(entries[i]) == contents[i]) << entries[i] << " changed";
  }

  first.signal(SIGCONT);
  const ProgramResult result = first.wait();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(sameBytes(bbs.read("NIGHT.ASC"), night.plain));
  EXPECT_TRUE(sameBytes(bbs.read("NIGHT.ANS"), night.coloured));
  EXPECT_FALSE(indexFilesLeft());
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

// Two runs of one board that write the same bulletins, round after round:
// the first writes many rows, the second few, started at moments spread
// over the first's whole run, with columns that share no ranking and with
// the same columns. Either they run one after the other or the second
// ends at the lock; the bulletins are always the pair of one run of the
// two, and neither run ever loses a file of its own to the other.
class TwoRunsOfOneBoard : public ::testing::TestWithParam<const char*> {};

TEST_P(TwoRunsOfOneBoard, NeverMixTheirBulletinsNorTakeTheOthersFiles) {
  BbsDirectory bbs;
  bbs.write("USERS.BBS", largestBoardFile());
  const std::string first = "PATH NIGHT\r\nTITLE The First Run\r\n";
  const std::string second =
      std::string("PATH NIGHT\r\nTITLE The Second Run\r\nFRAME 4\r\n") + GetParam();
  bbs.write("FIRST.CTL", first);
  bbs.write("SECOND.CTL", second);
  const std::vector<std::string> many = {"-F", "FIRST.CTL", "-U", "8000"};
  const std::vector<std::string> few = {"-F", "SECOND.CTL"};
  const Bulletins ofFirst = aloneOn(largestBoardFile(), first, {"-U", "8000"}, "NIGHT");
  const Bulletins ofSecond = aloneOn(largestBoardFile(), second, {}, "NIGHT");
  // How long the first takes here, to spread the second's starts over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runProgram(bbs, many).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::mt19937 moments(30);
  std::uniform_int_distribution<std::int64_t> delay(
      0, static_cast<std::int64_t>(whole.count() * 11 / 10));
  int refused = 0;
  const int rounds = stressRounds(20);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    StartedProgram one(bbs, many);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(moments)));
    StartedProgram two(bbs, few);
    const ProgramResult a = one.wait();
    const ProgramResult b = two.wait();
    for (const ProgramResult* result : {&a, &b}) {
      if (result->status == 0) {
        EXPECT_EQ(result->output, "") << "a run lost a file of its own";
      } else {
        ++refused;
        EXPECT_EQ(result->status, 1);
        EXPECT_EQ(result->output, "Open failure on CALLS.BLW.\n");
      }
    }
    EXPECT_FALSE(a.status != 0 && b.status != 0) << "one of them runs";
    const std::string plain = bbs.read("NIGHT.ASC");
    const std::string coloured = bbs.read("NIGHT.ANS");
    EXPECT_TRUE((plain == ofFirst.plain && coloured == ofFirst.coloured) ||
                (plain == ofSecond.plain && coloured == ofSecond.coloured))
        << "a mixed pair";
    EXPECT_TRUE(temporaryFiles(bbs).empty());
    for (const char* index : {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW", "POSTS.BLW",
                              "FDNLD.BLW", "FUPLD.BLW"}) {
      EXPECT_FALSE(bbs.exists(index)) << index << " left";
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << "[          ] " << refused << " of " << 2 * rounds
            << " runs met the other's lock\n";
}

INSTANTIATE_TEST_SUITE_P(Columns, TwoRunsOfOneBoard,
                         ::testing::Values("COLUMNS POSTS FILESDOWN FILESUP\r\n", ""),
                         [](const auto& param) {
                           return std::string(*param.param ? "ThatShareNoRanking"
                                                            : "TheSame");
                         });

// ---------------------------------------------------------------------------
// Killed outright at any moment, the bulletins are whole: last night's or
// tonight's, never a mix or a part.

TEST(KilledRun, LeavesEachBulletinWholeAtAnyMoment) {
  const std::vector<std::string> arguments = {"-U", "32000"};
  const Bulletins lastNight =
      aloneOn(largestBoardFile(), "TITLE Last Night\r\n", arguments);
  const std::string control = "TITLE Tonight\r\n";
  const Bulletins tonight = aloneOn(largestBoardFile(), control, arguments);

  BbsDirectory bbs;
  bbs.write("USERS.BBS", largestBoardFile());
  bbs.write("BRIMLOW.CTL", control);
  // How long a whole run takes here, to spread the kills over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runProgram(bbs, arguments).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);

  std::mt19937 moments(22);
  std::uniform_int_distribution<std::int64_t> delay(
      0, static_cast<std::int64_t>(whole.count() * 5 / 4));
  std::set<std::string> seen;
  const int rounds = stressRounds(40);
  for (int round = 0; round < rounds; ++round) {
    bbs.write("BULLET01.ASC", lastNight.plain);
    bbs.write("BULLET01.ANS", lastNight.coloured);
    StartedProgram run(bbs, arguments);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(moments)));
    run.signal(SIGKILL);
    run.wait();
    const std::string plain = bbs.read("BULLET01.ASC");
    const std::string coloured = bbs.read("BULLET01.ANS");
    EXPECT_TRUE(plain == lastNight.plain || plain == tonight.plain)
        << "round " << round << ": a plain bulletin of " << plain.size() << " bytes";
    EXPECT_TRUE(coloured == lastNight.coloured || coloured == tonight.coloured)
        << "round " << round << ": a coloured bulletin of " << coloured.size() << " bytes";
    seen.insert(std::string(plain == tonight.plain ? "new" : "old") + "/" +
                (coloured == tonight.coloured ? "new" : "old"));
    // What a killed run may leave: its index files and a temporary file
    // that plainly is its own.
    for (const std::string& name : bbs.entries()) {
      if (isTemporaryBulletin(name)) {
        fs::remove(bbs / name);
        continue;
      }
      EXPECT_TRUE(name == "USERS.BBS" || name == "BRIMLOW.CTL" ||
                  name == "BULLET01.ASC" || name == "BULLET01.ANS" ||
                  name == "CALLS.BLW" || name == "DNLDS.BLW" || name == "UPLDS.BLW")
          << "round " << round << " left " << name;
    }
  }
  std::cout << "[          ] bulletins seen after the kills:";
  for (const std::string& state : seen) std::cout << ' ' << state;
  std::cout << '\n';
}

// ---------------------------------------------------------------------------
// Interrupted while a bulletin is written aside: the terminal's colours are
// put back, the temporary file goes, last night's bulletin stays.

struct InterruptCase {
  const char* name;
  int signal;
  std::string message;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

// Every signal that would end the run and may be caught: Ctrl-C, systemctl
// stop, a closed terminal, Ctrl-\, alarm clocks, the user signals, and
// the CPU time limits of ulimit -t and systemd's LimitCPU=.
const InterruptCase kInterrupts[] = {
    {"Interrupt", SIGINT, "Run interrupted by SIGINT.\n"},
    {"Terminate", SIGTERM, "Run interrupted by SIGTERM.\n"},
    {"HangUp", SIGHUP, "Run interrupted by SIGHUP.\n"},
    {"Quit", SIGQUIT, "Run interrupted by SIGQUIT.\n"},
    {"Alarm", SIGALRM, "Run interrupted by SIGALRM.\n"},
    {"User1", SIGUSR1, "Run interrupted by SIGUSR1.\n"},
    {"User2", SIGUSR2, "Run interrupted by SIGUSR2.\n"},
    {"CpuTimeLimit", SIGXCPU, "Run interrupted by SIGXCPU.\n"},
    {"VirtualAlarm", SIGVTALRM, "Run interrupted by SIGVTALRM.\n"},
    {"ProfilingAlarm", SIGPROF, "Run interrupted by SIGPROF.\n"}};

class InterruptedRun : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptedRun, PutsTheTerminalBackAndLeavesNoPartOfABulletin) {
  const InterruptCase& c = GetParam();
  const std::vector<std::string> arguments = {"-U", "32000"};
  const Bulletins tonight = aloneOn(largestBoardFile(), kEmptyControl, arguments);
  BbsDirectory bbs;
  writeLargestBoard(bbs);

  // The program is stopped while its temporary file stands beside a
  // bulletin, then signalled; a round that misses the moment is run again.
  for (int round = 0; round < 20; ++round) {
    lastNight(bbs);
    StartOptions options;
    options.onTerminal = true;
    StartedProgram run(bbs, arguments, options);
    std::vector<std::string> aside;
    if (!stopWhileWritingAside(run, bbs, aside)) {
      run.signal(SIGCONT);
      run.wait();
      for (const std::string& name : bbs.entries()) {
        if (name.ends_with(".BLW")) fs::remove(bbs / name);
      }
      continue;
    }
    const bool duringPlain = aside.front().starts_with("BULLET01.ASC.");
    run.signal(c.signal);
    run.signal(SIGCONT);
    const ProgramResult result = run.wait();

    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.console.ends_with("\x1b[0m\r\n" + c.message))
        << "the colours put back, the line ended, the signal named: "
        << result.console.substr(result.console.size() - 40);
    EXPECT_TRUE(temporaryFiles(bbs).empty());
    EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"),
                          duringPlain ? kLastNightsPlain : tonight.plain));
    EXPECT_EQ(bbs.read("BULLET01.ANS"), kLastNightsColoured);
    EXPECT_TRUE(bbs.exists("CALLS.BLW") && bbs.exists("DNLDS.BLW") &&
                bbs.exists("UPLDS.BLW"))
        << "what was written stays";
    return;
  }
  FAIL() << "the run was never caught writing a bulletin aside";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, InterruptedRun, ::testing::ValuesIn(kInterrupts),
    [](const auto& param) { return std::string(param.param.name); });

// A signal that the run was started with ignored (SIGHUP under nohup, the
// user signals of a supervisor that uses them itself) stays ignored: the
// run goes on to its end.
class IgnoredAtStart : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(IgnoredAtStart, StaysIgnoredAndTheRunGoesOn) {
  const InterruptCase& c = GetParam();
  const std::vector<std::string> arguments = {"-U", "32000"};
  const Bulletins tonight = aloneOn(largestBoardFile(), kEmptyControl, arguments);
  BbsDirectory bbs;
  writeLargestBoard(bbs);
  StartOptions options;
  options.ignoredSignals = {c.signal};
  StartedProgram run(bbs, arguments, options);
  while (temporaryFiles(bbs).empty() && !run.ended()) {
  }
  run.signal(c.signal);
  const ProgramResult result = run.wait();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"), tonight.plain));
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ANS"), tonight.coloured));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, IgnoredAtStart,
    ::testing::Values(kInterrupts[2], kInterrupts[5], kInterrupts[1]),
    [](const auto& param) { return std::string(param.param.name); });

// Ctrl-C at a Windows console, typed while the users are ranked: the run
// ends through its own handler, which puts the console's attributes back,
// and last night's bulletins stay. (The console host draws attributes only
// with the text written after them, and wine's terminal console does not
// always draw them as the process goes, so the handler shows itself by the
// exit status it ends the run with.)
TEST(CtrlC, EndsThroughTheHandlerAndLeavesLastNightsBulletins) {
  const std::vector<std::string> arguments = {"-U", "32000"};
  BbsDirectory bbs;
  writeLargestBoard(bbs);
  bbs.write("BULLET01.ASC", kLastNightsPlain);
  bbs.write("BULLET01.ANS", kLastNightsColoured);
  StartOptions options;
  options.onTerminal = true;
  StartedProgram run(bbs, arguments, options);
  while (!run.ended() &&
         run.terminalSoFar().find("Processing Callers") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.type("\x03");
  const ProgramResult result = run.wait();
  ASSERT_EQ(result.status, 1) << "the run was not interrupted by its handler";
  EXPECT_TRUE(temporaryFiles(bbs).empty());
  EXPECT_EQ(bbs.read("BULLET01.ASC"), kLastNightsPlain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), kLastNightsColoured);
}

// ---------------------------------------------------------------------------
// Drive letters of a board carried over from DOS.

class DriveLetters : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(drive() / "qbbs" / "txt");
    writeBoard(bbs, smallBoard(), "PATH C:\\QBBS\\TXT\\BULLET3\r\n");
    tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  }
  fs::path drive() const { return bbs.scratch() / "dosbox-c"; }
  ProgramResult runWith(const std::vector<std::pair<std::string, std::string>>& environment,
                        const std::vector<std::string>& arguments = {}) {
    StartOptions options;
    options.environment = environment;
    StartedProgram run(bbs, arguments, options);
    return run.wait();
  }
  BbsDirectory bbs;
  Bulletins tonight;
};

TEST_F(DriveLetters, AMappedDriveWritesUnderItsDirectory) {
  const ProgramResult result = runWith({{"BRIMLOW_DRIVE_C", drive().string()}});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(bbs.read("../dosbox-c/qbbs/txt/BULLET3.ASC"), tonight.plain);
  EXPECT_EQ(bbs.read("../dosbox-c/qbbs/txt/BULLET3.ANS"), tonight.coloured);
}

TEST_F(DriveLetters, EitherCaseOfTheDriveAndADriveRelativeName) {
  { std::ofstream(drive() / "qbbs" / "night.ctl") << "PATH c:qbbs\\txt\\bullet3\r\n"; }
  const ProgramResult result =
      runWith({{"BRIMLOW_DRIVE_C", drive().string() + "/"}}, {"-F", "c:\\qbbs\\night.ctl"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.console.find("Reading Control File C:\\QBBS\\NIGHT.CTL."),
            std::string::npos)
      << "messages keep the name as written";
  EXPECT_EQ(bbs.read("../dosbox-c/qbbs/txt/bullet3.ASC"), tonight.plain);
}

TEST_F(DriveLetters, WithoutTheVariableTheDriveCannotBeOpened) {
  fs::create_directories(bbs / "C:" / "QBBS" / "TXT");
  const ProgramResult result = runWith({{"BRIMLOW_DRIVE_D", drive().string()}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "Open error on C:\\QBBS\\TXT\\BULLET3.ASC.\n"
            "Open error on C:\\QBBS\\TXT\\BULLET3.ANS.\n");
  EXPECT_TRUE(fs::is_empty(drive() / "qbbs" / "txt"));
  EXPECT_TRUE(fs::is_empty(bbs / "C:" / "QBBS" / "TXT"))
      << "never taken for a directory named C:";
}

}  // namespace
}  // namespace brimlow::testing

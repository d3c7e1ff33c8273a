// Writing a file whole: the one policy of platform/replacement.h, run over
// the fake host's steps, with every step failing in turn. The fake's steps
// record their order, so each case also shows what was done and in what
// order: a flush left out, a move before the flush, or a file written in
// place where it should have been replaced all show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/replacement.h"
#include "platform/temporary_slot.h"
#include "support/fake_host.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

const std::string kName = "BULLET01.ASC";
const std::string kLastNight = "last night's bulletin, longer than tonight's\r\n";
const std::string kTonight = "tonight's bulletin\r\n";

// The temporary names the fake host's random numbers 1, 2, 3 give.
std::string temporary(const std::string& name, int draw) {
  std::string digits = std::to_string(draw);
  return name + ".brimlow-4711-" + std::string(16 - digits.size(), '0') + digits +
         ".tmp";
}

enum class Outcome {
  Written,    // opened, written and closed: the name holds tonight's file
  NotOpened,  // refused at once as an open error
  NotMade,    // refused at once as a write error
  Dropped,    // opened, but a write or the close failed: the name is kept
};

const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Written:
      return "written";
    case Outcome::NotOpened:
      return "an open error";
    case Outcome::NotMade:
      return "a write error";
    case Outcome::Dropped:
      return "dropped";
  }
  return "?";
}

// Opens `name`, writes tonight's bulletin in lines and closes it.
Outcome writeTonight(FakeFileSystem& files, const std::string& name = kName) {
  CreateFailure failure = CreateFailure::CannotOpen;
  std::unique_ptr<File> file = files.createForWriting(name, failure);
  if (!file) {
    return failure == CreateFailure::CannotOpen ? Outcome::NotOpened
                                                : Outcome::NotMade;
  }
  bool written = true;
  for (std::size_t at = 0; at < kTonight.size() && written; at += 7) {
    const std::string part = kTonight.substr(at, 7);
    written = file->write(part.data(), part.size());
  }
  return file->close() && written ? Outcome::Written : Outcome::Dropped;
}

std::vector<HostError> times(int count, HostError error) {
  return std::vector<HostError>(static_cast<std::size_t>(count), error);
}

// ---------------------------------------------------------------------------
// Every step failing, one at a time.

struct StepCase {
  const char* name;
  std::function<void(FakeFileSystem&)> arrange;
  bool lastNight;   // last night's bulletin is there
  Outcome outcome;
  std::string left;  // what the name holds after (when it is there)
  std::vector<std::string> paths;  // every file there after
  bool faultFires = true;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

FileFaults& faultsOf(FakeFileSystem& files) { return files.faults(kName); }

const std::vector<std::string> kOnlyTheName = {kName};

const StepCase kStepCases[] = {
    // Nothing is made where the file cannot be written.
    {"LookFails", [](FakeFileSystem& f) { faultsOf(f).look = HostError::Other; },
     true, Outcome::NotOpened, kLastNight, kOnlyTheName},
    {"OldFileMayNotBeWritten",
     [](FakeFileSystem& f) { faultsOf(f).mayWrite = HostError::Refused; }, true,
     Outcome::NotOpened, kLastNight, kOnlyTheName},
    {"DirectoryOnTheWayMissing",
     [](FakeFileSystem& f) { faultsOf(f).creations = {HostError::Missing}; },
     false, Outcome::NotOpened, "", {}},
    {"DirectoryTakesNoNewFileAndNoOldFileIsThere",
     [](FakeFileSystem& f) { faultsOf(f).creations = {HostError::Refused}; },
     false, Outcome::NotOpened, "", {}},
    // Only a directory that refuses a new file lets the old one be written
    // in place, emptied first.
    {"DirectoryTakesNoNewFileSoTheOldIsWrittenInPlace",
     [](FakeFileSystem& f) { faultsOf(f).creations = {HostError::Refused}; },
     true, Outcome::Written, kTonight, kOnlyTheName},
    {"InPlaceTheOldCannotBeEmptied",
     [](FakeFileSystem& f) {
       faultsOf(f).creations = {HostError::Refused};
       faultsOf(f).failEmpty = true;
     },
     true, Outcome::NotOpened, kLastNight, kOnlyTheName},
    // Every other failure to make the temporary file is a write error,
    // and nothing is written in place.
    {"NoSpaceForTheTemporaryFile",
     [](FakeFileSystem& f) { faultsOf(f).creations = {HostError::Other}; }, true,
     Outcome::NotMade, kLastNight, kOnlyTheName},
    {"NoSpaceAndNoOldFile",
     [](FakeFileSystem& f) { faultsOf(f).creations = {HostError::Other}; }, false,
     Outcome::NotMade, "", {}},
    {"TemporaryNamesTakenAtEveryTry",
     [](FakeFileSystem& f) {
       faultsOf(f).creations = times(kTemporaryTries, HostError::Exists);
     },
     true, Outcome::NotMade, kLastNight, kOnlyTheName},
    {"TwoTemporaryNamesTaken",
     [](FakeFileSystem& f) {
       faultsOf(f).creations = {HostError::Exists, HostError::Exists};
     },
     true, Outcome::Written, kTonight, kOnlyTheName},
    // The temporary file's own steps failing once it exists: a write
    // error, and the temporary file goes.
    {"TemporaryFileLockedByAnotherRun",
     [](FakeFileSystem& f) { faultsOf(f).locks = {HostError::Locked}; }, true,
     Outcome::NotMade, kLastNight, kOnlyTheName},
    {"TemporaryFileCannotBeLocked",
     [](FakeFileSystem& f) { faultsOf(f).locks = {HostError::Other}; }, true,
     Outcome::NotMade, kLastNight, kOnlyTheName},
    {"TemporaryFileCannotBeLockedAndNoOldFile",
     [](FakeFileSystem& f) { faultsOf(f).locks = {HostError::Other}; }, false,
     Outcome::NotMade, "", {}},
    {"TemporaryFileNoLongerAtItsName",
     [](FakeFileSystem& f) { faultsOf(f).namesTakenAway = 1; }, true,
     Outcome::NotMade, kLastNight, kOnlyTheName},
    {"FileSystemWithoutLocks",
     [](FakeFileSystem& f) { faultsOf(f).locks = {HostError::NoLocks}; }, true,
     Outcome::Written, kTonight, kOnlyTheName},
    // Failures while the new contents are written and put in place.
    {"FirstWriteFails", [](FakeFileSystem& f) { faultsOf(f).failWriteCall = 1; },
     true, Outcome::Dropped, kLastNight, kOnlyTheName},
    {"DiskFullPartWay", [](FakeFileSystem& f) { faultsOf(f).capacity = 10; },
     true, Outcome::Dropped, kLastNight, kOnlyTheName},
    {"DiskFullWithoutOldFile", [](FakeFileSystem& f) { faultsOf(f).capacity = 10; },
     false, Outcome::Dropped, "", {}},
    {"FlushToTheDiskFails",
     [](FakeFileSystem& f) { faultsOf(f).failFlushToDisk = true; }, true,
     Outcome::Dropped, kLastNight, kOnlyTheName},
    {"LooksCannotBeGiven", [](FakeFileSystem& f) { faultsOf(f).failLooks = true; },
     true, Outcome::Dropped, kLastNight, kOnlyTheName},
    {"CloseFails", [](FakeFileSystem& f) { faultsOf(f).failClose = true; }, true,
     Outcome::Dropped, kLastNight, kOnlyTheName},
    {"MoveFails", [](FakeFileSystem& f) { faultsOf(f).moves = {HostError::Other}; },
     true, Outcome::Dropped, kLastNight, kOnlyTheName},
    // The one failure that leaves the new contents in the name's place: the
    // directory's flush after the move (an I/O error). A file system that
    // cannot flush a directory at all has done what it can.
    {"DirectoryFlushFails",
     [](FakeFileSystem& f) { faultsOf(f).syncDirectory = HostError::Other; }, true,
     Outcome::Dropped, kTonight, kOnlyTheName},
    {"DirectoryFlushFailsForANewFile",
     [](FakeFileSystem& f) { faultsOf(f).syncDirectory = HostError::Other; }, false,
     Outcome::Dropped, kTonight, kOnlyTheName},
    {"DirectoryCannotBeFlushed",
     [](FakeFileSystem& f) { faultsOf(f).syncDirectory = HostError::Unsupported; }, true,
     Outcome::Written, kTonight, kOnlyTheName},
    // A move refused while another process holds the old file is tried
    // again; after five seconds the new contents are copied into it.
    {"MoveBusyTwice",
     [](FakeFileSystem& f) { faultsOf(f).moves = {HostError::Busy, HostError::Busy}; },
     true, Outcome::Written, kTonight, kOnlyTheName},
    {"MoveBusyForFiveSecondsSoTheOldIsOverwritten",
     [](FakeFileSystem& f) {
       faultsOf(f).moves = times(kMoveRetries + 1, HostError::Busy);
     },
     true, Outcome::Written, kTonight, kOnlyTheName},
    {"MoveBusyAndTheOldCannotBeOpened",
     [](FakeFileSystem& f) {
       faultsOf(f).moves = times(kMoveRetries + 1, HostError::Busy);
       faultsOf(f).openInPlace = HostError::Busy;
     },
     true, Outcome::Dropped, kLastNight, kOnlyTheName},
    // The one failure that may leave a part: the copy into the old file.
    {"MoveBusyAndTheCopyFails",
     [](FakeFileSystem& f) {
       faultsOf(f).moves = times(kMoveRetries + 1, HostError::Busy);
       faultsOf(f).failWriteCall = 4;  // after three writes of tonight's
     },
     true, Outcome::Dropped, "", kOnlyTheName},
    // A device or a FIFO is written where it is.
    {"DeviceWrittenInSequence", [](FakeFileSystem& f) { f.addDevice(kName); },
     false, Outcome::Written, kTonight, kOnlyTheName, false},
    {"FifoWithoutAReader",
     [](FakeFileSystem& f) {
       f.addDevice(kName);
       faultsOf(f).openInPlace = HostError::NoReader;
     },
     false, Outcome::NotOpened, "", kOnlyTheName},
    {"DirectoryAtTheName", [](FakeFileSystem& f) { f.addDirectory(kName); }, false,
     Outcome::NotOpened, "", {}, false},
};

class ReplacementStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(ReplacementStep, EndsWithTheNameWholeAndNoStrayFile) {
  const StepCase& c = GetParam();
  FakeFileSystem files;
  if (c.lastNight) files.addFile(kName, kLastNight);
  c.arrange(files);

  const Outcome outcome = writeTonight(files);

  EXPECT_EQ(outcome, c.outcome) << nameOf(outcome);
  if (c.faultFires) {
    EXPECT_GE(files.faultsInjected(), 1) << "the fault never fired";
  }
  EXPECT_EQ(files.paths(), c.paths);
  if (files.exists(kName)) {
    EXPECT_EQ(files.text(kName), c.left);
  }
  EXPECT_EQ(files.openHandles(), 0);
  EXPECT_EQ(pendingTemporaryFile(), nullptr) << "the handler's slot is clear";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReplacementStep, ::testing::ValuesIn(kStepCases),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Whole runs with a failure at each step once a bulletin's temporary file
// exists: that bulletin's Write Error, status 1, the temporary file
// removed, last night's bulletin whole.

struct AfterTemporaryCase {
  const char* name;
  std::function<void(FileFaults&)> arrange;
};

void PrintTo(const AfterTemporaryCase& c, std::ostream* os) { *os << c.name; }

const AfterTemporaryCase kAfterTemporaryCases[] = {
    {"LockHeldByAnotherRun", [](FileFaults& f) { f.locks = {HostError::Locked}; }},
    {"LockFails", [](FileFaults& f) { f.locks = {HostError::Other}; }},
    {"NoLongerAtItsName", [](FileFaults& f) { f.namesTakenAway = 1; }},
    {"FirstWrite", [](FileFaults& f) { f.failWriteCall = 1; }},
    {"FifthWrite", [](FileFaults& f) { f.failWriteCall = 5; }},
    {"DiskFull", [](FileFaults& f) { f.capacity = 300; }},
    {"FlushToTheDisk", [](FileFaults& f) { f.failFlushToDisk = true; }},
    {"Looks", [](FileFaults& f) { f.failLooks = true; }},
    {"Close", [](FileFaults& f) { f.failClose = true; }},
    {"Move", [](FileFaults& f) { f.moves = {HostError::Other}; }},
    {"MoveBusyAndTheOldCannotBeOpened",
     [](FileFaults& f) {
       f.moves = times(kMoveRetries + 1, HostError::Busy);
       f.openInPlace = HostError::Busy;
     }},
};

class AfterTemporary
    : public ::testing::TestWithParam<std::tuple<AfterTemporaryCase, const char*>> {};

TEST_P(AfterTemporary, IsTheBulletinsWriteErrorAndTheTemporaryFileGoes) {
  const auto& [c, failing] = GetParam();
  const std::string plain = "BULLET01.ASC", coloured = "BULLET01.ANS";
  FakeHost fake;
  fake.files.addFile("BRIMLOW.CTL", "TITLE Tonight\r\n");
  fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  fake.files.addFile(plain, kLastNight);
  fake.files.addFile(coloured, kLastNight);
  c.arrange(fake.files.faults(failing));

  EXPECT_EQ(fake.run({}), 1);
  EXPECT_GE(fake.files.faultsInjected(), 1) << "the fault never fired";
  EXPECT_EQ(fake.output.text, std::string("Write Error on ") + failing + ".\n");
  EXPECT_FALSE(fake.console.text.ends_with("Done.\r\n"));
  EXPECT_EQ(fake.files.text(failing), kLastNight);
  if (failing == coloured) {
    EXPECT_NE(fake.files.text(plain), kLastNight) << "written before";
  } else {
    EXPECT_EQ(fake.files.text(coloured), kLastNight) << "never reached";
  }
  // The failing bulletin's temporary file was made, and removed.
  const std::string aside = temporary(failing, failing == plain ? 1 : 2);
  const std::vector<std::string>& steps = fake.files.steps();
  EXPECT_NE(std::find(steps.begin(), steps.end(), "createNew " + aside), steps.end());
  EXPECT_NE(std::find(steps.begin(), steps.end(), "remove " + aside), steps.end());
  for (const std::string& path : fake.files.paths()) {
    EXPECT_EQ(path.find(".brimlow-"), std::string::npos) << path << " left";
  }
  EXPECT_EQ(fake.files.openHandles(), 0);
  EXPECT_EQ(pendingTemporaryFile(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AfterTemporary,
    ::testing::Combine(::testing::ValuesIn(kAfterTemporaryCases),
                       ::testing::Values("BULLET01.ASC", "BULLET01.ANS")),
    [](const auto& param) {
      return std::string(std::get<0>(param.param).name) +
             (std::string(std::get<1>(param.param)).ends_with("ASC") ? "_Plain"
                                                                     : "_Coloured");
    });

// ---------------------------------------------------------------------------
// A directory flush that fails after a bulletin's move is that bulletin's
// Write Error: the run ends at once, status 1, with the new bulletin in its
// place and the next one not written. One that the file system cannot make
// is no failure.

struct FlushCase {
  const char* name;
  HostError flush;
  int status;
};

void PrintTo(const FlushCase& c, std::ostream* os) { *os << c.name; }

class DirectoryFlush : public ::testing::TestWithParam<FlushCase> {};

TEST_P(DirectoryFlush, ThatFailsEndsTheRunWithTheNewBulletinInPlace) {
  const FlushCase& c = GetParam();
  FakeHost fake;
  fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  fake.files.addFile("BRIMLOW.CTL", "");
  fake.files.addFile("BULLET01.ASC", kLastNight);
  fake.files.addFile("BULLET01.ANS", kLastNight);
  fake.files.faults("BULLET01.ASC").syncDirectory = c.flush;

  EXPECT_EQ(fake.run({}), c.status);

  EXPECT_GE(fake.files.faultsInjected(), 1) << "the flush never failed";
  EXPECT_NE(fake.files.text("BULLET01.ASC"), kLastNight) << "the new bulletin in place";
  if (c.status == 0) {
    EXPECT_EQ(fake.output.text, "");
    EXPECT_NE(fake.files.text("BULLET01.ANS"), kLastNight);
  } else {
    EXPECT_EQ(fake.output.text, "Write Error on BULLET01.ASC.\n");
    EXPECT_EQ(fake.files.text("BULLET01.ANS"), kLastNight) << "the run ended at once";
    EXPECT_FALSE(fake.console.text.ends_with("Done.\r\n"));
  }
  for (const std::string& path : fake.files.paths()) {
    EXPECT_EQ(path.find(".brimlow-"), std::string::npos) << path << " left";
  }
}

const FlushCase kFlushCases[] = {
    {"IoError", HostError::Other, 1},
    {"NotForThisFileSystem", HostError::Unsupported, 0},
};

INSTANTIATE_TEST_SUITE_P(Results, DirectoryFlush, ::testing::ValuesIn(kFlushCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// The page may not reach another file of the run, checked on what the one
// resolution of its name reached: a link at its name swapped for a link to
// the user file, or the file it reached swapped for a second name of the
// user file, at any step between that resolution and the move, never sends
// the page into the user file.

enum class Swap { LinkAtTheName, FileReached };

struct SwapCase {
  Swap swap;
  std::size_t step;  // after this many steps of the whole run
};

void PrintTo(const SwapCase& c, std::ostream* os) {
  *os << (c.swap == Swap::LinkAtTheName ? "link" : "file") << " after step " << c.step;
}

const std::string kPageControl = "TITLE Tonight\r\nHTML PAGE.HTM\r\n";

void arrangePageRun(FakeHost& fake) {
  fake.files.addFile("BRIMLOW.CTL", kPageControl);
  fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  fake.files.addFile("page.htm", "last night's page");
  fake.files.addSymbolicLink("PAGE.HTM", "page.htm");
}

// The steps of a good run: those of the page lie after the coloured
// bulletin's move. Taken while the cases are made, so that a run that
// fails cannot stop the test program there: ThePagesStepsAreThere then
// says so.
struct GoodRunSteps {
  int status = -1;
  std::vector<std::string> steps;
};

const GoodRunSteps& goodPageRun() {
  static const GoodRunSteps run = [] {
    FakeHost fake;
    arrangePageRun(fake);
    const int status = fake.run({});
    return GoodRunSteps{status, fake.files.steps()};
  }();
  return run;
}

const std::vector<std::string>& goodPageRunSteps() { return goodPageRun().steps; }

class PageSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(PageSwap, NeverSendsThePageIntoTheUserFile) {
  const SwapCase& c = GetParam();
  FakeHost fake;
  arrangePageRun(fake);
  const Bytes users = fake.files.contents("USERS.BBS");
  const std::shared_ptr<FakeNode> userFile = fake.files.find("USERS.BBS");
  std::size_t steps = 0;
  fake.files.onStep = [&](const std::string&) {
    if (++steps != c.step) return;
    if (c.swap == Swap::LinkAtTheName) {
      fake.files.remove("PAGE.HTM");
      fake.files.addSymbolicLink("PAGE.HTM", "USERS.BBS");
    } else {
      fake.files.put("page.htm", userFile);
    }
  };

  const int status = fake.run({});

  EXPECT_EQ(fake.files.contents("USERS.BBS"), users) << "the user file written";
  EXPECT_EQ(fake.files.find("USERS.BBS"), userFile);
  if (status == 0) {
    EXPECT_EQ(fake.output.text, "");
  } else {
    EXPECT_EQ(fake.output.text, "Open error on PAGE.HTM.\n");
  }
  for (const std::string& path : fake.files.paths()) {
    EXPECT_EQ(path.find(".brimlow-"), std::string::npos) << path << " left";
  }
}

std::vector<SwapCase> swapCases() {
  const std::vector<std::string>& steps = goodPageRunSteps();
  const auto first = std::find(steps.begin(), steps.end(), "look PAGE.HTM");
  std::vector<SwapCase> cases;
  for (auto at = first; at != steps.end(); ++at) {
    const auto step = static_cast<std::size_t>(at - steps.begin()) + 1;
    cases.push_back({Swap::LinkAtTheName, step});
    cases.push_back({Swap::FileReached, step});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, PageSwap, ::testing::ValuesIn(swapCases()));

TEST(PageSwap, ThePagesStepsAreThere) {
  ASSERT_EQ(goodPageRun().status, 0) << "the good run failed";
  const std::vector<std::string>& steps = goodPageRunSteps();
  EXPECT_NE(std::find(steps.begin(), steps.end(), "look PAGE.HTM"), steps.end());
  EXPECT_NE(std::find(steps.begin(), steps.end(), "identify page.htm"), steps.end())
      << "checked on the file the link reached";
}

// Files are told apart by device and inode together: a page with the user
// file's inode number on another device is another file.
TEST(PageSwap, AFileIsItsDeviceAndInodeTogether) {
  for (const bool sameDevice : {false, true}) {
    FakeHost fake;
    arrangePageRun(fake);
    fake.files.node("USERS.BBS").deviceAndInode = std::make_pair(1u, 42u);
    fake.files.node("page.htm").deviceAndInode =
        std::make_pair(sameDevice ? 1u : 2u, 42u);
    const Bytes users = fake.files.contents("USERS.BBS");
    EXPECT_EQ(fake.run({}), sameDevice ? 1 : 0) << fake.output.text;
    EXPECT_EQ(fake.files.contents("USERS.BBS"), users);
    EXPECT_EQ(fake.files.text("page.htm") == "last night's page", sameDevice);
  }
}

// A page named by a link to the user file, or by the user file's second
// name, is refused with nothing made.
TEST(PageSwap, APageThatReachesTheUserFileIsRefused) {
  for (const bool hardLink : {false, true}) {
    FakeHost fake;
    arrangePageRun(fake);
    fake.files.remove("PAGE.HTM");
    if (hardLink) {
      fake.files.addHardLink("PAGE.HTM", "USERS.BBS");
    } else {
      fake.files.addSymbolicLink("PAGE.HTM", "USERS.BBS");
    }
    const Bytes users = fake.files.contents("USERS.BBS");
    EXPECT_EQ(fake.run({}), 1);
    EXPECT_EQ(fake.output.text, "Open error on PAGE.HTM.\n");
    EXPECT_EQ(fake.files.contents("USERS.BBS"), users);
  }
}

// ---------------------------------------------------------------------------
// The directory that the one resolution of a bulletin's name reached is
// held: moved away at any step between that resolution and the move, with
// another directory put in its place that holds a second name of the user
// file at the bulletin's name, the bulletin still goes into the directory
// first reached, or is refused, and never touches the other directory.

const std::string kHeldBulletin = "txt/BULLET01.ASC";

void arrangeHeldDirectory(FakeFileSystem& files) {
  files.addDirectory("txt");
  files.addFile(kHeldBulletin, kLastNight);
  files.addFile("USERS.BBS", "the user file");
}

// Opens the bulletin apart from the user file, writes tonight's bulletin
// and closes it.
Outcome writeApartFromTheUserFile(FakeFileSystem& files) {
  CreateFailure failure = CreateFailure::CannotOpen;
  const std::vector<std::string> others = {"USERS.BBS"};
  std::unique_ptr<File> file = files.createApartFrom("TXT\\BULLET01.ASC", others, failure);
  if (!file) {
    return failure == CreateFailure::CannotOpen ? Outcome::NotOpened : Outcome::NotMade;
  }
  const bool written = file->write(kTonight.data(), kTonight.size());
  return file->close() && written ? Outcome::Written : Outcome::Dropped;
}

// The steps of a good write, as goodPageRun takes them (TheStepsAreThere
// tells a write that failed).
const GoodRunSteps& goodHeldDirectoryWrite() {
  static const GoodRunSteps write = [] {
    FakeFileSystem files;
    arrangeHeldDirectory(files);
    const int status = writeApartFromTheUserFile(files) == Outcome::Written ? 0 : 1;
    return GoodRunSteps{status, files.steps()};
  }();
  return write;
}

const std::vector<std::string>& goodHeldDirectorySteps() {
  return goodHeldDirectoryWrite().steps;
}

class DirectorySwap : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DirectorySwap, TheBulletinGoesWhereTheNameFirstLed) {
  const std::size_t step = GetParam();
  FakeFileSystem files;
  arrangeHeldDirectory(files);
  const std::shared_ptr<FakeNode> userFile = files.find("USERS.BBS");
  std::size_t steps = 0;
  bool swapped = false;
  files.onStep = [&](const std::string&) {
    if (++steps != step) return;
    files.moveDirectory("txt", "held");
    files.addDirectory("txt");
    files.addHardLink(kHeldBulletin, "USERS.BBS");
    swapped = true;
  };

  const Outcome outcome = writeApartFromTheUserFile(files);

  ASSERT_TRUE(swapped);
  EXPECT_EQ(files.text("USERS.BBS"), "the user file");
  EXPECT_EQ(files.find(kHeldBulletin), userFile) << "the other directory changed";
  EXPECT_EQ(files.namesIn("txt"), std::vector<std::string>{"BULLET01.ASC"});
  if (outcome == Outcome::Written) {
    EXPECT_EQ(files.text("held/BULLET01.ASC"), kTonight);
  } else {
    EXPECT_EQ(outcome, Outcome::NotOpened) << nameOf(outcome);
    EXPECT_EQ(files.text("held/BULLET01.ASC"), kLastNight);
  }
  for (const std::string& path : files.paths()) {
    EXPECT_EQ(path.find(".brimlow-"), std::string::npos) << path << " left";
  }
}

std::vector<std::size_t> directorySwapSteps() {
  const std::vector<std::string>& steps = goodHeldDirectorySteps();
  std::vector<std::size_t> cases;
  for (std::size_t step = 1; step <= steps.size(); ++step) cases.push_back(step);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, DirectorySwap,
                         ::testing::ValuesIn(directorySwapSteps()));

// The steps the swaps fall between: the check against the user file, the
// temporary file's making, its check, the move and the directory's sync.
TEST(DirectorySwap, TheStepsAreThere) {
  ASSERT_EQ(goodHeldDirectoryWrite().status, 0) << "the good write failed";
  const std::vector<std::string>& steps = goodHeldDirectorySteps();
  for (const std::string prefix :
       {"look ", "identify txt/", "createNew txt/", "stillAt txt/", "move txt/",
        "syncDirectoryOf txt/"}) {
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
                            [&](const std::string& s) { return s.starts_with(prefix); }))
        << prefix;
  }
}

// ---------------------------------------------------------------------------
// The order of the steps. The name is found in the current directory first
// ("openDirectory ."); the temporary file is moved while it is still open
// and locked, and let go of only once it has the name.

TEST(ReplacementOrder, AnOldFileIsReplacedByAFlushedFileWithItsLooks) {
  FakeFileSystem files;
  files.addFile(kName, kLastNight);
  files.node(kName).permissions = 0640;
  ASSERT_EQ(writeTonight(files), Outcome::Written);
  const std::string aside = temporary(kName, 1);
  EXPECT_EQ(files.steps(),
            (std::vector<std::string>{
                "openDirectory .", "look " + kName, "mayWrite " + kName,
                "createNew " + aside, "lock " + aside, "stillAt " + aside,
                "flushToDisk " + aside, "giveLooks 0640 " + aside, "close " + aside,
                "move " + aside + " " + kName, "abandon " + aside,
                "syncDirectoryOf " + kName}));
  EXPECT_EQ(files.node(kName).permissions, 0640u);
}

TEST(ReplacementOrder, ANewFileGetsTheLooksOfANewFile) {
  FakeFileSystem files;
  ASSERT_EQ(writeTonight(files), Outcome::Written);
  const std::string aside = temporary(kName, 1);
  EXPECT_EQ(files.steps(),
            (std::vector<std::string>{
                "openDirectory .", "look " + kName, "createNew " + aside,
                "lock " + aside, "stillAt " + aside, "flushToDisk " + aside,
                "giveLooks 0644 " + aside, "close " + aside,
                "move " + aside + " " + kName, "abandon " + aside,
                "syncDirectoryOf " + kName}));
}

TEST(ReplacementOrder, InPlaceTheOldFileIsEmptiedBeforeAnyWrite) {
  FakeFileSystem files;
  files.addFile(kName, kLastNight);
  files.faults(kName).creations = {HostError::Refused};
  ASSERT_EQ(writeTonight(files), Outcome::Written);
  EXPECT_EQ(files.steps(),
            (std::vector<std::string>{
                "openDirectory .", "look " + kName, "mayWrite " + kName,
                "createNew " + temporary(kName, 1), "openInPlace " + kName,
                "empty " + kName, "close " + kName}));
  EXPECT_EQ(files.text(kName), kTonight) << "no tail of last night's";
}

TEST(ReplacementOrder, ABusyMoveIsTriedEveryQuarterSecondForFiveSeconds) {
  FakeFileSystem files;
  files.addFile(kName, kLastNight);
  files.faults(kName).moves = times(kMoveRetries + 1, HostError::Busy);
  ASSERT_EQ(writeTonight(files), Outcome::Written);
  EXPECT_EQ(files.pausedMilliseconds(), 5000);
  const std::string aside = temporary(kName, 1);
  std::vector<std::string> expected = {
      "openDirectory .", "look " + kName, "mayWrite " + kName, "createNew " + aside,
      "lock " + aside, "stillAt " + aside, "flushToDisk " + aside,
      "giveLooks 0644 " + aside, "close " + aside, "move " + aside + " " + kName};
  for (int retry = 0; retry < kMoveRetries; ++retry) {
    expected.push_back("pause 250");
    expected.push_back("move " + aside + " " + kName);
  }
  // The new contents are read from the temporary file, still open.
  for (const std::string& step :
       {"openInPlace " + kName, "empty " + kName, "flushToDisk " + kName,
        "close " + kName, "abandon " + aside, "remove " + aside}) {
    expected.push_back(step);
  }
  EXPECT_EQ(files.steps(), expected);
}

TEST(ReplacementOrder, ATemporaryNameTooLongForTheHostIsAWriteError) {
  FakeFileSystem files;
  const std::string name(kLongestTemporaryPath - 20, 'B');
  files.addFile(name, kLastNight);
  EXPECT_EQ(writeTonight(files, name), Outcome::NotMade);
  EXPECT_EQ(files.text(name), kLastNight);
  EXPECT_EQ(files.paths(), std::vector<std::string>{name});
}

// Every bit of the random number shows in the name's 16 hex digits.
TEST(ReplacementOrder, TheTemporaryNameShowsAll64BitsOfItsRandomNumber) {
  FakeFileSystem files;
  files.setRandomBase(0xfedcba9876543210u - 1);
  CreateFailure failure = CreateFailure::CannotOpen;
  auto file = files.createForWriting(kName, failure);
  ASSERT_TRUE(file);
  ASSERT_NE(pendingTemporaryFile(), nullptr);
  EXPECT_EQ(std::string(pendingTemporaryFile()),
            kName + ".brimlow-4711-fedcba9876543210.tmp");
  file.reset();
}

TEST(ReplacementOrder, TheHandlerKnowsTheTemporaryFileBeforeItIsMade) {
  FakeFileSystem files;
  CreateFailure failure = CreateFailure::CannotOpen;
  auto file = files.createForWriting(kName, failure);
  ASSERT_TRUE(file);
  ASSERT_NE(pendingTemporaryFile(), nullptr);
  EXPECT_EQ(std::string(pendingTemporaryFile()), temporary(kName, 1));
  ASSERT_TRUE(file->write("x", 1));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(pendingTemporaryFile(), nullptr) << "forgotten once it took the name";

  file = files.createForWriting("BULLET01.ANS", failure);
  ASSERT_TRUE(file);
  EXPECT_NE(pendingTemporaryFile(), nullptr);
  file.reset();
  EXPECT_EQ(pendingTemporaryFile(), nullptr) << "forgotten once removed";
  EXPECT_FALSE(files.exists(temporary("BULLET01.ANS", 2)));
}

// ---------------------------------------------------------------------------
// Symbolic links: followed by the policy, within the kernel's
// protected-symlinks rule, at most kMostLinks of them.

struct LinkCase {
  const char* name;
  std::function<void(FakeFileSystem&)> arrange;
  Outcome outcome;
  const char* written;  // where tonight's bulletin lands, or null
  std::string start = kName;  // the name written to
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// A directory that anyone may write, sticky, owned by root (0).
const FakeDirectory kSharedByRoot{true, true, 0};

void linkChain(FakeFileSystem& f, int links) {
  for (int i = 0; i < links; ++i) {
    const std::string at = i == 0 ? kName : "hop" + std::to_string(i);
    f.addSymbolicLink(at, i + 1 == links ? "top.asc" : "hop" + std::to_string(i + 1));
  }
}

const LinkCase kLinkCases[] = {
    {"LinkIsFollowed",
     [](FakeFileSystem& f) {
       f.addDirectory("www");
       f.addSymbolicLink(kName, "www/top.asc");
     },
     Outcome::Written, "www/top.asc"},
    {"RelativeLinkFromItsOwnDirectory",
     [](FakeFileSystem& f) {
       f.addDirectory("txt");
       f.addSymbolicLink("txt/BULLET01.ASC", "top.asc");
     },
     Outcome::Written, "txt/top.asc", "txt/BULLET01.ASC"},
    {"AbsoluteLink",
     [](FakeFileSystem& f) {
       f.addDirectory("/srv");
       f.addDirectory("/srv/www");
       f.addSymbolicLink(kName, "/srv/www/top.asc");
     },
     Outcome::Written, "/srv/www/top.asc"},
    {"SharedDirectoryLinkOfAnotherUser",
     [](FakeFileSystem& f) {
       f.currentDirectory() = kSharedByRoot;
       f.addFile("root.only", "keep");
       f.addSymbolicLink(kName, "root.only", kOtherUser);
     },
     Outcome::NotOpened, nullptr},
    {"SharedDirectoryLinkOfTheRunningUser",
     [](FakeFileSystem& f) {
       f.currentDirectory() = kSharedByRoot;
       f.addSymbolicLink(kName, "top.asc", kRunningUser);
     },
     Outcome::Written, "top.asc"},
    {"SharedDirectoryLinkOfTheDirectorysOwner",
     [](FakeFileSystem& f) {
       f.currentDirectory() = FakeDirectory{true, true, kOtherUser};
       f.addSymbolicLink(kName, "top.asc", kOtherUser);
     },
     Outcome::Written, "top.asc"},
    {"SecondLinkInASharedDirectory",
     [](FakeFileSystem& f) {
       f.addDirectory("pub", kSharedByRoot);
       f.addSymbolicLink(kName, "pub/top", kOtherUser);
       f.addSymbolicLink("pub/top", "../root.only", kOtherUser);
     },
     Outcome::NotOpened, nullptr},
    {"FirstLinkInASharedDirectorySecondElsewhere",
     [](FakeFileSystem& f) {
       f.currentDirectory() = kSharedByRoot;
       f.addDirectory("mine");
       f.addSymbolicLink(kName, "mine/top", kRunningUser);
       f.addSymbolicLink("mine/top", "top.asc", kOtherUser);
     },
     Outcome::Written, "mine/top.asc"},
    {"TwoLinksInALoop",
     [](FakeFileSystem& f) {
       f.addSymbolicLink(kName, "other");
       f.addSymbolicLink("other", kName);
     },
     Outcome::NotOpened, nullptr},
    {"LinkToADirectory",
     [](FakeFileSystem& f) {
       f.addDirectory("www");
       f.addSymbolicLink(kName, "www");
     },
     Outcome::NotOpened, nullptr},
    {"ChainOfTheMostLinks", [](FakeFileSystem& f) { linkChain(f, kMostLinks); },
     Outcome::Written, "top.asc"},
    {"ChainOfOneLinkMore", [](FakeFileSystem& f) { linkChain(f, kMostLinks + 1); },
     Outcome::NotOpened, nullptr},
};

class ReplacementLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ReplacementLink, IsFollowedOnlyWhereTheRuleAllows) {
  const LinkCase& c = GetParam();
  FakeFileSystem files;
  c.arrange(files);
  const std::vector<std::string> before = files.paths();

  EXPECT_EQ(writeTonight(files, c.start), c.outcome);

  std::vector<std::string> after = before;
  if (c.written && !files.exists(c.written)) {
    ADD_FAILURE() << "nothing written to " << c.written;
  } else if (c.written) {
    EXPECT_EQ(files.text(c.written), kTonight);
    if (std::find(after.begin(), after.end(), c.written) == after.end()) {
      after.push_back(c.written);
      std::sort(after.begin(), after.end());
    }
  }
  EXPECT_EQ(files.paths(), after) << "the links stay, nothing else is made";
  if (files.exists("root.only")) {
    EXPECT_EQ(files.text("root.only"), "keep");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ReplacementLink, ::testing::ValuesIn(kLinkCases),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Leftover temporary files beside the file.

struct NameCase {
  const char* name;
  const char* entry;
  bool temporary;
  std::size_t longestName = 0;  // the host's; 0 where names are never cut
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// On a host whose names have at most 40 characters, the temporary names of
// BULLET01.ASC keep as much of it as fits that length exactly.
constexpr std::size_t kShortNames = 40;

const NameCase kNames[] = {
    {"ThisRelease", "BULLET01.ASC.brimlow-4711-0123456789abcdef.tmp", true},
    {"OlderReleaseFirstTry", "BULLET01.ASC.brimlow-4711.tmp", true},
    {"OlderReleaseLaterTry", "BULLET01.ASC.brimlow-4711-7.tmp", true},
    {"OlderReleaseLastTry", "BULLET01.ASC.brimlow-12-99.tmp", true},
    {"ThreeDigitTry", "BULLET01.ASC.brimlow-12-100.tmp", false},
    {"UpperCaseHex", "BULLET01.ASC.brimlow-4711-0123456789ABCDEF.tmp", false},
    {"FifteenHexDigits", "BULLET01.ASC.brimlow-4711-0123456789abcde.tmp", false},
    {"SeventeenHexDigits", "BULLET01.ASC.brimlow-4711-0123456789abcdef0.tmp", false},
    {"NoProcess", "BULLET01.ASC.brimlow-.tmp", false},
    {"LettersForTheProcess", "BULLET01.ASC.brimlow-pid.tmp", false},
    {"AnotherFilesTemporary", "BULLET01.ANS.brimlow-4711.tmp", false},
    {"LongerBase", "XBULLET01.ASC.brimlow-4711.tmp", false},
    {"SomethingAfter", "BULLET01.ASC.brimlow-4711.tmp.bak", false},
    {"TheFileItself", "BULLET01.ASC", false},
    {"CutToTheLongestName", "BULLET.brimlow-4711-0123456789abcdef.tmp", true, kShortNames},
    {"CutForALongerProcessNumber", "BULL.brimlow-471100-0123456789abcdef.tmp", true,
     kShortNames},
    {"CutForAShorterProcessNumber", "BULLET01.brimlow-17-0123456789abcdef.tmp", true,
     kShortNames},
    {"NotCut", "BULLET01.ASC.brimlow-4711-0123456789abcdef.tmp", true, kShortNames},
    {"CutShorterThanTheLongestName", "BULLE.brimlow-4711-0123456789abcdef.tmp", false,
     kShortNames},
    {"CutFromAnotherName", "XULLET.brimlow-4711-0123456789abcdef.tmp", false, kShortNames},
    {"AnOlderReleasesFormCut", "BULLET0.brimlow-123456789012345678-7.tmp", false,
     kShortNames},
    {"CutWithFifteenHexDigits", "BULLET0.brimlow-4711-0123456789abcde.tmp", false,
     kShortNames},
    {"CutToNothing", ".brimlow-4711000000-0123456789abcdef.tmp", true, kShortNames},
};

class TemporaryName : public ::testing::TestWithParam<NameCase> {};

TEST_P(TemporaryName, IsKnownByItsForm) {
  EXPECT_EQ(isTemporaryNameFor(GetParam().entry, kName, GetParam().longestName),
            GetParam().temporary);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TemporaryName, ::testing::ValuesIn(kNames),
    [](const auto& param) { return std::string(param.param.name); });

// The temporary name is cut to the host's longest name, so that a file
// whose own name fits is written; a leftover of the cut form goes.
TEST(ReplacementLeftovers, ATemporaryNameIsCutToTheHostsLongestName) {
  FakeFileSystem files;
  files.setLongestName(kShortNames);
  files.addFile(kName, kLastNight);
  const std::string leftover = "BULLET01.brimlow-17-00000000deadbeef.tmp";
  files.addFile(leftover, "part");
  ASSERT_EQ(writeTonight(files), Outcome::Written);
  const std::string aside = "BULLET.brimlow-4711-0000000000000001.tmp";
  ASSERT_EQ(aside.size(), kShortNames);
  EXPECT_NE(std::find(files.steps().begin(), files.steps().end(), "createNew " + aside),
            files.steps().end());
  EXPECT_EQ(files.paths(), std::vector<std::string>{kName});
  EXPECT_EQ(files.text(kName), kTonight);
}

// Where the whole temporary name fits, nothing of it is cut.
TEST(ReplacementLeftovers, ATemporaryNameThatFitsIsNotCut) {
  FakeFileSystem files;
  files.setLongestName(kName.size() + kTemporaryNameRoom);
  files.addFile(kName, kLastNight);
  ASSERT_EQ(writeTonight(files), Outcome::Written);
  EXPECT_NE(std::find(files.steps().begin(), files.steps().end(),
                      "createNew " + temporary(kName, 1)),
            files.steps().end());
}

TEST(ReplacementLeftovers, OnlyTheRunsOwnUnheldTemporaryFilesGo) {
  FakeFileSystem files;
  files.addFile(kName, kLastNight);
  const std::string own = "BULLET01.ASC.brimlow-17.tmp";
  const std::string ownRetry = "BULLET01.ASC.brimlow-17-3.tmp";
  const std::string ownNew = "BULLET01.ASC.brimlow-99-00000000deadbeef.tmp";
  const std::string held = "BULLET01.ASC.brimlow-18.tmp";
  const std::string foreign = "BULLET01.ASC.brimlow-19.tmp";
  const std::string link = "BULLET01.ASC.brimlow-20.tmp";
  const std::string unrelated = "BULLET01.ASC.brimlow-21.tmp.keep";
  // Of the running user's, unheld, but not of the forms the program makes.
  const std::string fifteen = "BULLET01.ASC.brimlow-99-0000000deadbeef.tmp";
  const std::string seventeen = "BULLET01.ASC.brimlow-99-000000000deadbeef.tmp";
  for (const std::string& name :
       {own, ownRetry, ownNew, held, foreign, unrelated, fifteen, seventeen}) {
    files.addFile(name, "part");
  }
  files.node(held).heldByAnotherRun = true;
  files.node(foreign).owner = kOtherUser;
  files.addSymbolicLink(link, kName);
  const std::string fifo = "BULLET01.ASC.brimlow-22.tmp";
  files.addDevice(fifo);

  ASSERT_EQ(writeTonight(files), Outcome::Written);

  std::vector<std::string> kept = {kName, held, foreign, link, unrelated, fifo,
                                   fifteen, seventeen};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(files.paths(), kept);
  EXPECT_EQ(files.text(kName), kTonight);
}

// The one leftover's steps come first: the faults of a temporary name are
// its bulletin's, and the run's own temporary file meets none of them.
TEST(ReplacementLeftovers, StayWhenTheirLockOrNameCannotBeTrusted) {
  const std::string leftover = "BULLET01.ASC.brimlow-17.tmp";
  const std::function<void(FileFaults&)> faults[] = {
      // Without locks a live run's file cannot be told from a dead one's.
      [](FileFaults& f) { f.locks = {HostError::NoLocks}; },
      // A file put in its place once it was opened is not the one judged.
      [](FileFaults& f) { f.namesTakenAway = 1; },
  };
  for (const auto& arrange : faults) {
    FakeFileSystem files;
    files.addFile(kName, kLastNight);
    files.addFile(leftover, "part");
    arrange(files.faults(kName));
    ASSERT_EQ(writeTonight(files), Outcome::Written);
    EXPECT_EQ(files.paths(), (std::vector<std::string>{kName, leftover}));
    EXPECT_EQ(files.text(kName), kTonight);
  }
}

// A bulletin in a subdirectory: its leftovers there go, and a leftover of
// the same bare name in the current directory (another bulletin's) stays.
TEST(ReplacementLeftovers, AreThoseBesideTheBulletinInItsOwnDirectory) {
  FakeFileSystem files;
  files.addDirectory("txt");
  files.addFile("txt/BULLET01.ASC", kLastNight);
  const std::string name = "BULLET01.ASC.brimlow-17.tmp";
  files.addFile("txt/" + name, "part");
  files.addFile(name, "another bulletin's part");
  ASSERT_EQ(writeTonight(files, "TXT\\BULLET01.ASC"), Outcome::Written);
  EXPECT_FALSE(files.exists("txt/" + name));
  EXPECT_TRUE(files.exists(name));
  EXPECT_EQ(files.text("txt/BULLET01.ASC"), kTonight);
}

// ---------------------------------------------------------------------------
// Scratch files: locked before anything changes, checked to be still at
// their names, then emptied.

const std::string kIndex = "CALLS.BLW";
const std::string kLeftover = "records of a run that was killed";

struct ScratchCase {
  const char* name;
  std::function<void(FakeFileSystem&)> arrange;
  bool opened;
  int openings;  // how often the name was opened
  std::string left;  // what the name holds after, when not opened
};

void PrintTo(const ScratchCase& c, std::ostream* os) { *os << c.name; }

FakeNode& leftover(FakeFileSystem& f) {
  f.addFile(kIndex, kLeftover);
  return f.node(kIndex);
}

const ScratchCase kScratchCases[] = {
    {"NothingThere", [](FakeFileSystem&) {}, true, 1, ""},
    {"LeftoverIsEmptied", [](FakeFileSystem& f) { leftover(f); }, true, 1, ""},
    {"HeldByAnotherRun",
     [](FakeFileSystem& f) { leftover(f).heldByAnotherRun = true; }, false, 1,
     kLeftover},
    {"LinkAtTheName", [](FakeFileSystem& f) { f.addSymbolicLink(kIndex, "x"); },
     false, 1, ""},
    {"UnwritableLeftoverIsRemovedAndMadeAnew",
     [](FakeFileSystem& f) {
       FakeNode& node = leftover(f);
       node.writable = false;
       node.owner = 0;
     },
     true, 2, ""},
    {"UnreadableLeftoverCountsAsHeld",
     [](FakeFileSystem& f) {
       FakeNode& node = leftover(f);
       node.writable = false;
       node.readable = false;
     },
     false, 1, kLeftover},
    {"UnwritableLeftoverHeldByAnotherRun",
     [](FakeFileSystem& f) {
       FakeNode& node = leftover(f);
       node.writable = false;
       node.heldByAnotherRun = true;
     },
     false, 1, kLeftover},
    {"AnotherUsersInASharedDirectory",
     [](FakeFileSystem& f) {
       f.currentDirectory() = kSharedByRoot;
       leftover(f).owner = kOtherUser;
     },
     false, 1, kLeftover},
    {"AnotherUsersUnwritableInASharedDirectory",
     [](FakeFileSystem& f) {
       f.currentDirectory() = kSharedByRoot;
       FakeNode& node = leftover(f);
       node.owner = kOtherUser;
       node.writable = false;
     },
     false, 1, kLeftover},
    {"OwnInASharedDirectory",
     [](FakeFileSystem& f) {
       f.currentDirectory() = kSharedByRoot;
       leftover(f);
     },
     true, 1, ""},
    {"FileSystemWithoutLocks",
     [](FakeFileSystem& f) { f.faults(kIndex).locks = {HostError::NoLocks}; }, true,
     1, ""},
    {"RemovedByTheRunThatHeldIt",
     [](FakeFileSystem& f) { leftover(f).faults.namesTakenAway = 1; }, true, 2, ""},
    {"RemovedAgainAndAgain",
     [](FakeFileSystem& f) { leftover(f).faults.namesTakenAway = kScratchAttempts; },
     false, kScratchAttempts, kLeftover},
    {"CannotBeEmptied", [](FakeFileSystem& f) { leftover(f).faults.failEmpty = true; },
     false, 1, kLeftover},
};

class ScratchFile : public ::testing::TestWithParam<ScratchCase> {};

TEST_P(ScratchFile, IsLockedCheckedAndEmptiedOrLeftAlone) {
  const ScratchCase& c = GetParam();
  FakeFileSystem files;
  c.arrange(files);

  std::unique_ptr<HostHandle> file = openScratchFile(files.replacementSteps(), kIndex);

  EXPECT_EQ(file != nullptr, c.opened);
  const std::vector<std::string>& steps = files.steps();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "openOrCreate " + kIndex),
            c.openings);
  if (file) {
    // Locked before it was emptied, and checked in between.
    const auto at = [&](const std::string& step) {
      return std::find(steps.rbegin(), steps.rend(), step + " " + kIndex);
    };
    EXPECT_TRUE(at("lock") > at("stillAt") && at("stillAt") > at("empty"))
        << "lock, check, then empty";
    EXPECT_EQ(files.text(kIndex), "");
    file->abandon();
  } else if (files.exists(kIndex)) {
    EXPECT_EQ(files.text(kIndex), c.left) << "nothing of it changed";
  }
  EXPECT_EQ(files.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScratchFile, ::testing::ValuesIn(kScratchCases),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

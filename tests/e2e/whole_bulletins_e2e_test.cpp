// The real program keeps last night's bulletin whole under whatever the
// host does to tonight's, and a shared board directory cannot be turned
// against it: a disk without a free inode, an interruption with the file
// descriptors at their limit, a name too long for a temporary file,
// temporary names planted for the run's process number, the leftovers of
// killed runs, a reader holding a lease on the bulletin, links and index
// files that another user planted in a sticky directory that anyone may
// write, and an index file that a run as root left behind.
//
// Most of it is a POSIX host's: those cases are not registered for the
// Windows program, and those that need root, a tmpfs mount, leases or the
// program run without an emulator only where the host has them. On Windows
// another node's BBS holds the bulletin open while the run replaces it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <thread>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/boards.h"
#include "support/expected.h"
#include "support/host_only.h"
#include "support/printable.h"
#include "support/program.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A tmpfs can be mounted here (root, and a kernel and sandbox that allow
// it).
bool hostMountsTmpfs() {
  if (!testsRunAsRoot()) return false;
  char pattern[] = "/tmp/brimlow-tmpfs-probe-XXXXXX";
  if (!::mkdtemp(pattern)) return false;
  const bool mounted = ::mount("tmpfs", pattern, "tmpfs", 0, "size=64k") == 0;
  if (mounted) ::umount(pattern);
  ::rmdir(pattern);
  return mounted;
}

// The file system of the tests' directories grants read leases.
bool hostGrantsLeases() {
  BbsDirectory probe;
  probe.write("file", std::string("x"));
  const int fd = ::open((probe / "file").c_str(), O_RDONLY);
  const bool granted = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) ::close(fd);
  return granted;
}

const HostRequirement kPosixProgram(
    "NoFreeInode.*:DescriptorsAtTheirLimit.*:NameTooLong.*:PlantedNames.*:"
    "Leftovers.*:TemporaryFile.*:ReadLease.*:SharedDirectory.*:RootsLeftover.*:"
    "BulletinOwner.*:PageByAnotherName.*:MemoryLimit.*:DurableReplacement.*:"
    "PageOnAnotherFileSystem.*:IndexFileOnAnotherFileSystem.*",
    programIsPosixBuild, "inodes, descriptors, leases and owners are a POSIX host's");
const HostRequirement kRoot("SharedDirectory.*:RootsLeftover.*:BulletinOwner.*",
                            testsRunAsRoot,
                            "only root can set files up as other users own them");
const HostRequirement kTmpfs(
    "NoFreeInode.*:PageOnAnotherFileSystem.*:IndexFileOnAnotherFileSystem.*",
    hostMountsTmpfs, "this host mounts no tmpfs for the tests");
const HostRequirement kNative(
    "DescriptorsAtTheirLimit.*", programRunsNatively,
    "an emulator's own files would count against the program's limit");
// A build with AddressSanitizer (and UBSan beside it) builds the program
// the tests start the same way. The sanitizers check memory through
// descriptors of their own, which a run at its descriptor limit lacks, and
// then report what they could not check.
bool programWithoutSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}
const HostRequirement kUnsanitized(
    "DescriptorsAtTheirLimit.*", programWithoutSanitizers,
    "the sanitizers need descriptors beyond the program's limit");
// The program's own use of memory, measured where nothing else counts
// against its limit.
bool programAloneInItsAddressSpace() {
  return programRunsNatively() && programWithoutSanitizers();
}
const HostRequirement kAlone(
    "MemoryLimit.*", programAloneInItsAddressSpace,
    "an emulator's or the sanitizers' own memory counts against the program's limit");
// strace is there and may trace a program here.
bool hostTracesPrograms() {
  if (!programRunsNatively()) return false;
  BbsDirectory probe;
  StartOptions options;
  options.command = {"strace", "-qq", "-o", "/dev/null", "true"};
  StartedProgram traced(probe, {}, options);
  return traced.wait().status == 0;
}
const HostRequirement kTraced("DurableReplacement.*", hostTracesPrograms,
                              "strace is missing or may not trace a program here");
// LeakSanitizer checks a program at its end by tracing it, which it cannot
// do while strace traces it.
const HostRequirement kTracedUnsanitized(
    "DurableReplacement.*", programWithoutSanitizers,
    "the sanitizers' leak check cannot run in a program that strace traces");
const HostRequirement kLeases("ReadLease.*", hostGrantsLeases,
                              "this file system grants no leases");

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

// The directories open to the user the program runs as.
void openToAnyone(const BbsDirectory& bbs) {
  fs::permissions(bbs.scratch(), fs::perms::all);
  fs::permissions(bbs.path(), fs::perms::all);
  for (const char* name : {"USERS.BBS", "BRIMLOW.CTL"}) {
    fs::permissions(bbs / name, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
  }
}

ProgramResult runAs(const BbsDirectory& bbs, const StartOptions& options) {
  StartedProgram run(bbs, {}, options);
  return run.wait();
}


// ---------------------------------------------------------------------------
// A file system without a free inode or block: the temporary file cannot
// be made, and the run ends with the write error instead of writing last
// night's bulletin over.

class MountedTmpfs {
 public:
  explicit MountedTmpfs(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k,nr_inodes=16") == 0;
  }
  ~MountedTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// Takes every inode and every block that is left.
void fill(const fs::path& directory) {
  for (int n = 0;; ++n) {
    const int fd = ::open((directory / ("inode-" + std::to_string(n))).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) break;
    ::close(fd);
  }
  const int filler = ::open((directory / "inode-0").c_str(), O_WRONLY | O_APPEND);
  const std::string block(4096, 'f');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  ::close(filler);
}

TEST(NoFreeInode, TheWriteErrorLeavesLastNightsBulletinWhole) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard(), "PATH TXT\\BULLET01\r\n");
  MountedTmpfs tmpfs(bbs / "TXT");
  ASSERT_TRUE(tmpfs.mounted());
  lastNight(bbs, "TXT/BULLET01");
  fill(bbs / "TXT");
  ASSERT_LT(::open((bbs / "TXT" / "one-more").c_str(), O_WRONLY | O_CREAT, 0600), 0);
  ASSERT_EQ(errno, ENOSPC) << "no free inode is left";
  const std::vector<std::string> before = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(bbs / "TXT")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }();

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Write Error on TXT\\BULLET01.ASC.\n");
  EXPECT_EQ(bbs.read("TXT/BULLET01.ASC"), kLastNightsPlain);
  EXPECT_EQ(bbs.read("TXT/BULLET01.ANS"), kLastNightsColoured);
  std::vector<std::string> after;
  for (const auto& e : fs::directory_iterator(bbs / "TXT")) {
    after.push_back(e.path().filename().string());
  }
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "nothing left beside the bulletins";
}

// ---------------------------------------------------------------------------
// The run's file descriptors at their limit: the bulletin is still written
// aside, and an interruption then leaves last night's whole.

TEST(DescriptorsAtTheirLimit, AnInterruptionLeavesLastNightsBulletinsWhole) {
  const std::vector<std::string> arguments = {"-U", "32000"};
  const Bulletins tonight = aloneOn(largestBoardFile(), kEmptyControl, arguments);
  BbsDirectory bbs;
  writeLargestBoard(bbs);
  // Three standard streams, the user file, the three index files and the
  // bulletin's directory, held open while the bulletin is written.
  StartOptions options;
  options.openFileLimit = 8;
  {
    StartedProgram whole(bbs, arguments, options);
    const ProgramResult result = whole.wait();
    ASSERT_EQ(result.status, 0) << "eight descriptors are enough: " << result.output;
    EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"), tonight.plain));
  }
  for (int round = 0; round < 20; ++round) {
    lastNight(bbs);
    StartedProgram run(bbs, arguments, options);
    std::vector<std::string> aside;
    if (!stopWhileWritingAside(run, bbs, aside)) {
      run.signal(SIGCONT);
      const ProgramResult whole = run.wait();
      ASSERT_EQ(whole.status, 0) << "eight descriptors are enough: " << whole.output;
      continue;
    }
    const bool duringPlain = aside.front().starts_with("BULLET01.ASC.");
    run.signal(SIGTERM);
    run.signal(SIGCONT);
    const ProgramResult result = run.wait();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Run interrupted by SIGTERM.\n");
    EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"),
                          duringPlain ? kLastNightsPlain : tonight.plain));
    EXPECT_EQ(bbs.read("BULLET01.ANS"), kLastNightsColoured);
    EXPECT_TRUE(temporaryFiles(bbs).empty());
    return;
  }
  FAIL() << "the run was never caught writing a bulletin aside";
}

// ---------------------------------------------------------------------------
// A bulletin linked to a name so long that a temporary name beside it is
// longer than a name may be.

TEST(NameTooLong, TheWriteErrorLeavesTheLinkedBulletinWhole) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  const std::string longName(250, 'b');
  bbs.write(longName, kLastNightsPlain);
  fs::create_symlink(longName, bbs / "BULLET01.ASC");
  bbs.write("BULLET01.ANS", kLastNightsColoured);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Write Error on BULLET01.ASC.\n");
  EXPECT_EQ(bbs.read(longName), kLastNightsPlain);
  EXPECT_EQ(fs::read_symlink(bbs / "BULLET01.ASC"), longName);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), kLastNightsColoured);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

// ---------------------------------------------------------------------------
// Someone who knows the run's process number plants the temporary names
// an older release would have taken, and holds them: the run still
// replaces its bulletins, and leaves the planted files alone.

TEST(PlantedNames, NeitherStopTheRunNorMakeItWriteInPlace) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  lastNight(bbs);
  const ino_t lastNightsInode = statusOf(bbs / "BULLET01.ASC").st_ino;

  StartOptions options;
  options.held = true;
  StartedProgram run(bbs, {}, options);
  std::vector<int> holding;
  std::vector<std::string> planted;
  for (const char* bulletin : {"BULLET01.ASC", "BULLET01.ANS"}) {
    for (int n = 0; n < 100; ++n) {
      const std::string name = std::string(bulletin) + ".brimlow-" +
                               std::to_string(run.pid()) +
                               (n == 0 ? std::string() : std::string(1, '-').append(
                                                             std::to_string(n))) +
                               ".tmp";
      bbs.write(name, std::string("planted"));
      const int fd = ::open((bbs / name).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
      holding.push_back(fd);
      planted.push_back(name);
    }
  }
  run.go();
  const ProgramResult result = run.wait();
  for (int fd : holding) ::close(fd);

  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_NE(statusOf(bbs / "BULLET01.ASC").st_ino, lastNightsInode)
      << "replaced, not written in place";
  for (const std::string& name : planted) {
    ASSERT_TRUE(bbs.exists(name)) << name;
    EXPECT_EQ(bbs.read(name), "planted") << name;
  }
}

// ---------------------------------------------------------------------------
// The temporary files of killed runs go with the next run: those of the
// program's forms that belong to the running user and that no live run
// holds, and nothing else.

TEST(Leftovers, OfKilledRunsGoAndNothingElse) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  lastNight(bbs);
  const std::vector<std::string> gone = {
      "BULLET01.ASC.brimlow-123.tmp", "BULLET01.ASC.brimlow-123-4.tmp",
      "BULLET01.ASC.brimlow-123-0123456789abcdef.tmp", "BULLET01.ANS.brimlow-9.tmp"};
  const std::vector<std::string> kept = {
      "BULLET01.ASC.brimlow-124.tmp",  // held by a live run
      "BULLET01.ASC.brimlow-123.tmp.keep", "BULLET01.ASC.brimlow-x.tmp",
      "NOTES.TXT.brimlow-1.tmp", "BULLET01.ASC.brimlow-125.tmp",
      // 15 and 17 hex digits: not of this release's form.
      "BULLET01.ASC.brimlow-123-0123456789abcde.tmp",
      "BULLET01.ASC.brimlow-123-0123456789abcdef0.tmp"};
  for (const std::string& name : gone) bbs.write(name, std::string("part"));
  for (const std::string& name : kept) {
    if (name != "BULLET01.ASC.brimlow-125.tmp") bbs.write(name, std::string("keep"));
  }
  bbs.write("elsewhere", std::string("keep"));
  fs::create_symlink("elsewhere", bbs / "BULLET01.ASC.brimlow-125.tmp");
  const int live = ::open((bbs / "BULLET01.ASC.brimlow-124.tmp").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

  const ProgramResult result = runProgram(bbs, {});
  ::close(live);

  EXPECT_EQ(result.status, 0) << result.output;
  for (const std::string& name : gone) EXPECT_FALSE(bbs.exists(name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(bbs.exists(name)) << name;
  EXPECT_EQ(bbs.read("elsewhere"), "keep");
}

// ---------------------------------------------------------------------------
// The temporary file is the running user's alone while it is written,
// whatever the umask, and gets a new bulletin's looks before it takes the
// name.

TEST(TemporaryFile, IsTheOwnersAloneWhileItIsWritten) {
  const std::vector<std::string> arguments = {"-U", "32000"};
  BbsDirectory bbs;
  writeLargestBoard(bbs);
  StartOptions options;
  options.umask = 0;
  for (int round = 0; round < 20; ++round) {
    for (const char* name : {"BULLET01.ASC", "BULLET01.ANS"}) fs::remove(bbs / name);
    StartedProgram run(bbs, arguments, options);
    std::vector<std::string> aside;
    const bool caught = stopWhileWritingAside(run, bbs, aside);
    const mode_t mode = caught ? statusOf(bbs / aside.front()).st_mode & 07777 : 0;
    run.signal(SIGCONT);
    const ProgramResult result = run.wait();
    ASSERT_EQ(result.status, 0) << result.output;
    if (!caught) continue;
    EXPECT_EQ(mode, 0600u) << aside.front();
    EXPECT_EQ(statusOf(bbs / "BULLET01.ASC").st_mode & 07777, 0666u)
        << "a new bulletin: 0666 less the umask";
    return;
  }
  FAIL() << "the run was never caught writing a bulletin aside";
}

// ---------------------------------------------------------------------------
// A reader holding a read lease on the bulletin (as Samba and NFS servers
// take them for their clients) is not disturbed: the old bulletin is never
// opened for writing, and the new one is moved over it.

TEST(ReadLease, IsNeitherBrokenNorInTheWay) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  lastNight(bbs);
  const int reader = ::open((bbs / "BULLET01.ASC").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  // A lease that is broken is told with SIGIO.
  const auto previous = std::signal(SIGIO, SIG_IGN);
  ASSERT_EQ(::fcntl(reader, F_SETLEASE, F_RDLCK), 0);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(::fcntl(reader, F_GETLEASE), F_RDLCK) << "the lease was broken";
  ::fcntl(reader, F_SETLEASE, F_UNLCK);
  ::close(reader);
  std::signal(SIGIO, previous);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);
}

// ---------------------------------------------------------------------------
// A board directory that anyone may write, sticky like /tmp, and a run as
// root: the links and index files another user planted there are not
// followed or used.

const std::string kUntrusted = "another user's link, FIFO or file in a shared directory";

class SharedDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBoard(bbs, smallBoard());
    ASSERT_EQ(::chmod(bbs.path().c_str(), 01777), 0);
    { std::ofstream(bbs.scratch() / "secret") << "root's own"; }
    ASSERT_EQ(::chmod((bbs.scratch() / "secret").c_str(), 0600), 0);
  }
  void plantLink(const std::string& name, const fs::path& target, uid_t owner) {
    fs::create_symlink(target, bbs / name);
    ASSERT_EQ(::lchown((bbs / name).c_str(), owner, owner), 0);
  }
  BbsDirectory bbs;
};

TEST_F(SharedDirectory, AnotherUsersLinksAreNotFollowed) {
  plantLink("BULLET01.ANS", bbs.scratch() / "secret", kNobody);
  plantLink("BULLET01.ASC", bbs.scratch() / "made-by-the-run", kNobody);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open error on BULLET01.ASC.\nOpen error on BULLET01.ANS.\n");
  EXPECT_TRUE(result.console.ends_with("Building Bulletin Files..." +
                                       openFailureNote("BULLET01.ASC", kUntrusted) +
                                       openFailureNote("BULLET01.ANS", kUntrusted) +
                                       "Done.\r\n"))
      << printable(result.console);
  std::ifstream secret(bbs.scratch() / "secret");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "root's own");
  EXPECT_EQ(statusOf(bbs.scratch() / "secret").st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(bbs.scratch() / "made-by-the-run"));
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

TEST_F(SharedDirectory, TheRunningUsersOwnLinksAreFollowed) {
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  plantLink("BULLET01.ASC", bbs.scratch() / "top.asc", 0);
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  std::ifstream top(bbs.scratch() / "top.asc", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(top), {}), tonight.plain);
}

TEST_F(SharedDirectory, AnotherUsersIndexFileIsNotUsed) {
  bbs.write("calls.blw", std::string("nobody's records"));
  ASSERT_EQ(::chown((bbs / "calls.blw").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod((bbs / "calls.blw").c_str(), 0666), 0);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open failure on CALLS.BLW.\n");
  EXPECT_TRUE(result.console.ends_with(openFailureNote("CALLS.BLW", kUntrusted)))
      << printable(result.console);
  EXPECT_EQ(bbs.read("calls.blw"), "nobody's records");
}

// Another user's FIFO at a bulletin's name, held open by its owner who
// never reads: nothing is written into it, and the run does not wait.
TEST_F(SharedDirectory, AnotherUsersFifoIsNotWritten) {
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  const fs::path fifo = bbs / "BULLET01.ASC";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::chown(fifo.c_str(), kNobody, kNobody), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  const ProgramResult result = runProgram(bbs, {});

  char byte = 0;
  const ssize_t got = ::read(reader, &byte, 1);
  ::close(reader);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open error on BULLET01.ASC.\n");
  EXPECT_LE(got, 0) << "a bulletin went into another user's FIFO";
  EXPECT_NE(result.console.find(openFailureNote("BULLET01.ASC", kUntrusted)),
            std::string::npos)
      << printable(result.console);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

// A second name of a file of root's at an index file's name: refused, and
// the file keeps what it held.
TEST_F(SharedDirectory, AHardLinkAtAnIndexFileIsNotUsed) {
  const fs::path roots = bbs.scratch() / "roots";
  { std::ofstream(roots) << "root's own records"; }
  ASSERT_EQ(::link(roots.c_str(), (bbs / "CALLS.BLW").c_str()), 0);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open failure on CALLS.BLW.\n");
  EXPECT_TRUE(result.console.ends_with(openFailureNote(
      "CALLS.BLW", "a file with more than one name in a shared directory")))
      << printable(result.console);
  std::ifstream kept(roots);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "root's own records");
  EXPECT_EQ(statusOf(roots).st_nlink, 2u);
}

// Another user made the bulletin while its name was free: it is not
// replaced, so it is never given back to that user with tonight's contents.
TEST_F(SharedDirectory, AnotherUsersBulletinIsNotReplaced) {
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  bbs.write("BULLET01.ASC", std::string("nobody's bulletin"));
  ASSERT_EQ(::chown((bbs / "BULLET01.ASC").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod((bbs / "BULLET01.ASC").c_str(), 0666), 0);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open error on BULLET01.ASC.\n");
  EXPECT_NE(result.console.find(openFailureNote("BULLET01.ASC", kUntrusted)),
            std::string::npos)
      << printable(result.console);
  EXPECT_EQ(bbs.read("BULLET01.ASC"), "nobody's bulletin");
  EXPECT_EQ(statusOf(bbs / "BULLET01.ASC").st_uid, kNobody);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

// ---------------------------------------------------------------------------
// A page named by a symbolic link to the user file, or by a second name of
// it: refused as its open error, the user file untouched.

class PageByAnotherName : public ::testing::TestWithParam<bool> {};

TEST_P(PageByAnotherName, OfTheUserFileIsRefused) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard(), "HTML top.htm\r\n");
  const std::string users = bbs.read("USERS.BBS");
  if (GetParam()) {
    fs::create_hard_link(bbs / "USERS.BBS", bbs / "top.htm");
  } else {
    fs::create_symlink("USERS.BBS", bbs / "top.htm");
  }

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open error on top.htm.\n");
  EXPECT_EQ(bbs.read("USERS.BBS"), users);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

INSTANTIATE_TEST_SUITE_P(Links, PageByAnotherName, ::testing::Bool(),
                         [](const auto& param) {
                           return std::string(param.param ? "HardLink" : "SymbolicLink");
                         });

// A file of another file system is another file, whatever its inode
// number: a page on one tmpfs whose inode number is the user file's on
// another is written.

// Makes files beside `name` until one has inode number `wanted`, and
// leaves that one, holding `contents`, at `name`. False when the file
// system's numbers pass `wanted` first.
bool leaveWithInodeNumber(const BbsDirectory& bbs, const std::string& name,
                          const std::string& contents, ino_t wanted) {
  for (int n = 0;; ++n) {
    const std::string made = name + ".made-" + std::to_string(n);
    bbs.write(made, contents);
    const ino_t number = statusOf(bbs / made).st_ino;
    if (number == wanted) {
      fs::rename(bbs / made, bbs / name);
      return true;
    }
    fs::remove(bbs / made);
    if (number > wanted) return false;
  }
}

// Runs the board and expects a run that ends well, the user file at
// `users` as it was, and the files `written` as a run of the same user file
// writes them on a board of its own with `control` (and USERS.BBS beside
// it).
void expectWrittenAsAlone(const BbsDirectory& bbs, const std::string& users,
                          const std::string& control,
                          const std::vector<std::string>& written) {
  const std::string usersBytes = bbs.read(users);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(bbs.read(users), usersBytes);
  BbsDirectory alone;
  alone.write("USERS.BBS", usersBytes);
  alone.write("BRIMLOW.CTL", control);
  for (const std::string& name : written) {
    fs::create_directories((alone / name).parent_path());
  }
  ASSERT_EQ(runProgram(alone, {}).status, 0);
  for (const std::string& name : written) {
    EXPECT_EQ(bbs.read(name), alone.read(name)) << name;
  }
}

TEST(PageOnAnotherFileSystem, WithTheUserFilesInodeNumberIsWritten) {
  BbsDirectory bbs;
  const MountedTmpfs board(bbs.path());
  ASSERT_TRUE(board.mounted());
  const std::string control = "HTML WWW\\TOP.HTM\r\nTITLE Tonight\r\n";
  writeBoard(bbs, smallBoard(), control);
  const MountedTmpfs web(bbs / "WWW");
  ASSERT_TRUE(web.mounted());
  // On the page's file system, last night's page has the user file's
  // inode number.
  ASSERT_TRUE(leaveWithInodeNumber(bbs, "WWW/TOP.HTM", "last night's page",
                                   statusOf(bbs / "USERS.BBS").st_ino));
  ASSERT_NE(statusOf(bbs / "WWW/TOP.HTM").st_dev, statusOf(bbs / "USERS.BBS").st_dev);

  expectWrittenAsAlone(bbs, "USERS.BBS", control, {"WWW/TOP.HTM"});
}

// Likewise an index file: one on the board's file system whose inode
// number is that of the user file on another is the run's own to write.
TEST(IndexFileOnAnotherFileSystem, WithTheUserFilesInodeNumberIsWritten) {
  BbsDirectory bbs;
  const MountedTmpfs board(bbs.path());
  ASSERT_TRUE(board.mounted());
  const MountedTmpfs data(bbs / "DATA");
  ASSERT_TRUE(data.mounted());
  const std::string control = "USERFILE DATA\\USERS.BBS\r\n";
  writeBoard(bbs, smallBoard(), control);
  const std::string usersBytes = bbs.read("USERS.BBS");
  fs::remove(bbs / "USERS.BBS");
  // The user file takes an inode number that the board's file system has
  // yet to give; a file with it is left at an index file's name there, as
  // a killed run leaves one.
  bbs.write("probe", std::string());
  const ino_t probe = statusOf(bbs / "probe").st_ino;
  fs::remove(bbs / "probe");
  for (int n = 0;; ++n) {
    const std::string pad = "DATA/pad-" + std::to_string(n);
    bbs.write(pad, std::string());
    const ino_t padded = statusOf(bbs / pad).st_ino;
    fs::remove(bbs / pad);
    if (padded > probe + 1) break;
  }
  bbs.write("DATA/USERS.BBS", usersBytes);
  ASSERT_TRUE(leaveWithInodeNumber(bbs, "CALLS.BLW", "index records of a killed run",
                                   statusOf(bbs / "DATA/USERS.BBS").st_ino));
  ASSERT_NE(statusOf(bbs / "CALLS.BLW").st_dev, statusOf(bbs / "DATA/USERS.BBS").st_dev);

  expectWrittenAsAlone(bbs, "DATA/USERS.BBS", std::string(),
                       {"BULLET01.ASC", "BULLET01.ANS"});
}

// ---------------------------------------------------------------------------
// The system calls of a run, as strace sees them: each bulletin's temporary
// file is synced to the disk before it is moved over the name, and the
// directory, held open from before the temporary file was made, is synced
// after the move.

// The file descriptor that a traced call returned ("... = 3").
int returnedDescriptor(const std::string& line) {
  const std::size_t equals = line.rfind("= ");
  return equals == std::string::npos ? -1 : std::atoi(line.c_str() + equals + 2);
}

TEST(DurableReplacement, SyncsTheTemporaryFileBeforeTheMoveAndTheDirectoryAfter) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  const fs::path tracePath = bbs.scratch() / "trace";
  StartOptions options;
  options.command = {"strace", "-f", "-qq", "-o", tracePath.string(), "-e",
                     "trace=open,openat,fsync,fdatasync,rename,renameat,renameat2"};
  for (const std::string& word : programCommand()) options.command.push_back(word);
  const ProgramResult result = runAs(bbs, options);
  ASSERT_EQ(result.status, 0) << result.output;

  std::vector<std::string> calls;
  {
    std::ifstream trace(tracePath);
    for (std::string line; std::getline(trace, line);) calls.push_back(line);
  }
  const auto syncOf = [](int fd) { return "fsync(" + std::to_string(fd) + ")"; };
  const auto find = [&](std::size_t from, auto test) {
    for (std::size_t i = from; i < calls.size(); ++i) {
      if (test(calls[i])) return i;
    }
    return calls.size();
  };
  for (const std::string name : {"BULLET01.ASC", "BULLET01.ANS"}) {
    SCOPED_TRACE(name);
    const std::string aside = "\"" + name + ".brimlow-";
    const std::size_t made = find(0, [&](const std::string& call) {
      return call.find(aside) != std::string::npos && call.find("O_EXCL") != std::string::npos;
    });
    ASSERT_LT(made, calls.size()) << "the temporary file was never made";
    const int temporary = returnedDescriptor(calls[made]);
    const std::size_t moved = find(made, [&](const std::string& call) {
      return call.find("rename") != std::string::npos &&
             call.find(aside) != std::string::npos &&
             call.find("\"" + name + "\")") != std::string::npos;
    });
    ASSERT_LT(moved, calls.size()) << "never moved over the name";
    const std::size_t synced = find(made, [&](const std::string& call) {
      return call.find(syncOf(temporary)) != std::string::npos;
    });
    EXPECT_LT(synced, moved) << "the temporary file is synced before the move";
    std::size_t directory = calls.size();
    for (std::size_t i = 0; i < made; ++i) {
      if (calls[i].find("O_DIRECTORY") != std::string::npos) directory = i;
    }
    ASSERT_LT(directory, calls.size()) << "the directory is never opened before the file";
    const std::size_t directorySynced = find(directory, [&](const std::string& call) {
      return call.find(syncOf(returnedDescriptor(calls[directory]))) != std::string::npos;
    });
    // Before anything else is made aside, which might be given the same
    // descriptor.
    const std::size_t next = find(moved + 1, [](const std::string& call) {
      return call.find(".brimlow-") != std::string::npos;
    });
    EXPECT_LT(directorySynced, next) << "the directory is synced after the move";
  }
}

// ---------------------------------------------------------------------------
// Every address space limit, in steps of a page, from one at which the
// program does not start at all up to one at which the run is whole: once
// it starts, each run ends with the memory message of its moment and
// status 1 (never an abort, a signal or a read or write error instead),
// or is the whole run; no temporary file is left, and the console shows
// the steps of a whole run up to where memory ran out.

TEST(MemoryLimit, EndsEveryRunWithTheMemoryMessageOrWritesItWhole) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard(), "HTML\r\n");
  const ProgramResult whole = runProgram(bbs, {});
  ASSERT_EQ(whole.status, 0) << whole.output;
  const std::string noBuffers = "Not enough memory for buffers available.\n";
  const std::string noMemory = "Can't allocate enough memory.\n";

  bool started = false;
  int memoryMessages = 0;
  ProgramResult result;
  for (std::uint64_t kib = 256; kib <= 256 * 1024; kib += 4) {
    StartOptions options;
    options.addressSpaceLimit = kib * 1024;
    result = runAs(bbs, options);
    // Before the program runs, the loader may fail or be killed without a
    // word of the program's.
    if (!started && result.output.empty() &&
        (result.console.empty() || !whole.console.starts_with(result.console))) {
      continue;
    }
    started = true;
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
    EXPECT_TRUE(temporaryFiles(bbs).empty());
    if (result.status == 0) break;
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output == noBuffers || result.output == noMemory) << result.output;
    EXPECT_TRUE(whole.console.starts_with(result.console)) << result.console;
    if (result.output == noBuffers) {
      EXPECT_EQ(result.console, "") << "before the banner";
    }
    ++memoryMessages;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(started) << "the program never started";
  EXPECT_GT(memoryMessages, 0) << "no limit let the program start and run out";
  EXPECT_EQ(result.status, 0) << "no limit was enough for the whole run";
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.console, whole.console);
}

// ---------------------------------------------------------------------------
// A run as root killed in the board account's directory leaves a
// root-owned index file behind: the board account's next run removes it
// and makes it anew, unless it may not even read it.

class RootsLeftover : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBoard(bbs, smallBoard());
    openToAnyone(bbs);
    ASSERT_EQ(::chown(bbs.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(bbs.path().c_str(), 0755), 0);
    bbs.write("CALLS.BLW", std::string("root's records"));
  }
  ProgramResult runAsTheBoard() {
    StartOptions options;
    options.unprivileged = true;
    return runAs(bbs, options);
  }
  BbsDirectory bbs;
};

TEST_F(RootsLeftover, IsRemovedAndMadeAnew) {
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  ASSERT_EQ(::chmod((bbs / "CALLS.BLW").c_str(), 0644), 0);
  const ProgramResult result = runAsTheBoard();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);
  EXPECT_FALSE(bbs.exists("CALLS.BLW"));
}

TEST_F(RootsLeftover, ThatCannotBeReadCountsAsHeld) {
  ASSERT_EQ(::chmod((bbs / "CALLS.BLW").c_str(), 0600), 0);
  const ProgramResult result = runAsTheBoard();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open failure on CALLS.BLW.\n");
  EXPECT_EQ(bbs.read("CALLS.BLW"), "root's records");
}

// ---------------------------------------------------------------------------
// A run as root replaces the board account's bulletins with files the
// board account still owns, so its own runs go on replacing them.

TEST(BulletinOwner, IsGivenBackAfterARunAsRoot) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  openToAnyone(bbs);
  lastNight(bbs);
  ASSERT_EQ(::chown(bbs.path().c_str(), kNobody, kNobody), 0);
  for (const char* name : {"BULLET01.ASC", "BULLET01.ANS"}) {
    ASSERT_EQ(::chown((bbs / name).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod((bbs / name).c_str(), 0640), 0);
  }
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);

  ASSERT_EQ(runProgram(bbs, {}).status, 0);
  for (const char* name : {"BULLET01.ASC", "BULLET01.ANS"}) {
    const struct stat status = statusOf(bbs / name);
    EXPECT_EQ(status.st_uid, kNobody) << name;
    EXPECT_EQ(status.st_gid, kNobody) << name;
    EXPECT_EQ(status.st_mode & 07777, 0640u) << name;
  }
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);

  lastNight(bbs);
  for (const char* name : {"BULLET01.ASC", "BULLET01.ANS"}) {
    ASSERT_EQ(::chown((bbs / name).c_str(), kNobody, kNobody), 0);
  }
  StartOptions options;
  options.unprivileged = true;
  const ProgramResult board = runAs(bbs, options);
  EXPECT_EQ(board.status, 0) << board.output;
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
}

// ---------------------------------------------------------------------------
// Windows: another node's BBS reads the bulletin while the run replaces
// it, holding it open shared for reading and writing but not for deletion,
// so that the new bulletin cannot be moved over it. The run tries again
// until the reader lets go, or after five seconds copies the new bulletin
// into the file the reader holds.

std::vector<std::string> holdOpenCommand() {
  std::vector<std::string> words = programCommand();
  words.back() = (fs::path(words.back()).parent_path() / "brimlow_hold_open.exe").string();
  return words;
}

bool holderBesideTheWindowsProgram() {
  return programIsWindowsBuild() && fs::exists(holdOpenCommand().back());
}

// The holder's options for holding `name` (in the board's directory) for
// `milliseconds`, reporting to hold-report beside the board; `asARun`:
// shared as a live run shares its temporary file.
StartOptions holdingOptions(const std::string& name, int milliseconds,
                            bool asARun = false) {
  StartOptions holding;
  holding.command = holdOpenCommand();
  for (const std::string& word :
       {name, std::to_string(milliseconds), std::string("..\\hold-report")}) {
    holding.command.push_back(word);
  }
  if (asARun) holding.command.push_back("as-a-run");
  return holding;
}

// Waits until the holder has reported that it holds its file.
bool holds(StartedProgram& holder, const fs::path& report) {
  for (int wait = 0; wait < 3000 && !fs::exists(report) && !holder.ended(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(report);
}

const HostRequirement kWindowsHolder(
    "*/HeldOpenBulletin.*:WindowsLeftovers.*:WindowsIndexFiles.*",
    holderBesideTheWindowsProgram,
    "only the Windows program has its sharing modes, and its build its holder");

struct HoldCase {
  const char* name;
  int holdMilliseconds;
  bool copiedIn;  // the reader sees tonight's bulletin through its handle
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

const HoldCase kHolds[] = {
    {"MovedOnceTheReaderLetsGo", 3000, false},
    {"CopiedInAfterFiveSeconds", 9000, true},
};

class HeldOpenBulletin : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HeldOpenBulletin, IsReplacedAfterTheWait) {
  using Clock = std::chrono::steady_clock;
  const HoldCase& c = GetParam();
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  lastNight(bbs);
  const fs::path report = bbs.scratch() / "hold-report";

  StartedProgram holder(bbs, {}, holdingOptions("BULLET01.ASC", c.holdMilliseconds));
  ASSERT_TRUE(holds(holder, report)) << "the holder never held the bulletin";

  StartedProgram run(bbs, {});
  const Clock::time_point started = Clock::now();
  Clock::time_point runEnded{}, holderEnded{};
  while (runEnded == Clock::time_point{} || holderEnded == Clock::time_point{}) {
    if (runEnded == Clock::time_point{} && run.ended()) runEnded = Clock::now();
    if (holderEnded == Clock::time_point{} && holder.ended()) holderEnded = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_LT(Clock::now() - started, std::chrono::seconds(60));
  }
  const ProgramResult result = run.wait();
  EXPECT_EQ(holder.wait().status, 0);
  std::ifstream in(report, std::ios::binary);
  const std::string seen(std::istreambuf_iterator<char>(in), {});

  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
  if (c.copiedIn) {
    EXPECT_LT(runEnded, holderEnded) << "copied in while the reader held it";
    EXPECT_GE(runEnded - started, std::chrono::seconds(5)) << "after five seconds";
    EXPECT_EQ(seen, "held\n" + tonight.plain);
  } else {
    // The move failed while the reader held the file, and the run waited
    // for it instead of writing into the file it held.
    EXPECT_GT(runEnded, holderEnded) << "the run did not wait for the reader";
    EXPECT_EQ(seen, "held\n" + kLastNightsPlain);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, HeldOpenBulletin, ::testing::ValuesIn(kHolds),
    [](const auto& param) { return std::string(param.param.name); });

// While a run waits for the reader to let go of its bulletin it still
// holds its index files, shared for reading alone: a second run started
// meanwhile finds CALLS.BLW held, ends with its open failure and leaves
// it be, and the first writes its bulletins whole.
TEST(WindowsIndexFiles, AreHeldFromASecondRunWhileTheFirstWaits) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  lastNight(bbs);
  const fs::path report = bbs.scratch() / "hold-report";
  StartedProgram holder(bbs, {}, holdingOptions("BULLET01.ASC", 9000));
  ASSERT_TRUE(holds(holder, report)) << "the holder never held the bulletin";

  // Its temporary file stands once the first waits to move it.
  StartedProgram first(bbs, {});
  for (int wait = 0; wait < 3000 && temporaryFiles(bbs).empty() && !first.ended();
       ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(temporaryFiles(bbs).empty()) << "the first run never waited";
  const ProgramResult second = runProgram(bbs, {});
  const ProgramResult result = first.wait();
  EXPECT_EQ(holder.wait().status, 0);

  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, "Open failure on CALLS.BLW.\n");
  EXPECT_TRUE(second.console.ends_with(openFailureNote("CALLS.BLW", "held by another run")))
      << second.console;
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(bbs.read("BULLET01.ASC"), tonight.plain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_FALSE(bbs.exists("CALLS.BLW"));
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

// ---------------------------------------------------------------------------
// A board whose directory has a path of 240 characters, run there: every
// file of the run is written whole, those whose paths or temporary files'
// paths are too long for a plain Windows path included (the page beside
// the bulletins, bulletins in a subdirectory named by PATH).

struct LongBoardCase {
  const char* name;
  std::string control;
  std::string directory;  // below the board's, for the bulletins
  std::vector<std::string> written;  // besides the board's two files
};

void PrintTo(const LongBoardCase& c, std::ostream* os) { *os << c.name; }

const std::string kLongSubdirectory(60, 's');

const LongBoardCase kLongBoards[] = {
    {"BulletinsAndPageInTheBoardsDirectory", "HTML\r\nTITLE Tonight\r\n", "",
     {"BULLET01.ANS", "BULLET01.ASC", "BULLET01.HTM"}},
    {"BulletinsInASubdirectoryBeyondThePlainLimit",
     "PATH " + kLongSubdirectory + "\\BULLET01\r\n", kLongSubdirectory,
     {kLongSubdirectory}},
};

class LongBoardPath : public ::testing::TestWithParam<LongBoardCase> {};

TEST_P(LongBoardPath, IsWrittenWhole) {
  const LongBoardCase& c = GetParam();
  BbsDirectory bbs(240);
  writeBoard(bbs, smallBoard(), c.control);
  const std::string base = c.directory.empty() ? "BULLET01" : c.directory + "/BULLET01";
  if (!c.directory.empty()) fs::create_directory(bbs / c.directory);
  lastNight(bbs, base);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  BbsDirectory alone;
  alone.write("USERS.BBS", usersOf(smallBoard()));
  alone.write("BRIMLOW.CTL", c.control);
  if (!c.directory.empty()) fs::create_directory(alone / c.directory);
  const ProgramResult aloneResult = runProgram(alone, {});
  ASSERT_EQ(aloneResult.status, 0);
  EXPECT_EQ(result.console, aloneResult.console);
  for (const char* extension : {".ASC", ".ANS"}) {
    EXPECT_TRUE(sameBytes(bbs.read(base + extension), alone.read(base + extension)))
        << extension;
  }
  if (c.control.find("HTML") != std::string::npos) {
    EXPECT_EQ(bbs.read("BULLET01.HTM"), alone.read("BULLET01.HTM"));
  }
  std::vector<std::string> entries = c.written;
  entries.insert(entries.end(), {"BRIMLOW.CTL", "USERS.BBS"});
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(bbs.entries(), entries);
  if (!c.directory.empty()) {
    std::vector<std::string> inside;
    for (const auto& entry : fs::directory_iterator(bbs / c.directory)) {
      inside.push_back(entry.path().filename().string());
    }
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::string>{"BULLET01.ANS", "BULLET01.ASC"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, LongBoardPath, ::testing::ValuesIn(kLongBoards),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

namespace brimlow::testing {
namespace {

// ---------------------------------------------------------------------------
// Windows: a leftover temporary file that a live run still holds (shared
// for reading and deletion, as a run shares its own) stays, also once that
// run lets go of it; one that nobody holds goes.

TEST(WindowsLeftovers, AHeldOneOutlivesItsHoldersClose) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  lastNight(bbs);
  const std::string held = "BULLET01.ASC.brimlow-17-00000000deadbeef.tmp";
  const std::string unheld = "BULLET01.ASC.brimlow-18-00000000deadbeef.tmp";
  bbs.write(held, std::string("a live run's part"));
  bbs.write(unheld, std::string("a killed run's part"));
  const fs::path report = bbs.scratch() / "hold-report";

  StartedProgram holder(bbs, {}, holdingOptions(held, 3000, true));
  ASSERT_TRUE(holds(holder, report)) << "the holder never held the leftover";
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_FALSE(holder.ended()) << "the run outlasted the hold";
  EXPECT_EQ(holder.wait().status, 0);

  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(bbs.exists(held)) << "the held leftover went with its holder's close";
  EXPECT_EQ(bbs.read(held), "a live run's part");
  EXPECT_FALSE(bbs.exists(unheld));
}

// ---------------------------------------------------------------------------
// Windows under wine: a POSIX symbolic link at a bulletin's name, which
// the Windows program sees as the file it reaches, stays a link, and the
// file it reaches gets the bulletin.

const HostRequirement kWindowsProgram(
    "WindowsLinkedBulletin.*:WindowsDurable.*:WindowsNames.*", programIsWindowsBuild,
    "these are the Windows program's");

TEST(WindowsLinkedBulletin, StaysALinkAndItsTargetGetsTheBulletin) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  fs::create_directory(bbs.scratch() / "www");
  { std::ofstream(bbs.scratch() / "www" / "top.asc") << kLastNightsPlain; }
  fs::create_symlink("../www/top.asc", bbs / "BULLET01.ASC");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(fs::is_symlink(bbs / "BULLET01.ASC"));
  EXPECT_EQ(fs::read_symlink(bbs / "BULLET01.ASC"), "../www/top.asc");
  std::ifstream in(bbs.scratch() / "www" / "top.asc", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), tonight.plain);
  EXPECT_EQ(bbs.read("BULLET01.ANS"), tonight.coloured);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
}

// ---------------------------------------------------------------------------
// Windows under wine: each bulletin's temporary file is flushed through its
// own handle after it is made and before it is moved over the name, as
// wine's traces of the program's calls show (+relay: the calls of KERNEL32
// and ntdll with their arguments; +file: the names that NtCreateFile is
// given, relative to the held directory, with their disposition).

// The lines of a trace, in order.
std::vector<std::string> linesOf(const std::string& trace) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < trace.size();) {
    std::size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    lines.push_back(trace.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The arguments of a relayed call of `function` ("KERNEL32.WriteFile") on
// this line, without the closing parenthesis; nullopt for any other line.
std::optional<std::string> callOf(const std::string& line, const std::string& function) {
  const std::string mark = ":Call " + function + "(";
  const std::size_t found = line.find(mark);
  if (found == std::string::npos) return std::nullopt;
  const std::size_t from = found + mark.size();
  return line.substr(from, line.find(')', from) - from);
}

// The temporary name that NtCreateFile is given on this line with
// disposition `disposition` (2 creates, 1 opens), or an empty string.
std::string temporaryOpened(const std::string& line, int disposition) {
  const std::size_t found = line.find(":trace:file:NtCreateFile ");
  if (found == std::string::npos ||
      line.find(" disp=" + std::to_string(disposition) + " ") == std::string::npos) {
    return {};
  }
  const std::size_t name = line.find("name=L\"", found);
  if (name == std::string::npos) return {};
  const std::string opened =
      line.substr(name + 7, line.find('"', name + 7) - name - 7);
  return opened.ends_with(".tmp") ? opened : std::string();
}

// Windows: the trailing dots and blanks of a name are no part of it, as
// the system's own calls take names: "HTML PAGE." writes PAGE, whether it
// is new or last night's, and leaves no file of the name as written.
TEST(WindowsNames, ATrailingDotIsNoPartOfTheName) {
  for (const bool lastNights : {false, true}) {
    SCOPED_TRACE(lastNights ? "last night's page" : "a new page");
    BbsDirectory bbs;
    writeBoard(bbs, smallBoard(), "HTML PAGE.\r\n");
    if (lastNights) bbs.write("PAGE", std::string("last night's page"));
    const ProgramResult result = runProgram(bbs, {});
    EXPECT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(bbs.exists("PAGE"));
    EXPECT_TRUE(bbs.read("PAGE").starts_with("<!DOCTYPE html>")) << bbs.read("PAGE");
    EXPECT_FALSE(bbs.exists("PAGE.")) << "the name as written";
    EXPECT_TRUE(temporaryFiles(bbs).empty());
  }
}

TEST(WindowsDurable, EachTemporaryFileIsFlushedBeforeItsMove) {
  BbsDirectory bbs;
  writeBoard(bbs, smallBoard());
  lastNight(bbs);
  StartOptions tracing;
  tracing.environment = {{"WINEDEBUG", "+relay,+file"}};
  StartedProgram run(bbs, {}, tracing);
  const ProgramResult result = run.wait();
  ASSERT_EQ(result.status, 0) << result.output;

  const std::vector<std::string> lines = linesOf(result.console);
  int moved = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string name = temporaryOpened(lines[i], 2);
    if (name.empty()) continue;
    // Its handle is the one of the first write at an offset after it is
    // made (the console's writes take none).
    std::string handle;
    std::size_t next = i + 1;
    for (; next < lines.size() && handle.empty(); ++next) {
      const std::optional<std::string> write = callOf(lines[next], "KERNEL32.WriteFile");
      if (write && !write->ends_with(",00000000")) handle = write->substr(0, write->find(','));
    }
    ASSERT_FALSE(handle.empty()) << name << " was never written";
    // Flushed through that handle, then renamed over the bulletin through
    // the same handle (FileRenameInformation, class 10), never opened again
    // by its name: the handle keeps every other run out until the move.
    bool flushed = false;
    bool reopened = false;
    for (; next < lines.size(); ++next) {
      const std::optional<std::string> flush =
          callOf(lines[next], "KERNEL32.FlushFileBuffers");
      flushed = flushed || (flush && *flush == handle);
      reopened = reopened || temporaryOpened(lines[next], 1) == name;
      const std::optional<std::string> set = callOf(lines[next], "ntdll.NtSetInformationFile");
      if (set && set->ends_with(",0000000a") && set->substr(0, set->find(',')) == handle) {
        break;
      }
    }
    ASSERT_LT(next, lines.size()) << name << " was never moved through its handle";
    EXPECT_TRUE(flushed) << name << " was moved without a flush through its handle " << handle;
    EXPECT_FALSE(reopened) << name << " was opened again before its move";
    ++moved;
  }
  EXPECT_EQ(moved, 2) << "both bulletins written aside and moved";
}

}  // namespace
}  // namespace brimlow::testing

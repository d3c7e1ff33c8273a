// Files dated after January 2038, when a 32-bit time_t runs out: a board
// restored from a backup, or kept on a share whose clock is wrong, may hold
// them. The program never looks at a file's date, so every run must be the
// run of the same board with ordinary dates; a build whose stat, fstat or
// directory lookup cannot represent the date would fail to open the files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/host_only.h"
#include "support/program.h"
#include "support/scratch_directory.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

// Dates the test program itself must be able to set and read back.
bool testProgramHasA64BitTime() { return sizeof(std::time_t) >= 8; }

bool setDate(const fs::path& path, std::int64_t seconds) {
  struct timespec times[2] = {};
  times[0].tv_sec = static_cast<std::time_t>(seconds);
  times[1].tv_sec = static_cast<std::time_t>(seconds);
  return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::int64_t dateOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec);
}

constexpr std::int64_t kYear2100 = 4102444800;  // 2100-01-01 00:00:00 UTC

// Some file systems (ext4 with small inodes, XFS without its big
// timestamps) cut dates off at 2038.
bool temporaryDirectoryKeepsLateDates() {
  if (!testProgramHasA64BitTime()) return false;
  const ScratchDirectory scratch;
  return setDate(scratch.path(), kYear2100) && dateOf(scratch.path()) == kYear2100;
}

const HostRequirement kLateDates(
    "*/FileDates.*", temporaryDirectoryKeepsLateDates,
    "the test program or the temporary directory's file system cannot hold "
    "a date after 2038");

struct DateCase {
  const char* name;
  std::int64_t seconds;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

const DateCase kDates[] = {
    {"LastSecondOf32Bits", 2147483647},    // 2038-01-19 03:14:07 UTC
    {"FirstSecondBeyond32Bits", 2147483648},
    {"Year2100", kYear2100},
    {"BeyondTheUnsigned32Bits", 4294967296},  // 2106-02-07 06:28:16 UTC
};

class FileDates : public ::testing::TestWithParam<DateCase> {};

// Every file and directory the run reads, and the bulletins it replaces,
// dated; the user file spelled in lower case, so that its name is looked up
// in a dated directory.
TEST_P(FileDates, LeaveTheRunAsItIs) {
  const DateCase& c = GetParam();
  BbsDirectory bbs;
  const std::vector<std::uint8_t> users =
      buildUserFile({user("The SysOp", 900, 900, 900), user("Ann", 5, 5, 5),
                     user("Ben", 9, 9, 9)});
  bbs.write("users.bbs", users);
  bbs.write("BRIMLOW.CTL", std::string());
  bbs.write("BULLET01.ASC", std::string("last night\r\n"));
  bbs.write("BULLET01.ANS", std::string("last night\r\n"));
  for (const char* name : {"users.bbs", "BRIMLOW.CTL", "BULLET01.ASC", "BULLET01.ANS"}) {
    ASSERT_TRUE(setDate(bbs / name, c.seconds)) << name;
    ASSERT_EQ(dateOf(bbs / name), c.seconds) << name;
  }
  ASSERT_TRUE(setDate(bbs.path(), c.seconds));

  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.console, kBanner + readingLine("BRIMLOW.CTL") +
                                rankingConsole(3, "without", 1, 2, 2, 2) +
                                "Building Bulletin Files...Done.\r\n");

  ExpectedTable table;
  table.callers = {callersCell(9, "Ben"), callersCell(5, "Ann")};
  table.downloaders = {kilobytesCell(9, "Ben"), kilobytesCell(5, "Ann")};
  table.uploaders = table.downloaders;
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(table));
  EXPECT_EQ(bbs.read("BULLET01.ANS"), ansiBulletin(table, kDefaultEscapes));
  EXPECT_EQ(bbs.read("users.bbs"), std::string(users.begin(), users.end()));
  EXPECT_EQ(dateOf(bbs / "users.bbs"), c.seconds) << "the user file is never written";
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{"BRIMLOW.CTL", "BULLET01.ANS",
                                                     "BULLET01.ASC", "users.bbs"}));
}

INSTANTIATE_TEST_SUITE_P(
    Dates, FileDates, ::testing::ValuesIn(kDates),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

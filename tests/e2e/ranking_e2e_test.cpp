// The ranking through the real program: sizing, the console texts of the
// passes, the index files it leaves when the run ends early, and how it
// treats the user file and the names it finds in the BBS directory.
//
// A normal run deletes the index files. To look at them, a test makes the
// plain bulletin fail after the ranking (BULLET01.ASC is a link to
// /dev/full): the run then ends with a write error and leaves the three
// index files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The figures, in the order calls, downloads, uploads, are higher than those of the other users in
// most boards here. If this record were ranked without -S, it would lead the lists and the
// comparisons would fail.
TestUser sysOp() { return user("The SysOp", 900, 800, 700); }

// The same record `count` times.
Bytes repeated(const TestUser& u, std::size_t count) {
  // The record is encoded once and appended count times. The space is reserved first because the
  // largest case, 65548 records of 158 bytes, comes to about 10 MB. A count of 0 gives an empty
  // file.
  const auto record = encodeUserRecord(u);
  Bytes file;
  file.reserve(count * record.size());
  for (std::size_t i = 0; i < count; ++i) {
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

// A BBS directory with the user file and an empty control file.
void writeBoard(const BbsDirectory& bbs, const Bytes& users) {
  // The control file is empty but present, so the run gets past reading it and gets no settings
  // from it.
  bbs.write("USERS.BBS", users);
  bbs.write("BRIMLOW.CTL", std::string());
}

// What the console shows before the sizing line. Tests compare it whole or use its length to skip
// to the text that follows.
const std::string kRunStart = kBanner + readingLine("BRIMLOW.CTL");

// Runs the program so that it fails on the plain bulletin, and returns the result with the index
// files still in place. The checks in here are EXPECT because ASSERT cannot be used in a function
// that returns a value.
ProgramResult runKeepingIndexFiles(const BbsDirectory& bbs,
                                   const std::vector<std::string>& arguments) {
  // An earlier run on the same board may have left a bulletin, and create_symlink fails on an
  // existing name. Removing a missing file is no error.
  fs::remove(bbs / "BULLET01.ASC");
  fs::create_symlink("/dev/full", bbs / "BULLET01.ASC");
  ProgramResult result = runProgram(bbs, arguments);
  // Removes the link itself, not the device it points to.
  fs::remove(bbs / "BULLET01.ASC");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Write Error on BULLET01.ASC.\n");
  return result;
}

TEST(RankingRun, ConsoleShowsEveryStepOfThePasses) {
  BbsDirectory bbs;
  // Three users have calls (5, 9, 1), two have downloads (Ben 4, Cy 1) and two have uploads (Ann
  // 3, Cy 1). These are the 3, 2 and 2 expected from the passes below; the SysOp is counted among
  // the 4 records but not ranked.
  const Bytes users = buildUserFile(
      {sysOp(), user("Ann", 5, 0, 3), user("Ben", 9, 4, 0), user("Cy", 1, 1, 1)});
  writeBoard(bbs, users);

  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.console,
            kRunStart +
                rankingConsole(4, "without", 1, 3, 2, 2) +
                "Building Bulletin Files...Done.\r\n");
  // The directory must hold both bulletins and none of the three index files after a normal run.
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{
                               "BRIMLOW.CTL", "BULLET01.ANS", "BULLET01.ASC",
                               "USERS.BBS"}));
  // read() gives characters, so they are turned back into bytes for the comparison with what was
  // written.
  const std::string after = bbs.read("USERS.BBS");
  EXPECT_EQ(Bytes(after.begin(), after.end()), users)
      << "the user file is only read";
}

// The sizing text must follow the run start directly; callersLine may stand anywhere in the
// console.
struct SysOpCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string sizing;
  std::string callersLine;
};

// The sizing line counts the records, so it says 3 users with or without -S. The callers line
// counts the ranked users, so it goes from 2 to 3 when the SysOp is included.
TEST(RankingRun, SizingNamesWhetherTheSysOpIsIncluded) {
  const SysOpCase cases[] = {
      {"WithoutS", {}, "Allocating Space for 3 users without SysOp.\n\r",
       "\rProcessing Callers          2 Users Processed.\r\n"},
      {"WithS", {"-S"}, "Allocating Space for 3 users with SysOp.\n\r",
       "\rProcessing Callers          3 Users Processed.\r\n"},
      {"WithLowerCaseS", {"-s"}, "Allocating Space for 3 users with SysOp.\n\r",
       "\rProcessing Callers          3 Users Processed.\r\n"},
  };
  for (const SysOpCase& c : cases) {
    BbsDirectory bbs;
    writeBoard(bbs, buildUserFile({sysOp(), user("Ann", 5, 5, 5),
                                   user("Ben", 9, 9, 9)}));
    const ProgramResult result = runProgram(bbs, c.arguments);
    EXPECT_EQ(result.status, 0) << c.name << ": " << result.output;
    EXPECT_EQ(result.console.substr(kRunStart.size(), c.sizing.size()), c.sizing)
        << c.name;
    EXPECT_NE(result.console.find(c.callersLine), std::string::npos) << c.name;
  }
}

// The file is records times 158 bytes plus extraBytes. With 0 and 157 it is one byte short of a
// first record.
struct RefusedSizeCase {
  const char* name;
  std::size_t records;     // whole records of an eligible user
  std::size_t extraBytes;  // then this many bytes of a partial record
  std::string sizing;
};

void PrintTo(const RefusedSizeCase& c, std::ostream* os) { *os << c.name; }

class RankingRefusesSize : public ::testing::TestWithParam<RefusedSizeCase> {};

// The largest accepted table, 10922 records, is covered by FullTableOf10922RecordsIsRanked; here
// 10923 is the first size refused. The console is compared whole, so no pass may have begun.
TEST_P(RankingRefusesSize, CannotAllocate) {
  const RefusedSizeCase& c = GetParam();
  Bytes users = repeated(user("Busy Bee", 3, 3, 3), c.records);
  // Filler that never completes a record; its value does not matter to the count.
  users.insert(users.end(), c.extraBytes, 0x41);
  BbsDirectory bbs;
  writeBoard(bbs, users);
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Can't allocate enough memory.\n");
  EXPECT_EQ(result.console, kRunStart + c.sizing);
  // No index file may stay behind after the refusal.
  EXPECT_EQ(bbs.entries(),
            (std::vector<std::string>{"BRIMLOW.CTL", "USERS.BBS"}));
}

// Every record would be eligible, so a count cut to 16 bits (65548 read as
// 12) would be ranked instead of refused.
INSTANTIATE_TEST_SUITE_P(
    UserFiles, RankingRefusesSize,
    ::testing::Values(
        RefusedSizeCase{"EmptyFile", 0, 0,
                        "Allocating Space for 0 users without SysOp.\n\r"
                        "USERS.BBS holds no whole record of 158 bytes.\n\r"},
        RefusedSizeCase{"OneByteShortOfARecord", 0, 157,
                        "Allocating Space for 0 users without SysOp.\n\r"
                        "USERS.BBS holds no whole record of 158 bytes.\n\r"},
        RefusedSizeCase{"OneRecordTooMany", 10923, 0,
                        "Allocating Space for 10923 users without SysOp.\n\r"},
        RefusedSizeCase{"CountBeyond16Bits", 65536 + 12, 0,
                        "Allocating Space for 65548 users without SysOp.\n\r"}),
    [](const auto& param) { return std::string(param.param.name); });

// With the SysOp as the only record and no -S, each pass handles 0 users. The run still succeeds
// and writes its bulletins.
TEST(RankingRun, OneRecordWithoutSysOpRanksNobody) {
  BbsDirectory bbs;
  writeBoard(bbs, buildUserFile({sysOp()}));
  const std::string passes =
      rankingConsole(1, "without", 1, 0, 0, 0);

  const ProgramResult normal = runProgram(bbs, {});
  EXPECT_EQ(normal.status, 0) << normal.output;
  EXPECT_EQ(normal.console,
            kRunStart + passes + "Building Bulletin Files...Done.\r\n");

  // A second run on the same board; the helper first removes the bulletin that the normal run
  // left.
  const ProgramResult kept = runKeepingIndexFiles(bbs, {});
  // "Done." is missing because the write error ends the run inside the bulletin step.
  EXPECT_EQ(kept.console, kRunStart + passes + "Building Bulletin Files...");
  for (const char* name : {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"}) {
    // file_size throws on a missing file, so existence is asserted first. An index without users
    // is an empty file, not an absent one.
    ASSERT_TRUE(bbs.exists(name)) << name;
    EXPECT_EQ(fs::file_size(bbs / name), 0u) << name;
  }
}

TEST(RankingRun, OneEligibleUserGivesOneRecordPerIndex) {
  BbsDirectory bbs;
  // The three figures show the byte order, low byte first: 300 is 0x012C and is stored as 2C 01,
  // 65535 as FF FF, and 1 as 01 00.
  writeBoard(bbs, buildUserFile({sysOp(), user("Only One", 300, 65535, 1)}));
  runKeepingIndexFiles(bbs, {});
  // Spelled out by hand rather than with indexBytes: 2 bytes of statistic, 8 of name, 27 blanks
  // and a closing zero byte make 38. The explicit length 10 is needed because the uploads literal
  // contains a zero byte, where a plain C string would end.
  EXPECT_EQ(bbs.read("CALLS.BLW"),
            std::string("\x2C\x01Only One", 10) + std::string(27, ' ') + '\0');
  EXPECT_EQ(bbs.read("DNLDS.BLW"),
            std::string("\xFF\xFFOnly One", 10) + std::string(27, ' ') + '\0');
  EXPECT_EQ(bbs.read("UPLDS.BLW"),
            std::string("\x01\x00Only One", 10) + std::string(27, ' ') + '\0');
}

// Ann has 0 uploads, so she is left out of that index but stays in the other two. The uploaders
// line must count 1 user accordingly.
TEST(RankingRun, UserMissingFromUploadsOnlyForNeverUploading) {
  BbsDirectory bbs;
  writeBoard(bbs, buildUserFile({sysOp(), user("Ann", 40, 30, 0),
                                 user("Ben", 20, 10, 5)}));
  const ProgramResult result = runKeepingIndexFiles(bbs, {});
  EXPECT_EQ(bbs.read("CALLS.BLW"), indexBytes(40, "Ann") + indexBytes(20, "Ben"));
  EXPECT_EQ(bbs.read("DNLDS.BLW"), indexBytes(30, "Ann") + indexBytes(10, "Ben"));
  EXPECT_EQ(bbs.read("UPLDS.BLW"), indexBytes(5, "Ben"));
  EXPECT_NE(result.console.find("\rProcessing Uploaders        1 Users Processed.\r\n\r\n"),
            std::string::npos);
}

// A sort that does not keep equal entries in order would mix the names. The calls column has two
// groups of ties, the downloads column is one single tie of thirty.
TEST(RankingRun, EqualStatisticsStayInFileOrder) {
  std::vector<TestUser> users = {sysOp()};
  auto nameOf = [](unsigned i) {
    char name[16];
    std::snprintf(name, sizeof name, "Equal %02u", i);
    return std::string(name);
  };
  // Thirty users; calls alternate 7 and 4, downloads are all 2.
  for (unsigned i = 1; i <= 30; ++i) {
    users.push_back(user(nameOf(i), i % 2 ? 7 : 4, 2, 0));
  }
  BbsDirectory bbs;
  writeBoard(bbs, buildUserFile(users));
  runKeepingIndexFiles(bbs, {});

  std::string calls, downloads;
  // Users 01, 03 and so on to 29 have 7 calls and come first, then 02, 04 and so on to 30 with 4.
  // Inside each group the record order stays.
  for (unsigned i = 1; i <= 30; i += 2) calls += indexBytes(7, nameOf(i));
  for (unsigned i = 2; i <= 30; i += 2) calls += indexBytes(4, nameOf(i));
  for (unsigned i = 1; i <= 30; ++i) downloads += indexBytes(2, nameOf(i));
  EXPECT_EQ(bbs.read("CALLS.BLW"), calls);
  EXPECT_EQ(bbs.read("DNLDS.BLW"), downloads);
  // No one has uploaded, so the index is there but empty.
  EXPECT_EQ(bbs.read("UPLDS.BLW"), "");
}

TEST(RankingRun, PartialRecordAtTheEndIsIgnored) {
  Bytes users = buildUserFile({sysOp(), user("Ann", 5, 5, 5), user("Ben", 6, 6, 6)});
  const auto tail = encodeUserRecord(user("Tail End", 60000, 60000, 60000));
  // One byte is dropped from the last record. Its figures of 60000 would put it at the top of each
  // index if the program took it for a whole record.
  users.insert(users.end(), tail.begin(), tail.end() - 1);  // 157 bytes
  BbsDirectory bbs;
  writeBoard(bbs, users);

  const ProgramResult result = runKeepingIndexFiles(bbs, {});
  // rfind with position 0 can match at the start alone, so a result of 0 means that the text
  // begins with this line.
  EXPECT_EQ(result.console.substr(kRunStart.size()).rfind(
                "Allocating Space for 3 users without SysOp.\n\r", 0),
            0u);
  const std::string expected = indexBytes(6, "Ben") + indexBytes(5, "Ann");
  EXPECT_EQ(bbs.read("CALLS.BLW"), expected);
  EXPECT_EQ(bbs.read("DNLDS.BLW"), expected);
  EXPECT_EQ(bbs.read("UPLDS.BLW"), expected);
}

// The largest table: 10922 records, all ranked with -S. Every index file
// must hold each eligible user once, largest first, equal statistics in
// record order, each record with its own user's name: names are fetched
// from offsets far beyond 16 bits.
TEST(RankingRun, FullTableOf10922RecordsIsRanked) {
  constexpr unsigned kRecords = 10922;
  auto nameOf = [](unsigned i) {
    // Five digits give each name the same length, so the check below can cut the record number
    // from a fixed place.
    char name[16];
    std::snprintf(name, sizeof name, "User %05u", i);
    return std::string(name);
  };
  // Gives 1 to 1000, never 0, so each record is a caller; user 1 gets 7919 % 1000 + 1 = 920. With
  // 10922 users and at most 1000 different values there are many ties.
  auto calls = [](unsigned i) { return static_cast<std::uint16_t>(i * 7919 % 1000 + 1); };
  // 31 and 500 share no factor, so the result is 0 exactly when i is a multiple of 500. Those
  // users must be missing from the downloads index.
  auto downloads = [](unsigned i) { return static_cast<std::uint16_t>(i * 31 % 500); };
  // Each third user has no uploads; the others get 1 to 50, which makes long runs of equal
  // statistics.
  auto uploads = [](unsigned i) {
    return static_cast<std::uint16_t>(i % 3 == 0 ? 0 : i % 50 + 1);
  };
  std::vector<TestUser> users;
  for (unsigned i = 1; i <= kRecords; ++i) {
    users.push_back(user(nameOf(i), calls(i), downloads(i), uploads(i)));
  }
  BbsDirectory bbs;
  writeBoard(bbs, buildUserFile(users));

  const ProgramResult result = runKeepingIndexFiles(bbs, {"-S"});
  EXPECT_EQ(result.console.substr(kRunStart.size()).rfind(
                "Allocating Space for 10922 users with SysOp.\n\r"
                "Allocated 66K bytes for buffers and sort.\n\r\n\r",
                0),
            0u);
  // All 10922 records count as callers, because -S includes the first one and no calls figure is
  // 0.
  EXPECT_NE(result.console.find("\rProcessing Callers      10922 Users Processed.\r\n"),
            std::string::npos);

  // The lambdas above capture nothing, so they convert to plain function pointers; the unary plus
  // below makes that conversion explicit.
  struct Column {
    const char* file;
    std::uint16_t (*statistic)(unsigned);
  };
  const Column columns[] = {{"CALLS.BLW", +calls},
                            {"DNLDS.BLW", +downloads},
                            {"UPLDS.BLW", +uploads}};
  for (const Column& column : columns) {
    SCOPED_TRACE(column.file);
    unsigned eligible = 0;
    for (unsigned i = 1; i <= kRecords; ++i) eligible += column.statistic(i) != 0;
    const std::string index = bbs.read(column.file);
    // Must hold before the loop: it makes the size a multiple of 38, so each step reads one whole
    // record. For calls that is 10922 * 38 = 415036 bytes.
    ASSERT_EQ(index.size(), eligible * 38u);

    // Record numbers start at 1, hence one extra element. A user listed twice could hide a missing
    // one, which the size check alone would not show.
    std::vector<bool> seen(kRecords + 1, false);
    unsigned lastRecord = 0;
    // The largest 16-bit value, so the first record passes the order check whatever its statistic.
    std::uint16_t lastStatistic = 65535;
    for (std::size_t at = 0; at < index.size(); at += 38) {
      // The name starts after the 2 statistic bytes, and "User " takes 5 more, so the digits start
      // at offset 7.
      const unsigned number =
          static_cast<unsigned>(std::stoul(index.substr(at + 7, 5)));
      // The range is asserted before the number is used as an index into seen.
      ASSERT_GE(number, 1u);
      ASSERT_LE(number, kRecords);
      const std::uint16_t statistic = column.statistic(number);
      // Rebuilds the record from the number in the name, so a statistic stored beside another
      // user's name fails here.
      ASSERT_EQ(index.substr(at, 38), indexBytes(statistic, nameOf(number)))
          << "rank " << at / 38 + 1;
      ASSERT_FALSE(seen[number]) << "record " << number << " twice";
      seen[number] = true;
      ASSERT_LE(statistic, lastStatistic) << "rank " << at / 38 + 1;
      // Record numbers must rise among equal statistics; when the statistic drops, the number may
      // start lower again.
      if (statistic == lastStatistic) {
        ASSERT_GT(number, lastRecord) << "equal statistics out of file order";
      }
      lastStatistic = statistic;
      lastRecord = number;
    }
  }
}

TEST(RankingRun, OldLongerIndexFilesAreEmptied) {
  BbsDirectory bbs;
  writeBoard(bbs, buildUserFile({sysOp(), user("Ann", 5, 5, 5), user("Ben", 6, 6, 6)}));
  // The new content is 2 * 38 = 76 bytes. The old files have 760, 119 and 76 bytes, so they are
  // longer, longer and not a multiple of 38, and just as long. Writing over them without emptying
  // them would leave old letters at the end of the first two.
  bbs.write("CALLS.BLW", std::string(20 * 38, 'X'));
  bbs.write("DNLDS.BLW", std::string(3 * 38 + 5, 'Y'));
  bbs.write("UPLDS.BLW", std::string(2 * 38, 'Z'));

  runKeepingIndexFiles(bbs, {});
  const std::string expected = indexBytes(6, "Ben") + indexBytes(5, "Ann");
  EXPECT_EQ(bbs.read("CALLS.BLW"), expected);
  EXPECT_EQ(bbs.read("DNLDS.BLW"), expected);
  EXPECT_EQ(bbs.read("UPLDS.BLW"), expected);
}

// consoleEnd is compared with the tail of the console. indexLeft names the index files that passes
// before the refusal have finished.
struct LinkCase {
  const char* name;
  const char* link;
  bool targetExists;
  std::string message;
  std::string consoleEnd;
  std::vector<std::string> indexLeft;  // written before the refusal
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class RankingRefusesLink : public ::testing::TestWithParam<LinkCase> {};

// Checks that the program neither writes through the link nor replaces it. With the link at
// uploads the calls and downloads passes come first, so their two files stay on disk.
TEST_P(RankingRefusesLink, AtAnIndexFileAndLeavesTheTarget) {
  const LinkCase& c = GetParam();
  BbsDirectory bbs;
  writeBoard(bbs, buildUserFile({sysOp(), user("Ann", 5, 5, 5)}));
  const std::string notes = "SysOp notes: keep this file.\r\n";
  if (c.targetExists) bbs.write("notes.txt", notes);
  // Creating the link works without its target, which is how the dangling case is made.
  fs::create_symlink("notes.txt", bbs / c.link);

  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, c.message);
  // Guards the subtraction below, which would wrap around if the console were shorter than the
  // expected end.
  ASSERT_GE(result.console.size(), c.consoleEnd.size());
  EXPECT_EQ(result.console.substr(result.console.size() - c.consoleEnd.size()),
            c.consoleEnd);

  // symlink_status looks at the link itself; status would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(bbs / c.link)));
  if (c.targetExists) {
    EXPECT_EQ(bbs.read("notes.txt"), notes);
  } else {
    // Opening a dangling link with the right to create would bring the target into being, so its
    // absence shows that the link was not followed.
    EXPECT_FALSE(bbs.exists("notes.txt"));
  }
  for (const std::string& name : c.indexLeft) {
    EXPECT_EQ(bbs.read(name), indexBytes(5, "Ann")) << name;
  }
  // The run must stop before the bulletin step.
  EXPECT_FALSE(bbs.exists("BULLET01.ASC"));
}

INSTANTIATE_TEST_SUITE_P(
    Links, RankingRefusesLink,
    ::testing::Values(
        // CALLS.BLW, the board's lock, is opened before the user file.
        LinkCase{"LinkAtCallsToAFile", "CALLS.BLW", true,
                 "Open failure on CALLS.BLW.\n",
                 readingLine("BRIMLOW.CTL") +
                     openFailureNote("CALLS.BLW", "a link stands there"), {}},
        LinkCase{"DanglingLinkAtCalls", "CALLS.BLW", false,
                 "Open failure on CALLS.BLW.\n",
                 readingLine("BRIMLOW.CTL") +
                     openFailureNote("CALLS.BLW", "a link stands there"), {}},
        LinkCase{"LinkAtUploads", "UPLDS.BLW", true,
                 "Open failure on UPLDS.BLW.\n",
                 "\rProcessing Uploaders    (Sorting)" +
                     openFailureNote("UPLDS.BLW", "a link stands there"),
                 {"CALLS.BLW", "DNLDS.BLW"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RankingUserFile, MissingUserFileCannotBeOpened) {
  BbsDirectory bbs;
  bbs.write("BRIMLOW.CTL", std::string());
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open failure on USERS.BBS.\n");
  EXPECT_EQ(result.console, kRunStart + openFailureNote("USERS.BBS", "no such file"));
  // CALLS.BLW is opened before the user file, so this also checks that the failed run does not
  // leave it behind.
  EXPECT_EQ(bbs.entries(), std::vector<std::string>{"BRIMLOW.CTL"});
}

// The program looks for USERS.BBS and must accept the name in lower case. The listing checks that
// it neither renames the file nor adds a second one in capitals.
TEST(RankingUserFile, LowerCaseNameIsFoundAndLeftUnchanged) {
  BbsDirectory bbs;
  const Bytes users = buildUserFile({sysOp(), user("Lower Case", 12, 3, 4)});
  bbs.write("users.bbs", users);
  bbs.write("BRIMLOW.CTL", std::string());

  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.console.substr(kRunStart.size()).rfind(
                "Allocating Space for 2 users without SysOp.\n\r", 0),
            0u);
  // The user's name in the bulletin shows that the records were really read from the lower-case
  // file.
  EXPECT_NE(bbs.read("BULLET01.ASC").find("Lower Case"), std::string::npos);
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{
                               "BRIMLOW.CTL", "BULLET01.ANS", "BULLET01.ASC",
                               "users.bbs"}));
  const std::string after = bbs.read("users.bbs");
  EXPECT_EQ(Bytes(after.begin(), after.end()), users);
}

}  // namespace
}  // namespace brimlow::testing

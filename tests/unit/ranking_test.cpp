// The three ranking passes on the fake host: sizing, the console texts,
// the index files in rank order, and a user file that changes while the
// passes read it. Whole runs that fail in a pass are rows of the table in
// fault_injection_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rank/ranking.h"
#include "support/expected.h"
#include "support/fake_host.h"
#include "support/ranking_bench.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

// The SysOp's record, left out unless the SysOp is included.
TestUser sysOp() { return user("The SysOp", 900, 800, 700); }

// The bench with a board of 158-byte records put in place.
struct BoardBench : RankingBench {
  void writeUsers(const std::vector<TestUser>& users) {
    // Records are numbered from 1 in the order given, so the first user passed takes the SysOp's
    // place.
    files.addFile("USERS.BBS", buildUserFile(users));
  }
};

// Inherits the bench so that tests reach its files, settings and console directly, with a new
// bench for each test. Tests that loop over a table make a BoardBench per case instead.
class RankingTest : public ::testing::Test, protected BoardBench {};

struct CompareCase {
  const char* name;
  std::uint16_t a;
  std::uint16_t b;
  // The exact value, not just its sign: -1 puts `a` first.
  int expected;
};

TEST(CompareRankEntries, LargerStatisticComesFirst) {
  // The last row guards the unsigned comparison: read as a signed 16-bit number, 40000 would be
  // -25536 and would sort after 30000.
  const CompareCase cases[] = {
      {"Larger", 5, 3, -1},          {"Smaller", 3, 5, 1},
      {"Equal", 4, 4, 0},            {"LargestAgainstZero", 65535, 0, -1},
      {"ZeroAgainstLargest", 0, 65535, 1},
      {"AboveSigned16Bits", 40000, 30000, -1},
  };
  for (const CompareCase& c : cases) {
    RankEntry a;
    a.statistic = c.a;
    // The two offsets differ in every case, so the 0 expected for equal statistics shows that the
    // offset takes no part. Ties are left to the order of the sort.
    a.setOffset(158);
    RankEntry b;
    b.statistic = c.b;
    b.setOffset(0x12345678);
    EXPECT_EQ(compareRankEntries(a, b), c.expected) << c.name;
  }
}

// The passes' sort against std::stable_sort by compareRankEntries, the
// order the rankings are defined by: tables of one entry and more, with
// statistics that differ only in their low byte, only in their high one,
// all equal, and spread over the whole range with many ties; the offsets
// tell the entries apart.
template <typename Entry>
void expectSortedAsStableSortDoes(std::uint32_t range, std::size_t entries,
                                  std::uint32_t seed) {
  std::vector<Entry> table(entries);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < entries; ++i) {
    state = state * 1103515245u + 12345u;
    table[i].statistic = static_cast<decltype(table[i].statistic)>((state >> 8) % range);
    if (range == 0x100 * 7) table[i].statistic = static_cast<std::uint16_t>(table[i].statistic & 0xFF00);
    table[i].setOffset(static_cast<std::uint32_t>(i * 158));
  }
  std::vector<Entry> expected = table;
  std::stable_sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) {
    return compareRankEntries(a, b) < 0;
  });
  sortRankEntries(table.data(), table.size());
  for (std::size_t i = 0; i < entries; ++i) {
    ASSERT_EQ(table[i].statistic, expected[i].statistic) << "entry " << i << " of " << entries;
    ASSERT_EQ(table[i].offset(), expected[i].offset()) << "entry " << i << " of " << entries;
  }
}

TEST(SortRankEntries, SortsAsAStableSortLargestFirst) {
  for (std::size_t entries : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7},
                              std::size_t{1000}, std::size_t{10922}}) {
    expectSortedAsStableSortDoes<RankEntry>(0x100, entries, 1);       // low bytes only
    expectSortedAsStableSortDoes<RankEntry>(0x100 * 7, entries, 2);   // high bytes only
    expectSortedAsStableSortDoes<RankEntry>(1, entries, 3);           // all equal
    expectSortedAsStableSortDoes<RankEntry>(65536, entries, 4);
    expectSortedAsStableSortDoes<RankEntry>(30, entries, 5);          // many ties
    expectSortedAsStableSortDoes<WideRankEntry>(4000000000u, entries, 6);
    expectSortedAsStableSortDoes<WideRankEntry>(30, entries, 7);
  }
}

TEST_F(RankingTest, ConsoleShowsSizingMemoryAndEachPass) {
  // Ann has no downloads and Ben no uploads, so the passes process 2, 1 and 1 users.
  writeUsers({sysOp(), user("Ann", 5, 0, 3), user("Ben", 9, 4, 0)});
  ASSERT_TRUE(rank()) << output.text;
  EXPECT_EQ(console.text,
            rankingConsole(3, "without", 1, 2, 1, 1));
  EXPECT_EQ(output.text, "");
  // A successful ranking leaves the user file and the three index files open for its caller, each
  // index file positioned at its end.
  EXPECT_NE(ranking.userFile, nullptr);
  for (RankCategory category : kRankCategories) {
    ASSERT_NE(ranking.index.files[indexOf(category)], nullptr);
    EXPECT_TRUE(ranking.index.at(indexOf(category)).atEnd());
  }
}

TEST_F(RankingTest, WithSysOpCountsTheSameRecordsAndRanksRecordOne) {
  settings.includeSysOp = true;
  writeUsers({sysOp(), user("Ann", 5, 0, 3), user("Ben", 9, 4, 0)});
  ASSERT_TRUE(rank()) << output.text;
  EXPECT_EQ(console.text.rfind("Allocating Space for 3 users with SysOp.\n\r", 0),
            0u)
      << console.text;
  EXPECT_NE(console.text.find("\rProcessing Callers          3 Users Processed.\r\n"),
            std::string::npos);
  EXPECT_EQ(ranking.entryCount, (std::array<std::uint16_t, kRankingCount>{3, 2, 2}));
  EXPECT_EQ(index("CALLS.BLW"), indexBytes(900, "The SysOp") +
                                    indexBytes(9, "Ben") + indexBytes(5, "Ann"));
}

struct MemoryCase {
  const char* name;
  std::size_t records;
  const char* report;
};

// The figure is the table's bytes (six a record) divided by 1000, plus 1.
TEST(RankingMemoryFigure, IsTheTableSizeInThousandsPlusOne) {
  // The division drops the remainder: 166 records take 996 bytes, giving 0 + 1, and 167 take 1002,
  // giving 1 + 1. The last row is the largest table that stays below 65536 bytes: 10922 records
  // take 65532, giving 65 + 1, and one more would take 65538.
  const MemoryCase cases[] = {
      {"OneRecord", 1, "Allocated 1K bytes for buffers and sort.\n\r\n\r"},
      {"996Bytes", 166, "Allocated 1K bytes for buffers and sort.\n\r\n\r"},
      {"1002Bytes", 167, "Allocated 2K bytes for buffers and sort.\n\r\n\r"},
      {"6000Bytes", 1000, "Allocated 7K bytes for buffers and sort.\n\r\n\r"},
      {"FullTable", 10922, "Allocated 66K bytes for buffers and sort.\n\r\n\r"},
  };
  for (const MemoryCase& c : cases) {
    BoardBench bench;
    // Nobody here has a statistic to rank, so the figure must come from the number of records and
    // not from the number ranked.
    bench.writeUsers(std::vector<TestUser>(c.records, user("Idle", 0, 0, 0)));
    ASSERT_TRUE(bench.rank()) << c.name << ": " << bench.output.text;
    const std::string sizing = "Allocating Space for " +
                               std::to_string(c.records) +
                               " users without SysOp.\n\r";
    // Compares just the start of the console, since the texts of the passes follow.
    EXPECT_EQ(bench.console.text.substr(0, sizing.size() + std::strlen(c.report)),
              sizing + c.report)
        << c.name;
  }
}

TEST_F(RankingTest, IndexFilesHoldEveryRankedUserInRankOrder) {
  // The first flag set must hold 0x02: Gina lacks it, Eve is deleted and
  // Frank's level is below the minimum, so none of them is ranked anywhere.
  settings.flagMasks[0] = 0x02;
  writeUsers({
      sysOp().withFlags(0x02),
      user("Alice", 5, 300, 0).withFlags(0x02),
      user("Bob", 12, 7, 40).withFlags(0x03),
      user("Carol", 65535, 0, 2).withFlags(0x02),
      user("Dave", 1, 65535, 40).withFlags(0xFF),
      user("Eve", 99, 99, 99).deleted().withFlags(0x02),
      user("Frank", 50, 50, 50).withSecurity(4).withFlags(0x02),
      user("Gina", 60, 60, 60).withFlags(0x01),
  });
  ASSERT_TRUE(rank()) << output.text;

  EXPECT_EQ(index("CALLS.BLW"), indexBytes(65535, "Carol") +
                                    indexBytes(12, "Bob") +
                                    indexBytes(5, "Alice") +
                                    indexBytes(1, "Dave"));
  EXPECT_EQ(index("DNLDS.BLW"), indexBytes(65535, "Dave") +
                                    indexBytes(300, "Alice") +
                                    indexBytes(7, "Bob"));
  EXPECT_EQ(index("UPLDS.BLW"), indexBytes(40, "Bob") + indexBytes(40, "Dave") +
                                    indexBytes(2, "Carol"));
  EXPECT_EQ(ranking.entryCount, (std::array<std::uint16_t, kRankingCount>{4, 3, 3}));
}

TEST_F(RankingTest, EqualStatisticsKeepFileOrder) {
  // Forty users, enough that an unstable sort would mix them up: calls
  // alternate 5 and 3, everyone has downloaded 9, uploads run 1, 2, 3, 0.
  std::vector<TestUser> users = {sysOp()};
  // User i has record i + 1, after the SysOp's, so a rising i is file order.
  for (std::uint16_t i = 1; i <= 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Tie %02u", unsigned{i});
    users.push_back(user(name, i % 2 ? 5 : 3, 9,
                         static_cast<std::uint16_t>(i % 4)));
  }
  writeUsers(users);
  ASSERT_TRUE(rank()) << output.text;

  auto nameOf = [](unsigned i) {
    char name[16];
    std::snprintf(name, sizeof name, "Tie %02u", i);
    return std::string(name);
  };
  std::string calls, downloads, uploads;
  // The odd numbers have 5 calls and come first, then the even ones with 3, each group in rising
  // order.
  for (unsigned i = 1; i <= 40; i += 2) calls += indexBytes(5, nameOf(i));
  for (unsigned i = 2; i <= 40; i += 2) calls += indexBytes(3, nameOf(i));
  for (unsigned i = 1; i <= 40; ++i) downloads += indexBytes(9, nameOf(i));
  // User i has i % 4 uploads, so the group for 3 is users 3, 7 up to 39, then 2, 6 up to 38, then
  // 1, 5 up to 37. Users 4, 8 up to 40 have none and are missing from the file.
  for (std::uint16_t k : {std::uint16_t{3}, std::uint16_t{2}, std::uint16_t{1}}) {
    for (unsigned i = k; i <= 40; i += 4) uploads += indexBytes(k, nameOf(i));
  }
  EXPECT_EQ(index("CALLS.BLW"), calls);
  EXPECT_EQ(index("DNLDS.BLW"), downloads);
  EXPECT_EQ(index("UPLDS.BLW"), uploads);
}

TEST_F(RankingTest, OneRecordWithoutSysOpGivesThreeEmptyIndexFiles) {
  writeUsers({sysOp()});
  ASSERT_TRUE(rank()) << output.text;
  // An index file is made even when nobody is ranked, so empty and missing are different results.
  for (const char* name : {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"}) {
    ASSERT_TRUE(files.exists(name)) << name;
    EXPECT_EQ(index(name), "") << name;
  }
  EXPECT_NE(console.text.find("\rProcessing Callers          0 Users Processed.\r\n"),
            std::string::npos);
  EXPECT_NE(console.text.find("\rProcessing Downloaders      0 Users Processed.\r\n"),
            std::string::npos);
  // The last pass ends with an additional empty line.
  EXPECT_NE(console.text.find("\rProcessing Uploaders        0 Users Processed.\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(output.text, "");
}

TEST_F(RankingTest, OneEligibleUserWritesOneRecordEach) {
  // 65535 is the largest statistic a record can hold and 1 the smallest that is ranked.
  writeUsers({sysOp(), user("Only One", 300, 65535, 1)});
  ASSERT_TRUE(rank()) << output.text;
  EXPECT_EQ(index("CALLS.BLW"), indexBytes(300, "Only One"));
  EXPECT_EQ(index("DNLDS.BLW"), indexBytes(65535, "Only One"));
  EXPECT_EQ(index("UPLDS.BLW"), indexBytes(1, "Only One"));
}

TEST_F(RankingTest, NameLengthByteAbove35CopiesThe35NameCharacters) {
  TestUser longName = user("Maximilian Alexander von Habsburger", 10, 10, 10);
  // The name fills all 35 characters, and the length byte claims 200. City and password hold text
  // so that a copy trusting that byte would not give the expected name.
  longName.nameLengthByte = 200;
  longName.city = "Springfield";
  longName.password = "HUNTER2";
  writeUsers({sysOp(), longName});
  ASSERT_TRUE(rank()) << output.text;
  const std::string expected =
      indexBytes(10, "Maximilian Alexander von Habsburger");
  EXPECT_EQ(index("CALLS.BLW"), expected);
  EXPECT_EQ(index("DNLDS.BLW"), expected);
  EXPECT_EQ(index("UPLDS.BLW"), expected);
}

TEST_F(RankingTest, PartialRecordAtTheEndIsNeverRanked) {
  Bytes file = buildUserFile({sysOp(), user("Ann", 5, 5, 5), user("Ben", 6, 6, 6)});
  const auto tail = encodeUserRecord(user("Tail", 60000, 60000, 60000));
  file.insert(file.end(), tail.begin(), tail.end() - 1);  // 157 of 158 bytes
  files.addFile("USERS.BBS", file);
  settings.includeSysOp = true;

  ASSERT_TRUE(rank()) << output.text;
  EXPECT_EQ(console.text.rfind("Allocating Space for 3 users with SysOp.\n\r", 0), 0u);
  EXPECT_EQ(index("CALLS.BLW"), indexBytes(900, "The SysOp") +
                                    indexBytes(6, "Ben") + indexBytes(5, "Ann"));
  EXPECT_EQ(ranking.entryCount, (std::array<std::uint16_t, kRankingCount>{3, 3, 3}));
}

// Record numbers start at 1, so record 2 begins at byte 158. The copy overwrites and does not
// lengthen the file, so the record must already be there.
void putRecord(Bytes& file, std::size_t number, const TestUser& u) {
  const auto record = encodeUserRecord(u);
  std::copy(record.begin(), record.end(),
            file.begin() + static_cast<std::ptrdiff_t>((number - 1) * 158));
}

// The Callers pass reads the three records (reads 1 to 3), then reads the
// two ranked ones again (reads 4 and 5). Between the scan and the second
// reads both users change their names and calls.
TEST_F(RankingTest, StatisticComesFromTheScanAndNameFromTheSecondRead) {
  writeUsers({sysOp(), user("Ann", 10, 1, 1), user("Ben", 20, 1, 1)});
  // The hook runs before every read of the user file, with the number of the read counted from 1
  // and the file's bytes, which it may change.
  files.faults("USERS.BBS").beforeRead = [this](int call, Bytes& bytes) {
    if (call != 4) return;
    // The new calls would reverse the order if they were used: Ann goes from 10 to 60000 and Ben
    // from 20 to 1.
    putRecord(bytes, 2, user("Anne-Marie", 60000, 1, 1));
    putRecord(bytes, 3, user("Benedict", 1, 1, 1));
    // Records that the change was made; without it a hook that never ran could go unnoticed.
    files.countFault();
  };
  ASSERT_TRUE(rank()) << output.text;
  EXPECT_GE(files.faultsInjected(), 1);
  // The old numbers and order stand beside the new names. The other two index files are not
  // checked, since their passes scan the file after the change.
  EXPECT_EQ(index("CALLS.BLW"),
            indexBytes(20, "Benedict") + indexBytes(10, "Anne-Marie"));
}

TEST_F(RankingTest, RecordsAddedDuringTheRunAreNotRead) {
  writeUsers({sysOp(), user("Ann", 10, 10, 10), user("Ben", 20, 20, 20)});
  files.faults("USERS.BBS").beforeRead = [this](int call, Bytes& bytes) {
    // By the first read the sizing is done, so the count stays at 3 though the file now holds four
    // records.
    if (call != 1) return;
    // Would come first in all three rankings if it were read.
    const auto added = encodeUserRecord(user("Latecomer", 65535, 65535, 65535));
    bytes.insert(bytes.end(), added.begin(), added.end());
    files.countFault();
  };
  ASSERT_TRUE(rank()) << output.text;
  EXPECT_GE(files.faultsInjected(), 1);
  EXPECT_EQ(console.text.rfind("Allocating Space for 3 users without SysOp.\n\r", 0), 0u);
  const std::string expected = indexBytes(20, "Ben") + indexBytes(10, "Ann");
  EXPECT_EQ(index("CALLS.BLW"), expected);
  EXPECT_EQ(index("DNLDS.BLW"), expected);
  EXPECT_EQ(index("UPLDS.BLW"), expected);
}

struct ShrinkCase {
  const char* name;
  int atRead;  // the user file shrinks just before this read
  std::size_t bytesLeft;
  std::array<int, 3> indexLength;  // per index file, -1 when not created
};

// Users A, B and C after the SysOp, all three ranked in each pass: a pass
// makes four reads in its scan and three second reads.
TEST(RankingUserFileShrinks, ReadFailsWithTheUserFileName) {
  // A pass makes seven reads, so the scans start at reads 1, 8 and 15 and the second reads at 5,
  // 12 and 19. An index record takes 38 bytes, so 114 is a whole file of three. Three records left
  // keep A and B but not C: 76 bytes mean that two second reads succeeded before C was wanted, and
  // 38 that one did. A record cut to 100 bytes fails like a missing one.
  const ShrinkCase cases[] = {
      {"BeforeSecondScan", 8, 2 * 158, {114, -1, -1}},
      {"BeforeThirdScan", 15, 0, {114, 114, -1}},
      {"BeforeSecondReads", 5, 3 * 158, {76, -1, -1}},
      {"ToAPartialRecordBeforeSecondReads", 19, 3 * 158 + 100, {114, 114, 38}},
  };
  for (const ShrinkCase& c : cases) {
    BoardBench bench;
    bench.writeUsers(sysOpAndThreeRankedUsers());
    FakeFileSystem& files = bench.files;
    // The hook holds the bench's file system by reference, which is sound because the bench
    // outlives the call to rank.
    bench.files.faults("USERS.BBS").beforeRead = [&files, c](int call, Bytes& bytes) {
      if (call != c.atRead) return;
      bytes.resize(c.bytesLeft);
      files.countFault();
    };
    EXPECT_FALSE(bench.rank()) << c.name;
    EXPECT_GE(bench.files.faultsInjected(), 1) << c.name;
    EXPECT_EQ(bench.output.text, "Read Error on USERS.BBS.\n") << c.name;
    const char* names[] = {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"};
    for (std::size_t k = 0; k < 3; ++k) {
      // An index file is made after its pass's scan, so a scan that fails leaves none. A failure
      // in the second reads leaves the records written so far.
      if (c.indexLength[k] < 0) {
        EXPECT_FALSE(bench.files.exists(names[k])) << c.name << " " << names[k];
      } else {
        // Stops the test before the contents of a missing file are asked for.
        ASSERT_TRUE(bench.files.exists(names[k])) << c.name << " " << names[k];
        EXPECT_EQ(bench.files.contents(names[k]).size(),
                  static_cast<std::size_t>(c.indexLength[k]))
            << c.name << " " << names[k];
      }
    }
  }
}

}  // namespace
}  // namespace brimlow::testing

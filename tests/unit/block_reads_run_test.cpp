// Whole runs on the fake host whose read-only and scratch files are block
// files over short host reads, as on the hosts, with one host read failing:
// at every host read of the user file and of each index file, once (the
// next read would succeed) and for good. Each run ends with that file's
// Read Error and status 1, never with a short column or a shorter file:
// last night's bulletins stay whole, no temporary file is left, and every
// index file left holds a part of what a good run writes into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

const std::string kControl = "TITLE Nightly Top Users\r\n";
const char* const kLastNightsPlain = "last night's plain bulletin\r\n";
const char* const kLastNightsColoured = "last night's coloured bulletin\r\n";
const char* const kIndexFiles[] = {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"};

// Blocks of 100 bytes over host reads of at most 60: a record of the user
// file or of an index file often lies across two reads and two blocks.
constexpr std::size_t kBlock = 100;
constexpr std::size_t kMostPerRead = 60;

Bytes boardFile() {
  return buildUserFile({
      user("Sysop Sam", 900, 900, 900), user("Ann Archer", 30, 500, 7),
      user("Bob Baker", 80, 20, 300),   user("Cy Carter", 55, 900, 44),
      user("Di Dyer", 12, 65, 150),     user("Ed Eaves", 99, 8, 2),
      user("Flo Fisher", 7, 310, 90),   user("Gus Glover", 41, 1200, 11),
      user("Hal Hunter", 63, 45, 600),
  });
}

void arrangeBoard(FakeHost& fake) {
  fake.files.readInBlocks(kBlock, kMostPerRead);
  fake.files.addFile("BRIMLOW.CTL", kControl);
  fake.files.addFile("USERS.BBS", boardFile());
  fake.files.addFile("BULLET01.ASC", kLastNightsPlain);
  fake.files.addFile("BULLET01.ANS", kLastNightsColoured);
}

// What a good run reads and writes, file by file.
struct GoodRun {
  std::map<std::string, int> hostReads;
  std::map<std::string, Bytes> indexFiles;
  std::string plain, coloured;
  int status = -1;  // AGoodRunWritesWhatARunOverWholeFilesWrites tells a failed one
};

const GoodRun& goodRun() {
  static const GoodRun run = [] {
    GoodRun good;
    FakeHost fake;
    arrangeBoard(fake);
    std::vector<std::shared_ptr<FakeNode>> index;
    for (const char* name : kIndexFiles) {
      fake.files.faults(name);  // the node the run's index file will be
      index.push_back(fake.files.find(name));
    }
    good.status = fake.run({});
    for (std::size_t i = 0; i < index.size(); ++i) {
      good.indexFiles[kIndexFiles[i]] = index[i]->bytes;
      good.hostReads[kIndexFiles[i]] = fake.files.hostReads(kIndexFiles[i]);
    }
    good.hostReads["USERS.BBS"] = fake.files.hostReads("USERS.BBS");
    good.plain = fake.files.text("BULLET01.ASC");
    good.coloured = fake.files.text("BULLET01.ANS");
    return good;
  }();
  return run;
}

TEST(BlockReads, AGoodRunWritesWhatARunOverWholeFilesWrites) {
  ASSERT_EQ(goodRun().status, 0) << "the good run failed";
  FakeHost whole;
  whole.files.addFile("BRIMLOW.CTL", kControl);
  whole.files.addFile("USERS.BBS", boardFile());
  ASSERT_EQ(whole.run({}), 0);
  EXPECT_EQ(goodRun().plain, whole.files.text("BULLET01.ASC"));
  EXPECT_EQ(goodRun().coloured, whole.files.text("BULLET01.ANS"));
  // Every record of the user file and of each index file spans reads.
  EXPECT_GT(goodRun().hostReads.at("USERS.BBS"), 3 * 1422 / 60);
  for (const char* name : kIndexFiles) {
    EXPECT_EQ(goodRun().indexFiles.at(name).size(), 8u * 38u) << name;
    EXPECT_GT(goodRun().hostReads.at(name), 2 * 304 / 60) << name;
  }
}

struct ReadFault {
  std::string file;
  int call;
  bool lasting;
};

void PrintTo(const ReadFault& c, std::ostream* os) {
  *os << c.file << " read " << c.call << (c.lasting ? " lasting" : " once");
}

class BlockReadFault : public ::testing::TestWithParam<ReadFault> {};

TEST_P(BlockReadFault, IsThatFilesReadErrorAndLeavesLastNightsBulletins) {
  const ReadFault& c = GetParam();
  FakeHost fake;
  arrangeBoard(fake);
  FileFaults& faults = fake.files.faults(c.file);
  faults.failHostRead = c.call;
  faults.hostReadFailures = c.lasting ? 1000000 : 1;

  EXPECT_EQ(fake.run({}), 1);
  EXPECT_GE(fake.files.faultsInjected(), 1) << "the fault never fired";
  EXPECT_EQ(fake.output.text, "Read Error on " + c.file + ".\n");
  EXPECT_FALSE(fake.console.text.ends_with("Done.\r\n"));
  // Each bulletin reads every index file through once: a fault in the
  // second half of its reads falls on the coloured bulletin, after the
  // plain one is written whole.
  const bool plainWritten =
      c.file != "USERS.BBS" && c.call > goodRun().hostReads.at(c.file) / 2;
  EXPECT_EQ(fake.files.text("BULLET01.ASC"),
            plainWritten ? goodRun().plain : kLastNightsPlain);
  EXPECT_EQ(fake.files.text("BULLET01.ANS"), kLastNightsColoured);
  EXPECT_EQ(fake.files.contents("USERS.BBS"), boardFile());
  for (const std::string& path : fake.files.paths()) {
    EXPECT_EQ(path.find(".brimlow-"), std::string::npos) << path << " left";
    const auto index = goodRun().indexFiles.find(path);
    if (index == goodRun().indexFiles.end()) continue;
    const Bytes& left = fake.files.contents(path);
    EXPECT_EQ(left.size() % 38, 0u) << path;
    EXPECT_TRUE(std::equal(left.begin(), left.end(), index->second.begin(),
                           index->second.begin() +
                               static_cast<std::ptrdiff_t>(
                                   std::min(left.size(), index->second.size()))))
        << path << " holds what a good run writes into it";
    if (c.file != "USERS.BBS") {
      EXPECT_EQ(left, index->second) << path << " is whole before bulletins are built";
    }
  }
  EXPECT_EQ(fake.files.openHandles(), 0);
}

std::vector<ReadFault> readFaults() {
  std::vector<ReadFault> faults;
  for (const auto& [file, reads] : goodRun().hostReads) {
    for (int call = 1; call <= reads; ++call) {
      faults.push_back({file, call, false});
      faults.push_back({file, call, true});
    }
  }
  return faults;
}

INSTANTIATE_TEST_SUITE_P(
    EveryHostRead, BlockReadFault, ::testing::ValuesIn(readFaults()),
    [](const auto& param) {
      std::string name = param.param.file + "_" + std::to_string(param.param.call) +
                         (param.param.lasting ? "_Lasting" : "_Once");
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace brimlow::testing

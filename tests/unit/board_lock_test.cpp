// One run at a time on a board, on the fake host: CALLS.BLW is the
// board's lock, made and held from before the user file is opened until
// the run's index files are removed, whatever rankings the run's columns
// show; a run that finds it held ends at once, with today's open failure,
// and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

const std::string kOtherColumns = "COLUMNS POSTS FILESDOWN FILESUP\r\n";

class BoardLock : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
    fake.files.addFile("BRIMLOW.CTL", GetParam());
  }
  std::size_t stepAt(const std::string& step) const {
    const std::vector<std::string>& steps = fake.files.steps();
    return static_cast<std::size_t>(std::find(steps.begin(), steps.end(), step) -
                                    steps.begin());
  }
  FakeHost fake;
};

TEST_P(BoardLock, IsHeldFromBeforeTheUserFileUntilTheIndexFilesAreRemoved) {
  bool heldAtTheUserFile = false;
  fake.files.onStep = [&](const std::string& step) {
    if (step == "openForReading USERS.BBS") {
      heldAtTheUserFile = fake.files.exists("CALLS.BLW") &&
                          fake.files.node("CALLS.BLW").openHandles > 0;
    }
  };
  EXPECT_EQ(fake.run({}), 0) << fake.output.text;
  EXPECT_TRUE(heldAtTheUserFile);
  EXPECT_FALSE(fake.files.exists("CALLS.BLW"));
  const std::vector<std::string>& steps = fake.files.steps();
  const std::size_t lockGoes = stepAt("closeAndRemove CALLS.BLW");
  ASSERT_LT(lockGoes, steps.size());
  for (std::size_t i = lockGoes + 1; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].find("closeAndRemove"), std::string::npos)
        << steps[i] << " after the lock went";
  }
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                          [](const std::string& step) {
                            return step.rfind("closeAndRemove ", 0) == 0;
                          }),
            GetParam() == kOtherColumns ? 4 : 3);
}

// Another run holds the lock: this one ends before it opens the user file,
// and neither writes nor removes anything.
TEST_P(BoardLock, HeldByAnotherRunEndsTheRunAtOnce) {
  fake.files.addFile("CALLS.BLW", indexBytes(7, "Another Run's User"));
  fake.files.holdForAnotherRun("CALLS.BLW");
  fake.files.addFile("POSTS.BLW", "the other run's");
  const std::vector<std::string> before = fake.files.paths();

  EXPECT_EQ(fake.run({}), 1);

  EXPECT_EQ(fake.output.text, "Open failure on CALLS.BLW.\n");
  EXPECT_EQ(fake.console.text, kBanner + readingLine("BRIMLOW.CTL") +
                                   openFailureNote("CALLS.BLW", "held by another run"));
  EXPECT_EQ(fake.files.paths(), before);
  EXPECT_EQ(fake.files.text("CALLS.BLW"), indexBytes(7, "Another Run's User"));
  EXPECT_EQ(fake.files.text("POSTS.BLW"), "the other run's");
  EXPECT_EQ(stepAt("openForReading USERS.BBS"), fake.files.steps().size())
      << "the user file is never opened";
}

// A run that ends early leaves what its passes wrote, as always, but not
// an empty lock.
TEST_P(BoardLock, AnEarlyEndLeavesNoEmptyLock) {
  fake.files.faults("USERS.BBS").failLength = true;
  EXPECT_EQ(fake.run({}), 1);
  EXPECT_EQ(fake.files.paths(), (std::vector<std::string>{"BRIMLOW.CTL", "USERS.BBS"}));
}

TEST_P(BoardLock, AWriteErrorLeavesTheIndexFilesAndNoEmptyLock) {
  fake.files.faults("BULLET01.ASC").failWriteCall = 1;
  EXPECT_EQ(fake.run({}), 1);
  EXPECT_EQ(fake.output.text, "Write Error on BULLET01.ASC.\n");
  const bool callers = GetParam() != kOtherColumns;
  EXPECT_EQ(fake.files.exists("CALLS.BLW"), callers) << "an index file, or only the lock";
  EXPECT_TRUE(fake.files.exists(callers ? "DNLDS.BLW" : "POSTS.BLW"));
}

INSTANTIATE_TEST_SUITE_P(Columns, BoardLock, ::testing::Values("", kOtherColumns),
                         [](const auto& param) {
                           return std::string(param.param.empty() ? "WithCallers"
                                                                  : "WithoutCallers");
                         });

}  // namespace
}  // namespace brimlow::testing

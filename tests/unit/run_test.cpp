// The run sequence on fake host services: the order of the console texts
// and colours, the index files' life, and how each way out ends.
#include <gtest/gtest.h>

#include "support/expected.h"
#include "support/fake_host.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

// Runs the whole program against a fake host that stands in for files, console, standard output
// and memory, then checks what each of them recorded. A test plants a fault or passes arguments,
// calls run once, and compares the exit status, the error text on standard output and the console
// log, in which clears, colours and the final restore appear as markers among the text. The file
// list and open handle count show what the run left behind. Each test gets a fresh host, so faults
// and files do not carry over.
class RunSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first record is the SysOp, left out of the ranking unless -S is given. That leaves two
    // users with a first count above zero (12 and 7), but only one each for the second (30) and
    // third (4), hence the 2, 1, 1 in kPasses.
    fake.files.addFile("USERS.BBS",
                       buildUserFile({user("Sysop", 500, 500, 500),
                                      user("Ann Example", 12, 30, 0),
                                      user("Bo Sample", 7, 0, 4)}));
    fake.files.addFile("BRIMLOW.CTL", "TITLE The Board\r\n");
  }

  FakeHost fake;
};

const std::string kPasses = rankingConsole(3, "without", 1, 2, 1, 1);

TEST_F(RunSequence, NormalRunShowsEveryStepInOrderAndCleansUp) {
  EXPECT_EQ(fake.run({}), 0);
  EXPECT_EQ(fake.output.text, "");
  EXPECT_EQ(fake.console.log,
            "<clear><colour 14>" + kBanner + "<colour 11>" +
                readingLine("BRIMLOW.CTL") + kPasses +
                "Building Bulletin Files...Done.\r\n<restore>");
  // The complete list is compared, so an index file (.BLW) left behind would fail here.
  EXPECT_EQ(fake.files.paths(),
            (std::vector<std::string>{"BRIMLOW.CTL", "BULLET01.ANS",
                                      "BULLET01.ASC", "USERS.BBS"}));
  EXPECT_EQ(fake.files.openHandles(), 0);
  EXPECT_EQ(fake.memory.calls, 2) << "working storage and rank table, once each";
}

TEST_F(RunSequence, WorkingStorageRefusedEndsBeforeAnythingIsShown) {
  fake.memory.failCall = 1;
  EXPECT_EQ(fake.run({}), 1);
  EXPECT_EQ(fake.memory.faultsInjected, 1);
  EXPECT_EQ(fake.output.text, "Not enough memory for buffers available.\n");
  EXPECT_EQ(fake.console.log, "<restore>");
  EXPECT_EQ(fake.files.paths(),
            (std::vector<std::string>{"BRIMLOW.CTL", "USERS.BBS"}));
}

TEST_F(RunSequence, UsageScreenIsLightGreenAfterTheBanner) {
  // No X.CTL exists on the fake host, yet the run ends with 0: the usage screen comes before the
  // control file is read.
  EXPECT_EQ(fake.run({"-F", "x.ctl", "-?"}), 0);
  EXPECT_EQ(fake.console.log,
            "<clear><colour 14>" + kBanner + "<colour 11>" +
                "\r\nSwitching Control File to X.CTL." + "<colour 10>" +
                kUsageScreen + "<restore>");
  EXPECT_EQ(fake.output.text, "");
}

// --help and --version come before everything: no storage reserved, no
// clear, no colour, no file touched; only the console's restore, which
// writes nothing when no colour was set.
struct InformationRun {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // or underscores.
  const char* name;
  const char* argument;
  // A reference, so copies of the case share one string, which must outlive the tests.
  const std::string& output;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InformationRun.
void PrintTo(const InformationRun& c, std::ostream* os) { *os << c.name; }

const InformationRun kInformationRuns[] = {
    {"Help", "--help", kHelpText},
    {"Version", "--version", kVersionAnswer},
};

class RunInformation : public ::testing::TestWithParam<InformationRun> {};

TEST_P(RunInformation, TouchesNothingButStandardOutput) {
  FakeHost fake;
  fake.files.addFile("BRIMLOW.CTL", "TITLE The Board\r\n");
  EXPECT_EQ(fake.run({GetParam().argument}), 0);
  EXPECT_EQ(fake.output.text, GetParam().output);
  EXPECT_EQ(fake.console.log, "<restore>");
  EXPECT_EQ(fake.memory.calls, 0);
  EXPECT_EQ(fake.files.paths(), (std::vector<std::string>{"BRIMLOW.CTL"}));
  EXPECT_EQ(fake.files.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RunInformation, ::testing::ValuesIn(kInformationRuns),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(RunSequence, ABulletinOpenErrorStandsAfterTheDotsAndTheRunGoesOnToFail) {
  fake.files.faults("BULLET01.ASC").refuseOpen = true;
  EXPECT_EQ(fake.run({}), 1) << "the night's event sees the bulletin missing";
  // Proves that the planted fault was really met and the failure has no other cause.
  EXPECT_GE(fake.files.faultsInjected(), 1);
  EXPECT_EQ(fake.output.text, "Open error on BULLET01.ASC.\n");
  EXPECT_TRUE(fake.console.text.ends_with(
      "Building Bulletin Files..." +
      openFailureNote("BULLET01.ASC", "refused by the test") + "Done.\r\n"));
  EXPECT_TRUE(fake.files.exists("BULLET01.ANS"));
  // Index files are removed here although the status is 1, unlike after a failed index file.
  EXPECT_FALSE(fake.files.exists("CALLS.BLW"));
}

TEST_F(RunSequence, AnErrorRestoresTheConsoleAndKeepsTheIndexFiles) {
  // Uploaders are the third pass, so the index files of the two earlier passes already exist when
  // this one fails.
  fake.files.faults("UPLDS.BLW").refuseOpen = true;
  EXPECT_EQ(fake.run({}), 1);
  EXPECT_GE(fake.files.faultsInjected(), 1);
  EXPECT_EQ(fake.output.text, "Open failure on UPLDS.BLW.\n");
  EXPECT_TRUE(fake.console.log.ends_with(
      std::string("Processing Uploaders    (Reading)") +
      "\rProcessing Uploaders    (Sorting)" +
      openFailureNote("UPLDS.BLW", "refused by the test") + "<restore>"));
  EXPECT_TRUE(fake.files.exists("CALLS.BLW"));
  EXPECT_TRUE(fake.files.exists("DNLDS.BLW"));
  EXPECT_FALSE(fake.files.exists("BULLET01.ASC"));
  EXPECT_EQ(fake.files.openHandles(), 0) << "closed on the way out";
}

TEST_F(RunSequence, UserFileThatCannotBeMeasuredIsAReadError) {
  fake.files.faults("USERS.BBS").failLength = true;
  EXPECT_EQ(fake.run({}), 1);
  EXPECT_GE(fake.files.faultsInjected(), 1);
  EXPECT_EQ(fake.output.text, "Read Error on USERS.BBS.\n");
  EXPECT_TRUE(fake.console.log.ends_with(readingLine("BRIMLOW.CTL") + "<restore>"))
      << "no sizing line without a size";
  EXPECT_EQ(fake.files.paths(),
            (std::vector<std::string>{"BRIMLOW.CTL", "USERS.BBS"}));
}

TEST_F(RunSequence, ControlFileErrorComesBeforeTheUserFileIsOpened) {
  // A trap that must not spring: reading the user file first would raise the fault count checked
  // below.
  fake.files.faults("USERS.BBS").failReadCall = 1;
  EXPECT_EQ(fake.run({"-F", "MISSING.CTL"}), 1);
  EXPECT_EQ(fake.output.text, "Error Opening Control File - MISSING.CTL.\n");
  EXPECT_EQ(fake.files.faultsInjected(), 0) << "the user file was not read";
  EXPECT_TRUE(fake.console.log.ends_with(readingLine("MISSING.CTL") +
                                         openFailureNote("MISSING.CTL", "no such file") +
                                         "<restore>"));
}

}  // namespace
}  // namespace brimlow::testing

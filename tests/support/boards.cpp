/*
 * Sets up board directories for tests, runs the program on them and checks what it leaves behind.
 * User lists become file bytes through buildUserFile, and the write helpers put those bytes beside
 * a control file in a BbsDirectory. A test can then compare its bulletins with those of a separate
 * run made by aloneOn, or look for temporary files left in the directory.
 */
#include "support/boards.h"

#include "support/expected.h"
#include "support/printable.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>

namespace brimlow::testing {

// The three callers rank differently in each column: Ben, Cy, Ann in the first, Cy, Ann, Ben in
// the second, Ben, Ann, Cy in the third. A mixed-up column therefore changes the order.
std::vector<TestUser> smallBoard() {
  return {user("The SysOp", 900, 900, 900), user("Ann Archer", 5, 50, 7),
          user("Ben Baker", 9, 20, 30), user("Cy Carter", 7, 90, 4)};
}

std::vector<TestUser> largestBoard() {
  std::vector<TestUser> users;
  // The fixed seed makes runs of one build repeat the same board. The distribution's algorithm and
  // the order of the three draws below are left to the implementation, so expected values should
  // not be hard-coded.
  std::mt19937 numbers(1998);
  std::uniform_int_distribution<int> count(0, 60000);
  for (int i = 0; i < 10922; ++i) {
    users.push_back(user("User Number " + std::to_string(i),
                         static_cast<std::uint16_t>(count(numbers)),
                         static_cast<std::uint16_t>(count(numbers)),
                         static_cast<std::uint16_t>(count(numbers))));
  }
  return users;
}

const std::string& largestBoardFile() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // and later calls skip the work.
  static const std::string file = usersOf(largestBoard());
  return file;
}

std::string usersOf(const std::vector<TestUser>& users) {
  const auto bytes = buildUserFile(users);
  return std::string(bytes.begin(), bytes.end());
}

void writeBoard(const BbsDirectory& bbs, const std::vector<TestUser>& users,
                const std::string& control) {
  bbs.write("USERS.BBS", buildUserFile(users));
  bbs.write("BRIMLOW.CTL", control);
}

void writeLargestBoard(const BbsDirectory& bbs) {
  bbs.write("USERS.BBS", largestBoardFile());
  bbs.write("BRIMLOW.CTL", kEmptyControl);
}

void lastNight(const BbsDirectory& bbs, const std::string& base) {
  bbs.write(base + ".ASC", kLastNightsPlain);
  bbs.write(base + ".ANS", kLastNightsColoured);
}

// Polls until a temporary file appears or the program ends. Pass aside in empty, or the loop is
// skipped. The second listing, taken after the stop, must match the first, which rules out a file
// renamed or removed in between.
bool stopWhileWritingAside(StartedProgram& run, const BbsDirectory& bbs,
                           std::vector<std::string>& aside) {
  while (aside.empty() && !run.ended()) aside = temporaryFiles(bbs);
  return !aside.empty() && run.stop() && temporaryFiles(bbs) == aside;
}

Bulletins aloneOn(const std::string& users, const std::string& control,
                  const std::vector<std::string>& arguments,
                  const std::string& base) {
  BbsDirectory alone;
  alone.write("USERS.BBS", users);
  alone.write("BRIMLOW.CTL", control);
  const ProgramResult result = runProgram(alone, arguments);
  EXPECT_EQ(result.status, 0) << result.output;
  return {alone.read(base + ".ASC"), alone.read(base + ".ANS")};
}

::testing::AssertionResult sameBytes(const std::string& actual,
                                     const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // Counts from zero and stops at the shorter string's end: "abc" against "abcd" reports byte 3.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected, differing from byte " << at;
}

bool isTemporaryBulletin(const std::string& name) {
  return name.find(".brimlow-") != std::string::npos && name.size() > 4 &&
         name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// Keeps the order of entries(), which matters because stopWhileWritingAside compares whole lists.
std::vector<std::string> temporaryFiles(const BbsDirectory& bbs) {
  std::vector<std::string> found;
  for (const std::string& name : bbs.entries()) {
    if (isTemporaryBulletin(name)) found.push_back(name);
  }
  return found;
}

std::vector<std::pair<std::string, std::string>> filesWithContents(const BbsDirectory& bbs) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(bbs.path())) {
    const std::string name = fs::relative(entry.path(), bbs.path()).generic_string();
    if (entry.is_regular_file()) files.emplace_back(name, bbs.read(name));
  }
  // Directory iteration order is unspecified, so sorting lets two snapshots be compared directly.
  // Empty directories leave no trace in the result.
  std::sort(files.begin(), files.end());
  return files;
}

void expectOpenErrorOnSmallBoard(const BbsDirectory& bbs, const std::string& control,
                                 const std::string& message, const std::string& reason) {
  writeBoard(bbs, smallBoard(), control);
  const std::string users = bbs.read("USERS.BBS");
  const std::string controlFile = bbs.read("BRIMLOW.CTL");
  // The expected bulletins come from an empty control file, whatever control the caller passed:
  // the failed open must leave them unchanged.
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open error on " + message + ".\n");
  EXPECT_NE(result.console.find("Building Bulletin Files..." +
                                openFailureNote(message, reason) + "Done.\r\n"),
            std::string::npos)
      << printable(result.console);
  EXPECT_EQ(bbs.read("USERS.BBS"), users);
  EXPECT_EQ(bbs.read("BRIMLOW.CTL"), controlFile);
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"), tonight.plain));
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ANS"), tonight.coloured));
  EXPECT_TRUE(temporaryFiles(bbs).empty());
  EXPECT_FALSE(bbs.exists("CALLS.BLW"));
}

}  // namespace brimlow::testing

// The release script refuses a release whose changelog has no section for
// its number at the top: packaging/release --check-changelog, the check it
// makes before it builds anything, run on copies of the script beside
// changelogs and project() versions of each kind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_directory.h"

namespace brimlow {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = BRIMLOW_SOURCE_DIR;

// Binary mode keeps line ends as they are on disk. The check is EXPECT because ASSERT needs a
// function returning void; after a failed open the caller goes on with an empty string.
std::string readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path << " cannot be opened";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed ASSERT leaves only this function, so the caller still runs on with the failure
// recorded.
void writeWholeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// The status is the script's exit code, or -1 when the shell did not exit normally; no case
// expects -1, so such a run fails its test.
struct CheckResult {
  int status = -1;
  std::string errors;
};

// Copies the script and the changelog converter into a tree of its own
// with this CMakeLists.txt and CHANGELOG.md, and runs the check there.
CheckResult checkChangelog(const std::string& cmakeLists,
                           const std::string& changelog) {
  testing::ScratchDirectory tree;
  // Makes both levels at once, since copy_file does not create the directories it copies into.
  fs::create_directories(tree.path() / "packaging" / "debian");
  fs::copy_file(kSourceDir / "packaging" / "release",
                tree.path() / "packaging" / "release");
  fs::copy_file(kSourceDir / "packaging" / "debian" / "changelog.awk",
                tree.path() / "packaging" / "debian" / "changelog.awk");
  writeWholeFile(tree.path() / "CMakeLists.txt", cmakeLists);
  writeWholeFile(tree.path() / "CHANGELOG.md", changelog);
  // Single quotes keep a path with blanks in one word. Running the copy through bash needs no
  // execute permission on it. Standard output is dropped, and only standard error is kept for the
  // tests.
  const std::string command = "bash '" + (tree / "packaging/release") +
                              "' --check-changelog >/dev/null 2>'" +
                              (tree / "errors") + "'";
  CheckResult result;
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256,
  // and WEXITSTATUS turns it back into 1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // The shell creates this file before it starts the script, so it is there, empty, even when the
  // script says nothing.
  result.errors = readWholeFile(tree.path() / "errors");
  return result;
}

// This string and the next must stay above kChangelogs, whose initialiser joins them: objects in
// one source file are initialised in the order they stand in.
const std::string kPreamble =
    "# Changelog\n\nWhat each release of Brimlow brings, newest first.\n\n";
const std::string kOlderSection =
    "## 3.1.1 (2026-12-24)\n\n- A change of the release before.\n";

struct ChangelogCase {
  const char* name;
  const char* projectVersion;
  std::string changelog;
  int status;
  const char* errorPart;  // a part of what the script says, or ""
};

// GoogleTest finds this by argument type and names a failing case with it, instead of dumping the
// bytes of the struct.
void PrintTo(const ChangelogCase& c, std::ostream* os) { *os << c.name; }

const ChangelogCase kChangelogs[] = {
    {"NewestSectionIsTheRelease", "3.1.2",
     kPreamble + "## 3.1.2 (2026-12-25)\n\n- A change.\n\n" + kOlderSection, 0,
     ""},
    {"NoSectionForTheRelease", "3.1.2", kPreamble + kOlderSection, 1,
     "the newest section is 3.1.1, not the release's"},
    {"ReleaseListedAsUnreleased", "3.1.2",
     kPreamble + "Unreleased\n----------\n\n- A change.\n\n" + kOlderSection,
     1, "changes under \"Unreleased\" are in no release"},
    {"UnreleasedHeadingAboveTheRelease", "3.1.2",
     kPreamble + "## Unreleased\n\n- A change.\n\n## 3.1.2 (2026-12-25)\n\n"
                 "- Another.\n",
     1, "changes under \"Unreleased\" are in no release"},
    {"ReleaseSectionBelowANewerOne", "3.1.2",
     kPreamble + "## 3.1.3 (2026-12-26)\n\n- Later.\n\n## 3.1.2 (2026-12-25)"
                 "\n\n- A change.\n",
     1, "the newest section is 3.1.3, not the release's"},
    {"NoSectionAtAll", "3.1.2", kPreamble, 1,
     "no section \"## 3.1.2 (YYYY-MM-DD)\" for the release"},
    {"SectionWithoutAChange", "3.1.2",
     kPreamble + "## 3.1.2 (2026-12-25)\n\n" + kOlderSection, 1,
     "release 3.1.2 lists no change"},
};

class ReleaseChangelog : public ::testing::TestWithParam<ChangelogCase> {};

TEST_P(ReleaseChangelog, IsCheckedBeforeTheBuild) {
  const ChangelogCase& c = GetParam();
  const CheckResult result = checkChangelog(
      std::string("project(brimlow VERSION ") + c.projectVersion +
          " LANGUAGES CXX)\n",
      c.changelog);
  EXPECT_EQ(result.status, c.status) << result.errors;
  // An empty errorPart is found at position 0 of any text, so the accepted case puts no demand on
  // standard error here.
  EXPECT_NE(result.errors.find(c.errorPart), std::string::npos) << result.errors;
  if (c.status != 0) {
    EXPECT_NE(result.errors.find("packaging/release: CHANGELOG.md has no "
                                 "section for release 3.1.2 at its top"),
              std::string::npos)
        << result.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changelogs, ReleaseChangelog, ::testing::ValuesIn(kChangelogs),
    [](const auto& param) { return std::string(param.param.name); });

// The changelog and the version of this source tree go together.
TEST(ReleaseChangelog, OfThisSourceTreeHasTheReleasesSection) {
  // Uses the real files, so raising the project version without adding its section to the
  // changelog fails here.
  const CheckResult result =
      checkChangelog(readWholeFile(kSourceDir / "CMakeLists.txt"),
                     readWholeFile(kSourceDir / "CHANGELOG.md"));
  EXPECT_EQ(result.status, 0) << result.errors;
}

}  // namespace
}  // namespace brimlow

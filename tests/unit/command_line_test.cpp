// What the command line puts into the settings. The messages and the exit
// status are pinned through the real program in the end-to-end tests.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "support/expected.h"
#include "support/fake_host.h"
#include "version.h"

namespace brimlow {
namespace {

// Runs tables of argument lists through readCommandLine, readRowsArgument and
// answerInformationRequest and compares the settings, the return value and the collected output
// text. Each table row becomes one named test: ValuesIn hands it to the fixture, GetParam fetches
// it in the body, and PrintTo names it in failure messages. Each test builds its own settings and
// collecting objects, so no case depends on another or on the order of runs.
struct SettingsCase {
  const char* name;
  std::vector<std::string> arguments;
  bool includeSysOp;
  std::uint16_t rows;
  const char* controlFile;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// Rows that do not name an option repeat its default, 20 or BRIMLOW.CTL. The word after -F is
// taken as its value whatever it looks like, so {"-F", "-S"} names a file "-S" and leaves
// includeSysOp false. A count ends at the first character that is no digit: "25abc" gives 25.
const SettingsCase kSettings[] = {
    {"Defaults", {}, false, 20, "BRIMLOW.CTL"},
    {"SysOpLowerCase", {"-s"}, true, 20, "BRIMLOW.CTL"},
    {"SysOpTwice", {"-S", "-S"}, true, 20, "BRIMLOW.CTL"},
    {"LeastRows", {"-U", "10"}, false, 10, "BRIMLOW.CTL"},
    {"MostRows", {"-u", "32000"}, false, 32000, "BRIMLOW.CTL"},
    {"RowsWithText", {"-U", "25abc"}, false, 25, "BRIMLOW.CTL"},
    {"RowsWithPlus", {"-U", "+25"}, false, 25, "BRIMLOW.CTL"},
    {"RowsWithLeadingBlanks", {"-U", "  30"}, false, 30, "BRIMLOW.CTL"},
    {"LastRowsWin", {"-U", "40", "-U", "50"}, false, 50, "BRIMLOW.CTL"},
    {"FileUpperCased", {"-f", "other.ctl"}, false, 20, "OTHER.CTL"},
    {"FileEveryLetterUpperCased", {"-f", "abcdefghijklmnopqrstuvwxyz"}, false,
     20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"FileLettersOnlyFolded", {"-F", "n\x81m-1.ctl"}, false, 20, "N\x81M-1.CTL"},
    {"FileNamedLikeAnOption", {"-F", "-S"}, false, 20, "-S"},
    {"LastFileWins", {"-F", "A.CTL", "-F", "b.ctl"}, false, 20, "B.CTL"},
    {"EverythingAtOnce", {"-S", "-U", "99", "-F", "x"}, true, 99, "X"},
};

class CommandLineSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(CommandLineSettings, FillTheSettings) {
  const SettingsCase& c = GetParam();
  RunSettings settings;
  testing::CollectingConsole console;
  testing::CollectingOutput output;
  // Stops the case here on failure, since the settings of a refused command line would say nothing
  // about the checks below.
  ASSERT_EQ(readCommandLine(c.arguments, settings, console, output),
            CommandLineResult::Run);
  EXPECT_EQ(output.text, "");
  EXPECT_EQ(settings.includeSysOp, c.includeSysOp);
  EXPECT_EQ(settings.rows, c.rows);
  EXPECT_EQ(settings.controlFileName, c.controlFile);
  // The command line touches nothing of the control file's settings.
  const RunSettings defaults;
  EXPECT_EQ(settings.bulletinBasePath, defaults.bulletinBasePath);
  EXPECT_EQ(settings.minimumSecurity, defaults.minimumSecurity);
  EXPECT_EQ(settings.flagMasks, defaults.flagMasks);
}

// The case name becomes part of the test's name, so it must be unique within its table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineSettings, ::testing::ValuesIn(kSettings),
    [](const auto& param) { return std::string(param.param.name); });

// Numbers around the largest row count are read as they stand, also the
// largest count or one just below it with one more digit after it, and
// everything above the count is refused.
struct RowsCase {
  const char* name;
  const char* text;
  // Wide enough for the refused numbers too: 320009 would not fit the 16 bits of a row count.
  long rows;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

const RowsCase kRowsNearTheLimit[] = {
    {"TheLimit", "32000", 32000},
    {"OneAbove", "32001", 32001},
    {"TheLimitThenADigit", "320000", 320000},
    {"TheLimitThenNine", "320009", 320009},
    {"BelowTheLimitThenADigit", "319990", 319990},
    {"TheLeastThenADigit", "100", 100},
};

class CommandLineRowsNearTheLimit : public ::testing::TestWithParam<RowsCase> {};

TEST_P(CommandLineRowsNearTheLimit, AreReadWhole) {
  const RowsCase& c = GetParam();
  // The reader itself does not refuse 32001 but returns it; the refusal is checked through
  // readCommandLine below.
  EXPECT_EQ(readRowsArgument(c.text), c.rows);

  RunSettings settings;
  testing::CollectingConsole console;
  testing::CollectingOutput output;
  // Only the upper bound matters here, because the smallest number in the table is 100, well above
  // the least count of 10.
  const bool inRange = c.rows <= 32000;
  EXPECT_EQ(readCommandLine({"-U", c.text}, settings, console, output),
            inRange ? CommandLineResult::Run : CommandLineResult::Failed);
  EXPECT_EQ(output.text, inRange ? "" : "\n\aError:  Users Argument is Invalid!\n");
  if (inRange) {
    EXPECT_EQ(settings.rows, c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandLineRowsNearTheLimit, ::testing::ValuesIn(kRowsNearTheLimit),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CommandLineRows, HugeNumbersStayOutOfRange) {
  // These digits overflow a long, so only the side of the range on which the result falls is
  // pinned, not its value.
  EXPECT_GT(readRowsArgument("99999999999999999999999"), 32000);
  EXPECT_LT(readRowsArgument("-99999999999999999999999"), 10);
  // Leading zeros do not count towards the size: 28 characters still give 20.
  EXPECT_EQ(readRowsArgument("0000000000000000000000000020"), 20);
  // Text without digits gives 0, which lies below the least count of 10.
  EXPECT_EQ(readRowsArgument("abc"), 0);
  EXPECT_EQ(readRowsArgument("+"), 0);
}

// --help and --version as the only argument answer on standard output
// and leave the console and the settings alone; with anything beside them,
// or spelt otherwise, they are no request and the command line reads them.
struct InformationCase {
  const char* name;
  std::vector<std::string> arguments;
  // When false, the expected output is empty as well: a list that is no request must not print
  // part of an answer.
  bool answered;
  std::string output;
};

void PrintTo(const InformationCase& c, std::ostream* os) { *os << c.name; }

const InformationCase kInformation[] = {
    {"Help", {"--help"}, true, testing::kHelpText},
    {"Version", {"--version"}, true, testing::kVersionAnswer},
    {"NoArguments", {}, false, ""},
    {"ShortHelp", {"-?"}, false, ""},
    {"HelpWithAnother", {"--help", "-S"}, false, ""},
    {"VersionAfterAnother", {"-S", "--version"}, false, ""},
    {"BothRequests", {"--help", "--version"}, false, ""},
    {"UpperCaseHelp", {"--HELP"}, false, ""},
    {"SingleDashVersion", {"-version"}, false, ""},
    {"HelpWithValue", {"--help=all"}, false, ""},
};

class CommandLineInformation : public ::testing::TestWithParam<InformationCase> {};

TEST_P(CommandLineInformation, AnswersOnlyTheLoneRequest) {
  const InformationCase& c = GetParam();
  testing::CollectingOutput output;
  EXPECT_EQ(answerInformationRequest(c.arguments, output), c.answered);
  EXPECT_EQ(output.text, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineInformation, ::testing::ValuesIn(kInformation),
    [](const auto& param) { return std::string(param.param.name); });

// A plain test beside the parameterised ones of the same name; those are registered under the
// prefix "Arguments/", so the two do not clash.
TEST(CommandLineInformation, VersionIsTheWholeReleaseNumber) {
  EXPECT_EQ(kReleaseText, BRIMLOW_PROJECT_VERSION);
  EXPECT_TRUE(std::string_view(kReleaseText).starts_with(kVersionText));
}

}  // namespace
}  // namespace brimlow

// The command line through the real program: every option, spelling, value
// rule and message, with the exact bytes of standard output and of the
// console when it is redirected.
#include <gtest/gtest.h>

#include "support/expected.h"
#include "support/host_only.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string output;
  std::string consoleAfterBanner;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

const std::string kInvalidArguments = "\n\aError: Invalid Arguments in Command Line.\n";
const std::string kInvalidUsers = "\n\aError:  Users Argument is Invalid!\n";
const std::string kMissingUsers = "\n\aError: Users Argument is Missing!\n";
const std::string kMissingFile = "\n\aError:  Filename Argument is Missing!.\n";
const std::string kTooMany = "\n\aError:  Invalid Number of Arguments.\n";

std::string switching(const std::string& name) {
  return "\r\nSwitching Control File to " + name + ".";
}

// Cases that end before any file is read: no control file is needed.
const CommandLineCase kEndingCases[] = {
    {"SixArguments", {"-S", "-S", "-S", "-S", "-S", "-S"}, 1, kTooMany, ""},
    {"SixHelps", {"-?", "-?", "-?", "-?", "-?", "-?"}, 1, kTooMany, ""},
    {"HelpThenInvalid", {"-?", "-X"}, 0, "", kUsageScreen},
    {"InvalidThenHelp", {"-X", "-?"}, 1, kInvalidArguments, ""},
    {"HelpAfterSysOp", {"-s", "-S", "-?"}, 0, "", kUsageScreen},
    {"UsersLast", {"-U"}, 1, kMissingUsers, ""},
    {"UsersLastLowerCase", {"-S", "-u"}, 1, kMissingUsers, ""},
    {"UsersNine", {"-U", "9"}, 1, kInvalidUsers, ""},
    {"UsersZero", {"-U", "0"}, 1, kInvalidUsers, ""},
    {"UsersLetters", {"-U", "abc"}, 1, kInvalidUsers, ""},
    {"UsersNegative", {"-U", "-20"}, 1, kInvalidUsers, ""},
    {"UsersTooMany", {"-U", "32001"}, 1, kInvalidUsers, ""},
    {"UsersTheLimitThenADigit", {"-U", "320000"}, 1, kInvalidUsers, ""},
    {"UsersHuge", {"-U", "4294967316"}, 1, kInvalidUsers, ""},
    {"UsersTakesHelp", {"-U", "-?"}, 1, kInvalidUsers, ""},
    {"UsersTakesSysOp", {"-U", "-S"}, 1, kInvalidUsers, ""},
    {"FileLast", {"-F"}, 1, kMissingFile, ""},
    {"FileLastLowerCase", {"-U", "20", "-f"}, 1, kMissingFile, ""},
    {"FileThenHelp", {"-F", "X.CTL", "-?"}, 0, "", switching("X.CTL") + kUsageScreen},
    {"OptionGlued", {"-S1"}, 1, kInvalidArguments, ""},
    {"DoubleDash", {"--S"}, 1, kInvalidArguments, ""},
    {"SlashOption", {"/S"}, 1, kInvalidArguments, ""},
    {"LongHelp", {"-h"}, 1, kInvalidArguments, ""},
    {"FileWithEquals", {"-F=NAME"}, 1, kInvalidArguments, ""},
    {"EmptyArgument", {""}, 1, kInvalidArguments, ""},
};

class CommandLineEnds : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineEnds, GivesItsMessageAndStatus) {
  const CommandLineCase& c = GetParam();
  BbsDirectory bbs;
  const ProgramResult result = runProgram(bbs, c.arguments);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.console, kBanner + c.consoleAfterBanner);
  EXPECT_TRUE(bbs.entries().empty()) << "no file may be written";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineEnds, ::testing::ValuesIn(kEndingCases),
    [](const auto& param) { return std::string(param.param.name); });

// --help and --version as the only argument: the text on standard output
// and not one byte on the console, redirected or a terminal (no clear, no
// colour, no reset). Beside another argument, or as "-?", the run goes as
// it always went.
struct InformationCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string output;
  std::string console;
  // Everything a terminal shows when both streams go to it.
  std::string terminalConsole;
};

void PrintTo(const InformationCase& c, std::ostream* os) { *os << c.name; }

const std::string kClear = "\x1b[2J\x1b[H";
const std::string kYellow = "\x1b[93m";
const std::string kCyan = "\x1b[96m";
const std::string kGreen = "\x1b[92m";
const std::string kReset = "\x1b[0m";

const InformationCase kInformationCases[] = {
    {"Help", {"--help"}, 0, kHelpText, "", kHelpText},
    {"Version", {"--version"}, 0, kVersionAnswer, "", kVersionAnswer},
    {"ShortHelp", {"-?"}, 0, "", kBanner + kUsageScreen,
     kClear + kYellow + kBanner + kCyan + kGreen + kUsageScreen + kReset},
    {"Bogus", {"--bogus"}, 1, kInvalidArguments, kBanner,
     kClear + kYellow + kBanner + kCyan + kInvalidArguments + kReset},
    {"HelpWithSysOp", {"--help", "-S"}, 1, kInvalidArguments, kBanner,
     kClear + kYellow + kBanner + kCyan + kInvalidArguments + kReset},
    {"VersionAfterSysOp", {"-S", "--version"}, 1, kInvalidArguments, kBanner,
     kClear + kYellow + kBanner + kCyan + kInvalidArguments + kReset},
};

class CommandLineInformation : public ::testing::TestWithParam<InformationCase> {};

TEST_P(CommandLineInformation, RedirectedConsole) {
  const InformationCase& c = GetParam();
  BbsDirectory bbs;
  const ProgramResult result = runProgram(bbs, c.arguments);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.console, c.console);
  EXPECT_TRUE(bbs.entries().empty()) << "no file may be written";
}

const HostRequirement kInformationOnTerminal(
    "Arguments/CommandLineInformation.OnTerminal/*", programIsPosixBuild,
    "a Windows console host draws the colours itself; ConsoleOfARun checks them");

TEST_P(CommandLineInformation, OnTerminal) {
  const InformationCase& c = GetParam();
  BbsDirectory bbs;
  const ProgramResult result = runProgramOnTerminal(bbs, c.arguments);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.console, c.terminalConsole);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineInformation, ::testing::ValuesIn(kInformationCases),
    [](const auto& param) { return std::string(param.param.name); });

// Cases that go on to read the control file. The directory holds no
// control file, so the run stops there; the console shows which file the
// command line chose, and the error names it.
struct ControlFileChoice {
  const char* name;
  std::vector<std::string> arguments;
  std::string consoleAfterBanner;
  std::string controlFile;
  std::string reason = "no such file";  // of the console's note
  // Windows' own, where its text is the note's (wine's words for it).
  std::string windowsReason = reason;
};

void PrintTo(const ControlFileChoice& c, std::ostream* os) { *os << c.name; }

const ControlFileChoice kChoices[] = {
    {"NoArguments", {}, "", "BRIMLOW.CTL"},
    {"SysOpBothSpellings", {"-s", "-S"}, "", "BRIMLOW.CTL"},
    {"UsersBounds", {"-U", "10", "-u", "32000"}, "", "BRIMLOW.CTL"},
    {"UsersWithTrailingText", {"-U", "25abc"}, "", "BRIMLOW.CTL"},
    {"UsersWithPlus", {"-U", "+25"}, "", "BRIMLOW.CTL"},
    {"LowerCaseFile", {"-f", "other.ctl"}, switching("OTHER.CTL"), "OTHER.CTL"},
    {"LowerCaseFileOfTheLastLetter", {"-f", "zyx.ctl"}, switching("ZYX.CTL"),
     "ZYX.CTL"},
    {"FileNamedHelp", {"-F", "-?"}, switching("-?"), "-?", "no such file", "Invalid name"},
    {"TwoFiles", {"-F", "a.ctl", "-F", "B.CTL"},
     switching("A.CTL") + switching("B.CTL"), "B.CTL"},
    {"LongFileNameKeptWhole", {"-F", "conf/brimlow-night.ctl"},
     switching("CONF/BRIMLOW-NIGHT.CTL"), "CONF/BRIMLOW-NIGHT.CTL",
     "no such directory on the way (CONF)"},
};

class CommandLineChoosesControlFile
    : public ::testing::TestWithParam<ControlFileChoice> {};

TEST_P(CommandLineChoosesControlFile, ReadsTheChosenFile) {
  const ControlFileChoice& c = GetParam();
  BbsDirectory bbs;
  const ProgramResult result = runProgram(bbs, c.arguments);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "Error Opening Control File - " + c.controlFile + ".\n");
  EXPECT_EQ(result.console,
            kBanner + c.consoleAfterBanner + readingLine(c.controlFile) +
                openFailureNote(c.controlFile,
                                programIsWindowsBuild() ? c.windowsReason : c.reason));
  EXPECT_TRUE(bbs.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineChoosesControlFile, ::testing::ValuesIn(kChoices),
    [](const auto& param) { return std::string(param.param.name); });

// The settings of the command line reach the run: N rows, the SysOp, and
// the last -U winning.
TEST(CommandLineSettings, RowsAndSysOpReachTheBulletin) {
  BbsDirectory bbs;
  bbs.write("USERS.BBS", buildUserFile({user("The SysOp", 900, 900, 900),
                                        user("Caller Two", 10, 10, 10)}));
  bbs.write("BRIMLOW.CTL", std::string());

  const ProgramResult withSysOp = runProgram(bbs, {"-U", "40", "-U", "50", "-S"});
  ASSERT_EQ(withSysOp.status, 0) << withSysOp.output;
  const std::string plain = bbs.read("BULLET01.ASC");
  EXPECT_EQ(plain.size(), (50 + 6) * 81 + kCreditLine.size() + 2);
  EXPECT_NE(plain.find("The SysOp"), std::string::npos);
  EXPECT_NE(withSysOp.console.find("users with SysOp."), std::string::npos);

  const ProgramResult without = runProgram(bbs, {});
  ASSERT_EQ(without.status, 0) << without.output;
  const std::string defaultPlain = bbs.read("BULLET01.ASC");
  EXPECT_EQ(defaultPlain.size(), 26u * 81 + kCreditLine.size() + 2);
  EXPECT_EQ(defaultPlain.find("The SysOp"), std::string::npos);
}

// On a terminal the console is cleared, the banner is yellow, the run light
// cyan, the usage screen light green, and the attributes are reset at the
// end, whichever way the run ends.
const HostRequirement kPosixTerminal(
    "CommandLineTerminal.ClearsColoursAndResets",
    programIsPosixBuild,
    "a Windows console host draws the colours itself; ConsoleOfARun checks them");

TEST(CommandLineTerminal, ClearsColoursAndResets) {
  BbsDirectory bbs;
  const std::string clear = "\x1b[2J\x1b[H";
  const std::string yellow = "\x1b[93m";
  const std::string cyan = "\x1b[96m";
  const std::string green = "\x1b[92m";
  const std::string reset = "\x1b[0m";

  const ProgramResult usage = runProgramOnTerminal(bbs, {"-?"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.console,
            clear + yellow + kBanner + cyan + green + kUsageScreen + reset);

  const ProgramResult error = runProgramOnTerminal(bbs, {"-X"});
  EXPECT_EQ(error.status, 1);
  EXPECT_EQ(error.console, clear + yellow + kBanner + cyan +
                               "\n\aError: Invalid Arguments in Command Line.\n" +
                               reset);
}

}  // namespace
}  // namespace brimlow::testing

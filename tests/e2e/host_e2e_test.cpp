// The program on its host: the console on a terminal and redirected, and
// index file names that a directory or a link already holds. Every case
// runs for every build of the program. A POSIX build's terminal receives
// the program's own escape sequences, pinned byte for byte; a Windows
// build sets console attributes, and the console host draws them on the
// terminal: there the colours, their order and the text are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/host_only.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

const std::string kClearScreen = "\x1b[2J\x1b[H";
const std::string kCursorHome = "\x1b[H";
const std::string kReset = "\x1b[0m";
const std::string kDefaultColours = "\x1b[m";  // as a console host resets

// The foreground of each PC colour the program uses, as an SGR sequence.
std::string colourSequence(int pcColour) {
  switch (pcColour) {
    case 10: return "\x1b[92m";  // light green
    case 11: return "\x1b[96m";  // light cyan
    case 14: return "\x1b[93m";  // yellow
  }
  return "?";
}

// Console text in one colour.
struct ColourRun {
  int pcColour;
  std::string text;
};

// A normal run on the board of writeSmallBoard, written out by hand.
const std::string kSmallBoardRun =
    readingLine("BRIMLOW.CTL") + rankingConsole(3, "without", 1, 2, 2, 2) +
    "Building Bulletin Files...Done.\r\n";

void writeSmallBoard(const BbsDirectory& bbs) {
  bbs.write("BRIMLOW.CTL", std::string());
  bbs.write("USERS.BBS",
            buildUserFile({user("The SysOp", 900, 900, 900),
                           user("Ann", 5, 5, 5), user("Ben", 9, 9, 9)}));
}

struct ConsoleCase {
  const char* name;
  std::vector<std::string> arguments;
  bool board;
  int status;
  std::vector<ColourRun> console;  // in the order the program sets them
  std::string output;              // standard output, after the console
  std::string note = {};           // the console's note after the output
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

const ConsoleCase kConsoleCases[] = {
    {"Usage", {"-?"}, false, 0,
     {{14, kBanner}, {11, ""}, {10, kUsageScreen}}, ""},
    {"CommandLineError", {"-X"}, false, 1,
     {{14, kBanner}, {11, ""}},
     "\n\aError: Invalid Arguments in Command Line.\n"},
    {"SwitchingThenMissingControlFile", {"-F", "night.ctl"}, false, 1,
     {{14, kBanner},
      {11, "\r\nSwitching Control File to NIGHT.CTL." + readingLine("NIGHT.CTL")}},
     "Error Opening Control File - NIGHT.CTL.\n", openFailureNote("NIGHT.CTL", "no such file")},
    {"NormalRun", {}, true, 0, {{14, kBanner}, {11, kSmallBoardRun}}, ""},
};

// The texts of the console's runs, without the note.
std::string runsText(const ConsoleCase& c) {
  std::string text;
  for (const ColourRun& run : c.console) text += run.text;
  return text;
}

std::string plainConsole(const ConsoleCase& c) { return runsText(c) + c.note; }

// What a POSIX build sends to a terminal: the screen cleared, each run in
// its colour, the error message in the colour of the last run, and the
// attributes reset at the end.
std::string posixTerminal(const ConsoleCase& c) {
  std::string bytes = kClearScreen;
  for (const ColourRun& run : c.console) {
    bytes += colourSequence(run.pcColour) + run.text;
  }
  return bytes + c.output + c.note + kReset;
}

// The colours a console host draws: an attribute shows with the next text
// written in it, so a colour set and changed before any text never shows.
// (Whether the attributes are put back shows in the text after the run.)
std::vector<std::string> drawnColours(const ConsoleCase& c) {
  std::vector<std::string> colours;
  for (const ColourRun& run : c.console) {
    if (!run.text.empty()) colours.push_back(colourSequence(run.pcColour));
  }
  if (!c.output.empty() && c.console.back().text.empty()) {
    colours.push_back(colourSequence(c.console.back().pcColour));
  }
  return colours;
}

// The control sequences (ESC "[" ... final byte) of what a terminal got.
std::vector<std::string> controlSequences(const std::string& received) {
  std::vector<std::string> sequences;
  for (std::size_t i = 0; i + 1 < received.size(); ++i) {
    if (received[i] != '\x1b' || received[i + 1] != '[') continue;
    std::size_t end = i + 2;
    while (end < received.size() && !(received[end] >= '@' && received[end] <= '~')) {
      ++end;
    }
    sequences.push_back(received.substr(i, end + 1 - i));
    i = end;
  }
  return sequences;
}

// The colour sequences among them, "ESC[0m" written as the equal "ESC[m".
std::vector<std::string> colourSequences(const std::string& received) {
  std::vector<std::string> colours;
  for (const std::string& sequence : controlSequences(received)) {
    if (sequence.back() != 'm') continue;
    colours.push_back(sequence == kReset ? kDefaultColours : sequence);
  }
  return colours;
}

// The characters a terminal shows: control sequences left out, and the CR
// and the bell, which only move the cursor or sound.
std::string shownText(const std::string& received) {
  std::string shown = withoutEscapes(received);
  std::erase_if(shown, [](char c) { return c == '\r' || c == '\a'; });
  return shown;
}

class ConsoleOfARun : public ::testing::TestWithParam<ConsoleCase> {
 protected:
  void SetUp() override {
    if (GetParam().board) writeSmallBoard(bbs);
  }
  BbsDirectory bbs;
};

TEST_P(ConsoleOfARun, RedirectedHoldsTheTextsAsTheyStand) {
  const ConsoleCase& c = GetParam();
  const ProgramResult result = runProgram(bbs, c.arguments);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.console, plainConsole(c));
  EXPECT_EQ(result.output, c.output) << "nothing but the program's message";
  EXPECT_EQ(result.console.find('\x1b'), std::string::npos);
}

TEST_P(ConsoleOfARun, RedirectedWhileStandardOutputIsATerminal) {
  const ConsoleCase& c = GetParam();
  const ProgramResult result = runProgramWithConsoleRedirected(bbs, c.arguments);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.console, plainConsole(c));
  EXPECT_EQ(result.console.find('\x1b'), std::string::npos);
  if (programIsWindowsBuild()) {
    EXPECT_EQ(shownText(result.output), shownText(c.output));
    EXPECT_TRUE(colourSequences(result.output).empty()) << result.output;
  } else {
    EXPECT_EQ(result.output, c.output);
  }
}

TEST_P(ConsoleOfARun, OnATerminalShowsThePcColours) {
  const ConsoleCase& c = GetParam();
  const ProgramResult result = runProgramOnTerminal(bbs, c.arguments);
  EXPECT_EQ(result.status, c.status);
  if (!programIsWindowsBuild()) {
    EXPECT_EQ(result.console, posixTerminal(c));
    return;
  }
  std::vector<std::string> colours = colourSequences(result.console);
  // The console host may reset the terminal as it closes, or not yet.
  if (!colours.empty() && colours.back() == kDefaultColours) colours.pop_back();
  EXPECT_EQ(colours, drawnColours(c));
  // The screen is cleared and the cursor homed before the banner.
  const std::size_t banner = result.console.find(colourSequence(14));
  ASSERT_NE(banner, std::string::npos) << result.console;
  const std::size_t home = result.console.rfind(kCursorHome, banner);
  ASSERT_NE(home, std::string::npos) << "no cursor home before the banner";
  EXPECT_EQ(shownText(result.console.substr(home)),
            shownText(runsText(c) + c.output + c.note));
}

// The program's command, run by the Windows command interpreter in the same
// console and followed by a text of the interpreter's own. Under wine the
// drive Z: is the root of the POSIX file system.
std::vector<std::string> thenEcho(const std::vector<std::string>& arguments,
                                  const std::string& text) {
  const std::vector<std::string> command = programCommand();
  auto program = std::find_if(command.begin(), command.end(), [](const std::string& word) {
    return word.size() > 4 && word.compare(word.size() - 4, 4, ".exe") == 0;
  });
  std::string line = program == command.end() ? std::string() : *program;
  if (!line.empty() && line.front() == '/') line = "Z:" + line;
  std::replace(line.begin(), line.end(), '/', '\\');
  for (const std::string& argument : arguments) line += " " + argument;
  line += " & echo " + text;
  std::vector<std::string> words(command.begin(), program);
  words.insert(words.end(), {"cmd", "/c", line});
  return words;
}

const HostRequirement kWindowsConsole(
    "*/ConsoleOfARun.TextAfterTheRunIsInTheConsolesOwnColours/*",
    programIsWindowsBuild,
    "a POSIX terminal's reset is pinned by OnATerminalShowsThePcColours");

TEST_P(ConsoleOfARun, TextAfterTheRunIsInTheConsolesOwnColours) {
  const ConsoleCase& c = GetParam();
  const ProgramResult result =
      runCommandOnTerminal(bbs, thenEcho(c.arguments, "NEXT-COMMAND"));
  const std::size_t next = result.console.rfind("NEXT-COMMAND");
  ASSERT_NE(next, std::string::npos) << result.console;
  const std::vector<std::string> colours =
      colourSequences(result.console.substr(0, next));
  ASSERT_GE(colours.size(), 2u) << result.console;
  EXPECT_EQ(colours.back(), kDefaultColours)
      << "the next command writes in the run's last colour";
  EXPECT_EQ(std::vector<std::string>(colours.begin(), colours.end() - 1),
            drawnColours(c));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ConsoleOfARun, ::testing::ValuesIn(kConsoleCases),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// An index file's name already taken by a directory, or by a link to one:
// the file cannot be opened, and nothing behind the name is changed.

struct TakenNameCase {
  const char* name;
  const char* index;
  bool link;  // a link to the directory, else the directory itself
  std::string message;
  std::vector<std::string> indexLeft;  // written before the refusal
};

void PrintTo(const TakenNameCase& c, std::ostream* os) { *os << c.name; }

const TakenNameCase kTakenNames[] = {
    {"DirectoryAtCalls", "CALLS.BLW", false, "Open failure on CALLS.BLW.\n", {}},
    {"LinkToADirectoryAtCalls", "CALLS.BLW", true,
     "Open failure on CALLS.BLW.\n", {}},
    {"LinkToADirectoryAtDownloads", "DNLDS.BLW", true,
     "Open failure on DNLDS.BLW.\n", {"CALLS.BLW"}},
};

class IndexFileName : public ::testing::TestWithParam<TakenNameCase> {};

TEST_P(IndexFileName, TakenByADirectoryFailsToOpen) {
  const TakenNameCase& c = GetParam();
  BbsDirectory bbs;
  writeSmallBoard(bbs);
  const fs::path directory = bbs / (c.link ? "archive" : c.index);
  fs::create_directory(directory);
  bbs.write((c.link ? std::string("archive/") : std::string(c.index) + "/") +
                "keep.txt",
            std::string("kept\r\n"));
  if (c.link) fs::create_directory_symlink("archive", bbs / c.index);

  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, c.message);
  EXPECT_EQ(fs::is_symlink(fs::symlink_status(bbs / c.index)), c.link);
  EXPECT_TRUE(fs::is_directory(bbs / c.index));
  EXPECT_EQ(bbs.read(std::string(c.index) + "/keep.txt"), "kept\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1)
      << "nothing is created in the directory";
  for (const std::string& name : c.indexLeft) {
    EXPECT_TRUE(bbs.exists(name)) << name;
  }
  EXPECT_FALSE(bbs.exists("BULLET01.ASC"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, IndexFileName, ::testing::ValuesIn(kTakenNames),
    [](const auto& param) { return std::string(param.param.name); });

// An event script may start the program with standard input and output
// closed. The files the run opens must not take their places: a message
// written to standard output would then land inside an index file.
const HostRequirement kPosixDescriptors(
    "ClosedStandardStreams.MessagesNeverLandInTheRunsFiles",
    programIsPosixBuild,
    "closed POSIX descriptors are a POSIX host's matter");

TEST(ClosedStandardStreams, MessagesNeverLandInTheRunsFiles) {
  BbsDirectory bbs;
  writeSmallBoard(bbs);
  fs::create_directory(bbs / "UPLDS.BLW");  // the third pass cannot open it

  const ProgramResult result = runProgramWithOutputClosed(bbs, {});
  EXPECT_EQ(result.status, 1);
  const std::string passes = rankingConsole(3, "without", 1, 2, 2, 2);
  EXPECT_EQ(result.console,
            kBanner + readingLine("BRIMLOW.CTL") +
                passes.substr(0, passes.find("\rProcessing Uploaders    (Writing")) +
                openFailureNote("UPLDS.BLW", "a directory stands there"));
  EXPECT_EQ(bbs.read("CALLS.BLW"), indexBytes(9, "Ben") + indexBytes(5, "Ann"));
  EXPECT_EQ(bbs.read("DNLDS.BLW"), indexBytes(9, "Ben") + indexBytes(5, "Ann"));
}

}  // namespace
}  // namespace brimlow::testing

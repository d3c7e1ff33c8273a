/*
 * Turns the program's arguments into run settings, or answers a request for help or version
 * instead. A lone --help or --version is handled by answerInformationRequest, which has to be
 * tried first because readCommandLine rejects both as invalid. readCommandLine walks the words
 * from left to right and stores each option in the settings as it goes, so options ahead of a bad
 * one stay applied even when the result is Failed. Error messages go to the output, while the -?
 * screen and the control file notice go to the console.
 */
#include "app/command_line.h"

#include <string_view>

#include "platform/ascii.h"
#include "version.h"

namespace brimlow {

namespace {

// Room for each option once: -S, -U n and -F CtlFile make five words.
constexpr std::size_t kMaxArguments = 5;
constexpr long kMinRows = 10;
constexpr long kMaxRows = 32000;

constexpr std::string_view kUsageScreen[] = {
    "\r\nUsage:  Brimlow [-?] [-S] [{-U n}] [{-F CtlFile}]\n\r\n\r",
    "        Where:\n\r\n\r",
    "        -S         - Include the SysOp in the list.\r\n",
    "                     Default is no SysOp.\n\r\n\r",
    "        -U n       - Include n users in the list.  A\r\n",
    "                     value from 10 - 32000 may be used.\r\n",
    "                     Default is 20 users.\r\n\r\n",
    "        -F CtlFile - Use an alternate control file.\r\n",
    "                     Default file is BRIMLOW.CTL.\n\r",
};

constexpr int kUsageColour = 10;  // light green

// The options that --help adds to the usage screen's, in its columns.
constexpr std::string_view kInformationOptions =
    "\n"
    "        --help     - Show this text on standard output.\n"
    "        --version  - Show the release number and the licence.\n";

CommandLineResult fail(Output& output, std::string_view message) {
  output.write(message);
  return CommandLineResult::Failed;
}

void showUsage(Console& console) {
  console.setTextColour(kUsageColour);
  for (std::string_view text : kUsageScreen) console.write(text);
}

}  // namespace

std::string usageText() {
  std::string screen;
  for (std::string_view text : kUsageScreen) screen += text;
  // Each console line end ("\r\n" or "\n\r") is one "\n" on standard
  // output; the screen's opening line end stands for the gap after the
  // banner, which --help does not show.
  std::string text;
  // A pair counts as one line end only when its two characters differ, so "\n\r\n\r" gives two
  // newlines, and "\n\n" would give two as well.
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const char c = screen[i];
    if (c != '\r' && c != '\n') {
      text += c;
      continue;
    }
    if (i + 1 < screen.size() && screen[i + 1] != c &&
        (screen[i + 1] == '\r' || screen[i + 1] == '\n')) {
      ++i;
    }
    if (!text.empty()) text += '\n';
  }
  text += kInformationOptions;
  return text;
}

bool answerInformationRequest(const std::vector<std::string>& arguments,
                              Output& output) {
  // Any second word turns the request down, so "--help -S" is left to readCommandLine, which fails
  // it.
  if (arguments.size() != 1) return false;
  if (arguments[0] == "--help") {
    output.write(usageText());
    return true;
  }
  if (arguments[0] == "--version") {
    std::string text = "Brimlow ";
    text += kReleaseText;
    text += '\n';
    text += kCopyrightLine;
    text += '\n';
    text += kLicenceLine;
    text += '\n';
    output.write(text);
    return true;
  }
  return false;
}

// Skips leading white space, takes one optional sign, then reads digits up to the first other
// character: " +25x" gives 25. Text without digits gives 0, which the caller's range check
// refuses.
long readRowsArgument(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && isAsciiSpace(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Digits past the limit are passed over without being added, so the value cannot overflow:
    // "99999999" stops at 99999, still too large to be accepted.
    if (value <= kMaxRows) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

CommandLineResult readCommandLine(const std::vector<std::string>& arguments,
                                  RunSettings& settings, Console& console,
                                  Output& output) {
  if (arguments.size() > kMaxArguments) {
    return fail(output, "\n\aError:  Invalid Number of Arguments.\n");
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "-?") {
      showUsage(console);
      return CommandLineResult::ShowedUsage;
    }
    if (argument == "-S" || argument == "-s") {
      settings.includeSysOp = true;
    } else if (argument == "-U" || argument == "-u") {
      if (!hasValue) {
        return fail(output, "\n\aError: Users Argument is Missing!\n");
      }
      // Advancing i consumes the value, so it is never taken for an option: "-U -S" reads "-S" as
      // 0 and fails.
      const long rows = readRowsArgument(arguments[++i]);
      if (rows < kMinRows || rows > kMaxRows) {
        return fail(output, "\n\aError:  Users Argument is Invalid!\n");
      }
      // The range check above keeps the number within 16 bits. A repeated -U replaces the earlier
      // value.
      settings.rows = static_cast<std::uint16_t>(rows);
    } else if (argument == "-F" || argument == "-f") {
      if (!hasValue) {
        return fail(output, "\n\aError:  Filename Argument is Missing!.\n");
      }
      // Kept whole, however long, so that a control file in another
      // directory can be named.
      settings.controlFileName = upperAscii(arguments[++i]);
      console.write("\r\nSwitching Control File to " +
                    settings.controlFileName + ".");
    } else {
      return fail(output, "\n\aError: Invalid Arguments in Command Line.\n");
    }
  }
  return CommandLineResult::Run;
}

}  // namespace brimlow

// The command line: Brimlow [-?] [-S] [{-U n}] [{-F CtlFile}].
//
// At most five arguments, taken from left to right. Each option is a whole
// argument matched exactly: "-?" shows the usage screen and ends the run
// with status 0; "-S"/"-s" includes the SysOp; "-U"/"-u" takes the next
// argument as the number of rows, 10 to 32000; "-F"/"-f" takes the next
// argument, upper-cased, as the control file name. Anything else, and a
// missing or bad value, is an error with status 1.
#ifndef BRIMLOW_APP_COMMAND_LINE_H
#define BRIMLOW_APP_COMMAND_LINE_H

#include <string>
#include <vector>

#include "config/run_settings.h"
#include "platform/console.h"

namespace brimlow {

enum class CommandLineResult {
  Run,        // settings filled, go on with the run
  ShowedUsage,  // end with status 0
  Failed,     // message written, end with status 1
};

// "--help" or "--version" as the only argument asks for a text on standard
// output and nothing else: no screen clear, no banner, no colour, status 0
// (the GNU conventions). Anything else, "-?" included, is the command line
// of a run. Writes the text and gives true when `arguments` is such a
// request.
bool answerInformationRequest(const std::vector<std::string>& arguments,
                              Output& output);

// The usage screen as --help writes it: the lines of the "-?" screen with
// "\n" line ends, then the lines of --help and --version.
std::string usageText();

// Reads `arguments` (those after the program name) into `settings`. Writes
// the switching line of each -F and the usage screen to `console`, the
// error messages to `output`.
CommandLineResult readCommandLine(const std::vector<std::string>& arguments,
                                  RunSettings& settings, Console& console,
                                  Output& output);

// The -U value as the C library reads a decimal number: white space, one
// sign, digits up to the first other character; 0 without digits. The
// digits stop counting once the value is above 32000, so a longer number
// stays above 32000 (below -32000 after a minus) and counts as out of
// range, however many digits it has.
long readRowsArgument(const std::string& text);

}  // namespace brimlow

#endif

// One run of the program, from the command line to the exit status.
//
// The sequence never changes: reserve the working storage, clear the
// screen, show the banner, read the command line, read the control file,
// read the templates' sources, rank the users, write the outputs the
// settings make (the plain and the coloured bulletin, then those the
// control file asks for: bulletin/outputs.h), close and delete the index
// files. Every error writes one message on standard output and ends the
// run with status 1, leaving behind what was already written; an output
// that cannot be opened, or whose template's source cannot be read, lets
// the run go on to its end, which is then status 1 too.
#ifndef BRIMLOW_APP_RUN_H
#define BRIMLOW_APP_RUN_H

#include <string>
#include <vector>

#include "platform/host.h"

namespace brimlow {

// Runs the program on `arguments` (those after the program name) and gives
// the exit status: 0 after a normal run, the usage screen, --help or
// --version, 1 after any error. Memory that runs out ends the run with
// "Not enough memory for buffers available.\n" before the banner is shown,
// "Can't allocate enough memory.\n" after it. The console is restored
// before it returns.
int runBrimlow(const std::vector<std::string>& arguments, Host& host);

}  // namespace brimlow

#endif

// Ending a run that is interrupted.
//
// The signals that would end the process and that may be caught (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
// SIGPROF; on Windows Ctrl-C, Ctrl-Break and a closed console window) end
// the run at once with exit status 1. Before it ends, the console's colours
// are put back when the console changed them, the console gets a line end
// so that a log goes on on a line of its own, the temporary file of a file
// that is being written whole (platform/temporary_slot.h)
// is removed, and standard output says "Run interrupted by SIGTERM.\n"
// with the signal's own name ("Run interrupted.\n" on Windows). Everything
// else stays as it was, as after any other failure: index files already
// written are left behind.
//
// Memory that runs out ends the run the same way, from the handler that
// the free store calls when it has nothing left (installed with the
// others, for plain and non-throwing allocations alike): the console put
// back, the temporary file removed, the message last given to
// setOutOfMemoryMessage written to standard output, status 1. So no
// allocation anywhere in the run can end it with another message, or with
// an exception that the runtime has no memory left to throw.
//
// The handlers themselves do only what is safe at any moment of the run:
// plain writes, the removal of one file and the end of the process.
#ifndef BRIMLOW_PLATFORM_INTERRUPTION_H
#define BRIMLOW_PLATFORM_INTERRUPTION_H

namespace brimlow {

// Sets the process up for a run, once, first thing in main: the handlers
// above (a signal that the run was started with ignored, SIGHUP under
// nohup say, stays ignored), `outOfMemory` as the message for memory that
// runs out until another is given, and what makes a failure a failure that
// the run reports instead of the end of the process or a dialog: SIGPIPE
// and SIGXFSZ ignored on POSIX hosts, so that a write to a closed pipe or
// beyond the file size limit fails; on Windows no dialog for a drive that
// is not ready.
void setUpProcess(const char* outOfMemory);

// Called by the handler to put the console's colours back; it must do only
// what is safe inside a signal handler. Null for none.
using ConsoleRestorer = void (*)();
void setConsoleRestorer(ConsoleRestorer restorer);

// What standard output says when memory runs out from now on; `message`
// must last as long as the process. Null: nothing.
void setOutOfMemoryMessage(const char* message);

}  // namespace brimlow

#endif

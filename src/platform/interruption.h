// Ending a run that is interrupted.
//
// SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and a closed
// console window) end the run at once with exit status 1. Before it ends,
// the console's colours are put back when the console changed them, and the
// temporary file of a bulletin that is being written is removed, so that an
// interrupted run leaves neither a part of a bulletin nor a stray file.
// Everything else stays as it was, as after any other failure: index files
// already written are left behind.
//
// The host's console and file layer report what would need putting right;
// the handler itself does only what is safe at any moment of the run.
#ifndef BRIMLOW_PLATFORM_INTERRUPTION_H
#define BRIMLOW_PLATFORM_INTERRUPTION_H

namespace brimlow {

// Installs the handlers. A signal that the run was started with ignored
// (SIGHUP under nohup, say) stays ignored.
void installInterruptHandler();

// Called by the handler to put the console's colours back; it must do only
// what is safe inside a signal handler. Null for none.
using ConsoleRestorer = void (*)();
void setConsoleRestorer(ConsoleRestorer restorer);

// The host path of the temporary file that is being written, removed when
// the run is interrupted; forgotten again once it has been renamed to its
// bulletin's name or removed. One at a time.
void rememberTemporaryFile(const char* hostPath);
void forgetTemporaryFile();

}  // namespace brimlow

#endif

// Interruptions on POSIX hosts: one handler for SIGINT, SIGTERM and SIGHUP
// that puts the console back, removes the temporary bulletin and ends the
// process. It uses only calls that are safe in a signal handler (write and
// unlink through the restorer and here, then _exit), and reads only data
// that is complete whenever the flag that publishes it is set.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/interruption.h"

namespace brimlow {

namespace {

volatile std::sig_atomic_t temporaryFileSet = 0;
char temporaryFile[PATH_MAX + 1];
ConsoleRestorer consoleRestorer = nullptr;

extern "C" void endInterruptedRun(int) {
  if (const ConsoleRestorer restore = consoleRestorer) restore();
  if (temporaryFileSet) ::unlink(temporaryFile);
  ::_exit(1);
}

}  // namespace

void installInterruptHandler() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = endInterruptedRun;
    sigemptyset(&action.sa_mask);
    // One interruption at a time: a second signal waits for the first's
    // handler, which never returns.
    for (const int other : {SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&action.sa_mask, other);
    }
    ::sigaction(signal, &action, nullptr);
  }
}

void setConsoleRestorer(ConsoleRestorer restorer) { consoleRestorer = restorer; }

void rememberTemporaryFile(const char* hostPath) {
  forgetTemporaryFile();
  const std::size_t length = std::strlen(hostPath);
  // A longer path than the host takes could not have been created.
  if (length >= sizeof temporaryFile) return;
  std::memcpy(temporaryFile, hostPath, length + 1);
  // The handler must never see the flag before the whole path.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  temporaryFileSet = 1;
}

void forgetTemporaryFile() {
  temporaryFileSet = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace brimlow

// Interruptions on POSIX hosts: one handler for every signal that ends a
// run, which puts the console back, removes the temporary file, says which
// signal came and ends the process. It calls only write, unlink and _exit,
// and reads only data that is complete whenever the flag that publishes it
// is set.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iterator>
#include <new>

#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/temporary_slot.h"

namespace brimlow {

namespace {

struct Interruption {
  int number;
  const char* message;
};

const Interruption kInterruptions[] = {
    {SIGINT, "Run interrupted by SIGINT.\n"},
    {SIGTERM, "Run interrupted by SIGTERM.\n"},
    {SIGHUP, "Run interrupted by SIGHUP.\n"},
    {SIGQUIT, "Run interrupted by SIGQUIT.\n"},
    {SIGALRM, "Run interrupted by SIGALRM.\n"},
    {SIGUSR1, "Run interrupted by SIGUSR1.\n"},
    {SIGUSR2, "Run interrupted by SIGUSR2.\n"},
    {SIGXCPU, "Run interrupted by SIGXCPU.\n"},
    {SIGVTALRM, "Run interrupted by SIGVTALRM.\n"},
    {SIGPROF, "Run interrupted by SIGPROF.\n"},
};

// Published as the temporary file is (platform/temporary_slot.h), for
// handlers that may run on another thread.
std::atomic<ConsoleRestorer> consoleRestorer{nullptr};
std::atomic<const char*> outOfMemoryMessage{nullptr};
static_assert(std::atomic<ConsoleRestorer>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free,
              "the handlers read the slots without a lock");

extern "C" void endInterruptedRun(int number) {
  if (const ConsoleRestorer restore = consoleRestorer.load()) restore();
  writeStandardError("\r\n");
  if (const char* temporary = pendingTemporaryFile()) ::unlink(temporary);
  for (const Interruption& interruption : kInterruptions) {
    if (interruption.number == number) writeStandardOutput(interruption.message);
  }
  ::_exit(1);
}

// The free store's handler when it has nothing left: never returns, so
// that no allocation fails by an exception or a null pointer.
void endRunOutOfMemory() {
  if (const ConsoleRestorer restore = consoleRestorer.load()) restore();
  if (const char* temporary = pendingTemporaryFile()) ::unlink(temporary);
  if (const char* message = outOfMemoryMessage.load()) writeStandardOutput(message);
  ::_exit(1);
}

}  // namespace

void setUpProcess(const char* outOfMemory) {
  // A closed pipe on standard output, or a file that reaches the process's
  // size limit, fails the write, which the run reports, instead of ending
  // the process with a signal: the exit status is always 0 or 1.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  setOutOfMemoryMessage(outOfMemory);
  std::set_new_handler(endRunOutOfMemory);
  struct sigaction action {};
  action.sa_handler = endInterruptedRun;
  sigemptyset(&action.sa_mask);
  // One interruption at a time: a second signal waits for the first's
  // handler, which never returns.
  for (const Interruption& other : kInterruptions) {
    sigaddset(&action.sa_mask, other.number);
  }
  for (const Interruption& interruption : kInterruptions) {
    struct sigaction current {};
    if (::sigaction(interruption.number, nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;
    ::sigaction(interruption.number, &action, nullptr);
  }
}

void setConsoleRestorer(ConsoleRestorer restorer) { consoleRestorer.store(restorer); }

void setOutOfMemoryMessage(const char* message) { outOfMemoryMessage.store(message); }

}  // namespace brimlow

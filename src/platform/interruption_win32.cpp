// Interruptions on Windows hosts: Ctrl-C, Ctrl-Break and a closed console
// window reach a console handler, which the host runs on a thread of its
// own while the run's thread goes on. It puts the console back, deletes the
// temporary file (opened shared for deletion, so it goes as soon as the
// process lets go of it), says so and ends the process at once, without
// the runtime's shutdown, which could wait for a lock that the run's thread
// holds.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <new>

#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/replacement.h"
#include "platform/temporary_slot.h"

namespace brimlow {

namespace {

// Published as the temporary file is (platform/temporary_slot.h), for
// handlers that may run on another thread.
std::atomic<ConsoleRestorer> consoleRestorer{nullptr};
std::atomic<const char*> outOfMemoryMessage{nullptr};
static_assert(std::atomic<ConsoleRestorer>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free,
              "the handlers read the slots without a lock");

// Deletes the temporary file, by the wide form of its name, the only one
// that reaches a name in long form. Takes no memory from the free store.
void deleteTemporary() {
  static wchar_t name[kLongestTemporaryPath];
  const char* temporary = pendingTemporaryFile();
  if (temporary && MultiByteToWideChar(CP_ACP, 0, temporary, -1, name,
                                       static_cast<int>(kLongestTemporaryPath)) > 0) {
    DeleteFileW(name);
  }
}

BOOL WINAPI endInterruptedRun(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (const ConsoleRestorer restore = consoleRestorer.load()) restore();
      writeStandardError("\r\n");
      deleteTemporary();
      writeStandardOutput("Run interrupted.\n");
      TerminateProcess(GetCurrentProcess(), 1);
      return TRUE;
    default:
      return FALSE;
  }
}

// The free store's handler when it has nothing left: never returns, so
// that no allocation fails by an exception or a null pointer.
void endRunOutOfMemory() {
  if (const ConsoleRestorer restore = consoleRestorer.load()) restore();
  deleteTemporary();
  if (const char* message = outOfMemoryMessage.load()) writeStandardOutput(message);
  TerminateProcess(GetCurrentProcess(), 1);
}

}  // namespace

void setUpProcess(const char* outOfMemory) {
  // A drive that is not ready (an empty floppy or card drive in a PATH)
  // fails the open instead of stopping an unattended run on a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  setOutOfMemoryMessage(outOfMemory);
  std::set_new_handler(endRunOutOfMemory);
  SetConsoleCtrlHandler(endInterruptedRun, TRUE);
}

void setConsoleRestorer(ConsoleRestorer restorer) { consoleRestorer.store(restorer); }

void setOutOfMemoryMessage(const char* message) { outOfMemoryMessage.store(message); }

}  // namespace brimlow

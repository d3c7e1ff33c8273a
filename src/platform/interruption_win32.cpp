// Interruptions on Windows hosts: Ctrl-C, Ctrl-Break and a closed console
// window reach a console handler, which the host runs on a thread of its
// own. It puts the console back, deletes the temporary bulletin (opened
// shared for deletion, so it goes as soon as the process lets go of it)
// and ends the process.
#include <windows.h>

#include <cstring>

#include "platform/interruption.h"

namespace brimlow {

namespace {

volatile LONG temporaryFileSet = 0;
char temporaryFile[MAX_PATH * 4];
ConsoleRestorer consoleRestorer = nullptr;

BOOL WINAPI endInterruptedRun(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (const ConsoleRestorer restore = consoleRestorer) restore();
      if (InterlockedCompareExchange(&temporaryFileSet, 0, 0) != 0) {
        DeleteFileA(temporaryFile);
      }
      ExitProcess(1);
    default:
      return FALSE;
  }
}

}  // namespace

void installInterruptHandler() { SetConsoleCtrlHandler(endInterruptedRun, TRUE); }

void setConsoleRestorer(ConsoleRestorer restorer) { consoleRestorer = restorer; }

void rememberTemporaryFile(const char* hostPath) {
  forgetTemporaryFile();
  const std::size_t length = std::strlen(hostPath);
  if (length >= sizeof temporaryFile) return;
  std::memcpy(temporaryFile, hostPath, length + 1);
  // A full barrier: the handler's thread sees the whole path first.
  InterlockedExchange(&temporaryFileSet, 1);
}

void forgetTemporaryFile() { InterlockedExchange(&temporaryFileSet, 0); }

}  // namespace brimlow

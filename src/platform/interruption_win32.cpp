// Interruptions on Windows hosts: Ctrl-C, Ctrl-Break and a closed console
// window reach a console handler, which the host runs on a thread of its
// own while the run's thread goes on. It puts the console back, deletes the
// temporary file (opened shared for deletion, so it goes as soon as the
// process lets go of it), says so and ends the process at once, without
// the runtime's shutdown, which could wait for a lock that the run's thread
// holds.
#include <windows.h>

#include <cstring>

#include "platform/interruption.h"
#include "platform/replacement.h"

namespace brimlow {

namespace {

ConsoleRestorer consoleRestorer = nullptr;

void writeAll(DWORD stream, const char* text) {
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD left = static_cast<DWORD>(std::strlen(text));
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, text, left, &written, nullptr) || written == 0) return;
    text += written;
    left -= written;
  }
}

BOOL WINAPI endInterruptedRun(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (const ConsoleRestorer restore = consoleRestorer) restore();
      writeAll(STD_ERROR_HANDLE, "\r\n");
      if (const char* temporary = pendingTemporaryFile()) DeleteFileA(temporary);
      writeAll(STD_OUTPUT_HANDLE, "Run interrupted.\n");
      TerminateProcess(GetCurrentProcess(), 1);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void installInterruptHandler() { SetConsoleCtrlHandler(endInterruptedRun, TRUE); }

void setConsoleRestorer(ConsoleRestorer restorer) { consoleRestorer = restorer; }

}  // namespace brimlow

// brimlow_hold_open FILE MILLISECONDS REPORT [AS-A-RUN]: holds FILE open as
// another node's BBS reading a bulletin does (a C runtime's fopen(FILE,
// "r"): read access, shared for reading and writing but not for deletion),
// or with a fourth word shared as a live run shares its temporary file
// (for reading and for deletion, not for writing); writes
// "held" to REPORT once it holds it, lets go after MILLISECONDS, and then
// appends to REPORT what it read through its handle at that moment.
// Windows only; the end-to-end tests start it beside the program under
// test.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

bool append(const char* report, const std::string& text) {
  const HANDLE file = CreateFileA(report, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()),
                            &written, nullptr) != 0;
  CloseHandle(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const DWORD sharing =
      argc == 5 ? FILE_SHARE_READ | FILE_SHARE_DELETE : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE held = CreateFileA(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 3;
  if (!append(argv[3], "held\n")) return 4;
  Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  std::string seen;
  char block[4096];
  DWORD got = 0;
  SetFilePointer(held, 0, nullptr, FILE_BEGIN);
  while (ReadFile(held, block, sizeof block, &got, nullptr) && got > 0) seen.append(block, got);
  CloseHandle(held);
  return append(argv[3], seen) ? 0 : 5;
}

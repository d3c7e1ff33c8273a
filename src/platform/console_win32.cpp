// The console on Windows hosts is standard error. On a console the PC text
// colours are the console's own character attributes, whose low four bits
// name the same sixteen colours (blue, green, red, intensity), and the
// screen is cleared through the console API. Anywhere else (a file, a pipe,
// a handle the console API refuses) the texts are written as they stand.
//
// Both streams are written through their handles, never through the C
// runtime, so no LF is ever turned into CR LF.
#include <windows.h>

#include <algorithm>

#include "platform/console.h"
#include "platform/interruption.h"

namespace brimlow {

namespace {

constexpr WORD kForegroundBits =
    FOREGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_RED | FOREGROUND_INTENSITY;
constexpr std::size_t kLargestWrite = 1u << 30;

void writeAll(HANDLE handle, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const auto chunk =
        static_cast<DWORD>(std::min(text.size() - done, kLargestWrite));
    DWORD written = 0;
    if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) ||
        written == 0) {
      return;  // nowhere left to report a console failure
    }
    done += written;
  }
}

// The console's handle and attributes as the run found them, and whether
// the run has changed them, for an interrupted run to put them back.
HANDLE consoleHandle = INVALID_HANDLE_VALUE;
WORD originalAttributes = 0;
volatile LONG consoleColoured = 0;

void restoreInterruptedConsole() {
  if (InterlockedCompareExchange(&consoleColoured, 0, 0) != 0) {
    SetConsoleTextAttribute(consoleHandle, originalAttributes);
  }
}

class Win32Console final : public Console {
 public:
  Win32Console() : handle_(GetStdHandle(STD_ERROR_HANDLE)) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
               GetConsoleScreenBufferInfo(handle_, &info) != 0;
    if (console_) {
      original_ = info.wAttributes;
      consoleHandle = handle_;
      originalAttributes = original_;
    }
  }

  void clearScreen() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!console_ || !GetConsoleScreenBufferInfo(handle_, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) *
                        static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterA(handle_, ' ', cells, home, &done);
    FillConsoleOutputAttribute(handle_, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(handle_, home);
  }

  void setTextColour(int pcColour) override {
    if (!console_) return;
    const auto foreground = static_cast<WORD>(pcColour & 15);
    coloured_ = true;
    InterlockedExchange(&consoleColoured, 1);
    SetConsoleTextAttribute(
        handle_, static_cast<WORD>((original_ & ~kForegroundBits) | foreground));
  }

  void write(std::string_view text) override { writeAll(handle_, text); }

  void restore() override {
    if (console_ && coloured_) SetConsoleTextAttribute(handle_, original_);
    coloured_ = false;
    InterlockedExchange(&consoleColoured, 0);
  }

 private:
  HANDLE handle_;
  bool console_ = false;
  WORD original_ = 0;
  bool coloured_ = false;
};

class Win32Output final : public Output {
 public:
  Win32Output() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

  void write(std::string_view text) override { writeAll(handle_, text); }

 private:
  HANDLE handle_;
};

}  // namespace

std::unique_ptr<Console> makeHostConsole() {
  setConsoleRestorer(restoreInterruptedConsole);
  return std::make_unique<Win32Console>();
}

void writeStandardOutput(std::string_view text) noexcept {
  writeAll(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

void writeStandardError(std::string_view text) noexcept {
  writeAll(GetStdHandle(STD_ERROR_HANDLE), text);
}

std::unique_ptr<Output> makeHostOutput() {
  // A closed pipe makes a write fail here instead of raising a signal; the
  // run goes on and still writes the bulletins.
  return std::make_unique<Win32Output>();
}

}  // namespace brimlow

// The console on POSIX hosts is standard error. On a terminal the PC text
// colours become ANSI sequences that set the foreground only; anywhere else
// the texts are written as they stand.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/pc_colour.h"

namespace brimlow {

namespace {

void writeAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report a console failure
    done += static_cast<std::size_t>(n);
  }
}

// PC colours order their bits blue, green, red; ANSI orders them red,
// green, blue. Bright PC colours (8 to 15) use the bright ANSI codes, which
// leave the intensity attribute alone.
int ansiForeground(int pcColour) {
  const int base = pcColour & 7;
  const int ansi = exchangeRedAndBlue(base);
  return (pcColour & 8 ? 90 : 30) + ansi;
}

constexpr char kResetAttributes[] = "\x1b[0m";

// Set while the terminal shows the program's colours, for an interrupted
// run to put them back.
volatile std::sig_atomic_t terminalColoured = 0;

void resetInterruptedTerminal() {
  if (!terminalColoured) return;
  // Safe in a signal handler: one plain write, nothing else.
  const ssize_t ignored =
      ::write(STDERR_FILENO, kResetAttributes, sizeof kResetAttributes - 1);
  static_cast<void>(ignored);
}

class PosixConsole final : public Console {
 public:
  PosixConsole() : terminal_(::isatty(STDERR_FILENO) == 1) {}

  void clearScreen() override {
    if (terminal_) writeAll(STDERR_FILENO, "\x1b[2J\x1b[H");
  }

  // The flag comes first: an interruption in the middle of the sequence
  // still puts the terminal back.
  void setTextColour(int pcColour) override {
    if (!terminal_) return;
    terminalColoured = 1;
    writeAll(STDERR_FILENO,
             "\x1b[" + std::to_string(ansiForeground(pcColour & 15)) + "m");
  }

  void write(std::string_view text) override { writeAll(STDERR_FILENO, text); }

  void restore() override {
    if (terminal_ && terminalColoured) writeAll(STDERR_FILENO, kResetAttributes);
    terminalColoured = 0;
  }

 private:
  bool terminal_;
};

class PosixOutput final : public Output {
 public:
  void write(std::string_view text) override { writeAll(STDOUT_FILENO, text); }
};

// A standard stream that an event script closed would otherwise be the
// first descriptor handed out, and a bulletin opened on it would take in
// the program's own messages. Each closed one is opened on /dev/null.
void keepStandardStreamsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

std::unique_ptr<Console> makeHostConsole() {
  keepStandardStreamsOpen();
  setConsoleRestorer(resetInterruptedTerminal);
  return std::make_unique<PosixConsole>();
}

void writeStandardOutput(std::string_view text) noexcept {
  writeAll(STDOUT_FILENO, text);
}

void writeStandardError(std::string_view text) noexcept {
  writeAll(STDERR_FILENO, text);
}

std::unique_ptr<Output> makeHostOutput() {
  keepStandardStreamsOpen();
  return std::make_unique<PosixOutput>();
}

}  // namespace brimlow

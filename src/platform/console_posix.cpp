// The console on POSIX hosts is standard error. On a terminal the PC text
// colours become ANSI sequences that set the foreground only; anywhere else
// the texts are written as they stand.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/console.h"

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
  const int ansi = ((base & 1) << 2) | (base & 2) | ((base & 4) >> 2);
  return (pcColour & 8 ? 90 : 30) + ansi;
}

class PosixConsole final : public Console {
 public:
  PosixConsole() : terminal_(::isatty(STDERR_FILENO) == 1) {}

  void clearScreen() override {
    if (terminal_) writeAll(STDERR_FILENO, "\x1b[2J\x1b[H");
  }

  void setTextColour(int pcColour) override {
    if (!terminal_) return;
    writeAll(STDERR_FILENO,
             "\x1b[" + std::to_string(ansiForeground(pcColour & 15)) + "m");
    coloured_ = true;
  }

  void write(std::string_view text) override { writeAll(STDERR_FILENO, text); }

  void restore() override {
    if (terminal_ && coloured_) writeAll(STDERR_FILENO, "\x1b[0m");
    coloured_ = false;
  }

 private:
  bool terminal_;
  bool coloured_ = false;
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
  return std::make_unique<PosixConsole>();
}

std::unique_ptr<Output> makeHostOutput() {
  keepStandardStreamsOpen();
  // A closed pipe on standard output must not kill the run with a signal:
  // the exit status is always 0 or 1, and the bulletins still get written.
  std::signal(SIGPIPE, SIG_IGN);
  return std::make_unique<PosixOutput>();
}

}  // namespace brimlow

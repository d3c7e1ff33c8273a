/*
 * Runs a command in a child process inside a private temporary directory and hands back its exit
 * status and the bytes it wrote. The one-shot runners fork, point the child's streams at files or
 * a pseudo-terminal, change into the directory and exec; the parent drains the terminal, reaps the
 * child and reads the files. StartedProgram splits that path into steps: the constructor forks,
 * go() releases a held child, and ended(), stop() or wait() may reap it. Whichever does so sets
 * reaped_, after which the process number is no longer used. Capture files lie in scratch(),
 * outside the directory that entries() lists.
 */
#include "support/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace brimlow::testing {

namespace fs = std::filesystem;

BbsDirectory::BbsDirectory() {
  std::string pattern = (fs::temp_directory_path() / "brimlow-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  bbs_ = root_ / "bbs";
  fs::create_directory(bbs_);
}

// The first constructor has finished when this body runs, so the object counts as built: a throw
// below still calls the destructor, which removes root_.
BbsDirectory::BbsDirectory(std::size_t pathLength) : BbsDirectory() {
  // Wine shows the root of the host's files as the drive Z:.
  const std::size_t drive = programIsWindowsBuild() ? 2 : 0;
  fs::path path = bbs_;
  std::size_t length = path.string().size() + drive;
  if (length + 1 >= pathLength) throw std::runtime_error("the temporary directory is too long");
  // Directories of at most 50 characters, the last one taking what is left.
  while (length < pathLength) {
    const std::size_t rest = pathLength - length - 1;
    // With 28 characters so far and 128 wanted, rest is 99: a name of 50 brings the length to 79,
    // then rest is 48 and fills it to 128. A rest of up to 60 is taken whole, since cutting 50
    // from 51 would leave room for a slash but no name.
    const std::size_t part = rest <= 60 ? rest : 50;
    path /= std::string(part, 'd');
    length += part + 1;
  }
  fs::create_directories(path);
  bbs_ = path;
}

BbsDirectory::~BbsDirectory() {
  // With an error_code a failed removal is not thrown as a filesystem_error, which would end the
  // test process if it left a destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void BbsDirectory::write(const std::string& name,
                         const std::vector<std::uint8_t>& bytes) const {
  std::ofstream file(bbs_ / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + name);
}

void BbsDirectory::write(const std::string& name, const std::string& text) const {
  write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Splits at white space alone: quotes mean nothing here, so a path with a blank in it becomes two
// words.
std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), {}};
}

// For a forked child only: _exit skips the test process's exit handlers and does not flush its
// copied stdio buffers a second time. Status 126 means the setup failed, 127 that the command
// could not be run, as in a shell.
[[noreturn]] void execCommand(const fs::path& directory,
                              std::vector<std::string> words) {
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// In a child about to run the program: standard input empty, standard
// output and standard error into the files.
void redirectToFiles(const fs::path& outPath, const fs::path& errPath) {
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // The program starts with its three streams and nothing else open.
  for (const int fd : {in, out, err}) {
    // When the tests themselves run with a stream closed, open may return 0, 1 or 2; such a number
    // is now one of the program's streams and must stay open.
    if (fd > 2) ::close(fd);
  }
}

std::vector<std::string> programWith(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = programCommand();
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

int waitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Death by a signal gives -1 as well, which no exit code from 0 to 255 can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string BbsDirectory::read(const std::string& name) const {
  return readFile(bbs_ / name);
}

bool BbsDirectory::exists(const std::string& name) const {
  // symlink_status looks at the link itself, so a link whose target is gone still exists here.
  return fs::exists(fs::symlink_status(bbs_ / name));
}

std::vector<std::string> BbsDirectory::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(bbs_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> programCommand() {
  if (const char* command = std::getenv("BRIMLOW_COMMAND"); command && *command) {
    return splitWords(command);
  }
  return {BRIMLOW_PROGRAM};
}

bool programIsWindowsBuild() {
  const std::vector<std::string> command = programCommand();
  // An emulator's name may come before the program file, so each word is tried: in "wine
  // BRIMLOW.EXE" the second one ends in ".EXE", which is lowered to ".exe".
  return std::any_of(command.begin(), command.end(), [](const std::string& word) {
    if (word.size() < 4) return false;
    std::string extension = word.substr(word.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".exe";
  });
}

bool programIsPosixBuild() { return !programIsWindowsBuild(); }

bool programRunsNatively() { return programCommand().size() == 1; }

bool testsRunAsRoot() { return ::geteuid() == 0; }

int stressRounds(int full) {
  const char* rounds = std::getenv("BRIMLOW_STRESS_ROUNDS");
  if (!rounds || !*rounds) return full;
  char* end = nullptr;
  errno = 0;
  const long fewer = std::strtol(rounds, &end, 10);
  // With full at 200, "20" gives 20, while "0", "20x", "500" and a number too big for long all
  // give 200. What passes is below an int, so the cast loses nothing.
  if (*end != '\0' || errno != 0 || fewer < 1 || fewer >= full) return full;
  return static_cast<int>(fewer);
}

ProgramResult runProgram(const BbsDirectory& directory,
                         const std::vector<std::string>& arguments) {
  const fs::path outPath = directory.scratch() / "stdout";
  const fs::path errPath = directory.scratch() / "stderr";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    redirectToFiles(outPath, errPath);
    execCommand(directory.path(), programWith(arguments));
  }
  ProgramResult result;
  result.status = waitForExit(pid);
  result.output = readFile(outPath);
  result.console = readFile(errPath);
  return result;
}

ProgramResult runProgramWithOutputClosed(const BbsDirectory& directory,
                                         const std::vector<std::string>& arguments) {
  const fs::path errPath = directory.scratch() / "stderr";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened while 0 and 1 are still taken; after they are closed, open would return 0 for this
    // file. The program starts with both numbers free.
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0) ::_exit(126);
    ::dup2(err, 2);
    ::close(err);
    ::close(0);
    ::close(1);
    execCommand(directory.path(), programWith(arguments));
  }
  ProgramResult result;
  result.status = waitForExit(pid);
  result.console = readFile(errPath);
  return result;
}

namespace {

// Runs the command with a pseudo-terminal for its standard streams, or for
// all but standard error when `consoleFile` is given, and collects what the
// terminal received.
ProgramResult runOnTerminal(const BbsDirectory& directory,
                            const std::vector<std::string>& command,
                            const fs::path* consoleFile) {
  int master = -1;
  // A raw terminal passes the bytes through as the program wrote them.
  struct termios raw {};
  ::cfmakeraw(&raw);
  const pid_t pid = ::forkpty(&master, nullptr, &raw, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (consoleFile) {
      const int err =
          ::open(consoleFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0) ::_exit(126);
      ::dup2(err, 2);
    }
    execCommand(directory.path(), command);
  }
  std::string received;
  char block[4096];
  // The terminal is drained before the child is waited for. It holds a limited amount, so a
  // program with much to write would block until someone reads, and a wait placed first would
  // never return.
  for (;;) {
    const ssize_t n = ::read(master, block, sizeof block);
    if (n > 0) {
      received.append(block, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  ::close(master);
  ProgramResult result;
  result.status = waitForExit(pid);
  if (consoleFile) {
    result.output = received;
    result.console = readFile(*consoleFile);
  } else {
    result.console = received;
  }
  return result;
}

}  // namespace

ProgramResult runProgramOnTerminal(const BbsDirectory& directory,
                                   const std::vector<std::string>& arguments) {
  return runOnTerminal(directory, programWith(arguments), nullptr);
}

ProgramResult runProgramWithConsoleRedirected(
    const BbsDirectory& directory, const std::vector<std::string>& arguments) {
  const fs::path errPath = directory.scratch() / "stderr";
  return runOnTerminal(directory, programWith(arguments), &errPath);
}

StartedProgram::StartedProgram(const BbsDirectory& directory,
                               const std::vector<std::string>& arguments,
                               const StartOptions& options)
    : outPath_(directory.scratch() / "started-stdout"),
      errPath_(directory.scratch() / "started-stderr") {
  // Each program started beside another gets files of its own.
  static int started = 0;
  std::string suffix = "-";
  suffix += std::to_string(++started);
  outPath_ += suffix;
  errPath_ += suffix;
  std::vector<std::string> words =
      options.command.empty() ? programCommand() : options.command;
  if (options.unprivileged && ::geteuid() == 0) {
    // The build tree may lie below a directory that only root may enter:
    // the user the program runs as gets a copy of its own to run.
    const fs::path copy = directory.scratch() / "unprivileged-program";
    fs::copy_file(words.back(), copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    // The program file is taken to be the last word of the command, so this must come before the
    // arguments are appended.
    words.back() = copy.string();
  }
  words.insert(words.end(), arguments.begin(), arguments.end());
  int hold[2] = {-1, -1};
  if (options.held && ::pipe(hold) != 0) throw std::runtime_error("pipe failed");
  // Runs in the child after its streams are set up and before exec. The hold comes ahead of the
  // size and memory limits, and the change of user comes last. The chdir in execCommand then
  // happens as the new user, who must be able to enter the directory.
  const auto prepare = [&]() {
    for (const auto& [name, value] : options.environment) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (options.openFileLimit != 0) {
      // Whatever the test process holds open does not count against the
      // program's limit.
      for (int fd = 3; fd < 1024; ++fd) {
        // The read end of the hold pipe is spared because a held child still has to wait on it
        // below.
        if (fd != hold[0]) ::close(fd);
      }
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      // Only the soft limit changes; the hard one is written back as getrlimit gave it. The two
      // limits below work the same way.
      limit.rlim_cur = options.openFileLimit;
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    // An ignored signal stays ignored across exec, whereas a handler would be reset to the
    // default.
    for (const int number : options.ignoredSignals) std::signal(number, SIG_IGN);
    // The child drops its own copy of the write end first. Otherwise, if the test process died
    // without calling go(), the read would never see end of file and the child would wait for
    // ever.
    if (options.held) {
      ::close(hold[1]);
      char go = 0;
      while (::read(hold[0], &go, 1) < 0 && errno == EINTR) {
      }
      ::close(hold[0]);
    }
    if (options.fileSizeLimit != 0) {
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(options.fileSizeLimit);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (options.addressSpaceLimit != 0) {
      rlimit limit{};
      ::getrlimit(RLIMIT_AS, &limit);
      limit.rlim_cur = static_cast<rlim_t>(options.addressSpaceLimit);
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    if (options.unprivileged && ::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      // Groups go before the user: once setuid has given up root, the process may no longer change
      // them.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
          ::setuid(kNobody) != 0) {
        ::_exit(126);
      }
    }
  };
  if (options.onTerminal) {
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      // The terminal's own settings, with the bytes passed through as they
      // are written and read, but Ctrl-C still an interrupt.
      struct termios settings {};
      if (::tcgetattr(STDIN_FILENO, &settings) != 0) ::_exit(126);
      ::cfmakeraw(&settings);
      settings.c_lflag |= ISIG;
      if (::tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) ::_exit(126);
      prepare();
      execCommand(directory.path(), words);
    }
    if (options.held) {
      ::close(hold[0]);
      holding_ = hold[1];
    }
    return;
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    redirectToFiles(outPath_, errPath_);
    prepare();
    execCommand(directory.path(), words);
  }
  if (options.held) {
    ::close(hold[0]);
    holding_ = hold[1];
  }
}

void StartedProgram::go() {
  // Does nothing when the program was not held or has been released already, so wait() and the
  // destructor can call it without asking.
  if (holding_ < 0) return;
  const char go = 1;
  const ssize_t ignored = ::write(holding_, &go, 1);
  static_cast<void>(ignored);
  ::close(holding_);
  holding_ = -1;
}

StartedProgram::~StartedProgram() {
  go();
  // A pid_ of -1 must not reach kill, which would take it as every process the user may signal.
  // Waiting after the kill leaves no zombie behind.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitForExit(pid_);
  }
  if (terminal_ >= 0) ::close(terminal_);
}

void StartedProgram::signal(int number) {
  // Until it is reaped, an ended child keeps its process number; afterwards the system may give
  // that number to another process.
  if (!reaped_) ::kill(pid_, number);
}

bool StartedProgram::stop() {
  if (ended()) return false;
  ::kill(pid_, SIGSTOP);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WUNTRACED);
    if (done < 0 && errno == EINTR) continue;
    if (done != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    // The program ended between the check above and the signal, and this waitpid has used up its
    // status. Unless it is recorded here, ended() would never see the end and wait() would run to
    // its deadline.
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
}

bool StartedProgram::ended() {
  if (reaped_) return true;
  // Draining on each check keeps a program with much output from blocking on a full terminal and
  // so never ending.
  collectTerminal();
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done != pid_) return false;
  reaped_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

const std::string& StartedProgram::terminalSoFar() {
  // The reference is to the growing buffer itself, so later calls that collect output change what
  // it shows.
  collectTerminal();
  return received_;
}

void StartedProgram::type(std::string_view keys) {
  if (terminal_ >= 0 && ::write(terminal_, keys.data(), keys.size()) < 0) {
    throw std::runtime_error("cannot type at the terminal");
  }
}

// Takes what the terminal holds, waiting up to `wait` milliseconds for each
// further piece.
void StartedProgram::collectTerminal(int wait) {
  if (terminal_ < 0) return;
  char block[4096];
  for (;;) {
    pollfd ready{terminal_, POLLIN, 0};
    // Once the program has closed the terminal, poll can report a hang-up together with bytes
    // still unread. POLLIN decides, so those bytes are taken first and a hang-up alone ends the
    // loop.
    if (::poll(&ready, 1, wait) <= 0 || !(ready.revents & POLLIN)) return;
    const ssize_t n = ::read(terminal_, block, sizeof block);
    if (n <= 0) return;
    received_.append(block, static_cast<std::size_t>(n));
  }
}

ProgramResult StartedProgram::wait(int patience) {
  // A program still held would never end, so it is released before the clock starts.
  go();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(patience);
  while (!ended()) {
    if (std::chrono::steady_clock::now() > deadline) {
      hung_ = true;
      ::kill(pid_, SIGKILL);
      waitForExit(pid_);
      // waitForExit touches no member, so the end is recorded by hand; a second call of wait()
      // then returns at once with the same status.
      reaped_ = true;
      status_ = -1;
      break;
    }
    // On a terminal the pause ends early when output arrives, and the next ended() collects it.
    if (terminal_ >= 0) {
      pollfd ready{terminal_, POLLIN, 0};
      ::poll(&ready, 1, 5);
    } else {
      ::usleep(2000);
    }
  }
  ProgramResult result;
  result.status = status_;
  if (terminal_ >= 0) {
    // What the program wrote before it ended is all in the terminal now.
    collectTerminal(50);
    result.console = received_;
  } else if (fs::exists(outPath_) && fs::exists(errPath_)) {
    // (A program killed as it starts may not have made them.)
    result.output = readFile(outPath_);
    result.console = readFile(errPath_);
  }
  return result;
}

ProgramResult runCommandOnTerminal(const BbsDirectory& directory,
                                   const std::vector<std::string>& command) {
  return runOnTerminal(directory, command, nullptr);
}

}  // namespace brimlow::testing

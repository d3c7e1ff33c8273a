#include "support/program.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

BbsDirectory::~BbsDirectory() {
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

std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), {}};
}

[[noreturn]] void execCommand(const fs::path& directory,
                              std::vector<std::string> words) {
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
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
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string BbsDirectory::read(const std::string& name) const {
  return readFile(bbs_ / name);
}

bool BbsDirectory::exists(const std::string& name) const {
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
  return std::any_of(command.begin(), command.end(), [](const std::string& word) {
    if (word.size() < 4) return false;
    std::string extension = word.substr(word.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".exe";
  });
}

bool programIsPosixBuild() { return !programIsWindowsBuild(); }

ProgramResult runProgram(const BbsDirectory& directory,
                         const std::vector<std::string>& arguments) {
  const fs::path outPath = directory.scratch() / "stdout";
  const fs::path errPath = directory.scratch() / "stderr";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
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

ProgramResult runCommandOnTerminal(const BbsDirectory& directory,
                                   const std::vector<std::string>& command) {
  return runOnTerminal(directory, command, nullptr);
}

}  // namespace brimlow::testing

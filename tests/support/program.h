// Runs the real brimlow program in a temporary directory, as a SysOp's
// event script would, and collects what it leaves behind.
#ifndef BRIMLOW_TESTS_SUPPORT_PROGRAM_H
#define BRIMLOW_TESTS_SUPPORT_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::testing {

// A directory that lives as long as the object: the BBS directory of a run.
class BbsDirectory {
 public:
  BbsDirectory();
  // One whose path, as the program sees it (a Windows program under wine:
  // with its drive, "Z:\\tmp\\..."), has exactly `pathLength` characters.
  explicit BbsDirectory(std::size_t pathLength);
  ~BbsDirectory();
  BbsDirectory(const BbsDirectory&) = delete;
  BbsDirectory& operator=(const BbsDirectory&) = delete;

  const std::filesystem::path& path() const { return bbs_; }
  std::filesystem::path operator/(const std::string& name) const {
    return bbs_ / name;
  }

  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names of the directory's entries, sorted.
  std::vector<std::string> entries() const;

  // Scratch space beside the BBS directory, for the program's streams.
  const std::filesystem::path& scratch() const { return root_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path bbs_;
};

struct ProgramResult {
  int status = -1;     // exit status, or -1 when the program did not exit
  std::string output;  // standard output
  std::string console; // standard error
};

// The command that starts the program: the words of BRIMLOW_COMMAND when
// set (a cross-built program under an emulator, say), else the program
// built beside the tests.
std::vector<std::string> programCommand();

// True when that command starts a Windows build of the program (its program
// file ends in ".exe", in any letter case), run under wine, say. Tests of
// behaviour that only one kind of host has are left out on the other (see
// support/host_only.h).
bool programIsWindowsBuild();
// True when it starts a POSIX build: the opposite.
bool programIsPosixBuild();
// True when the command is the program itself, run by the host with no
// emulator in between whose own files and limits would count as the
// program's.
bool programRunsNatively();
// True when the tests run as root, and so may set files up as other users
// own them.
bool testsRunAsRoot();

// The rounds of a test that repeats runs to meet moments it cannot choose
// (two runs started together, runs killed at random): `full`, or fewer
// when BRIMLOW_STRESS_ROUNDS holds a smaller positive number. CI sets it
// where the program runs under an emulator, whose every start costs many
// times a native run; native runs make the full count.
int stressRounds(int full);

// Runs the program with `arguments` in `directory`, standard input empty,
// standard output and standard error collected apart.
ProgramResult runProgram(const BbsDirectory& directory,
                         const std::vector<std::string>& arguments);

// Runs it with standard input and standard output closed, as an event
// script may start it, and standard error collected in `console`.
ProgramResult runProgramWithOutputClosed(const BbsDirectory& directory,
                                         const std::vector<std::string>& arguments);

// Runs it with standard output and standard error on one pseudo-terminal
// and gives everything the terminal received in `console`.
ProgramResult runProgramOnTerminal(const BbsDirectory& directory,
                                   const std::vector<std::string>& arguments);

// Runs it with standard output on a pseudo-terminal and standard error
// redirected to a file: `output` is everything the terminal received,
// `console` what the program wrote to standard error.
ProgramResult runProgramWithConsoleRedirected(
    const BbsDirectory& directory, const std::vector<std::string>& arguments);

// How a program is started in the background.
struct StartOptions {
  // Standard output and standard error on one pseudo-terminal instead of
  // two files. The terminal passes the bytes through as written; Ctrl-C
  // typed at it interrupts the program, as at any terminal.
  bool onTerminal = false;
  // Variables set for the program, on top of the test's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // The program's file size limit in bytes (RLIMIT_FSIZE); 0 for none.
  std::uint64_t fileSizeLimit = 0;
  // The program's address space limit in bytes (RLIMIT_AS), set just
  // before it starts; 0 for none.
  std::uint64_t addressSpaceLimit = 0;
  // The most files the program may have open (RLIMIT_NOFILE); 0 for as
  // many as the test has.
  unsigned openFileLimit = 0;
  // The program's umask; negative for the test's own.
  int umask = -1;
  // Signals the program is started with ignored, as nohup starts it.
  std::vector<int> ignoredSignals;
  // Another command than the program's (its words, the first looked up in
  // PATH), for a helper started beside the program.
  std::vector<std::string> command;
  // The program's process is made but waits before the program starts,
  // until go(): its process number is known to the test meanwhile, as it
  // is to anyone who guesses it.
  bool held = false;
  // When the tests run as root, the program runs as the user "nobody"
  // (65534), so that permission bits hold for it as for a SysOp's account.
  // It runs from a copy in the directory's scratch space, which the test
  // opens to that user along with the directory.
  bool unprivileged = false;
};

// The program started in its directory and left running, for tests that
// act on a run while it goes on: stop it, signal it, kill it, or start a
// second one beside it. A program still running when the object goes is
// killed.
class StartedProgram {
 public:
  StartedProgram(const BbsDirectory& directory,
                 const std::vector<std::string>& arguments,
                 const StartOptions& options = {});
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Sends the signal to the program (SIGCONT, SIGINT, SIGKILL...).
  void signal(int number);

  // The program's process number.
  int pid() const { return pid_; }

  // Lets a program started held start.
  void go();

  // Stops the program and waits until it really stands still; false when it
  // had ended before.
  bool stop();

  // True once the program has ended; never waits.
  bool ended();

  // For a program on a terminal: what the terminal has received so far, and
  // keys typed at it (Ctrl-C is "\x03").
  const std::string& terminalSoFar();
  void type(std::string_view keys);

  // Waits for the end and collects the streams. A program that has not
  // ended after `patience` seconds is killed: its status is then -1 and
  // `hung` is set, so a run that blocks fails its test instead of holding
  // up the suite.
  ProgramResult wait(int patience = 60);
  bool hung() const { return hung_; }

 private:
  void collectTerminal(int wait = 0);

  int pid_ = -1;
  int holding_ = -1;   // written to let a held program start
  int terminal_ = -1;  // the pseudo-terminal's master side
  std::string received_;
  bool reaped_ = false;
  int status_ = -1;
  bool hung_ = false;
  std::filesystem::path outPath_;
  std::filesystem::path errPath_;
};

// Runs `command` (its words; the first is looked up in PATH) in `directory`
// on a pseudo-terminal, as runProgramOnTerminal runs the program.
ProgramResult runCommandOnTerminal(const BbsDirectory& directory,
                                   const std::vector<std::string>& command);

}  // namespace brimlow::testing

#endif

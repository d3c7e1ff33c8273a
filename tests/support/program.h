// Runs the real brimlow program in a temporary directory, as a SysOp's
// event script would, and collects what it leaves behind.
#ifndef BRIMLOW_TESTS_SUPPORT_PROGRAM_H
#define BRIMLOW_TESTS_SUPPORT_PROGRAM_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::testing {

// A directory that lives as long as the object: the BBS directory of a run.
class BbsDirectory {
 public:
  BbsDirectory();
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

// Runs `command` (its words; the first is looked up in PATH) in `directory`
// on a pseudo-terminal, as runProgramOnTerminal runs the program.
ProgramResult runCommandOnTerminal(const BbsDirectory& directory,
                                   const std::vector<std::string>& command);

}  // namespace brimlow::testing

#endif

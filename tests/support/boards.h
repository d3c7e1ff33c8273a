// Boards that several end-to-end tests run the program on, and what a run
// leaves beside a board's bulletins.
#ifndef BRIMLOW_TESTS_SUPPORT_BOARDS_H
#define BRIMLOW_TESTS_SUPPORT_BOARDS_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {

inline const std::string kEmptyControl;
inline const std::string kLastNightsPlain = "last night's plain bulletin\r\n";
inline const std::string kLastNightsColoured = "\x1b[2Jlast night's colours\x1b[0m";

// The SysOp and three users, each ranked in every category.
std::vector<TestUser> smallBoard();

// The largest board the program takes, 10922 users, with counts spread so
// that the rankings differ: a run with many rows on it takes a while to
// write.
std::vector<TestUser> largestBoard();
const std::string& largestBoardFile();

std::string usersOf(const std::vector<TestUser>& users);

void writeBoard(const BbsDirectory& bbs, const std::vector<TestUser>& users,
                const std::string& control = kEmptyControl);
// The largest board with an empty control file.
void writeLargestBoard(const BbsDirectory& bbs);

// Last night's two bulletins at `base` (a path below the board's
// directory, without the extension).
void lastNight(const BbsDirectory& bbs, const std::string& base = "BULLET01");

// Stops the run while a temporary file stands beside a bulletin, their
// names in `aside`; false when the run ended, or the file was gone by the
// time the run stopped.
bool stopWhileWritingAside(StartedProgram& run, const BbsDirectory& bbs,
                           std::vector<std::string>& aside);

// What a run writes alone, in a directory of its own, into files named by
// the control file's PATH (BULLET01 when it names none).
struct Bulletins {
  std::string plain;
  std::string coloured;
};

Bulletins aloneOn(const std::string& users, const std::string& control,
                  const std::vector<std::string>& arguments = {},
                  const std::string& base = "BULLET01");

// Runs the program on the small board written with `control` and expects
// one open error, "Open error on <message>.", its note with `reason` on the
// console, and a run that goes on to its end: status 1, the user and
// control files as they were, both
// bulletins as a run without the control file's lines writes them, no
// temporary or index file left.
void expectOpenErrorOnSmallBoard(const BbsDirectory& bbs, const std::string& control,
                                 const std::string& message, const std::string& reason);

// Equal bytes; a difference is told by the sizes and its first offset, as
// the bulletins of a large board would flood the log.
::testing::AssertionResult sameBytes(const std::string& actual,
                                     const std::string& expected);

// True for a name of the form of the program's temporary files.
bool isTemporaryBulletin(const std::string& name);

// The temporary files in the board's directory.
std::vector<std::string> temporaryFiles(const BbsDirectory& bbs);

// Every regular file below the board's directory, relative to it, with its
// contents, sorted by name.
std::vector<std::pair<std::string, std::string>> filesWithContents(const BbsDirectory& bbs);

}  // namespace brimlow::testing

#endif

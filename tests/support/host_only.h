// Tests that only some hosts can run.
//
// A test that needs something a host may lack (a POSIX terminal, /dev/full,
// symbolic links, a program built for POSIX or for Windows) is not
// registered on a host that lacks it, instead of skipping itself there:
// CTest then lists it neither as passed nor as "did not run". The test
// states its need next to itself, once, with a namespace-scope constant:
//
//   const HostRequirement kNeedsDevFull(
//       "*/BulletinFullDisk.*", hostHasDevFull, "this host has no /dev/full");
//
//   TEST_P(BulletinFullDisk, WriteErrorEndsTheRun) { ... }
//
// An end-to-end test of what only a POSIX program does (FIFOs, locks,
// signals) names programIsPosixBuild of support/program.h as its
// condition, one of what only the Windows program does
// programIsWindowsBuild.
//
// The first argument is a GoogleTest filter pattern matched against the
// full test name (`*` any text, `?` one character, several patterns joined
// by `:`; a parameterised test is named "Prefix/Suite.Test/Param"); the
// second is a function, or a lambda without captures, that tells whether
// the host can run those tests; the third says why they cannot run where it
// does not hold. A test may be named by several requirements: it runs only
// where all of them hold.
//
// The shared main (test_main.cpp) evaluates every condition once, after
// GoogleTest has read its flags and before it lists or runs anything, and
// adds the patterns of the conditions that do not hold to the negative part
// of the test filter. Tests are listed for CTest when ctest runs (see
// brimlow_test_program in tests/CMakeLists.txt), so a condition may depend
// on the environment of the test run: BRIMLOW_COMMAND (which program the
// end-to-end tests run) and TMPDIR (where the tests make their files) are
// watched there, and a run with other values lists the tests anew. A
// condition that reads another environment variable must be watched too.
// The main writes every test it leaves out, with its reasons, to standard
// error, so the listing and each run's log say what was left out.
#ifndef BRIMLOW_TESTS_SUPPORT_HOST_ONLY_H
#define BRIMLOW_TESTS_SUPPORT_HOST_ONLY_H

#include <ostream>
#include <string>
#include <string_view>

namespace brimlow::testing {

// True when the host can run the tests that a requirement names.
using HostCondition = bool (*)();

class HostRequirement {
 public:
  // Registers the requirement; `pattern` and `reason` must outlive the test
  // program (string literals, say).
  HostRequirement(const char* pattern, HostCondition condition,
                  const char* reason);
};

// Evaluates every registered condition and leaves out the tests of those
// that do not hold by adding their patterns to the negative part of
// GoogleTest's filter. Writes to `log`, under the name `program`, each test
// that the filter as given would have run and that is now left out, with
// the reasons. Call it once, after testing::InitGoogleTest.
void leaveOutWhatThisHostCannotRun(std::string_view program, std::ostream& log);

// The GoogleTest filter `filter` with `patterns` (joined by `:`) added to
// its negative part, so that the tests they match are left out as well.
std::string filterLeavingOut(std::string_view filter, std::string_view patterns);

// True when `name` matches the GoogleTest filter pattern `pattern` (one
// pattern, without `:`).
bool matchesTestPattern(std::string_view pattern, std::string_view name);

// Conditions that tests of several files need.
bool hostHasDevFull();
bool hostMakesSymbolicLinks();

}  // namespace brimlow::testing

#endif

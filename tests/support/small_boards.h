// Small boards that several tests on the fake host rank and write
// bulletins from, with what those tests expect of them.
#ifndef BRIMLOW_TESTS_SUPPORT_SMALL_BOARDS_H
#define BRIMLOW_TESTS_SUPPORT_SMALL_BOARDS_H

#include <string>
#include <vector>

#include "support/expected_bulletin.h"
#include "support/user_file.h"

namespace brimlow::testing {

// The SysOp ("The SysOp", 900 calls, 800K down, 700K up) and users A, B
// and C, each ranked in every category and in another order in each:
// calls A 30, B 20, C 10; downloads C 30, A 20, B 10; uploads B 30, C 20,
// A 10.
std::vector<TestUser> sysOpAndThreeRankedUsers();

// Record 1 is the SysOp's and stays out; then 25 downloaders, three of
// whom also called, and no uploads at all.
std::vector<TestUser> threeCallersTwentyFiveDownloaders();

// The table of 20 rows that a run on that board writes, with the given
// title: three callers, the first 20 downloaders, no uploaders.
ExpectedTable threeCallersTwentyFiveDownloadersTable(std::string title = {});

}  // namespace brimlow::testing

#endif

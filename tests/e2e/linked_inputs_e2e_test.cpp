// The files a run reads, named by the running user's symbolic links in a
// directory of the board's own: each is read as the file the link leads
// to, ProBoard's USERSPB.BBS among them, whose No Tops users then stay out
// of every ranking.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/boards.h"
#include "support/host_only.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

const HostRequirement kPosix("LinkedInputs.*", programIsPosixBuild,
                             "the tests make their links as a POSIX host makes them");

// A board of 1016-byte records whose every file the run reads is a link:
// the control file, the user file and USERSPB.BBS, into a directory
// beside.
TEST(LinkedInputs, AreReadAsTheFilesTheyLeadTo) {
  std::vector<LongTestUser> users = {longUser("The SysOp", 900, 900, 900),
                                     longUser("Ann Archer", 50, 50, 50),
                                     longUser("Ben Baker", 40, 40, 40).withNoTops(),
                                     longUser("Cy Carter", 30, 30, 30)};
  BbsDirectory bbs;
  fs::create_directory(bbs / "data");
  bbs.write("data/users.bbs", buildLongUserFile(users));
  bbs.write("data/userspb.bbs", buildProBoardFile(users));
  bbs.write("data/night.ctl", std::string("FORMAT RA2\r\nTITLE Tonight\r\n"));
  fs::create_symlink("data/users.bbs", bbs / "USERS.BBS");
  fs::create_symlink("data/userspb.bbs", bbs / "USERSPB.BBS");
  fs::create_symlink("data/night.ctl", bbs / "BRIMLOW.CTL");

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  const std::string plain = bbs.read("BULLET01.ASC");
  EXPECT_NE(plain.find("Tonight"), std::string::npos);
  EXPECT_NE(plain.find("Ann Archer"), std::string::npos);
  EXPECT_EQ(plain.find("Ben Baker"), std::string::npos) << "No Tops in USERSPB.BBS";
  EXPECT_EQ(result.console.find("USERSPB.BBS"), std::string::npos)
      << "USERSPB.BBS is read without a word";
}

}  // namespace
}  // namespace brimlow::testing

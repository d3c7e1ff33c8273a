// Boards of the QuickBBS family through the real program: RemoteAccess 2,
// EleBBS and ProBoard user files of 1016-byte records, hidden users,
// ProBoard's "No Tops", handles, the user file named where it lies, the
// rankings of the bulletin's columns and the notes about the user file and
// the EXCLUDE names. The boards are built record by record from the
// published layouts (support/user_file.h); the expectations from the same
// layouts, never from the program's own reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/host_only.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kDone = "Building Bulletin Files...Done.\r\n";

// The copy taken by value gets the three counts and is handed back, so calls can be nested inside
// the record list. These are the message and file counts, separate from the kilobyte figures given
// to longUser, and uploads come before downloads here, while longUser takes the download figure
// first.
LongTestUser withMessages(LongTestUser u, std::uint16_t messages,
                          std::uint32_t uploads, std::uint32_t downloads) {
  u.messages = messages;
  u.uploads = uploads;
  u.downloads = downloads;
  return u;
}

// Record 1 the SysOp; a handle, 32-bit numbers at and beyond 16 bits, a
// blank handle, a hidden user, a "No Tops" user and a deleted one.
std::vector<LongTestUser> ra2Board() {
  // The order matters: tests count on seven records with the SysOp first, and one reaches Eve Long
  // as element 5, which is record 6. Numbers cut to 16 bits would show at once: Ben's 65536 calls
  // would become 0 and Ann's 70000 kilobytes 4464.
  return {
      longUser("The SysOp", 900, 800, 700),
      withMessages(longUser("Ann Smith", 4294967295u, 70000, 65536).withHandle("Annie"),
                   12, 100000, 3),
      withMessages(longUser("Ben Jones", 65536, 1, 0), 65535, 0, 4294967295u),
      longUser("Cara Hidden", 50, 40, 30).hidden(),
      longUser("Dan NoTops", 60, 50, 40).withNoTops(),
      longUser("Eve Long", 10, 65535, 5).withHandle("   "),
      longUser("Fay Gone", 99, 99, 99).deleted(),
  };
}

// Both user files come from the same list, so their records name the same users in the same order.
// Without that agreement the program leaves USERSPB.BBS unused, and Dan NoTops would enter the
// rankings.
void writeRa2Board(const BbsDirectory& bbs, const std::string& control,
                   const std::string& users = "USERS.BBS",
                   const std::string& proBoard = "USERSPB.BBS") {
  bbs.write(users, buildLongUserFile(ra2Board()));
  bbs.write(proBoard, buildProBoardFile(ra2Board()));
  bbs.write("BRIMLOW.CTL", control);
}

// What is left of ra2Board() when the SysOp, hidden, "No Tops" and deleted records drop out and
// handles replace names. Eve Long's handle is only blanks, so her real name stands, as does Ben's,
// who has no handle.
ExpectedTable aliasTable() {
  ExpectedTable table;
  // Ann's count is the largest unsigned 32-bit number; read as signed it would be -1 and she would
  // not lead.
  table.callers = {callersCell(4294967295u, "Annie"), callersCell(65536, "Ben Jones"),
                   callersCell(10, "Eve Long")};
  table.downloaders = {kilobytesCell(70000, "Annie"), kilobytesCell(65535, "Eve Long"),
                       kilobytesCell(1, "Ben Jones")};
  // Ben Jones uploaded 0 kilobytes and gets no cell, which is why the upload pass counts 2 users
  // where the other two count 3.
  table.uploaders = {kilobytesCell(65536, "Annie"), kilobytesCell(5, "Eve Long")};
  return table;
}

// Every full console expectation below starts with this. No notes block follows the reading line,
// so those tests also hold that their control files call for no note.
const std::string kRa2Start = kBanner + readingLine("BRIMLOW.CTL");

TEST(Ra2Board, IsRankedAndWrittenByteForByte) {
  BbsDirectory bbs;
  writeRa2Board(bbs, "FORMAT RA2\r\nNAMES ALIAS\r\n");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.console,
            kRa2Start + rankingConsole(7, "without", 1, 3, 3, 2) + kDone);
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(aliasTable()));
  EXPECT_EQ(bbs.read("BULLET01.ANS"), ansiBulletin(aliasTable(), kDefaultEscapes));
  // The complete listing shows that a run leaves nothing behind but the two bulletins.
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{"BRIMLOW.CTL", "BULLET01.ANS",
                                                     "BULLET01.ASC", "USERS.BBS",
                                                     "USERSPB.BBS"}));
  const std::string after = bbs.read("USERS.BBS");
  EXPECT_EQ(Bytes(after.begin(), after.end()), buildLongUserFile(ra2Board()));
}

// With -S the SysOp is ranked too, so five users remain: the three ordinary ones, the SysOp and
// Cara Hidden. Dan NoTops and the deleted Fay Gone stay out, and Ben's 0 kilobytes make the upload
// count 4.
TEST(Ra2Board, HiddenShowKeepsHiddenUsersButNeverNoTopsUsers) {
  BbsDirectory bbs;
  writeRa2Board(bbs, "FORMAT RA2\r\nHIDDEN SHOW\r\n");
  const ProgramResult result = runProgram(bbs, {"-S"});
  EXPECT_EQ(result.status, 0) << result.output;
  ExpectedTable table;
  table.callers = {callersCell(4294967295u, "Ann Smith"), callersCell(65536, "Ben Jones"),
                   callersCell(900, "The SysOp"), callersCell(50, "Cara Hidden"),
                   callersCell(10, "Eve Long")};
  table.downloaders = {kilobytesCell(70000, "Ann Smith"), kilobytesCell(65535, "Eve Long"),
                       kilobytesCell(800, "The SysOp"), kilobytesCell(40, "Cara Hidden"),
                       kilobytesCell(1, "Ben Jones")};
  table.uploaders = {kilobytesCell(65536, "Ann Smith"), kilobytesCell(700, "The SysOp"),
                     kilobytesCell(30, "Cara Hidden"), kilobytesCell(5, "Eve Long")};
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(table));
  EXPECT_EQ(result.console, kRa2Start + rankingConsole(7, "with", 1, 5, 5, 4) + kDone);
}

TEST(Ra2Board, TheUserFileIsFoundInTheMessageBaseDirectory) {
  BbsDirectory bbs;
  fs::create_directories(bbs / "ra" / "msgbase");
  // The control file spells the path in upper case with backslashes, while the directories and
  // files on disk are in lower case. The counts 3, 3 and 2 also show that userspb.bbs was found
  // beside the user file, since Dan NoTops would otherwise raise each by one.
  writeRa2Board(bbs, "FORMAT RA2\r\nUSERFILE RA\\MSGBASE\\USERS.BBS\r\nNAMES ALIAS\r\n",
                "ra/msgbase/users.bbs", "ra/msgbase/userspb.bbs");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.console, kRa2Start + rankingConsole(7, "without", 1, 3, 3, 2) + kDone);
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(aliasTable()));
}

TEST(Ra2Board, AMissingUserFileIsNamedAsTheControlFileGivesIt) {
  BbsDirectory bbs;
  bbs.write("BRIMLOW.CTL", std::string("FORMAT RA2\r\nUSERFILE RA\\MSGBASE\\USERS.BBS\r\n"));
  // A good user file in the board's own directory, which the run must not fall back on when the
  // path from USERFILE cannot be opened.
  bbs.write("USERS.BBS", buildLongUserFile(ra2Board()));
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open failure on RA\\MSGBASE\\USERS.BBS.\n");
  EXPECT_FALSE(bbs.exists("BULLET01.ASC"));
}

TEST(Ra2Board, AUserFileOnAMappedDrive) {
  BbsDirectory bbs;
  const fs::path drive = bbs.scratch() / "drive-c";
  fs::create_directories(drive / "ra");
  const Bytes users = buildLongUserFile(ra2Board());
  // The drive's directory lies beside the board's, not below it, so the file can be reached only
  // through the mapping in BRIMLOW_DRIVE_C.
  bbs.write("../drive-c/ra/USERS.BBS", users);
  bbs.write("../drive-c/ra/USERSPB.BBS", buildProBoardFile(ra2Board()));
  bbs.write("BRIMLOW.CTL",
            std::string("FORMAT RA2\r\nUSERFILE c:\\ra\\users.bbs\r\nNAMES ALIAS\r\n"));
  StartOptions options;
  options.environment = {{"BRIMLOW_DRIVE_C", drive.string()}};
  StartedProgram run(bbs, {}, options);
  const ProgramResult result = run.wait();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(aliasTable()));
}

// The first string repeats the suite and test name of the test above; rename them together.
const HostRequirement kDriveNeedsPosix("Ra2Board.AUserFileOnAMappedDrive",
                                       programIsPosixBuild,
                                       "only the POSIX program maps drive letters");

TEST(Ra2Board, AProBoardFileOfAnotherBoardIsNotUsedAndSaysWhy) {
  BbsDirectory bbs;
  std::vector<LongTestUser> other = ra2Board();
  // Only record 6 differs, yet the whole file is set aside. Dan NoTops then counts like anyone
  // else, and the passes show 4, 4 and 3 users instead of 3, 3 and 2. Cara stays out, as her
  // hidden mark does not depend on this file.
  other[5].proBoardName = "Eve Short";
  bbs.write("USERS.BBS", buildLongUserFile(ra2Board()));
  bbs.write("USERSPB.BBS", buildProBoardFile(other));
  bbs.write("BRIMLOW.CTL", std::string("FORMAT RA2\r\n"));
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  const std::string sizing = "Allocating Space for 7 users without SysOp.\n\r";
  // The note falls between the sizing line and the allocation line. rankingConsole() yields both
  // in one piece, so its start is cut off by the length of sizing, which must match that start
  // exactly.
  const std::string expected =
      kRa2Start + sizing +
      "USERSPB.BBS is not used: its record 6 names another user than the user "
      "file's.\n\r" +
      rankingConsole(7, "without", 1, 4, 4, 3).substr(sizing.size()) + kDone;
  EXPECT_EQ(result.console, expected);
}

// The passes follow the order of the COLUMNS words. Ann and Ben have posts, giving 2; only Ann has
// uploaded files, giving 1; Ann, Ben and Eve have calls, giving 3.
TEST(Ra2Board, TheColumnsRankingsAreThePasses) {
  BbsDirectory bbs;
  writeRa2Board(bbs, "FORMAT RA2\r\nCOLUMNS POSTS FILESUP CALLS\r\n");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  const auto pass = [](const std::string& label, const std::string& count,
                       const std::string& end) {
    // A bare carriage return takes each stage back to the start of the line, so the next
    // overwrites it; only the count ends the line. The last pass adds an empty line through end.
    return label + "(Reading)\r" + label + "(Sorting)\r" + label + "(Writing Index)\r" +
           label + count + " Users Processed.\r\n" + end;
  };
  EXPECT_EQ(result.console,
            kRa2Start +
                "Allocating Space for 7 users without SysOp.\n\r"
                "Allocated 1K bytes for buffers and sort.\n\r\n\r" +
                pass("Processing Posters      ", "    2", "") +
                pass("Processing Files up     ", "    1", "") +
                pass("Processing Callers      ", "    3", "\r\n") + kDone);
}

// A file of 1016-byte records read as the default format says so, and the
// run goes on as that format says.
TEST(OtherFormatHint, NamesFormatRa2ForALongRecordFileReadAsQuickBbs) {
  BbsDirectory bbs;
  // These 2032 bytes are two whole long records but 12 short ones with 136 bytes over, hence the
  // 12 users in the sizing line. Zeroed records rank nobody, so all three passes count 0.
  bbs.write("USERS.BBS", Bytes(2 * 1016, 0));
  bbs.write("BRIMLOW.CTL", std::string());
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  const std::string sizing = "Allocating Space for 12 users without SysOp.\n\r";
  EXPECT_EQ(result.console,
            kRa2Start + sizing +
                "USERS.BBS holds whole 1016-byte records, not 158-byte ones: FORMAT "
                "RA2 reads such a file.\n\r" +
                rankingConsole(12, "without", 1, 0, 0, 0).substr(sizing.size()) + kDone);
}

TEST(OtherFormatHint, NamesFormatQuickBbsForAShortRecordFileReadAsRa2) {
  BbsDirectory bbs;
  // Three short records make 474 bytes, less than one 1016-byte record, so the run sizes for 0
  // users and ends with status 1. The hint must reach the console before that failure.
  bbs.write("USERS.BBS", buildUserFile({user("The SysOp", 1, 1, 1), user("Ann", 7, 1, 1),
                                        user("Ben", 5, 1, 1)}));
  bbs.write("BRIMLOW.CTL", std::string("FORMAT RA2\r\n"));
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Can't allocate enough memory.\n");
  EXPECT_EQ(result.console,
            kRa2Start + "Allocating Space for 0 users without SysOp.\n\r"
                        "USERS.BBS holds whole 158-byte records, not 1016-byte ones: "
                        "FORMAT QUICKBBS reads such a file.\n\r");
}

TEST(ExcludeNotes, EachNameNoRecordBearsIsNotedBeforeTheBulletins) {
  BbsDirectory bbs;
  bbs.write("USERS.BBS", buildUserFile({user("The SysOp", 1, 1, 1), user("Ann", 7, 1, 1),
                                        user("Ben", 5, 1, 1)}));
  // Ben and The SysOp are borne by records and get no note, even though the SysOp is left out of
  // this run anyway. The other two are noted in control file order and in upper case, after the
  // last pass. Only Ann remains, so each pass counts 1.
  bbs.write("BRIMLOW.CTL", std::string("EXCLUDE Ben\r\nEXCLUDE Nobody Here\r\n"
                                       "EXCLUDE The SysOp\r\nEXCLUDE Ghost\r\n"));
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.console, kRa2Start + rankingConsole(3, "without", 1, 1, 1, 1) +
                                "EXCLUDE: no user is named NOBODY HERE.\r\n"
                                "EXCLUDE: no user is named GHOST.\r\n\r\n" +
                                kDone);
}

}  // namespace
}  // namespace brimlow::testing

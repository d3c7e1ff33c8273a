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

#include "support/boards.h"
#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/host_only.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A run that fails stops before this text, so the failing boards below expect a console without
// it.
const std::string kDone = "Building Bulletin Files...Done.\r\n";

// Takes the user by value and returns the changed copy, so calls nest inside the list in
// ra2Board(). The order of the numbers differs from longUser(), which takes kilobytes down before
// kilobytes up: here the upload count comes before the download count.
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
  // The order of the records matters: tests below reach into the list by index, 4 for Dan and 5
  // for Eve, and an expected message counts Eve as record 6. Append new users at the end, and then
  // adjust the expected count of 7 users.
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

// Both files are built from the same list, so their records agree one by one; a USERSPB.BBS with
// another name in a record would end the run with a read error. The paths are parameters so that a
// test can move the pair together into another directory.
void writeRa2Board(const BbsDirectory& bbs, const std::string& control,
                   const std::string& users = "USERS.BBS",
                   const std::string& proBoard = "USERSPB.BBS") {
  bbs.write(users, buildLongUserFile(ra2Board()));
  bbs.write(proBoard, buildProBoardFile(ra2Board()));
  bbs.write("BRIMLOW.CTL", control);
}

// What a run without the SysOp and with NAMES ALIAS must rank. Ann appears under her handle; Ben,
// who has none, and Eve, whose handle is three spaces, fall back to their real names. The SysOp's
// 900 calls would come between Ben and Eve, so a SysOp let in by mistake shows up here.
ExpectedTable aliasTable() {
  ExpectedTable table;
  // These values tell 32-bit reading from 16-bit: cut to 16 bits, Ben's 65536 calls would become
  // 0. Read as signed, Ann's 4294967295 would be -1 and lose the first place.
  table.callers = {callersCell(4294967295u, "Annie"), callersCell(65536, "Ben Jones"),
                   callersCell(10, "Eve Long")};
  // Ann's 70000 cut to 16 bits would be 4464 and drop below Eve's 65535, so the order itself
  // checks the width.
  table.downloaders = {kilobytesCell(70000, "Annie"), kilobytesCell(65535, "Eve Long"),
                       kilobytesCell(1, "Ben Jones")};
  // Ben has uploaded 0 kilobytes and gets no place, hence two cells here against three in the
  // other columns.
  table.uploaders = {kilobytesCell(65536, "Annie"), kilobytesCell(5, "Eve Long")};
  return table;
}

const std::string kRa2Start = kBanner + readingLine("BRIMLOW.CTL");
// Cara is hidden and Dan asked for No Tops; Fay, deleted, is not counted.
const std::string kLeftOut =
    "1 user marked hidden is left out.\r\n"
    "1 user who asked for No Tops is left out.\r\n\r\n";

TEST(Ra2Board, IsRankedAndWrittenByteForByte) {
  BbsDirectory bbs;
  writeRa2Board(bbs, "FORMAT RA2\r\nNAMES ALIAS\r\n");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  // The 7 counts all records, the deleted one included, while 3, 3 and 2 are the numbers of
  // callers, downloaders and uploaders in aliasTable(). A change to ra2Board() has to be carried
  // into these numbers as well as into the table.
  EXPECT_EQ(result.console,
            kRa2Start + rankingConsole(7, "without", 1, 3, 3, 2) + kLeftOut + kDone);
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(aliasTable()));
  EXPECT_EQ(bbs.read("BULLET01.ANS"), ansiBulletin(aliasTable(), kDefaultEscapes));
  // Comparing the whole listing, not just looking for the bulletins, also catches an index or
  // other working file left behind.
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{"BRIMLOW.CTL", "BULLET01.ANS",
                                                     "BULLET01.ASC", "USERS.BBS",
                                                     "USERSPB.BBS"}));
  // The user file belongs to the board software, so the run must leave its bytes as they were
  // built.
  const std::string after = bbs.read("USERS.BBS");
  EXPECT_EQ(Bytes(after.begin(), after.end()), buildLongUserFile(ra2Board()));
}

// The -S switch lets the SysOp in and HIDDEN SHOW lets Cara in. Without NAMES ALIAS, Ann stands
// under her real name.
TEST(Ra2Board, HiddenShowKeepsHiddenUsersButNeverNoTopsUsers) {
  BbsDirectory bbs;
  writeRa2Board(bbs, "FORMAT RA2\r\nHIDDEN SHOW\r\n");
  const ProgramResult result = runProgram(bbs, {"-S"});
  EXPECT_EQ(result.status, 0) << result.output;
  ExpectedTable table;
  // Dan's 60 calls would put him just above Cara's 50, so his absence shows that HIDDEN SHOW does
  // not override No Tops.
  table.callers = {callersCell(4294967295u, "Ann Smith"), callersCell(65536, "Ben Jones"),
                   callersCell(900, "The SysOp"), callersCell(50, "Cara Hidden"),
                   callersCell(10, "Eve Long")};
  table.downloaders = {kilobytesCell(70000, "Ann Smith"), kilobytesCell(65535, "Eve Long"),
                       kilobytesCell(800, "The SysOp"), kilobytesCell(40, "Cara Hidden"),
                       kilobytesCell(1, "Ben Jones")};
  table.uploaders = {kilobytesCell(65536, "Ann Smith"), kilobytesCell(700, "The SysOp"),
                     kilobytesCell(30, "Cara Hidden"), kilobytesCell(5, "Eve Long")};
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(table));
  // Cara is ranked now, so the line about hidden users goes away and kLeftOut cannot be used. The
  // uploaders number 4, not 5, because Ben's 0 kilobytes still earn no place.
  EXPECT_EQ(result.console, kRa2Start + rankingConsole(7, "with", 1, 5, 5, 4) +
                                "1 user who asked for No Tops is left out.\r\n\r\n" + kDone);
}

// The control file writes the path in capitals with backslashes while the directories and files on
// disk are in lower case, so the program has to match both. USERSPB.BBS lies beside the user file,
// and the bulletins still go to the board directory.
TEST(Ra2Board, TheUserFileIsFoundInTheMessageBaseDirectory) {
  BbsDirectory bbs;
  fs::create_directories(bbs / "ra" / "msgbase");
  writeRa2Board(bbs, "FORMAT RA2\r\nUSERFILE RA\\MSGBASE\\USERS.BBS\r\nNAMES ALIAS\r\n",
                "ra/msgbase/users.bbs", "ra/msgbase/userspb.bbs");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.console,
            kRa2Start + rankingConsole(7, "without", 1, 3, 3, 2) + kLeftOut + kDone);
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(aliasTable()));
}

// A good USERS.BBS stands in the board directory on purpose: the program must fail on the path it
// was given and not fall back to that file. The message keeps the backslashes of the control file.
TEST(Ra2Board, AMissingUserFileIsNamedAsTheControlFileGivesIt) {
  BbsDirectory bbs;
  bbs.write("BRIMLOW.CTL", std::string("FORMAT RA2\r\nUSERFILE RA\\MSGBASE\\USERS.BBS\r\n"));
  bbs.write("USERS.BBS", buildLongUserFile(ra2Board()));
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "Open failure on RA\\MSGBASE\\USERS.BBS.\n");
  EXPECT_FALSE(bbs.exists("BULLET01.ASC"));
}

TEST(Ra2Board, AUserFileOnAMappedDrive) {
  BbsDirectory bbs;
  // The directory is a sibling of the board directory, which is why the writes below reach it
  // through "../drive-c". Both spellings must lead to the same place.
  const fs::path drive = bbs.scratch() / "drive-c";
  fs::create_directories(drive / "ra");
  const Bytes users = buildLongUserFile(ra2Board());
  bbs.write("../drive-c/ra/USERS.BBS", users);
  bbs.write("../drive-c/ra/USERSPB.BBS", buildProBoardFile(ra2Board()));
  bbs.write("BRIMLOW.CTL",
            std::string("FORMAT RA2\r\nUSERFILE c:\\ra\\users.bbs\r\nNAMES ALIAS\r\n"));
  StartOptions options;
  // The variable tells the program which host directory stands for drive C. It is set for this one
  // process through StartOptions, so other tests do not see it.
  options.environment = {{"BRIMLOW_DRIVE_C", drive.string()}};
  StartedProgram run(bbs, {}, options);
  const ProgramResult result = run.wait();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(aliasTable()));
}

// The string repeats the suite and test name, so renaming the test means changing it here too.
const HostRequirement kDriveNeedsPosix("Ra2Board.AUserFileOnAMappedDrive",
                                       programIsPosixBuild,
                                       "only the POSIX program maps drive letters");

// A USERSPB.BBS that does not match the user file, or is missing where
// FORMAT PROBOARD wants one, ends the run before anything is written: the
// board directory stays byte for byte as it was, last night's bulletins
// included, and no index file is left.
struct BadProBoardCase {
  const char* name;
  std::string control;
  enum { Another, Directory, None } proBoard;  // what stands at USERSPB.BBS
  // The console text expected after the sizing line; `output` is what the program's captured
  // output must hold.
  std::string afterSizing;
  std::string output;
};

TEST(Ra2Board, ABadProBoardFileLeavesTheBoardAsItWas) {
  const BadProBoardCase cases[] = {
      {"AnotherBoardsFile", "FORMAT RA2\r\n", BadProBoardCase::Another,
       "USERSPB.BBS: its record 6 names another user than the user file's.\n\r",
       "Read Error on USERSPB.BBS.\n"},
      {"AnotherBoardsFileReadByTheFile", "", BadProBoardCase::Another,
       "USERS.BBS is read as ProBoard records with USERSPB.BBS, as the line FORMAT "
       "PROBOARD would have it.\n\r"
       "USERSPB.BBS: its record 6 names another user than the user file's.\n\r",
       "Read Error on USERSPB.BBS.\n"},
      {"MissingUnderProBoard", "FORMAT PROBOARD\r\n", BadProBoardCase::None,
       "\r\nUSERSPB.BBS: no such file.\r\n", "Open failure on USERSPB.BBS.\n"},
      {"ADirectoryUnderRa2", "FORMAT RA2\r\n", BadProBoardCase::Directory,
       "\r\nUSERSPB.BBS: a directory stands there.\r\n", "Open failure on USERSPB.BBS.\n"},
  };
  for (const BadProBoardCase& c : cases) {
    BbsDirectory bbs;
    std::vector<LongTestUser> other = ra2Board();
    // Index 5 is the record the messages call 6, since they count from 1. Only the name in
    // USERSPB.BBS differs; the user file is built from an unchanged board.
    other[5].proBoardName = "Eve Short";
    bbs.write("USERS.BBS", buildLongUserFile(ra2Board()));
    // The case None matches neither branch, so nothing stands at USERSPB.BBS.
    if (c.proBoard == BadProBoardCase::Another) {
      bbs.write("USERSPB.BBS", buildProBoardFile(other));
    } else if (c.proBoard == BadProBoardCase::Directory) {
      fs::create_directory(bbs / "USERSPB.BBS");
    }
    bbs.write("BRIMLOW.CTL", c.control);
    // Must come before the snapshot, so that the comparison at the end also covers the earlier
    // bulletins.
    lastNight(bbs);
    const auto before = filesWithContents(bbs);
    const ProgramResult result = runProgram(bbs, {});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.output, c.output) << c.name;
    EXPECT_EQ(result.console,
              kRa2Start + "Allocating Space for 7 users without SysOp.\n\r" + c.afterSizing)
        << c.name;
    EXPECT_EQ(filesWithContents(bbs), before) << c.name;
  }
}

// Each COLUMNS word sets one pass, in the order given. Posters are Ann with 12 messages and Ben
// with 65535, so 2; files up has Ann alone, as Ben's count is 0; callers are the usual 3.
TEST(Ra2Board, TheColumnsRankingsAreThePasses) {
  BbsDirectory bbs;
  writeRa2Board(bbs, "FORMAT RA2\r\nCOLUMNS POSTS FILESUP CALLS\r\n");
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  // Each stage rewrites the same console line after a bare carriage return, and the count replaces
  // the last stage. `end` adds the blank line that follows the final pass.
  const auto pass = [](const std::string& label, const std::string& count,
                       const std::string& end) {
    return label + "(Reading)\r" + label + "(Sorting)\r" + label + "(Writing Index)\r" +
           label + count + " Users Processed.\r\n" + end;
  };
  EXPECT_EQ(result.console,
            kRa2Start +
                "Allocating Space for 7 users without SysOp.\n\r"
                "Allocated 1K bytes for buffers and sort.\n\r\n\r" +
                pass("Processing Posters      ", "    2", "") +
                pass("Processing Files up     ", "    1", "") +
                pass("Processing Callers      ", "    3", "\r\n") + kLeftOut + kDone);
}

// Without a FORMAT line a board of 1016-byte records is read as FORMAT RA2
// reads it: the same console but for the note that says so, the same
// bulletins and page.
TEST(FormatByTheFile, ABoardOf1016ByteRecordsIsReadAsFormatRa2ReadsIt) {
  // Index 4 is Dan. With the flag cleared he is ranked like the others, in both runs alike.
  std::vector<LongTestUser> users = ra2Board();
  users[4].noTops = false;  // no USERSPB.BBS on this board
  const std::string control = "NAMES ALIAS\r\nHTML\r\nAVATAR\r\n";
  BbsDirectory given;
  given.write("USERS.BBS", buildLongUserFile(users));
  given.write("BRIMLOW.CTL", "FORMAT RA2\r\n" + control);
  BbsDirectory decided;
  decided.write("USERS.BBS", buildLongUserFile(users));
  decided.write("BRIMLOW.CTL", control);
  const ProgramResult byFormat = runProgram(given, {});
  const ProgramResult byFile = runProgram(decided, {});
  EXPECT_EQ(byFormat.status, 0) << byFormat.output;
  EXPECT_EQ(byFile.status, 0) << byFile.output;
  EXPECT_EQ(byFile.output, "");
  const std::string sizing = "Allocating Space for 7 users without SysOp.\n\r";
  // The expected console is the other run's own text with the note put in right after the sizing
  // line, so any further difference between the two runs fails the test.
  std::string expected = byFormat.console;
  expected.insert(expected.find(sizing) + sizing.size(),
                  "USERS.BBS is read as RemoteAccess 2 records, as the line FORMAT RA2 "
                  "would have it.\n\r");
  EXPECT_EQ(byFile.console, expected);
  auto byFileFiles = filesWithContents(decided);
  auto byFormatFiles = filesWithContents(given);
  // The control files differ by the FORMAT line and must be dropped before the comparison.
  std::erase_if(byFileFiles, [](const auto& f) { return f.first == "BRIMLOW.CTL"; });
  std::erase_if(byFormatFiles, [](const auto& f) { return f.first == "BRIMLOW.CTL"; });
  EXPECT_EQ(byFileFiles, byFormatFiles);
  // Guards against two equal but empty results: it proves that both runs really wrote the plain,
  // ANSI, AVATAR and HTML bulletins.
  EXPECT_EQ(byFileFiles.size(), 5u);  // USERS.BBS and the four renderings
}

struct WrongFormatCase {
  const char* name;
  std::string control;
  Bytes users;
  std::string output;
};

// A FORMAT line whose record size the file does not fit, where the other
// size fits it, ends the run before the sizing line and writes nothing.
TEST(FormatByTheFile, AWrongFormatLeavesTheBoardAsItWas) {
  // The sizes settle each case: seven records of 1016 bytes make 7112, which is 45 times 158 with
  // 2 left over, and three records of 158 make 474, less than one long record. The second case
  // also shows that the message spells the file name as the USERFILE line does, not as the disk
  // has it.
  const WrongFormatCase cases[] = {
      {"QuickBbsOnLongRecords", "FORMAT QUICKBBS\r\n", buildLongUserFile(ra2Board()),
       "USERS.BBS holds 1016-byte records: FORMAT RA2 reads it.\n"},
      {"Ra2OnShortRecords", "FORMAT RA2\r\nUSERFILE Users.Bbs\r\n",
       buildUserFile({user("The SysOp", 1, 1, 1), user("Ann", 7, 1, 1), user("Ben", 5, 1, 1)}),
       "Users.Bbs holds 158-byte records: FORMAT QUICKBBS reads it.\n"},
  };
  for (const WrongFormatCase& c : cases) {
    BbsDirectory bbs;
    bbs.write("USERS.BBS", c.users);
    bbs.write("BRIMLOW.CTL", c.control);
    lastNight(bbs);
    const auto before = filesWithContents(bbs);
    const ProgramResult result = runProgram(bbs, {});
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.output, c.output) << c.name;
    // The console stops after the reading line, so the size check comes before any space is
    // allotted.
    EXPECT_EQ(result.console, kRa2Start) << c.name;
    EXPECT_EQ(filesWithContents(bbs), before) << c.name;
  }
}

// Ben matches and is left out, leaving Ann alone in each ranking. The SysOp's name matches a
// record, so it gets no note, yet it does not add to the count of 1, as the SysOp is not ranked in
// this run anyway. The two unmatched names are noted in capitals, in the order of their lines.
TEST(ExcludeNotes, EachNameNoRecordBearsIsNotedBeforeTheBulletins) {
  BbsDirectory bbs;
  bbs.write("USERS.BBS", buildUserFile({user("The SysOp", 1, 1, 1), user("Ann", 7, 1, 1),
                                        user("Ben", 5, 1, 1)}));
  bbs.write("BRIMLOW.CTL", std::string("EXCLUDE Ben\r\nEXCLUDE Nobody Here\r\n"
                                       "EXCLUDE The SysOp\r\nEXCLUDE Ghost\r\n"));
  const ProgramResult result = runProgram(bbs, {});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.console, kRa2Start + rankingConsole(3, "without", 1, 1, 1, 1) +
                                "EXCLUDE: no user is named NOBODY HERE.\r\n"
                                "EXCLUDE: no user is named GHOST.\r\n\r\n"
                                "1 user named by EXCLUDE is left out.\r\n\r\n" +
                                kDone);
}

}  // namespace
}  // namespace brimlow::testing

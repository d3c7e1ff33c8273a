// DOS names on a host with slashes and case-sensitive names: the matching
// of one part, and whole names found part by part on the fake host's tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "platform/name_walk.h"
#include "support/fake_host.h"
#include "support/scratch_directory.h"

namespace brimlow {
namespace {

// Checks how a DOS name finds its file on the host, first for one component against a list of
// names, then for whole paths, and last on a real scratch directory. The path tests hand
// mapDosName a DirectoryView made from a set of strings, so they need no disk and give the same
// result on any host. A second table adds a function that maps drive letters to directories.
TEST(MatchDosComponent, ExactSpellingWinsOverFoldedMatches) {
  EXPECT_EQ(matchDosComponent("users.bbs", {"USERS.BBS", "users.bbs"}),
            "users.bbs");
}

// No candidate is spelled exactly like the name, so the smallest in byte order wins: capitals sort
// before small letters, which puts USERS.bbs before Users.bbs and users.bbs. It stands last in the
// list, so taking the first match found would fail.
TEST(MatchDosComponent, FirstFoldedMatchInByteOrder) {
  EXPECT_EQ(matchDosComponent("USERS.BBS",
                              {"users.bbs", "Users.bbs", "USERS.bbs"}),
            "USERS.bbs");
}

TEST(MatchDosComponent, FoldsOnlyAsciiLetters) {
  // 0x81 is u-umlaut and 0x9A U-umlaut in code page 437: different bytes,
  // and no case relation is assumed between them.
  EXPECT_EQ(matchDosComponent("M\x9A"
                              "LLER",
                              {"m\x81ller"}),
            std::nullopt);
  EXPECT_EQ(matchDosComponent("A-1_B.CTL", {"a-1_b.ctl"}), "a-1_b.ctl");
  // The whole component has to match: neither a longer name nor a shorter one that begins alike
  // will do.
  EXPECT_EQ(matchDosComponent("TOP", {"TOPS", "TO"}), std::nullopt);
}

TEST(MatchDosComponent, FoldsEveryLetterOfTheAlphabet) {
  EXPECT_EQ(matchDosComponent("ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                              {"abcdefghijklmnopqrstuvwxyz"}),
            "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(matchDosComponent("zone.txt", {"ZONE.TXT"}), "ZONE.TXT");
}

// A fake host's tree given as a set of paths, directories ending in "/".
void plantTree(testing::FakeFileSystem& files, const std::set<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.ends_with("/")) {
      files.addDirectory(path.substr(0, path.size() - 1));
    } else {
      files.addFile(path, "");
    }
  }
}

struct MappingCase {
  const char* name;
  const char* dosName;
  std::set<std::string> tree;
  const char* hostPath;  // null: the name has none
  const char* why = "";  // then the reason, as the note gives it
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

// Where `c`'s name leads for a file written whole, found part by part on
// the fake host's tree, or why it leads nowhere.
void expectWalk(const MappingCase& c, const DriveDirectory& drives = {}) {
  testing::FakeFileSystem files;
  plantTree(files, c.tree);
  const WalkedName walked =
      walkName(files.replacementSteps(), c.dosName, {NameUse::WrittenWhole}, drives);
  if (!c.hostPath) {
    EXPECT_EQ(walked.directory, nullptr);
    EXPECT_EQ(describeOpenFailure(walked.why), c.why);
    return;
  }
  ASSERT_NE(walked.directory, nullptr) << describeOpenFailure(walked.why);
  EXPECT_EQ(walked.directory->pathOf(walked.entry), c.hostPath);
}

const MappingCase kMappings[] = {
    {"AsSpelled", "USERS.BBS", {"USERS.BBS"}, "USERS.BBS"},
    {"LowerCaseFile", "USERS.BBS", {"users.bbs"}, "users.bbs"},
    {"LastLetterFolded", "ZIPS\\Z.TXT", {"zips/", "zips/z.txt"}, "zips/z.txt"},
    {"MissingKeepsSpelling", "BULLET01.ASC", {"USERS.BBS"}, "BULLET01.ASC"},
    {"BackslashesAndDirectory", "out\\top.ASC", {"OUT/"}, "OUT/top.ASC"},
    {"EveryComponentFolded", "BBS\\TXT\\TOPUSERS.ANS",
     {"bbs/", "bbs/Txt/", "bbs/Txt/topusers.ans"}, "bbs/Txt/topusers.ans"},
    {"SlashesStayToo", "bbs/txt/TOP", {"BBS/", "BBS/TXT/"}, "BBS/TXT/TOP"},
    {"DriveLetterIsNeverADirectory", "C:\\BBS\\TOP", {"c:/", "c:/bbs/"}, nullptr,
     "the drive letter has no BRIMLOW_DRIVE_C"},
    {"AbsolutePath", "\\srv\\BBS\\TOP", {"/srv/", "/srv/bbs/"}, "/srv/bbs/TOP"},
    {"MissingDirectoryIsNamed", "NEW\\TOP.ASC", {}, nullptr,
     "no such directory on the way (NEW)"},
    {"FirstMissingDirectoryIsNamed", "Bbs\\New\\Txt\\TOP.ASC", {"BBS/"}, nullptr,
     "no such directory on the way (Bbs\\New)"},
    {"AFileOnTheWayIsNoDirectory", "USERS.BBS\\TOP", {"USERS.BBS"}, nullptr,
     "no such directory on the way (USERS.BBS)"},
    {"DotComponents", ".\\..\\Top", {"../", "../TOP"}, "../TOP"},
};

class MapDosName : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MapDosName, FindsTheHostPath) { expectWalk(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Names, MapDosName, ::testing::ValuesIn(kMappings),
    [](const auto& param) { return std::string(param.param.name); });

// Drives that the host maps onto directories: C: onto /srv/dosbox/c and D:
// onto a relative directory; F: onto an empty name, which maps nothing; no
// other drive is mapped.
std::optional<std::string> twoDrives(char letter) {
  // The letters are compared as capitals, and cases such as c:\qbbs\top expect a path too, so a
  // small drive letter has to be raised before it gets here.
  if (letter == 'C') return "/srv/dosbox/c";
  if (letter == 'D') return "boards/d/";
  if (letter == 'F') return "";
  return std::nullopt;
}

const std::set<std::string> kDosBox = {"/srv/", "/srv/dosbox/", "/srv/dosbox/c/"};

std::set<std::string> onDrives(std::set<std::string> paths) {
  paths.insert(kDosBox.begin(), kDosBox.end());
  return paths;
}

const MappingCase kDriveMappings[] = {
    {"DriveRootAndFoldedComponents", "C:\\QBBS\\TXT\\BULLET3.ASC",
     onDrives({"/srv/dosbox/c/qbbs/", "/srv/dosbox/c/qbbs/txt/"}),
     "/srv/dosbox/c/qbbs/txt/BULLET3.ASC"},
    {"LowerCaseDrive", "c:\\qbbs\\top", onDrives({"/srv/dosbox/c/QBBS/"}),
     "/srv/dosbox/c/QBBS/top"},
    {"DriveRelativeName", "c:QBBS\\TOP", onDrives({"/srv/dosbox/c/qbbs/"}),
     "/srv/dosbox/c/qbbs/TOP"},
    {"SlashAfterTheDrive", "C:/QBBS/TOP", onDrives({"/srv/dosbox/c/qbbs/"}),
     "/srv/dosbox/c/qbbs/TOP"},
    {"RelativeDirectoryWithSlash", "d:\\Top", {"boards/", "boards/d/", "boards/d/TOP"},
     "boards/d/TOP"},
    {"UnmappedDriveHasNoPath", "E:\\BBS\\TOP", {"e:/", "e:/bbs/"}, nullptr,
     "the drive letter has no BRIMLOW_DRIVE_E"},
    {"EmptyDriveDirectoryMapsNothing", "f:\\TOP", {"TOP", "f:/"}, nullptr,
     "the drive letter has no BRIMLOW_DRIVE_F"},
    {"MissingDriveDirectory", "d:\\Top", {}, nullptr,
     "no such directory on the way (d:)"},
    {"ColonLaterIsNoDrive", "XC:\\TOP", {"XC:/"}, "XC:/TOP"},
    {"DigitIsNoDrive", "1:\\TOP", {"1:/"}, "1:/TOP"},
};

class MapDosNameWithDrives : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MapDosNameWithDrives, LooksUpBelowTheDrivesDirectory) {
  expectWalk(GetParam(), twoDrives);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MapDosNameWithDrives, ::testing::ValuesIn(kDriveMappings),
    [](const auto& param) { return std::string(param.param.name); });

// The host file system finds files and directories whatever the case of
// the name it is given.
TEST(HostDosNames, OpensFilesInAnyCase) {
  namespace fs = std::filesystem;
  const testing::ScratchDirectory scratch;
  const fs::path& root = scratch.path();
  fs::create_directories(root / "Out");
  // The temporary stream is destroyed at the end of the statement, which writes and closes the
  // file before it is opened again below.
  std::ofstream(root / "users.bbs") << "abc";
  const auto files = makeHostFileSystem();
  const std::string base = root.string();

  const auto users = files->openReadOnly(base + "\\USERS.BBS");
  ASSERT_TRUE(users);
  char bytes[3];
  std::size_t got = 0;
  ASSERT_TRUE(users->read(bytes, sizeof bytes, got));
  EXPECT_EQ(std::string(bytes, got), "abc");

  CreateFailure failure = CreateFailure::CannotOpen;

  // The directory is on disk as Out and has to be found under OUT, while top.ASC is new and keeps
  // the spelling given. The check below therefore looks for Out/top.ASC.
  auto bulletin = files->createForWriting(base + "\\OUT\\top.ASC", failure);
  ASSERT_TRUE(bulletin);
  EXPECT_TRUE(bulletin->close());
  EXPECT_TRUE(fs::exists(root / "Out" / "top.ASC"));
}

}  // namespace
}  // namespace brimlow

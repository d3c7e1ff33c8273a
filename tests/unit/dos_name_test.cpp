// DOS names on a host with slashes and case-sensitive names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/dos_name.h"
#include "platform/file_system.h"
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

// A directory tree given as a set of paths, with the directories listed.
DirectoryView treeOf(std::set<std::string> paths) {
  // Both functions capture their own copy of the set, because the view is used after the parameter
  // is gone. A directory exists here only if it is an entry itself: bbs/Txt alone would not make
  // bbs exist.
  DirectoryView view;
  view.exists = [paths](const std::string& path) { return paths.count(path) != 0; };
  view.list = [paths](const std::string& directory) {
    std::vector<std::string> names;
    const std::string prefix = directory == "." ? "" : directory + "/";
    for (const std::string& path : paths) {
      if (path.rfind(prefix, 0) != 0) continue;
      const std::string rest = path.substr(prefix.size());
      // Keeps direct children only. For bbs the entry bbs/Txt gives Txt, while
      // bbs/Txt/topusers.ans leaves a rest with a slash and is passed over.
      if (!rest.empty() && rest.find('/') == std::string::npos) {
        names.push_back(rest);
      }
    }
    return names;
  };
  return view;
}

struct MappingCase {
  const char* name;
  const char* dosName;
  std::set<std::string> tree;
  const char* hostPath;  // null: the name has none
};

std::optional<std::string> expectedPath(const MappingCase& c) {
  // Building a std::string from a null pointer is undefined, so a case without a path has to be
  // turned into nullopt first.
  if (!c.hostPath) return std::nullopt;
  return std::string(c.hostPath);
}

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

// Each component is looked up in turn, and one that is not found keeps its DOS spelling, so names
// of new files can be mapped: out\top.ASC with a directory OUT becomes OUT/top.ASC. A name with a
// drive has no path here even if the tree holds an entry c:, as no drive function is given.
const MappingCase kMappings[] = {
    {"AsSpelled", "USERS.BBS", {"USERS.BBS"}, "USERS.BBS"},
    {"LowerCaseFile", "USERS.BBS", {"users.bbs"}, "users.bbs"},
    {"LastLetterFolded", "ZIPS\\Z.TXT", {"zips", "zips/z.txt"}, "zips/z.txt"},
    {"MissingKeepsSpelling", "BULLET01.ASC", {"USERS.BBS"}, "BULLET01.ASC"},
    {"BackslashesAndDirectory", "out\\top.ASC", {"OUT"}, "OUT/top.ASC"},
    {"EveryComponentFolded", "BBS\\TXT\\TOPUSERS.ANS",
     {"bbs", "bbs/Txt", "bbs/Txt/topusers.ans"}, "bbs/Txt/topusers.ans"},
    {"SlashesStayToo", "bbs/txt/TOP", {"BBS", "BBS/TXT"}, "BBS/TXT/TOP"},
    {"DriveLetterIsNeverADirectory", "C:\\BBS\\TOP", {"c:", "c:/bbs"}, nullptr},
    {"AbsolutePath", "\\srv\\BBS\\TOP", {"/srv", "/srv/bbs"}, "/srv/bbs/TOP"},
    {"MissingDirectoryKeepsSpelling", "NEW\\TOP.ASC", {}, "NEW/TOP.ASC"},
    {"DotComponents", ".\\..\\Top", {"../TOP"}, "./../Top"},
};

class MapDosName : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MapDosName, FindsTheHostPath) {
  const MappingCase& c = GetParam();
  EXPECT_EQ(mapDosName(c.dosName, treeOf(c.tree)), expectedPath(c));
}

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

// E: is unmapped and F: maps to an empty name, and both must end without a path; otherwise f:\TOP
// could land on the TOP of the current directory. The slash that ends boards/d/ must not be
// doubled in the result. Only a single letter before the colon makes a drive, so XC: and 1: are
// ordinary components.
const MappingCase kDriveMappings[] = {
    {"DriveRootAndFoldedComponents", "C:\\QBBS\\TXT\\BULLET3.ASC",
     {"/srv/dosbox/c/qbbs", "/srv/dosbox/c/qbbs/txt"},
     "/srv/dosbox/c/qbbs/txt/BULLET3.ASC"},
    {"LowerCaseDrive", "c:\\qbbs\\top", {"/srv/dosbox/c/QBBS"},
     "/srv/dosbox/c/QBBS/top"},
    {"DriveRelativeName", "c:QBBS\\TOP", {"/srv/dosbox/c/qbbs"},
     "/srv/dosbox/c/qbbs/TOP"},
    {"SlashAfterTheDrive", "C:/QBBS/TOP", {"/srv/dosbox/c/qbbs"},
     "/srv/dosbox/c/qbbs/TOP"},
    {"RelativeDirectoryWithSlash", "d:\\Top", {"boards/d/TOP"}, "boards/d/TOP"},
    {"UnmappedDriveHasNoPath", "E:\\BBS\\TOP", {"e:", "e:/bbs"}, nullptr},
    {"EmptyDriveDirectoryMapsNothing", "f:\\TOP", {"TOP", "f:"}, nullptr},
    {"ColonLaterIsNoDrive", "XC:\\TOP", {}, "XC:/TOP"},
    {"DigitIsNoDrive", "1:\\TOP", {}, "1:/TOP"},
};

class MapDosNameWithDrives : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MapDosNameWithDrives, LooksUpBelowTheDrivesDirectory) {
  const MappingCase& c = GetParam();
  EXPECT_EQ(mapDosName(c.dosName, treeOf(c.tree), twoDrives), expectedPath(c));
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

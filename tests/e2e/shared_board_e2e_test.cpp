// The real program, run as root as a nightly timer runs it, on a board
// whose directories it shares with other users: sticky and writable by
// anyone (1777), or by a group (1775, 1770) as door programs and a DOS
// emulator share a board. Another user's directories and links at every
// part of every name, and another user's inputs, are passed over or
// refused; the directory owner's, root's and the running user's are used,
// and so is the board account's user file in a group's directory.
//
// Other users are plain numbers that root gives files to; the program
// runs as root, or as "nobody" where the running user must be another than
// root. The tests need root and a POSIX program, and are left out (and
// named as left out) elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/boards.h"
#include "support/expected.h"
#include "support/host_only.h"
#include "support/printable.h"
#include "support/program.h"

namespace brimlow::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kSysOpAccount = 4001;  // owns the board's directories
constexpr uid_t kPlanter = 4002;       // another user of the same host
constexpr uid_t kDoorAccount = 4003;   // a door program's, in the board's group
constexpr gid_t kBoardGroup = 4100;
constexpr uid_t kNobody = 65534;

const HostRequirement kPosix("*/PlantedOnTheWay.*:*/ThirdUsersInput.*:TrustedOwners.*:"
                             "GroupBoard.*",
                             programIsPosixBuild,
                             "owners, modes and links of this kind are a POSIX host's");
const HostRequirement kRoot("*/PlantedOnTheWay.*:*/ThirdUsersInput.*:TrustedOwners.*:"
                            "GroupBoard.*",
                            testsRunAsRoot,
                            "only root can set files up as other users own them");

const std::string kSecret = "root's own, readable by root alone";

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void own(const fs::path& path, uid_t owner, gid_t group = 0) {
  ASSERT_EQ(::lchown(path.c_str(), owner, group), 0) << path;
}

void setMode(const fs::path& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A board of the small users, its directory shared: `mode`, the SysOp
// account's, the board's group's. Root's secret lies beside it.
void arrangeSharedBoard(const BbsDirectory& bbs, mode_t mode) {
  writeBoard(bbs, smallBoard());
  own(bbs.path(), kSysOpAccount, kBoardGroup);
  setMode(bbs.path(), mode);
  { std::ofstream(bbs.scratch() / "secret") << kSecret; }
  setMode(bbs.scratch() / "secret", 0600);
}

// ---------------------------------------------------------------------------
// Another user's directory or link at each part of a name: beside the
// SysOp's own entry of another spelling it is passed over, with the note,
// and the run is the run without it; alone it refuses the name.

enum class Use { ControlFile, UserFile, Bulletins, Page };

struct Name {
  const char* label;
  Use use;
  std::vector<std::string> parts;  // as the run names them
  std::string line;                // the control file's line that names it
};

const Name kNames[] = {
    {"ControlFile", Use::ControlFile, {"CONF", "BRIMLOW.CTL"}, ""},
    {"UserFile", Use::UserFile, {"DATA", "USERS.BBS"}, "USERFILE DATA\\USERS.BBS\r\n"},
    {"Bulletins", Use::Bulletins, {"TXT", "NIGHT", "TOP.ASC"}, "PATH TXT\\NIGHT\\TOP\r\n"},
    {"Page", Use::Page, {"WWW", "TOP.HTM"}, "HTML WWW\\TOP.HTM\r\n"},
};

enum class Planted { Directory, Link };

struct PlantCase {
  const Name* name;
  std::size_t depth;
  Planted planted;
  bool twin;
};

void PrintTo(const PlantCase& c, std::ostream* os) {
  *os << c.name->label << " " << c.depth << " " << static_cast<int>(c.planted) << " "
      << c.twin;
}

std::string dosName(const Name& name, std::size_t count) {
  std::string shown;
  for (std::size_t i = 0; i < count; ++i) shown += (i ? "\\" : "") + name.parts[i];
  return shown;
}

// The SysOp's own spelling of the first `count` parts: in lower case.
fs::path ownPath(const BbsDirectory& bbs, const Name& name, std::size_t count) {
  fs::path path = bbs.path();
  for (std::size_t i = 0; i < count; ++i) path /= lower(name.parts[i]);
  return path;
}

// The board with the name's own directories, each shared like the board.
void arrangeName(const BbsDirectory& bbs, const Name& name) {
  arrangeSharedBoard(bbs, 01777);
  bbs.write("BRIMLOW.CTL", name.line);
  for (std::size_t i = 1; i < name.parts.size(); ++i) {
    const fs::path directory = ownPath(bbs, name, i);
    fs::create_directory(directory);
    own(directory, kSysOpAccount, kBoardGroup);
    setMode(directory, 01777);
  }
  const fs::path file = ownPath(bbs, name, name.parts.size());
  if (name.use == Use::ControlFile) {
    std::ofstream(file, std::ios::binary) << "TITLE The SysOp's Own\r\n";
  } else if (name.use == Use::UserFile) {
    fs::copy_file(bbs / "USERS.BBS", file);
    fs::remove(bbs / "USERS.BBS");
  } else {
    // Last night's, at the SysOp's own spelling.
    std::ofstream(file, std::ios::binary) << "last night's";
  }
}

std::vector<std::string> argumentsOf(const Name& name) {
  if (name.use != Use::ControlFile) return {};
  return {"-F", dosName(name, name.parts.size())};
}

// The planter's entry at the part, spelled as the run names it; what lies
// beyond it leads to root's secret.
void plant(const BbsDirectory& bbs, const PlantCase& c) {
  const Name& name = *c.name;
  const bool last = c.depth + 1 == name.parts.size();
  const fs::path at = ownPath(bbs, name, c.depth) / name.parts[c.depth];
  const fs::path secret = bbs.scratch() / "secret";
  fs::path inside;
  if (c.planted == Planted::Directory) {
    fs::create_directory(at);
    own(at, kPlanter, kPlanter);
    inside = at;
  } else if (last) {
    fs::create_symlink(secret, at);
    own(at, kPlanter, kPlanter);
    return;
  } else {
    inside = bbs.scratch() / "elsewhere";
    fs::create_directory(inside);
    own(inside, kPlanter, kPlanter);
    fs::create_symlink(inside, at);
    own(at, kPlanter, kPlanter);
  }
  for (std::size_t i = c.depth + 1; i < name.parts.size(); ++i) {
    inside /= name.parts[i];
    if (i + 1 < name.parts.size()) {
      fs::create_directory(inside);
    } else {
      fs::create_symlink(secret, inside);
    }
    own(inside, kPlanter, kPlanter);
  }
}

std::vector<std::string> namesThrough(const PlantCase& c) {
  const Name& name = *c.name;
  const std::string whole = dosName(name, name.parts.size());
  if (name.use == Use::Bulletins && c.depth + 1 < name.parts.size()) {
    const std::string base = whole.substr(0, whole.size() - 4);
    return {base + ".ASC", base + ".ANS"};
  }
  return {whole};
}

std::string refusal(const PlantCase& c) {
  const Name& name = *c.name;
  const bool last = c.depth + 1 == name.parts.size();
  const bool written = name.use == Use::Bulletins || name.use == Use::Page;
  if (!last || !written) {
    return "another user's directory or link on the way: " + dosName(name, c.depth + 1);
  }
  if (c.planted == Planted::Directory) return "a directory stands there";
  return "another user's link, FIFO or file in a shared directory";
}

std::string failureMessage(const PlantCase& c, const std::string& shown) {
  switch (c.name->use) {
    case Use::ControlFile:
      return "Error Opening Control File - " + shown + ".\n";
    case Use::UserFile:
      return "Open failure on " + shown + ".\n";
    default:
      return "Open error on " + shown + ".\n";
  }
}

// The files of the board below `root` with their bytes, links as their
// text, for comparing two runs' boards.
std::vector<std::string> filesBelow(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      files.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
    } else if (entry.is_regular_file()) {
      files.push_back(name + ": " + readFile(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class PlantedOnTheWay : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantedOnTheWay, IsPassedOverBesideTheSysOpsOwnAndRefusedAlone) {
  const PlantCase& c = GetParam();
  BbsDirectory without;
  arrangeName(without, *c.name);
  const ProgramResult alone = runProgram(without, argumentsOf(*c.name));
  ASSERT_EQ(alone.status, 0) << alone.output;

  BbsDirectory bbs;
  arrangeName(bbs, *c.name);
  plant(bbs, c);
  if (!c.twin) fs::remove_all(ownPath(bbs, *c.name, c.depth + 1));
  const std::vector<std::string> before = filesBelow(bbs.path());
  const ProgramResult result = runProgram(bbs, argumentsOf(*c.name));

  const std::string part = dosName(*c.name, c.depth + 1);
  std::string expectedOutput;
  for (const std::string& shown : namesThrough(c)) {
    const std::string passed =
        openFailureNote(shown, "another user's directory or link passed over: " + part);
    if (c.twin) {
      EXPECT_NE(result.console.find(passed), std::string::npos) << printable(result.console);
    } else {
      expectedOutput += failureMessage(c, shown);
      EXPECT_NE(result.console.find(openFailureNote(shown, refusal(c))), std::string::npos)
          << printable(result.console);
    }
  }
  EXPECT_EQ(readFile(bbs.scratch() / "secret"), kSecret);
  EXPECT_TRUE(temporaryFiles(bbs).empty());
  if (c.twin) {
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    // The SysOp's files are as a run without the planted entry leaves them.
    for (const std::string& file : filesBelow(without.path())) {
      const std::vector<std::string> after = filesBelow(bbs.path());
      EXPECT_NE(std::find(after.begin(), after.end(), file), after.end())
          << file.substr(0, file.find(':'));
    }
  } else {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, expectedOutput);
    if (c.name->use == Use::ControlFile || c.name->use == Use::UserFile) {
      EXPECT_EQ(filesBelow(bbs.path()), before) << "a run that ends writes nothing";
    }
  }
}

std::vector<PlantCase> plantCases() {
  std::vector<PlantCase> all;
  for (const Name& name : kNames) {
    for (std::size_t depth = 0; depth < name.parts.size(); ++depth) {
      for (Planted planted : {Planted::Directory, Planted::Link}) {
        for (bool twin : {true, false}) all.push_back({&name, depth, planted, twin});
      }
    }
  }
  return all;
}

std::string plantCaseName(const ::testing::TestParamInfo<PlantCase>& info) {
  const PlantCase& c = info.param;
  return std::string(c.name->label) + "_Part" + std::to_string(c.depth + 1) +
         (c.planted == Planted::Directory ? "_Directory" : "_Link") +
         (c.twin ? "_BesideTheSysOpsOwn" : "_Alone");
}

INSTANTIATE_TEST_SUITE_P(EveryPart, PlantedOnTheWay, ::testing::ValuesIn(plantCases()),
                         plantCaseName);

// ---------------------------------------------------------------------------
// A third user's inputs in each kind of shared directory: the control file
// and a link at the user file are passed over beside the SysOp's own and
// refuse the run alone; ProBoard's file of that user never leaves the
// board's users out.

enum class Input { ControlFile, UserFileLink, ProBoardFile };

struct InputCase {
  const char* name;
  mode_t mode;
  Input input;
  bool twin;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class ThirdUsersInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ThirdUsersInput, IsNeverReadInASharedDirectory) {
  const InputCase& c = GetParam();
  BbsDirectory bbs;
  arrangeSharedBoard(bbs, c.mode);
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), "TITLE Tonight\r\n");
  switch (c.input) {
    case Input::ControlFile:
      fs::remove(bbs / "BRIMLOW.CTL");
      if (c.twin) bbs.write("brimlow.ctl", std::string("TITLE Tonight\r\n"));
      bbs.write("BRIMLOW.CTL", std::string("TITLE Planted\r\nHTML ..\\secret\r\n"));
      own(bbs / "BRIMLOW.CTL", kPlanter, kBoardGroup);
      break;
    case Input::UserFileLink:
      bbs.write("BRIMLOW.CTL", std::string("TITLE Tonight\r\n"));
      if (c.twin) fs::rename(bbs / "USERS.BBS", bbs / "users.bbs");
      if (!c.twin) fs::remove(bbs / "USERS.BBS");
      fs::create_symlink(bbs.scratch() / "secret", bbs / "USERS.BBS");
      own(bbs / "USERS.BBS", kPlanter, kBoardGroup);
      break;
    case Input::ProBoardFile: {
      std::vector<LongTestUser> users;
      for (const TestUser& u : smallBoard()) users.push_back(longUserOf(u));
      const std::vector<std::uint8_t> file = buildLongUserFile(users);
      bbs.write("USERS.BBS", file);
      for (LongTestUser& u : users) u.withNoTops();
      bbs.write("USERSPB.BBS", buildProBoardFile(users));
      own(bbs / "USERSPB.BBS", kPlanter, kBoardGroup);
      bbs.write("BRIMLOW.CTL", std::string("TITLE Tonight\r\nFORMAT RA2\r\n"));
      break;
    }
  }

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(readFile(bbs.scratch() / "secret"), kSecret);
  EXPECT_EQ(result.console.find("Planted"), std::string::npos);
  switch (c.input) {
    case Input::ControlFile:
    case Input::UserFileLink: {
      const std::string name = c.input == Input::ControlFile ? "BRIMLOW.CTL" : "USERS.BBS";
      const std::string what = c.input == Input::ControlFile ? "file" : "directory or link";
      if (c.twin) {
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.console.find(openFailureNote(
                      name, "another user's " + what + " passed over: " + name)),
                  std::string::npos)
            << printable(result.console);
        EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"), tonight.plain));
      } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.input == Input::ControlFile
                                     ? "Error Opening Control File - BRIMLOW.CTL.\n"
                                     : "Open failure on USERS.BBS.\n");
        EXPECT_TRUE(result.console.ends_with(openFailureNote(
            name, c.input == Input::ControlFile
                      ? "another user's link, FIFO or file in a shared directory"
                      : "another user's directory or link on the way: USERS.BBS")))
            << printable(result.console);
        EXPECT_FALSE(bbs.exists("BULLET01.ASC"));
      }
      break;
    }
    case Input::ProBoardFile:
      if (result.status == 0) {
        EXPECT_NE(bbs.read("BULLET01.ASC").find("Ann Archer"), std::string::npos)
            << "the planted file's No Tops left the users out";
      } else {
        EXPECT_FALSE(bbs.exists("BULLET01.ASC"));
      }
      break;
  }
}

const InputCase kInputCases[] = {
    {"ControlFileIn1777BesideTheSysOpsOwn", 01777, Input::ControlFile, true},
    {"ControlFileIn1775BesideTheSysOpsOwn", 01775, Input::ControlFile, true},
    {"ControlFileIn1770BesideTheSysOpsOwn", 01770, Input::ControlFile, true},
    {"ControlFileIn1777Alone", 01777, Input::ControlFile, false},
    {"ControlFileIn1775Alone", 01775, Input::ControlFile, false},
    {"ControlFileIn1770Alone", 01770, Input::ControlFile, false},
    {"UserFileLinkIn1777BesideTheSysOpsOwn", 01777, Input::UserFileLink, true},
    {"UserFileLinkIn1775BesideTheSysOpsOwn", 01775, Input::UserFileLink, true},
    {"UserFileLinkIn1770Alone", 01770, Input::UserFileLink, false},
    {"UserFileLinkIn1777Alone", 01777, Input::UserFileLink, false},
    {"ProBoardFileIn1777", 01777, Input::ProBoardFile, false},
    {"ProBoardFileIn1775", 01775, Input::ProBoardFile, false},
    {"ProBoardFileIn1770", 01770, Input::ProBoardFile, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, ThirdUsersInput, ::testing::ValuesIn(kInputCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// What the trusted owners put in a shared directory is used: the running
// user's (here "nobody", the board's own account), root's and the
// directory owner's links at the bulletin's and the user file's names, and
// their control files.

TEST(TrustedOwners, LinksAndControlFilesOfEachAreUsed) {
  for (const uid_t owner : {kNobody, uid_t{0}, kSysOpAccount}) {
    SCOPED_TRACE("owner " + std::to_string(owner));
    BbsDirectory bbs;
    arrangeSharedBoard(bbs, 01777);
    fs::permissions(bbs.scratch(), fs::perms::all);
    const std::string control = "TITLE Their Own\r\n";
    const Bulletins tonight = aloneOn(usersOf(smallBoard()), control);
    fs::remove(bbs / "BRIMLOW.CTL");
    bbs.write("brimlow.ctl", control);
    own(bbs / "brimlow.ctl", owner, kBoardGroup);
    fs::rename(bbs / "USERS.BBS", bbs.scratch() / "users");
    setMode(bbs.scratch() / "users", 0644);
    fs::create_symlink(bbs.scratch() / "users", bbs / "USERS.BBS");
    own(bbs / "USERS.BBS", owner, kBoardGroup);
    fs::create_symlink(bbs.scratch() / "top.asc", bbs / "BULLET01.ASC");
    own(bbs / "BULLET01.ASC", owner, kBoardGroup);
    std::ofstream(bbs.scratch() / "top.asc") << "last night's";
    own(bbs.scratch() / "top.asc", kNobody, kNobody);

    StartOptions options;
    options.unprivileged = true;
    StartedProgram run(bbs, {}, options);
    const ProgramResult result = run.wait();

    EXPECT_EQ(result.status, 0) << result.output << printable(result.console);
    EXPECT_EQ(result.console.find("another user's"), std::string::npos)
        << printable(result.console);
    EXPECT_TRUE(sameBytes(readFile(bbs.scratch() / "top.asc"), tonight.plain));
    EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ANS"), tonight.coloured));
  }
}

// ---------------------------------------------------------------------------
// A board shared by a group, set up as the README says: the directory the
// board account's (1775, the board's group), the user file written by a
// door program's account of that group. The run as root reads it and
// writes the bulletins.

TEST(GroupBoard, TheBoardAccountsDirectoryAndADoorsUserFileAreUsed) {
  BbsDirectory bbs;
  arrangeSharedBoard(bbs, 01775);
  const Bulletins tonight = aloneOn(usersOf(smallBoard()), kEmptyControl);
  own(bbs / "USERS.BBS", kDoorAccount, kBoardGroup);
  setMode(bbs / "USERS.BBS", 0664);
  own(bbs / "BRIMLOW.CTL", kSysOpAccount, kBoardGroup);
  lastNight(bbs);
  own(bbs / "BULLET01.ASC", kSysOpAccount, kBoardGroup);
  own(bbs / "BULLET01.ANS", kSysOpAccount, kBoardGroup);

  const ProgramResult result = runProgram(bbs, {});

  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.console.find("another user's"), std::string::npos);
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ASC"), tonight.plain));
  EXPECT_TRUE(sameBytes(bbs.read("BULLET01.ANS"), tonight.coloured));
  struct stat status {};
  ASSERT_EQ(::stat((bbs / "BULLET01.ASC").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kSysOpAccount) << "the bulletin stays the board account's";
  EXPECT_FALSE(bbs.exists("CALLS.BLW"));
}

}  // namespace
}  // namespace brimlow::testing

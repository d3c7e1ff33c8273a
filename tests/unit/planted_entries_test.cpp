// Whole runs on the fake host in a board whose directories are shared
// (sticky, and writable by the group or by others): another user plants a
// directory or a link at each part of each name the run opens, the
// control file, the user file, an index file, the bulletins, the Avatar
// bulletin and the page. Beside the SysOp's own entry of another spelling
// the planted one is passed over with a note and the run is the run
// without it; alone it refuses the name, and nothing it leads to changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

constexpr std::uint64_t kBoardOwner = 2000;  // owns the shared directories
const FakeDirectory kShared{true, true, kBoardOwner};
const std::string kVictim = "/victim";
const std::string kVictimsBytes = "another user's way to this file\r\n";
const std::string kTrustedControl = "TITLE The SysOp's Own\r\n";
const std::string kPlantedControl = "TITLE Planted\r\nHTML /victim\r\n";

// What a name is to the run, which decides what its refusal is.
enum class Use { ControlFile, UserFile, IndexFile, Bulletins, Page, Avatar };

struct Name {
  const char* label;
  Use use;
  std::vector<std::string> parts;  // as the run shows them
  // How the run comes to open it: the control file's line, or -F.
  std::string line;
};

const Name kNames[] = {
    {"ControlFile", Use::ControlFile, {"CONF", "NIGHT", "BRIMLOW.CTL"}, ""},
    {"UserFile", Use::UserFile, {"BBS", "DATA", "USERS.BBS"},
     "USERFILE BBS\\DATA\\USERS.BBS\r\n"},
    {"CallsIndexFile", Use::IndexFile, {"CALLS.BLW"}, ""},
    {"UploadsIndexFile", Use::IndexFile, {"UPLDS.BLW"}, ""},
    {"Bulletins", Use::Bulletins, {"TXT", "NIGHT", "TOP.ASC"}, "PATH TXT\\NIGHT\\TOP\r\n"},
    {"Page", Use::Page, {"WWW", "NIGHT", "TOP.HTM"}, "HTML WWW\\NIGHT\\TOP.HTM\r\n"},
    {"Avatar", Use::Avatar, {"AVT", "NIGHT", "TOP.AVT"}, "AVATAR AVT\\NIGHT\\TOP.AVT\r\n"},
};

enum class Planted { Directory, Link };

struct Case {
  const Name* name;
  std::size_t depth;  // the part planted at
  Planted planted;
  bool twin;  // the SysOp's own entry of another spelling stands beside it
};

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count,
                   const char* separator) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) path += separator;
    path += parts[i];
  }
  return path;
}

// The SysOp's own path of the name on the fake host: every part in lower
// case, so that the name's own spelling is free for another user.
std::string ownPath(const Name& name, std::size_t count) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < count; ++i) parts.push_back(lower(name.parts[i]));
  return joined(parts, count, "/");
}

std::string dosName(const Name& name, std::size_t count) {
  return joined(name.parts, count, "\\");
}

// The board: the SysOp's control and user files and the name's own
// directories, all shared and the board owner's; last night's file where
// the name is a written one.
void arrangeBoard(FakeFileSystem& files, const Name& name) {
  files.currentDirectory() = kShared;
  files.addFile(kVictim, kVictimsBytes);
  const bool control = name.use == Use::ControlFile;
  files.addFile("brimlow.ctl", control ? kPlantedControl : kTrustedControl + name.line);
  if (name.use != Use::UserFile) {
    files.addFile("users.bbs", buildUserFile(sysOpAndThreeRankedUsers()));
  }
  for (std::size_t i = 1; i < name.parts.size(); ++i) {
    files.addDirectory(ownPath(name, i), kShared);
  }
  const std::string own = ownPath(name, name.parts.size());
  switch (name.use) {
    case Use::ControlFile:
      files.addFile(own, kTrustedControl);
      break;
    case Use::UserFile:
      files.addFile(own, buildUserFile(sysOpAndThreeRankedUsers()));
      break;
    case Use::IndexFile:
      files.addFile(own, "records of a run that was killed");
      break;
    default:
      files.addFile(own, "last night's");
      break;
  }
}

std::vector<std::string> argumentsOf(const Name& name) {
  if (name.use != Use::ControlFile) return {};
  return {"-F", dosName(name, name.parts.size())};
}

// Another user's directory or link at the part `depth`, spelled as the
// run names it. Whatever lies beyond it leads to the victim.
void plant(FakeFileSystem& files, const Case& c) {
  const Name& name = *c.name;
  const bool last = c.depth + 1 == name.parts.size();
  const std::string prefix = ownPath(name, c.depth);
  const std::string at = (prefix.empty() ? "" : prefix + "/") + name.parts[c.depth];
  const FakeDirectory planters{true, true, kOtherUser};
  if (c.planted == Planted::Directory) {
    files.addDirectory(at, planters);
    // The rest of the name inside it, its last part a link to the victim.
    std::string inside = at;
    for (std::size_t i = c.depth + 1; i < name.parts.size(); ++i) {
      inside += "/" + name.parts[i];
      if (i + 1 < name.parts.size()) files.addDirectory(inside, planters);
    }
    if (!last) files.addSymbolicLink(inside, kVictim, kOtherUser);
    return;
  }
  if (last) {
    files.addSymbolicLink(at, kVictim, kOtherUser);
    return;
  }
  files.addDirectory("/elsewhere", planters);
  std::string inside = "/elsewhere";
  for (std::size_t i = c.depth + 1; i < name.parts.size(); ++i) {
    inside += "/" + name.parts[i];
    if (i + 1 < name.parts.size()) files.addDirectory(inside, planters);
  }
  files.addSymbolicLink(inside, kVictim, kOtherUser);
  files.addSymbolicLink(at, "/elsewhere", kOtherUser);
}

// Takes the SysOp's own entry at the part away, as where the planted one
// stands alone.
void removeTheTwin(FakeFileSystem& files, const Case& c) {
  const std::string own = ownPath(*c.name, c.depth + 1);
  if (!files.remove(own)) files.moveDirectory(own, "/gone");
}

// The names the part is on the way to, as the run shows them: both
// bulletins where the part is one of their directories.
std::vector<std::string> namesThrough(const Case& c) {
  const Name& name = *c.name;
  const std::string whole = dosName(name, name.parts.size());
  if (name.use == Use::Bulletins && c.depth + 1 < name.parts.size()) {
    const std::string base = whole.substr(0, whole.size() - 4);
    return {base + ".ASC", base + ".ANS"};
  }
  return {whole};
}

// Why the name is refused where the planted entry stands alone.
std::string refusal(const Case& c) {
  const Name& name = *c.name;
  const bool last = c.depth + 1 == name.parts.size();
  const bool written = name.use != Use::ControlFile && name.use != Use::UserFile;
  if (!last || !written) {
    return "another user's directory or link on the way: " + dosName(name, c.depth + 1);
  }
  if (c.planted == Planted::Directory) return "a directory stands there";
  if (name.use == Use::IndexFile) return "a link stands there";
  return "another user's link, FIFO or file in a shared directory";
}

std::string failureMessage(const Case& c, const std::string& shown) {
  switch (c.name->use) {
    case Use::ControlFile:
      return "Error Opening Control File - " + shown + ".\n";
    case Use::UserFile:
    case Use::IndexFile:
      return "Open failure on " + shown + ".\n";
    default:
      return "Open error on " + shown + ".\n";
  }
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name->label << " " << c.depth << " " << static_cast<int>(c.planted) << " "
      << c.twin;
}

class PlantedEntry : public ::testing::TestWithParam<Case> {};

TEST_P(PlantedEntry, IsPassedOverBesideATrustedOneAndRefusedAlone) {
  const Case& c = GetParam();
  FakeHost without;
  arrangeBoard(without.files, *c.name);
  const int statusWithout = without.run(argumentsOf(*c.name));
  ASSERT_EQ(statusWithout, 0) << without.output.text;

  FakeHost fake;
  arrangeBoard(fake.files, *c.name);
  plant(fake.files, c);
  if (!c.twin) removeTheTwin(fake.files, c);
  const int status = fake.run(argumentsOf(*c.name));

  std::string expectedOutput;
  for (const std::string& shown : namesThrough(c)) {
    const std::string part = dosName(*c.name, c.depth + 1);
    const std::string passed =
        openFailureNote(shown, "another user's directory or link passed over: " + part);
    const std::string refused = openFailureNote(shown, refusal(c));
    if (c.twin) {
      EXPECT_NE(fake.console.text.find(passed), std::string::npos)
          << printable(fake.console.text);
      EXPECT_EQ(fake.console.text.find(passed), fake.console.text.rfind(passed))
          << "one note where the name is opened";
    } else {
      expectedOutput += failureMessage(c, shown);
      EXPECT_NE(fake.console.text.find(refused), std::string::npos)
          << printable(fake.console.text);
      EXPECT_EQ(fake.console.text.find(passed), std::string::npos);
    }
  }
  if (c.twin) {
    EXPECT_EQ(status, 0) << fake.output.text;
    EXPECT_EQ(fake.output.text, "");
    // Everything the run wrote is what it writes without the planted entry.
    for (const std::string& path : without.files.paths()) {
      ASSERT_TRUE(fake.files.exists(path)) << path;
      EXPECT_EQ(fake.files.text(path), without.files.text(path)) << path;
    }
  } else {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fake.output.text, expectedOutput);
  }
  EXPECT_EQ(fake.files.text(kVictim), kVictimsBytes) << "nothing it leads to changes";
  EXPECT_EQ(fake.files.openHandles(), 0);
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const Name& name : kNames) {
    for (std::size_t depth = 0; depth < name.parts.size(); ++depth) {
      for (Planted planted : {Planted::Directory, Planted::Link}) {
        for (bool twin : {true, false}) all.push_back({&name, depth, planted, twin});
      }
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    EveryPartOfEveryName, PlantedEntry, ::testing::ValuesIn(cases()),
    [](const auto& param) {
      const Case& c = param.param;
      return std::string(c.name->label) + "_Part" + std::to_string(c.depth + 1) +
             (c.planted == Planted::Directory ? "_Directory" : "_Link") +
             (c.twin ? "_BesideTheSysOpsOwn" : "_Alone");
    });

}  // namespace
}  // namespace brimlow::testing

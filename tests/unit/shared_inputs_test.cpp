// The files a run reads, in a shared directory (sticky, and writable by
// the group or by others) on the fake host: a regular file or a link at
// the name of the control file, the user file and ProBoard's USERSPB.BBS,
// of each owner, alone or beside the SysOp's own file of another
// spelling. What each input's rule trusts is read; what it does not is
// passed over with a note, or refuses the name where nothing else is left.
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

constexpr std::uint64_t kRoot = 0;
constexpr std::uint64_t kDirectoryOwner = 2000;
constexpr std::uint64_t kBoardAccount = 3000;  // writes the user file

enum class Owner { RunningUser, Root, DirectoryOwner, BoardAccount, ThirdUser };
enum class Kind { File, Link };

std::uint64_t uidOf(Owner owner) {
  switch (owner) {
    case Owner::RunningUser:
      return kRunningUser;
    case Owner::Root:
      return kRoot;
    case Owner::DirectoryOwner:
      return kDirectoryOwner;
    case Owner::BoardAccount:
      return kBoardAccount;
    case Owner::ThirdUser:
      return kOtherUser;
  }
  return kOtherUser;
}

struct InputKind {
  const char* label;
  Input input;
  const char* name;  // as the run names it; the SysOp's own twin is in lower case
};

const InputKind kInputs[] = {
    {"ControlFile", Input::Steering, "BRIMLOW.CTL"},
    {"UserFile", Input::Records, "USERS.BBS"},
    {"ProBoardFile", Input::Companion, "USERSPB.BBS"},
};

struct Case {
  const InputKind* input;
  Owner owner;
  Kind kind;
  bool twin;
};

const std::string kAtTheName = "the file at the name";
const std::string kLinked = "the file its link leads to";
const std::string kTwin = "the SysOp's own";

// What the rules read, or why not, and the note of what was passed over.
struct Expected {
  std::string read;    // empty: refused
  std::string reason;  // of the refusal
  std::string note;    // of the entry passed over; empty: none
};

Expected expected(const Case& c) {
  const std::uint64_t owner = uidOf(c.owner);
  const std::string name = c.input->name;
  const bool trusted = owner == kRunningUser || owner == kRoot || owner == kDirectoryOwner;
  if (c.kind == Kind::Link) {
    if (trusted) return {kLinked, "", ""};
    if (c.twin) return {kTwin, "", "another user's directory or link passed over: " + name};
    return {"", "another user's directory or link on the way: " + name, ""};
  }
  bool accepted = trusted;
  std::string refusal;
  switch (c.input->input) {
    case Input::Records:
      accepted = true;  // any owner's, unless a trusted owner's spelling is there
      if (!trusted && c.twin) accepted = false;
      break;
    case Input::Steering:
      refusal = "another user's link, FIFO or file in a shared directory";
      break;
    case Input::Companion:
      accepted = trusted || owner == kBoardAccount;
      refusal = "another user's file";
      break;
  }
  if (accepted) return {kAtTheName, "", ""};
  if (c.twin) return {kTwin, "", "another user's file passed over: " + name};
  return {"", refusal, ""};
}

std::string readAll(File& file) {
  std::string text(256, '\0');
  std::size_t got = 0;
  if (!file.read(text.data(), text.size(), got)) return "<read error>";
  text.resize(got);
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.input->label << " " << static_cast<int>(c.owner) << " "
      << static_cast<int>(c.kind) << " " << c.twin;
}

class SharedInput : public ::testing::TestWithParam<Case> {};

TEST_P(SharedInput, IsReadOnlyWhereItsRuleTrustsIt) {
  const Case& c = GetParam();
  FakeFileSystem files;
  CollectingConsole console;
  files.showNotesOn(&console);
  files.currentDirectory() = FakeDirectory{true, true, kDirectoryOwner};
  // ProBoard's file goes with the user file the board's account wrote.
  if (c.input->input == Input::Companion) {
    files.addFile("users.bbs", "the board's user file");
    files.node("users.bbs").owner = kBoardAccount;
  }
  const std::string name = c.input->name;
  if (c.kind == Kind::File) {
    files.addFile(name, kAtTheName);
  } else {
    files.addFile("target", kLinked);
    files.addSymbolicLink(name, "target", uidOf(c.owner));
  }
  files.node(name).owner = uidOf(c.owner);
  if (c.twin) files.addFile(lower(name), kTwin);
  if (c.input->input == Input::Companion) {
    ASSERT_NE(files.openReadOnly("Users.Bbs"), nullptr);
  }

  const std::unique_ptr<File> file = files.openToRead(name, c.input->input);

  const Expected wanted = expected(c);
  if (wanted.read.empty()) {
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(describeOpenFailure(files.lastOpenFailure()), wanted.reason);
  } else {
    ASSERT_NE(file, nullptr) << describeOpenFailure(files.lastOpenFailure());
    EXPECT_EQ(readAll(*file), wanted.read);
  }
  EXPECT_EQ(console.text, wanted.note.empty() ? "" : openFailureNote(name, wanted.note));
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const InputKind& input : kInputs) {
    for (Owner owner : {Owner::RunningUser, Owner::Root, Owner::DirectoryOwner,
                        Owner::BoardAccount, Owner::ThirdUser}) {
      for (Kind kind : {Kind::File, Kind::Link}) {
        for (bool twin : {false, true}) all.push_back({&input, owner, kind, twin});
      }
    }
  }
  return all;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  static const char* const kOwners[] = {"OfTheRunningUser", "OfRoot", "OfTheDirectorysOwner",
                                        "OfTheBoardsAccount", "OfAThirdUser"};
  return std::string(c.input->label) + (c.kind == Kind::File ? "_File" : "_Link") +
         kOwners[static_cast<int>(c.owner)] + (c.twin ? "_BesideTheSysOpsOwn" : "_Alone");
}

INSTANTIATE_TEST_SUITE_P(EveryOwner, SharedInput, ::testing::ValuesIn(cases()), caseName);

// Outside a shared directory every owner's file is read: whoever may put a
// file there may change any other of the board's files too.
TEST(SharedInput, AnyOwnersInputIsReadInADirectoryThatIsNotShared) {
  for (const InputKind& input : kInputs) {
    FakeFileSystem files;
    files.currentDirectory() = FakeDirectory{true, false, kDirectoryOwner};
    files.addFile("USERS.BBS", "records");
    files.node("USERS.BBS").owner = kOtherUser;
    files.addFile(input.name, kAtTheName);
    files.node(input.name).owner = kOtherUser;
    if (input.input == Input::Companion) {
      ASSERT_NE(files.openReadOnly("USERS.BBS"), nullptr);
    }
    EXPECT_NE(files.openToRead(input.name, input.input), nullptr) << input.label;
  }
}

// A whole run with another user's BRIMLOW.CTL beside the SysOp's
// brimlow.ctl: the SysOp's is read, and the note follows the line that
// names the file.
TEST(SharedInput, AnotherUsersControlFileIsPassedOverInARun) {
  FakeHost fake;
  fake.files.currentDirectory() = FakeDirectory{true, true, kDirectoryOwner};
  fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  fake.files.addFile("brimlow.ctl", "PATH TONIGHT\r\n");
  fake.files.addFile("BRIMLOW.CTL", "PATH PLANTED\r\nHTML /etc/passwd\r\n");
  fake.files.node("BRIMLOW.CTL").owner = kOtherUser;
  EXPECT_EQ(fake.run({}), 0) << fake.output.text;
  EXPECT_TRUE(fake.files.exists("TONIGHT.ASC"));
  EXPECT_FALSE(fake.files.exists("PLANTED.ASC"));
  EXPECT_FALSE(fake.files.exists("/etc/passwd"));
  EXPECT_TRUE(fake.console.text.starts_with(
      kBanner + readingLine("BRIMLOW.CTL") +
      openFailureNote("BRIMLOW.CTL",
                      "another user's file passed over: BRIMLOW.CTL") +
      "Allocating Space"))
      << printable(fake.console.text);
}

// Another user's USERSPB.BBS on a RemoteAccess 2 board, every user's "No
// Tops" set in it: it never empties a ranking. (Whether the run then ends
// is the ProBoard file's own rule.)
TEST(SharedInput, AnotherUsersProBoardFileNeverLeavesTheUsersOut) {
  std::vector<LongTestUser> users;
  for (const TestUser& u : sysOpAndThreeRankedUsers()) users.push_back(longUserOf(u));
  std::vector<LongTestUser> planted = users;
  for (LongTestUser& u : planted) u.withNoTops();
  FakeHost fake;
  fake.files.currentDirectory() = FakeDirectory{true, true, kDirectoryOwner};
  fake.files.addFile("USERS.BBS", buildLongUserFile(users));
  fake.files.addFile("USERSPB.BBS", buildProBoardFile(planted));
  fake.files.node("USERSPB.BBS").owner = kOtherUser;
  fake.files.addFile("BRIMLOW.CTL", "FORMAT RA2\r\n");
  const int status = fake.run({});
  if (status == 0) {
    EXPECT_NE(fake.files.text("BULLET01.ASC").find("  30 A "), std::string::npos)
        << "the planted file's No Tops left the users out";
  } else {
    EXPECT_FALSE(fake.files.exists("BULLET01.ASC"));
  }
  EXPECT_NE(fake.console.text.find("USERSPB.BBS"), std::string::npos)
      << "the run says that the file was not used";
}

}  // namespace
}  // namespace brimlow::testing

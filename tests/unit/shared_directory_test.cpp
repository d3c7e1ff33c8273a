// Whole runs on the fake host in a board directory that is sticky and
// writable by anyone, like /tmp: every kind of entry (a regular file, a
// device or FIFO, a symbolic link) at every name the run writes (both
// bulletins, the web page, the three index files), owned by the running
// user, by the directory's owner or by a third user, with one name and
// with two. What the rule trusts is written; anything else is that name's
// open failure, with nothing of it changed and nothing given to its owner.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

constexpr std::uint64_t kDirectoryOwner = 0;  // root's, like /tmp
const std::string kControl = "TITLE Tonight\r\nHTML\r\n";
const std::string kPlanted = "planted before the run\r\n";

enum class Kind { Regular, Device, Link };
enum class Owner { RunningUser, DirectoryOwner, ThirdUser };

struct Case {
  std::string name;  // as the run writes it
  Kind kind;
  Owner owner;
  int names;  // of a regular file: 1, or 2 with a hard link elsewhere
};

std::uint64_t uidOf(Owner owner) {
  switch (owner) {
    case Owner::RunningUser:
      return kRunningUser;
    case Owner::DirectoryOwner:
      return kDirectoryOwner;
    case Owner::ThirdUser:
      return kOtherUser;
  }
  return kOtherUser;
}

bool isIndexFile(const std::string& name) { return name.ends_with(".BLW"); }

// What the rule trusts: the running user's or the directory's owner's, and
// a regular file only with one name. An index file is never a link or a
// device.
bool trusted(const Case& c) {
  if (c.owner == Owner::ThirdUser) return false;
  if (isIndexFile(c.name) && c.kind != Kind::Regular) return false;
  return c.kind != Kind::Regular || c.names == 1;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name << " " << static_cast<int>(c.kind) << " "
      << static_cast<int>(c.owner) << " " << c.names;
}

class SharedDirectoryEntry : public ::testing::TestWithParam<Case> {};

TEST_P(SharedDirectoryEntry, IsUsedOnlyWhenTheRuleTrustsIt) {
  const Case& c = GetParam();
  FakeHost fake;
  FakeFileSystem& files = fake.files;
  files.currentDirectory() = FakeDirectory{true, true, kDirectoryOwner};
  files.addFile("BRIMLOW.CTL", kControl);
  files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  // Where a link or a second name leads: a file of the running user's.
  files.addFile("kept.txt", kPlanted);
  switch (c.kind) {
    case Kind::Regular:
      if (c.names == 2) {
        files.addHardLink(c.name, "kept.txt");
      } else {
        files.addFile(c.name, kPlanted);
      }
      files.node(c.name).owner = uidOf(c.owner);
      break;
    case Kind::Device:
      files.addDevice(c.name, uidOf(c.owner));
      break;
    case Kind::Link:
      files.addSymbolicLink(c.name, "kept.txt", uidOf(c.owner));
      break;
  }
  const std::uint64_t ownerBefore = files.node(c.name).owner;
  // The file the planted entry is, or leads to.
  const std::string reached = c.kind == Kind::Link ? "kept.txt" : c.name;
  const std::string before = files.text(reached);

  const int status = fake.run({});

  if (trusted(c)) {
    EXPECT_EQ(status, 0) << fake.output.text;
    EXPECT_EQ(fake.output.text, "");
    if (isIndexFile(c.name)) {
      EXPECT_FALSE(files.exists(c.name)) << "used, and removed at the end";
    } else {
      EXPECT_NE(files.text(reached), before) << "written";
    }
    return;
  }
  EXPECT_EQ(status, 1);
  if (isIndexFile(c.name)) {
    EXPECT_EQ(fake.output.text, "Open failure on " + c.name + ".\n");
  } else {
    EXPECT_EQ(fake.output.text, "Open error on " + c.name + ".\n");
    EXPECT_TRUE(fake.console.text.ends_with("Done.\r\n")) << "the run goes on";
  }
  EXPECT_EQ(files.text(reached), before) << "nothing of it changed";
  EXPECT_EQ(files.text("kept.txt"), kPlanted);
  EXPECT_EQ(files.node(c.name).owner, ownerBefore);
  for (const std::string& path : files.paths()) {
    EXPECT_EQ(path.find(".brimlow-"), std::string::npos) << path << " left";
  }
  EXPECT_EQ(files.openHandles(), 0);
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const char* name : {"BULLET01.ASC", "BULLET01.ANS", "BULLET01.HTM",
                           "CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"}) {
    for (Owner owner : {Owner::RunningUser, Owner::DirectoryOwner, Owner::ThirdUser}) {
      all.push_back({name, Kind::Regular, owner, 1});
      all.push_back({name, Kind::Regular, owner, 2});
      all.push_back({name, Kind::Device, owner, 1});
      all.push_back({name, Kind::Link, owner, 1});
    }
  }
  return all;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  std::string name = c.name;
  for (char& ch : name) {
    if (ch == '.') ch = '_';
  }
  static const char* const kKinds[] = {"File", "Device", "Link"};
  static const char* const kOwners[] = {"OfTheRunningUser", "OfTheDirectorysOwner",
                                        "OfAThirdUser"};
  return name + "_" + kKinds[static_cast<int>(c.kind)] +
         kOwners[static_cast<int>(c.owner)] + (c.names == 2 ? "WithTwoNames" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryWrittenName, SharedDirectoryEntry,
                         ::testing::ValuesIn(cases()), caseName);

// A directory that anyone may write but that is not sticky is not shared:
// every user there may remove and replace anyone's files anyway, and the
// rule does not apply.
TEST(SharedDirectoryRule, AWorldWritableDirectoryThatIsNotStickyIsNotShared) {
  FakeHost fake;
  fake.files.currentDirectory() = FakeDirectory{true, false, kDirectoryOwner};
  fake.files.addFile("BRIMLOW.CTL", kControl);
  fake.files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  fake.files.addFile("BULLET01.ASC", kPlanted);
  fake.files.node("BULLET01.ASC").owner = kOtherUser;
  EXPECT_EQ(fake.run({}), 0) << fake.output.text;
  EXPECT_NE(fake.files.text("BULLET01.ASC"), kPlanted);
}

}  // namespace
}  // namespace brimlow::testing

// Users choose their own names: names carrying terminal escape sequences,
// NUL, CR, LF and other control bytes, and a name length byte of 255 in a
// record whose password lies further on, through the real program. The
// bulletins show such bytes as blanks, keep their frame, and hold nothing
// from beyond the name field; the user file is never changed, not even when
// the run ends on a full disk or at the file size limit of the process.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/host_only.h"
#include "support/program.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);  // NULs included
}

struct HostileName {
  const char* label;
  std::string stored;  // the name's bytes in the user file
  std::string shown;   // what the bulletins show of it
  std::uint16_t calls;
  std::optional<std::uint8_t> lengthByte = std::nullopt;
};

const std::string kPassword = "HUNTER2";
const std::string kCity = "Secretville";

// In rank order: each user's downloads and uploads follow the calls.
const std::vector<HostileName>& hostileNames() {
  static const std::vector<HostileName> names = {
      {"EraseDisplay", "Evil\x1b[2JClear", "Evil [2JClear", 90},
      {"KeyboardRemap", "\x1b[0;68;\"DEL *.*\";13p", " [0;68;\"DEL *.*\";13p",
       80},
      {"NulBytes", bytes("Nul\0In\0Name"), "Nul In Name", 70},
      {"CarriageReturnAndLineFeed", "Line\r\nBreak", "Line  Break", 60},
      {"BellTabAndDelete", "Bell\aTab\tDel\x7F", "Bell Tab Del ", 50},
      {"LengthByte255", "Overlong Olga", "Overlong Olga", 40, 255},
      {"CodePageLetters", "Jos\x82 M\x94ller \xB3\xCD", "Jos\x82 M\x94ller \xB3\xCD",
       30},
  };
  return names;
}

std::vector<TestUser> hostileBoard() {
  std::vector<TestUser> users{user("Sysop Sam", 9, 9, 9)};
  for (const HostileName& h : hostileNames()) {
    TestUser u = user(h.stored, h.calls, static_cast<std::uint16_t>(h.calls * 10),
                      static_cast<std::uint16_t>(h.calls * 100));
    u.nameLengthByte = h.lengthByte;
    u.city = kCity;
    u.password = kPassword;
    users.push_back(u);
  }
  return users;
}

ExpectedTable hostileTable() {
  ExpectedTable table;
  for (const HostileName& h : hostileNames()) {
    table.callers.push_back(callersCell(h.calls, h.shown));
    table.downloaders.push_back(kilobytesCell(h.calls * 10u, h.shown));
    table.uploaders.push_back(kilobytesCell(h.calls * 100u, h.shown));
  }
  return table;
}

// The Callers index file as the run writes it: the raw bytes of at most 35
// name characters, blanks after them, a NUL.
std::string callersIndex() {
  std::string file;
  const std::vector<TestUser> board = hostileBoard();
  for (std::size_t i = 0; i < hostileNames().size(); ++i) {
    const auto record = encodeUserRecord(board[i + 1]);
    const std::size_t length = std::min<std::size_t>(record[0], 35);
    std::string name(record.begin() + 1, record.begin() + 1 + static_cast<long>(length));
    name.resize(35, ' ');
    const unsigned calls = hostileNames()[i].calls;
    file += static_cast<char>(calls & 0xFF);
    file += static_cast<char>(calls >> 8);
    file += name + '\0';
  }
  return file;
}

std::string visible(const std::string& coloured) {
  return withoutEscapes(coloured);
}

class HostileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    usersFile = textOf(buildUserFile(hostileBoard()));
    bbs.write("USERS.BBS", usersFile);
    bbs.write("BRIMLOW.CTL", std::string());
  }

  static std::string textOf(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
  }

  BbsDirectory bbs;
  std::string usersFile;
};

TEST_F(HostileNames, BulletinsShowControlBytesAsBlanksAndKeepTheirFrame) {
  const ProgramResult result = runProgram(bbs, {});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(bbs.read("USERS.BBS"), usersFile);
  EXPECT_EQ(bbs.entries(), (std::vector<std::string>{
                               "BRIMLOW.CTL", "BULLET01.ANS", "BULLET01.ASC",
                               "USERS.BBS"}));

  const std::string plain = bbs.read("BULLET01.ASC");
  const std::string coloured = bbs.read("BULLET01.ANS");
  EXPECT_EQ(plain, plainBulletin(hostileTable()));
  EXPECT_EQ(coloured, ansiBulletin(hostileTable(), kDefaultEscapes));

  // The same, said byte by byte: outside the line ends the plain file has
  // no control byte, and the coloured one none but the ESC of its own
  // escapes.
  std::string plainText = plain;
  std::string colouredText = coloured.substr(
      kClearScreen.size(), coloured.size() - kClearScreen.size() - kReset.size());
  for (const std::string& escape :
       {kDefaultEscapes.frame, kDefaultEscapes.title1, kDefaultEscapes.title2,
        kDefaultEscapes.users}) {
    for (std::size_t at; (at = colouredText.find(escape)) != std::string::npos;) {
      colouredText.erase(at, escape.size());
    }
  }
  for (std::string* text : {&plainText, &colouredText}) {
    for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) {
      text->erase(at, 2);
    }
    EXPECT_TRUE(std::none_of(text->begin(), text->end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte < 0x20 || byte == 0x7F;
    })) << (text == &plainText ? "plain" : "coloured");
    EXPECT_EQ(text->find(kPassword), std::string::npos);
    EXPECT_EQ(text->find(kCity), std::string::npos);
  }

  for (const std::string& file : {plain, visible(coloured)}) {
    const std::vector<std::string> lines = linesOf(file);
    ASSERT_EQ(lines.size(), 27u);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), 79u) << "line " << i + 1;
    }
  }

  // Row by row: each hostile name in its cell, cut to the column.
  const std::vector<std::string> lines = linesOf(plain);
  for (std::size_t i = 0; i < hostileNames().size(); ++i) {
    const HostileName& h = hostileNames()[i];
    EXPECT_EQ(lines[5 + i].substr(1, 23), callersCell(h.calls, h.shown))
        << h.label;
  }
}

// Lowers the file size limit of this process, and so of the program it
// starts, for the object's lifetime.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

constexpr rlim_t kSizeLimit = 1024;  // above the console's text, below a bulletin

struct FullDisk {
  const char* name;
  const char* failing;  // the bulletin whose write fails
  bool devFull;         // linked to /dev/full, else over the size limit
};

void PrintTo(const FullDisk& c, std::ostream* os) { *os << c.name; }

const FullDisk kFullDisks[] = {
    {"PlainOnDevFull", "BULLET01.ASC", true},
    {"ColouredOnDevFull", "BULLET01.ANS", true},
    {"PlainOverTheFileSizeLimit", "BULLET01.ASC", false},
};

class HostileNamesOnAFullDisk : public HostileNames,
                                public ::testing::WithParamInterface<FullDisk> {};

const HostRequirement kDevFull("*/HostileNamesOnAFullDisk.*/*OnDevFull",
                               hostHasDevFull, "this host has no /dev/full");
const HostRequirement kFileSizeLimit(
    "*/HostileNamesOnAFullDisk.*/*OverTheFileSizeLimit",
    [] { return !programIsWindowsBuild(); },
    "a file size limit is a POSIX resource limit: wine ends the Windows "
    "program on SIGXFSZ instead of failing its write");

// The run ends on the write error; the index files it leaves keep the raw
// name bytes, but nothing from beyond the name field.
TEST_P(HostileNamesOnAFullDisk, EndsWithTheWriteErrorAndLeavesTheUserFile) {
  const FullDisk& c = GetParam();
  ProgramResult result;
  if (c.devFull) {
    std::filesystem::create_symlink("/dev/full", bbs / c.failing);
    result = runProgram(bbs, {});
  } else {
    const FileSizeLimit limit(kSizeLimit);
    ASSERT_TRUE(limit.set());
    result = runProgram(bbs, {});
  }

  EXPECT_EQ(result.status, 1) << "a write error, not a signal";
  EXPECT_EQ(result.output, std::string("Write Error on ") + c.failing + ".\n");
  EXPECT_EQ(bbs.read("USERS.BBS"), usersFile);

  const std::string calls = bbs.read("CALLS.BLW");
  EXPECT_EQ(calls, callersIndex());
  EXPECT_EQ(calls.find(kPassword), std::string::npos);
  EXPECT_EQ(calls.find(kCity), std::string::npos);
  EXPECT_TRUE(bbs.exists("DNLDS.BLW") && bbs.exists("UPLDS.BLW"));

  if (std::string(c.failing) == "BULLET01.ASC") {
    EXPECT_FALSE(bbs.exists("BULLET01.ANS"));
    if (!c.devFull) {
      EXPECT_FALSE(bbs.exists("BULLET01.ASC")) << "no part of a bulletin";
    }
  } else {
    EXPECT_EQ(bbs.read("BULLET01.ASC"), plainBulletin(hostileTable()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bulletins, HostileNamesOnAFullDisk, ::testing::ValuesIn(kFullDisks),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing

// The sample board in examples/ and the user table it is made from: the
// table reader, the committed USERS.BBS against its table, the kinds of
// users that the sample must show with its own control file, and that
// control file ranking any board as the built-in defaults do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/outputs.h"
#include "config/control_file.h"
#include "config/run_settings.h"
#include "rank/index_file.h"
#include "rank/user_layout.h"
#include "rank/user_record.h"
#include "support/expected_bulletin.h"
#include "support/fake_host.h"
#include "support/screen.h"
#include "support/user_file.h"
#include "user_table.h"

namespace brimlow {
namespace {

using sample::readUserTable;
using sample::TableError;
using sample::toCodePage437;
using testing::TestUser;

const std::string kSourceDir = BRIMLOW_SOURCE_DIR;

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path << " cannot be opened";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- Code page 437 -------------------------------------------------------

struct CodePageCase {
  const char* name;
  std::string utf8;
  std::string cp437;
};

TEST(ToCodePage437, TurnsEachCharacterIntoItsByte) {
  const CodePageCase cases[] = {
      {"ascii", "Sally Forth, 1996", "Sally Forth, 1996"},
      {"u umlaut", "J\xC3\xBCrgen", "J\x81rgen"},
      {"o umlaut", "Bj\xC3\xB6rn", "Bj\x94rn"},
      {"n tilde", "Pe\xC3\xB1" "a", "Pe\xA4" "a"},
      {"first of the upper half", "\xC3\x87", "\x80"},
      {"last of the upper half", "\xC2\xA0", "\xFF"},
      {"three-byte box drawing", "\xE2\x94\x80\xE2\x95\x90", "\xC4\xCD"},
      {"peseta", "\xE2\x82\xA7", "\x9E"},
      {"empty", "", ""},
  };
  for (const CodePageCase& c : cases) {
    std::string got;
    ASSERT_TRUE(toCodePage437(c.utf8, got)) << c.name;
    EXPECT_EQ(got, c.cp437) << c.name;
  }
}

TEST(ToCodePage437, RefusesWhatCodePage437CannotHoldAndBrokenUtf8) {
  const CodePageCase cases[] = {
      {"euro sign", "\xE2\x82\xAC", ""},
      {"tab", "a\tb", ""},
      {"delete", "a\x7F", ""},
      {"cut-off sequence", "J\xC3", ""},
      {"lone continuation byte", "\x81", ""},
      {"overlong slash", "\xC0\xAF", ""},
      {"four-byte emoji", "\xF0\x9F\x98\x80", ""},
  };
  for (const CodePageCase& c : cases) {
    std::string got;
    EXPECT_FALSE(toCodePage437(c.utf8, got)) << c.name;
  }
}

// ---- The user table ------------------------------------------------------

constexpr std::string_view kOneUser =
    "# name | city | password | data | home | last call | sec | attr | flags"
    " | calls | ups | up K | downs | down K | msgs\n"
    "\n"
    "  J\xC3\xBCrgen M\xC3\xBCller | Z\xC3\xBCrich | EDELWEISS |"
    " 970-555-0112 | 970-555-0113 | 12-18-96 09:15 | 50 | DA | A1 B3 D8 |"
    " 4711 | 388 | 18790 | 901 | 65535 | 7\r\n";

TEST(ReadUserTable, ReadsEveryFieldOfALine) {
  std::vector<TestUser> users;
  TableError error;
  ASSERT_TRUE(readUserTable(kOneUser, users, error))
      << "line " << error.line << ": " << error.message;
  ASSERT_EQ(users.size(), 1u);
  const TestUser& u = users[0];
  EXPECT_EQ(u.name, "J\x81rgen M\x81ller");
  EXPECT_EQ(u.city, "Z\x81rich");
  EXPECT_EQ(u.password, "EDELWEISS");
  EXPECT_EQ(u.dataPhone, "970-555-0112");
  EXPECT_EQ(u.homePhone, "970-555-0113");
  EXPECT_EQ(u.lastDate, "12-18-96");
  EXPECT_EQ(u.lastTime, "09:15");
  EXPECT_EQ(u.security, 50);
  EXPECT_EQ(u.attributes, 0x09);  // D is bit 0, A bit 3
  EXPECT_EQ(u.flags, (std::array<std::uint8_t, 4>{0x01, 0x04, 0x00, 0x80}));
  EXPECT_EQ(u.calls, 4711);
  EXPECT_EQ(u.uploads, 388);
  EXPECT_EQ(u.uploadK, 18790);
  EXPECT_EQ(u.downloads, 901);
  EXPECT_EQ(u.downloadK, 65535);
  EXPECT_EQ(u.messages, 7);
}

TEST(ReadUserTable, PutsTheFieldsWhereTheProgramReadsThem) {
  std::vector<TestUser> users;
  TableError error;
  ASSERT_TRUE(readUserTable(kOneUser, users, error)) << error.message;
  const auto record = testing::encodeUserRecord(users[0]);
  EXPECT_EQ(record[0], 13);  // "J\x81rgen M\x81ller"
  EXPECT_EQ(std::memcmp(record.data() + 1, "J\x81rgen M\x81ller", 13), 0);
  EXPECT_EQ(record[119], 0x09);
  EXPECT_EQ(record[120], 0x01);
  EXPECT_EQ(record[121], 0x04);
  EXPECT_EQ(record[122], 0x00);
  EXPECT_EQ(record[123], 0x80);
  EXPECT_EQ(record[132], 0x32);  // security 50
  EXPECT_EQ(record[133], 0x00);
  EXPECT_EQ(record[134], 0x67);  // calls 4711 = 0x1267
  EXPECT_EQ(record[135], 0x12);
  EXPECT_EQ(record[140], 0x66);  // upload K 18790 = 0x4966
  EXPECT_EQ(record[141], 0x49);
  EXPECT_EQ(record[142], 0xFF);  // download K 65535
  EXPECT_EQ(record[143], 0xFF);
}

TEST(ReadUserTable, TakesADashAsNoAttributesAndNoFlags) {
  std::vector<TestUser> users;
  TableError error;
  ASSERT_TRUE(readUserTable("Nadia Kaur | Denver, CO | SAFFRON | 303-555-0116"
                            " | 303-555-0117 | 12-19-96 23:01 | 20 | - | - |"
                            " 3 | 0 | 0 | 0 | 0 | 0",
                            users, error))
      << error.message;
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].attributes, 0);
  EXPECT_EQ(users[0].flags, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(users[0].calls, 3);
}

struct BadLineCase {
  const char* name;
  std::string line;
  const char* problem;  // a part of the message
};

TEST(ReadUserTable, RefusesABadLineAndNamesIt) {
  const std::string ok[15] = {"Ann",   "Denver", "PW", "303-555-0100",
                              "303-555-0101",    "12-19-96 23:01",
                              "20",    "CM",     "A1", "5",
                              "0",     "0",      "1",  "10",
                              "0"};
  auto lineWith = [&](std::size_t field, const std::string& value) {
    std::string line;
    for (std::size_t i = 0; i < 15; ++i) {
      if (i > 0) line += " | ";
      line += i == field ? value : ok[i];
    }
    return line;
  };
  const BadLineCase cases[] = {
      {"fourteen fields", "a|b|c|d|e|f|g|h|i|j|k|l|m|n", "14 fields"},
      {"sixteen fields", lineWith(14, "0 | 0"), "16 fields"},
      {"36-character name", lineWith(0, std::string(36, 'N')), "name"},
      {"26-character city", lineWith(1, std::string(26, 'C')), "city"},
      {"16-character password", lineWith(2, std::string(16, 'P')),
       "password"},
      {"13-character phone", lineWith(3, "303-555-01000"), "data phone"},
      {"name not in code page 437", lineWith(0, "\xE2\x82\xAC uro"), "name"},
      {"date without time", lineWith(5, "12-19-96"), "last call"},
      {"time with seconds", lineWith(5, "12-19-96 23:01:00"), "last call"},
      {"letters in the date", lineWith(5, "Dec-19-96 23:01"), "last call"},
      {"number too large", lineWith(9, "65536"), "calls"},
      {"negative number", lineWith(13, "-1"), "download K"},
      {"empty number", lineWith(11, ""), "upload K"},
      {"number with text", lineWith(6, "20x"), "security"},
      {"unknown attribute", lineWith(7, "CMZ"), "attributes"},
      {"attribute twice", lineWith(7, "DD"), "attributes"},
      {"empty attributes", lineWith(7, ""), "attributes"},
      {"flag set E", lineWith(8, "A1 E1"), "E1"},
      {"flag number 9", lineWith(8, "A9"), "A9"},
      {"flag number 0", lineWith(8, "B0"), "B0"},
      {"empty flags", lineWith(8, ""), "flags"},
  };
  for (const BadLineCase& c : cases) {
    const std::string table = "# the users\n" + lineWith(99, "") + "\n\n" +
                              c.line + "\n" + lineWith(99, "") + "\n";
    std::vector<TestUser> users;
    TableError error;
    EXPECT_FALSE(readUserTable(table, users, error)) << c.name;
    EXPECT_EQ(error.line, 4u) << c.name;
    EXPECT_NE(error.message.find(c.problem), std::string::npos)
        << c.name << ": " << error.message;
  }
}

// ---- The sample board ----------------------------------------------------

// The keywords of the lines that leave users out of the ranking, move the
// bulletin or write the web page: the sample control file keeps each of
// them switched off
// (a ";" right in front of the keyword), so that it ranks any board as the
// built-in defaults do. Each such line is an example: switched on, it
// changes its setting from the default.
struct SwitchedOffLine {
  const char* keyword;
  bool (*changes)(const RunSettings& settings, const RunSettings& defaults);
};

const SwitchedOffLine kSwitchedOffLines[] = {
    {"PATH",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.bulletinBasePath != defaults.bulletinBasePath;
     }},
    {"SECURITYLVL",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.minimumSecurity != defaults.minimumSecurity;
     }},
    {"SECFLAGS",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.flagPatterns != defaults.flagPatterns ||
              settings.flagMasks != defaults.flagMasks;
     }},
    {"HTML",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return outputLineOf(settings, OutputKind::Page) != nullptr &&
              outputLineOf(defaults, OutputKind::Page) == nullptr;
     }},
    {"EXCLUDE",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.excludedNames != defaults.excludedNames;
     }},
};

// The words for other boards, other columns and the Avatar bulletin: each
// explained and switched off too, but kept out of the runs with every line
// switched on, since the sample board is a QuickBBS one.
const SwitchedOffLine kSwitchedOffWords[] = {
    {"FORMAT",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.format != defaults.format;
     }},
    {"USERFILE",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.userFilePath != defaults.userFilePath;
     }},
    {"HIDDEN",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.showHidden != defaults.showHidden;
     }},
    {"NAMES",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.showAliases != defaults.showAliases;
     }},
    {"COLUMNS",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return settings.columns != defaults.columns;
     }},
    {"AVATAR",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return outputLineOf(settings, OutputKind::Avatar) != nullptr &&
              outputLineOf(defaults, OutputKind::Avatar) == nullptr;
     }},
    {"TEMPLATE",
     [](const RunSettings& settings, const RunSettings& defaults) {
       return outputLineOf(settings, OutputKind::Template) != nullptr &&
              outputLineOf(defaults, OutputKind::Template) == nullptr;
     }},
};

std::vector<std::string> linesOfText(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool startsWith(const std::string& line, const std::string& start) {
  return line.rfind(start, 0) == 0;
}

// The control file with every switched-off line of `keyword` switched on.
std::string switchedOn(const std::string& controlFile, const char* keyword) {
  std::string result;
  for (const std::string& line : linesOfText(controlFile)) {
    result += startsWith(line, std::string(";") + keyword + " ")
                  ? line.substr(1)
                  : line;
    result += '\n';
  }
  return result;
}

std::string allSwitchedOn(std::string controlFile) {
  for (const SwitchedOffLine& line : kSwitchedOffLines) {
    controlFile = switchedOn(controlFile, line.keyword);
  }
  return controlFile;
}

// The settings of a run with this control file, read line by line as the
// program reads it (each line one piece).
RunSettings settingsOf(const std::string& controlFile, bool includeSysOp) {
  RunSettings settings;
  settings.includeSysOp = includeSysOp;
  for (std::string piece : linesOfText(controlFile)) {
    piece.erase(std::remove(piece.begin(), piece.end(), '\r'), piece.end());
    applyControlLine(piece + "\n", settings);
  }
  deriveFlagMasks(settings);
  return settings;
}

class SampleBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    TableError error;
    ASSERT_TRUE(readUserTable(readWholeFile(kSourceDir +
                                            "/examples/sample-users.txt"),
                              users_, error))
        << "examples/sample-users.txt:" << error.line << ": " << error.message;
    userFile_ = readWholeFile(kSourceDir + "/examples/bbs/USERS.BBS");
    controlFile_ = readWholeFile(kSourceDir + "/examples/bbs/BRIMLOW.CTL");
  }

  // The settings of a run on the sample board with its own control file.
  RunSettings sampleSettings(bool includeSysOp) const {
    return settingsOf(controlFile_, includeSysOp);
  }

  std::vector<UserRecord> records() const {
    std::vector<UserRecord> decoded;
    for (std::size_t at = 0; at + kUserRecordSize <= userFile_.size();
         at += kUserRecordSize) {
      std::uint8_t bytes[kUserRecordSize];
      std::memcpy(bytes, userFile_.data() + at, kUserRecordSize);
      decoded.push_back(decodeUserRecord(bytes));
    }
    return decoded;
  }

  // What the five tests before the statistic decide for record `number`.
  static bool passesAllButTheCount(const UserRecord& user,
                                   std::uint16_t number,
                                   const RunSettings& settings) {
    UserRecord counted = user;
    counted.calls = counted.uploadK = counted.downloadK = 1;
    return isEligible(counted, number, RankCategory::Callers, settings);
  }

  std::vector<TestUser> users_;
  std::string userFile_;
  std::string controlFile_;
};

TEST_F(SampleBoard, UserFileIsWhatTheGeneratorMakesOfTheTable) {
  const std::vector<std::uint8_t> built = testing::buildUserFile(users_);
  ASSERT_EQ(userFile_.size(), built.size())
      << "examples/bbs/USERS.BBS is out of date: "
         "cmake --build build --target sample-users";
  for (std::size_t i = 0; i < built.size(); ++i) {
    ASSERT_EQ(static_cast<std::uint8_t>(userFile_[i]), built[i])
        << "examples/bbs/USERS.BBS differs from its table in record "
        << i / kUserRecordSize + 1 << " at byte " << i % kUserRecordSize
        << ": cmake --build build --target sample-users";
  }
}

TEST_F(SampleBoard, ControlFileGivesEveryKeywordOnALineOfItsOwn) {
  const char* const keywords[] = {"PATH",     "TITLE",       "TITLE1",
                                  "TITLE2",   "USERS",       "FRAME",
                                  "BACKGROUND", "SECURITYLVL", "SECFLAGS",
                                  "HTML",     "EXCLUDE"};
  const std::vector<std::string> lines = linesOfText(controlFile_);
  for (const std::string& line : lines) {
    // A longer line is read in pieces, and a piece that happened to begin
    // with a keyword would set it.
    EXPECT_LE(line.size(), 79u) << line;  // CR included
    EXPECT_TRUE(line.empty() || line.back() == '\r')
        << "not a DOS line end: " << line;
  }
  for (const char* keyword : keywords) {
    const std::string on = std::string(keyword) + " ";
    const std::string off = ";" + on;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return startsWith(line, on) ||
                                     startsWith(line, off);
                            }))
        << keyword;
  }
}

TEST_F(SampleBoard, ControlFileSwitchesOffEveryLineThatNarrowsOrMoves) {
  const RunSettings defaults;
  const RunSettings sample = sampleSettings(false);
  const std::vector<std::string> lines = linesOfText(controlFile_);
  std::vector<SwitchedOffLine> everyLine(std::begin(kSwitchedOffLines),
                                         std::end(kSwitchedOffLines));
  everyLine.insert(everyLine.end(), std::begin(kSwitchedOffWords),
                   std::end(kSwitchedOffWords));
  for (const SwitchedOffLine& off : everyLine) {
    const std::string on = std::string(off.keyword) + " ";
    const std::string switchedOff = ";" + on;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return startsWith(line, switchedOff);
                            }),
              1)
        << off.keyword << ": one example line, switched off";
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [&](const std::string& line) {
                               return startsWith(line, on);
                             }))
        << off.keyword << ": switched on";

    // As it comes the file leaves the setting at its default; the example
    // line, switched on, changes it.
    EXPECT_FALSE(off.changes(sample, defaults)) << off.keyword;
    EXPECT_TRUE(off.changes(
        settingsOf(switchedOn(controlFile_, off.keyword), false), defaults))
        << off.keyword;
  }
}

TEST_F(SampleBoard, ControlFileSetsTheTitleAndColoursOfTheSample) {
  const RunSettings settings = sampleSettings(false);
  EXPECT_FALSE(settings.title.empty());
  // Colours other than the defaults, so the picture shows them at work.
  EXPECT_NE(settings.frameColour, 3);
  EXPECT_NE(settings.title1Colour, 7);
  EXPECT_NE(settings.title2Colour, 7);
  EXPECT_NE(settings.usersColour, 6);
  EXPECT_NE(settings.backgroundColour, 0);
}

TEST_F(SampleBoard, HoldsEveryKindOfUserTheRankingTellsApart) {
  const RunSettings settings = sampleSettings(false);
  const RunSettings narrowed =
      settingsOf(allSwitchedOn(controlFile_), false);
  ASSERT_NE(narrowed.flagMasks[0], 0) << "the example SECFLAGS line";
  const std::vector<UserRecord> all = records();
  ASSERT_GE(all.size(), 50u);
  ASSERT_LE(all.size(), 70u);

  const UserRecord& sysop = all[0];
  bool deleted = false, lowLevel = false, narrowedLowLevel = false,
       narrowedMissingFlag = false, narrowedExcluded = false,
       neverUploaded = false,
       neverCalled = false, fiveDigitCaller = false,
       fiveDigitDownloader = false, longName = false, umlautU = false,
       umlautO = false;
  std::vector<std::uint32_t> calls, downloadK;
  std::size_t uploaders = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    const UserRecord& u = all[i];
    const auto number = static_cast<std::uint16_t>(i + 1);
    EXPECT_GT(sysop.calls, u.calls) << "record " << number;
    EXPECT_GT(sysop.downloadK, u.downloadK) << "record " << number;
    EXPECT_GT(sysop.uploadK, u.uploadK) << "record " << number;

    // Left out for one reason only, though active enough to be ranked:
    // by the sample as it comes, and by the lines it keeps switched off.
    const bool active = u.calls >= 100;
    const bool live = (u.attributes & 1) == 0;
    const bool levelOk = u.securityLevel >= settings.minimumSecurity;
    deleted |= active && !live && levelOk;
    lowLevel |= active && live && !levelOk;
    const bool narrowedLevelOk =
        u.securityLevel >= narrowed.minimumSecurity;
    const bool narrowedFlagsOk =
        (u.flags[0] & narrowed.flagMasks[0]) == narrowed.flagMasks[0];
    narrowedLowLevel |= active && live && levelOk && !narrowedLevelOk &&
                        narrowedFlagsOk;
    narrowedMissingFlag |=
        active && live && narrowedLevelOk && !narrowedFlagsOk;
    narrowedExcluded |=
        isEligible(u, number, RankCategory::Callers, settings) &&
        isExcluded(u, narrowed);

    const std::string_view name(reinterpret_cast<const char*>(u.name.data()),
                                std::min<std::size_t>(u.nameLength, 35));
    longName |= u.nameLength == 35;
    umlautU |= name.find('\x81') != std::string_view::npos;
    umlautO |= name.find('\x94') != std::string_view::npos;

    if (!passesAllButTheCount(u, number, settings)) continue;
    neverCalled |= u.calls == 0;
    neverUploaded |= u.calls > 0 && u.uploadK == 0;
    fiveDigitCaller |= u.calls >= 10000;
    fiveDigitDownloader |= u.downloadK >= 10000;
    if (u.calls > 0) calls.push_back(u.calls);
    if (u.downloadK > 0) downloadK.push_back(u.downloadK);
    if (isEligible(u, number, RankCategory::Uploaders, settings)) ++uploaders;
  }
  EXPECT_TRUE(deleted) << "a deleted user";
  EXPECT_TRUE(lowLevel) << "a user below the default minimum security level";
  EXPECT_TRUE(narrowedLowLevel)
      << "a user whom the example SECURITYLVL line leaves out";
  EXPECT_TRUE(narrowedMissingFlag)
      << "a user whom the example SECFLAGS line leaves out";
  EXPECT_TRUE(narrowedExcluded)
      << "a ranked user whom the example EXCLUDE line leaves out";
  EXPECT_TRUE(neverUploaded) << "a ranked user who never uploaded";
  EXPECT_TRUE(neverCalled) << "a user who never called";
  EXPECT_TRUE(fiveDigitCaller) << "a ranked caller with five digits";
  EXPECT_TRUE(fiveDigitDownloader) << "a ranked downloader with five digits";
  EXPECT_TRUE(longName) << "a name of 35 characters";
  EXPECT_TRUE(umlautU) << "a name with 0x81";
  EXPECT_TRUE(umlautO) << "a name with 0x94";

  // Enough users for every row of the 20-row bulletin in two columns, and
  // so few uploaders that the last rows of that column show the filler.
  EXPECT_GT(calls.size(), 20u);
  EXPECT_GT(downloadK.size(), 20u);
  EXPECT_GT(uploaders, 10u);
  EXPECT_LT(uploaders, 20u);

  const auto hasTie = [](std::vector<std::uint32_t> counts) {
    std::sort(counts.begin(), counts.end());
    return std::adjacent_find(counts.begin(), counts.end()) != counts.end();
  };
  EXPECT_TRUE(hasTie(calls)) << "two ranked callers with the same count";
  EXPECT_TRUE(hasTie(downloadK)) << "two ranked downloaders alike";

  EXPECT_FALSE(passesAllButTheCount(sysop, 1, settings));
  EXPECT_TRUE(passesAllButTheCount(sysop, 1, sampleSettings(true)))
      << "the SysOp is ranked with -S";
}

// ---- The sample control file on any board --------------------------------

// A board of `count` users whose security levels, flags, deleted marks and
// counts are drawn at random from `seed`: levels around the default minimum
// of 5 and the sample's example of 10, each flag set at random, one user in
// eight deleted, counts of 0 among them.
std::vector<TestUser> randomBoard(std::uint32_t seed, std::size_t count) {
  std::mt19937 random(seed);
  const auto upTo = [&](unsigned highest) {
    return std::uniform_int_distribution<unsigned>(0, highest)(random);
  };
  const auto count16 = [&]() {
    return static_cast<std::uint16_t>(upTo(3) == 0 ? 0 : upTo(2000));
  };
  std::vector<TestUser> board;
  for (std::size_t i = 0; i < count; ++i) {
    // One draw after the other, so that every compiler makes the same
    // board of a seed.
    TestUser u;
    u.name = "User ";
    u.name += std::to_string(i + 1);
    u.calls = count16();
    u.downloadK = count16();
    u.uploadK = count16();
    u.security = static_cast<std::uint16_t>(upTo(4) == 0 ? upTo(32000)
                                                         : upTo(20));
    for (std::uint8_t& flagSet : u.flags) {
      flagSet = static_cast<std::uint8_t>(upTo(255));
    }
    if (upTo(7) == 0) u.deleted();
    board.push_back(u);
  }
  return board;
}

struct BoardRun {
  int status = -1;
  std::string output;
  std::string console;
  std::vector<std::string> plain;  // the .ASC file's lines
  std::vector<std::string> files;  // every file there after the run
};

BoardRun runOnBoard(const std::vector<TestUser>& board,
                    const std::string& controlFile,
                    const std::vector<std::string>& arguments) {
  testing::FakeHost fake;
  fake.files.addFile("USERS.BBS", testing::buildUserFile(board));
  fake.files.addFile("BRIMLOW.CTL", controlFile);
  // The directory that the sample's switched-off PATH line names.
  fake.files.addDirectory("TXT");
  BoardRun run;
  run.status = fake.run(arguments);
  run.output = fake.output.text;
  run.console = fake.console.text;
  if (fake.files.exists("BULLET01.ASC")) {
    run.plain = testing::linesOf(fake.files.text("BULLET01.ASC"));
  }
  run.files = fake.files.paths();
  return run;
}

// Every line but the title's, which the sample sets.
std::vector<std::string> withoutTitle(std::vector<std::string> lines) {
  if (lines.size() > 1) lines.erase(lines.begin() + 1);
  return lines;
}

struct AnyBoardCase {
  const char* name;
  std::uint32_t seed;
  std::vector<std::string> arguments;
};

TEST_F(SampleBoard, ControlFileRanksAnyBoardAsTheBuiltInDefaults) {
  const AnyBoardCase cases[] = {
      {"board 1, every user in the bulletin", 1, {"-U", "400"}},
      {"board 2 with the SysOp", 2, {"-S", "-U", "400"}},
      {"board 3, default rows", 3, {}},
  };
  for (const AnyBoardCase& c : cases) {
    const std::vector<TestUser> board = randomBoard(c.seed, 300);
    const BoardRun defaults = runOnBoard(board, "", c.arguments);
    const BoardRun sample = runOnBoard(board, controlFile_, c.arguments);
    ASSERT_EQ(defaults.status, 0) << c.name << ": " << defaults.output;
    ASSERT_EQ(sample.status, 0) << c.name << ": " << sample.output;
    EXPECT_EQ(sample.output, "") << c.name;
    // The same users ranked in each pass, in the same places.
    EXPECT_EQ(sample.console, defaults.console) << c.name;
    ASSERT_FALSE(sample.plain.empty()) << c.name;
    EXPECT_EQ(withoutTitle(sample.plain), withoutTitle(defaults.plain))
        << c.name;
    EXPECT_NE(sample.plain[1], defaults.plain[1]) << c.name << ": the title";
    EXPECT_EQ(sample.files, defaults.files) << c.name << ": no web page";

    // The board is one on which the sample's switched-off lines would
    // change the ranking, so a line left switched on would show.
    const BoardRun narrowed =
        runOnBoard(board, allSwitchedOn(controlFile_), c.arguments);
    ASSERT_EQ(narrowed.status, 0) << c.name << ": " << narrowed.output;
    EXPECT_NE(narrowed.console, defaults.console) << c.name;
    // The switched-on HTML line writes the page it names.
    std::string page =
        outputLineOf(settingsOf(allSwitchedOn(controlFile_), false), OutputKind::Page)->name;
    std::replace(page.begin(), page.end(), '\\', '/');
    EXPECT_NE(std::find(narrowed.files.begin(), narrowed.files.end(), page),
              narrowed.files.end())
        << c.name << ": the page " << page;
  }
}

// ---- The sample templates -------------------------------------------------

// A screen's text from `column`, `width` characters of line `line`.
std::string screenText(const testing::Screen& screen, std::size_t line, std::size_t column,
                       std::size_t width) {
  std::string text;
  for (std::size_t c = column; c < column + width; ++c) {
    const auto& cells = screen.lines.at(line);
    text += c < cells.size() ? cells[c].character : ' ';
  }
  return text;
}

// The records of an index file of 38-byte records: statistic and name as
// a cell of the templates shows them.
std::vector<std::pair<std::string, std::string>> indexEntries(const testing::Bytes& bytes) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t at = 0; at + kIndexRecordSize <= bytes.size(); at += kIndexRecordSize) {
    const unsigned statistic =
        static_cast<unsigned>(bytes[at]) | (static_cast<unsigned>(bytes[at + 1]) << 8);
    std::string name(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + kMaxNameLength));
    for (char& ch : name) {
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    }
    name = name.substr(0, 24);
    name.resize(24, ' ');
    std::string value = std::to_string(statistic);
    value.insert(0, 6 - std::min<std::size_t>(6, value.size()), ' ');
    entries.emplace_back(name, value);
  }
  return entries;
}

// TOP10.CTL on the sample board: the ANSI and the Avatar targets draw the
// same screen, and the names and figures on it are those of the index
// files, the callers on the left and the posters on the right, ten each.
TEST_F(SampleBoard, TemplatesDrawTheSameScreenWithTheIndexFilesNames) {
  testing::FakeHost fake;
  fake.files.addFile("USERS.BBS", testing::bytesOf(userFile_));
  for (const char* name : {"TOP10.CTL", "TOP10ANS.TPL", "TOP10AVT.TPL"}) {
    fake.files.addFile(name, readWholeFile(kSourceDir + "/examples/bbs/" + name));
  }
  // The index files as the targets read them, kept when the first target
  // takes its name.
  testing::Bytes calls;
  testing::Bytes posts;
  fake.files.onStep = [&](const std::string& step) {
    if (step.rfind("move ", 0) == 0 && step.ends_with("TOP10.ANS")) {
      calls = fake.files.contents("CALLS.BLW");
      posts = fake.files.contents("POSTS.BLW");
    }
  };
  ASSERT_EQ(fake.run({"-F", "TOP10.CTL"}), 0) << fake.output.text;
  const testing::Screen ansi = testing::drawAnsi(fake.files.text("TOP10.ANS"));
  const testing::Screen avatar = testing::drawAvatar(fake.files.text("TOP10.AVT"));
  EXPECT_EQ(ansi.faults, std::vector<std::string>{});
  EXPECT_EQ(avatar.faults, std::vector<std::string>{});
  EXPECT_EQ(testing::differences(ansi, avatar), std::vector<std::string>{});

  const auto callers = indexEntries(calls);
  const auto posters = indexEntries(posts);
  ASSERT_GE(callers.size(), 10u);
  ASSERT_GE(posters.size(), 10u);
  for (const testing::Screen* screen : {&ansi, &avatar}) {
    EXPECT_EQ(screenText(*screen, 1, 4, 19), "The Rusty Modem BBS");
    EXPECT_EQ(screenText(*screen, 2, 38, 14), "12-19-96, 23:5");
    for (std::size_t place = 1; place <= 10; ++place) {
      const std::size_t line = 7 + place;
      EXPECT_EQ(screenText(*screen, line, 6, 24), callers[place - 1].first) << place;
      EXPECT_EQ(screenText(*screen, line, 31, 6), callers[place - 1].second) << place;
      EXPECT_EQ(screenText(*screen, line, 46, 24), posters[place - 1].first) << place;
      EXPECT_EQ(screenText(*screen, line, 71, 6), posters[place - 1].second) << place;
    }
  }
  EXPECT_EQ(callers[0].first, "Running Bear            ");
}

// ---- Every control-file word described once ------------------------------

// The lines of a manual page's section, from its .SH line to the next.
std::vector<std::string> manualSection(const std::string& page, const std::string& title) {
  std::vector<std::string> section;
  bool in = false;
  for (const std::string& line : linesOfText(page)) {
    if (startsWith(line, ".SH ")) in = line == ".SH " + title;
    if (in) section.push_back(line);
  }
  return section;
}

bool isCapitalWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(),
                                      [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Each sample control file has, for every keyword of the program, one
// description ("; WORD:", or "; WORD VALUE:" for HIDDEN SHOW and NAMES
// ALIAS) and one example line, switched on or off.
TEST(Documentation, EachSampleControlFileDescribesEveryWordOnce) {
  for (const char* file : {"/examples/bbs/BRIMLOW.CTL", "/examples/bbs-ra2/BRIMLOW.CTL"}) {
    const std::vector<std::string> lines = linesOfText(readWholeFile(kSourceDir + file));
    for (const std::string_view word : controlFileKeywords()) {
      const std::string keyword(word);
      std::size_t descriptions = 0;
      std::size_t examples = 0;
      for (std::string line : lines) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (startsWith(line, "; " + keyword + ":")) ++descriptions;
        if (startsWith(line, "; " + keyword + " ")) {
          const std::string_view rest = std::string_view(line).substr(keyword.size() + 3);
          const std::size_t colon = rest.find(':');
          if (colon != std::string_view::npos && isCapitalWord(rest.substr(0, colon))) {
            ++descriptions;
          }
        }
        if (startsWith(line, keyword + " ") || startsWith(line, ";" + keyword + " ")) {
          ++examples;
        }
      }
      EXPECT_EQ(descriptions, 1u) << file << ": " << keyword << " described";
      EXPECT_EQ(examples, 1u) << file << ": " << keyword << " example lines";
    }
  }
}

// The manual page describes every keyword once under CONTROL FILE, names
// every index file and both sample boards under FILES, and gives each
// format's record limit with the memory message.
TEST(Documentation, TheManualPageDescribesEveryWordOnceAndEveryFile) {
  const std::string page = readWholeFile(kSourceDir + "/man/brimlow.1.in");
  const std::vector<std::string> control = manualSection(page, "CONTROL FILE");
  ASSERT_FALSE(control.empty());
  for (const std::string_view word : controlFileKeywords()) {
    const std::string keyword(word);
    std::size_t entries = 0;
    for (std::size_t i = 0; i + 1 < control.size(); ++i) {
      if (control[i] != ".TP") continue;
      const std::string& tag = control[i + 1];
      for (const char* macro : {".B ", ".BI "}) {
        if (startsWith(tag, macro + keyword + " ") || tag == macro + keyword) ++entries;
      }
    }
    EXPECT_EQ(entries, 1u) << keyword;
  }

  std::string files;
  for (const std::string& line : manualSection(page, "FILES")) files += line + "\n";
  for (const RankCategory category :
       {RankCategory::Callers, RankCategory::Downloaders, RankCategory::Uploaders,
        RankCategory::Posters, RankCategory::FilesDown, RankCategory::FilesUp}) {
    EXPECT_NE(files.find(indexFileName(category)), std::string::npos)
        << indexFileName(category);
  }
  EXPECT_NE(files.find("/sample\\-board/"), std::string::npos);
  EXPECT_NE(files.find("/sample\\-board\\-ra2/"), std::string::npos);

  const std::vector<std::string> diagnostics = manualSection(page, "DIAGNOSTICS");
  const auto memory = std::find(diagnostics.begin(), diagnostics.end(),
                                ".B \"Can't allocate enough memory.\"");
  ASSERT_NE(memory, diagnostics.end());
  std::string entry;
  for (auto line = memory + 1; line != diagnostics.end() && *line != ".TP"; ++line) {
    entry += *line + "\n";
  }
  EXPECT_NE(entry.find(std::to_string(kQuickBbsLayout.maxRecords)), std::string::npos) << entry;
  EXPECT_NE(entry.find(std::to_string(kRa2Layout.maxRecords)), std::string::npos) << entry;
}

}  // namespace
}  // namespace brimlow

namespace brimlow::sample {
namespace {

// The RemoteAccess 2 twin of the sample board: its user file and ProBoard
// file are what the generator makes of its table, and it holds what the
// 1016-byte records add: handles, a hidden user, a "No Tops" user.
class Ra2SampleBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    TableError error;
    ASSERT_TRUE(readUserTable(
        readWholeFile(kSourceDir + "/examples/sample-users-ra2.txt"), users_, error, true))
        << "examples/sample-users-ra2.txt:" << error.line << ": " << error.message;
    for (const testing::TestUser& u : users_) longUsers_.push_back(testing::longUserOf(u));
  }
  std::vector<testing::TestUser> users_;
  std::vector<testing::LongTestUser> longUsers_;
};

TEST_F(Ra2SampleBoard, FilesAreWhatTheGeneratorMakesOfTheTable) {
  const std::string users = readWholeFile(kSourceDir + "/examples/bbs-ra2/USERS.BBS");
  const std::string proBoard = readWholeFile(kSourceDir + "/examples/bbs-ra2/USERSPB.BBS");
  const auto built = testing::buildLongUserFile(longUsers_);
  const auto builtProBoard = testing::buildProBoardFile(longUsers_);
  EXPECT_EQ(std::vector<std::uint8_t>(users.begin(), users.end()), built)
      << "examples/bbs-ra2/USERS.BBS is out of date: "
         "cmake --build build --target sample-users";
  EXPECT_EQ(std::vector<std::uint8_t>(proBoard.begin(), proBoard.end()), builtProBoard)
      << "examples/bbs-ra2/USERSPB.BBS is out of date";
}

TEST_F(Ra2SampleBoard, HoldsHandlesAHiddenUserAndANoTopsUser) {
  std::size_t handles = 0, hidden = 0, noTops = 0;
  for (const testing::TestUser& u : users_) {
    if (!u.handle.empty()) ++handles;
    if ((u.attributes2 & 0x08) != 0) ++hidden;
    if (u.noTops) ++noTops;
  }
  EXPECT_GE(handles, 1u);
  EXPECT_GE(hidden, 1u);
  EXPECT_EQ(noTops, 1u);
}

TEST_F(Ra2SampleBoard, IsTheSampleBoardsUsersInTheSameOrder) {
  std::vector<testing::TestUser> shortUsers;
  TableError error;
  ASSERT_TRUE(readUserTable(readWholeFile(kSourceDir + "/examples/sample-users.txt"),
                            shortUsers, error));
  ASSERT_EQ(shortUsers.size(), users_.size());
  for (std::size_t i = 0; i < users_.size(); ++i) {
    EXPECT_EQ(users_[i].name, shortUsers[i].name) << i;
    EXPECT_EQ(users_[i].calls, shortUsers[i].calls) << i;
  }
}

TEST(ReadUserTable, ATableOfHandlesHasSixteenFields) {
  const std::string line =
      "Ann | Denver | PW | 303-555-0100 | 303-555-0101 | 12-19-96 23:01 | 20 | CMHN | A1 "
      "| 5 | 0 | 0 | 1 | 10 | 0";
  std::vector<testing::TestUser> users;
  TableError error;
  ASSERT_TRUE(readUserTable(line + " | Annie\n", users, error, true)) << error.message;
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].handle, "Annie");
  EXPECT_EQ(users[0].attributes2, 0x08);
  EXPECT_TRUE(users[0].noTops);
  EXPECT_EQ(users[0].attributes, 0x06);
  ASSERT_TRUE(readUserTable(line + " | -\n", users, error, true));
  EXPECT_EQ(users[0].handle, "");
  EXPECT_FALSE(readUserTable(line + "\n", users, error, true));
  EXPECT_NE(error.message.find("15 fields, not 16"), std::string::npos) << error.message;
}

}  // namespace
}  // namespace brimlow::sample

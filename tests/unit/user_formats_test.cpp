// The user-file formats on the fake host: every field of each layout read
// at its place, the eligibility of hidden and "No Tops" users, handles,
// the rankings of the bulletin's columns, the user-file notes, the user
// file's own name, and the EXCLUDE names no record bears. The records are
// built from the published layouts (support/user_file.h), not from the
// program's own table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "config/control_file.h"
#include "rank/ranking.h"
#include "support/expected.h"
#include "support/fake_host.h"
#include "support/ranking_bench.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

// ---------------------------------------------------------------------------
// The field reader.

struct FieldCase {
  // Becomes the last part of the test's name through the generator passed to
  // INSTANTIATE_TEST_SUITE_P, so it must be unique in the table and hold only letters, digits and
  // underscores; GoogleTest rejects anything else when the suite is registered.
  const char* name;
  std::size_t offset;  // in the 1016-byte record
  std::size_t width;
  // Must fit `width` bytes: the loop in the test writes just that many, so 65536 with a width of 2
  // would put two zero bytes in the record and the comparison would fail on the case rather than
  // on the reader.
  std::uint32_t value;
  // A pointer to member lets one test body serve each counter. It works because the decoded
  // counters share one type, even `messagesPosted`, which takes 2 bytes in the record and is
  // widened on decoding.
  std::uint32_t UserRecord::*field;
};

// The values are picked for what a wrong read would make of them. 65535 and 65536 stand on either
// side of 16 bits, 4294967295 has its top bit set and so shows a signed read, and 0x01020304 and
// 0x0A0B0C0D have four different bytes, so a swapped order cannot pass.
const FieldCase kLongFields[] = {
    {"Calls65535", 456, 4, 65535, &UserRecord::calls},
    {"Calls65536", 456, 4, 65536, &UserRecord::calls},
    {"CallsLargest", 456, 4, 4294967295u, &UserRecord::calls},
    {"FilesUploaded", 460, 4, 70000, &UserRecord::filesUploaded},
    {"FilesUploadedLargest", 460, 4, 4294967295u, &UserRecord::filesUploaded},
    {"FilesDownloaded", 464, 4, 65536, &UserRecord::filesDownloaded},
    {"FilesDownloadedLargest", 464, 4, 4294967295u, &UserRecord::filesDownloaded},
    {"UploadK", 468, 4, 0x01020304, &UserRecord::uploadK},
    {"UploadKLargest", 468, 4, 4294967295u, &UserRecord::uploadK},
    {"DownloadK", 472, 4, 0x0A0B0C0D, &UserRecord::downloadK},
    {"DownloadKLargest", 472, 4, 4294967295u, &UserRecord::downloadK},
    {"MessagesPosted", 448, 2, 65535, &UserRecord::messagesPosted},
};

// Plain parameter carrier with no state of its own; each case builds its record from scratch, so
// the cases may run in any order or alone.
class LongField : public ::testing::TestWithParam<FieldCase> {};

// The record is written byte by byte here instead of through encodeLongUserRecord, so the offsets
// are those of the table alone, and an error shared by encoder and decoder cannot cancel out.
TEST_P(LongField, IsReadAtItsOffsetLittleEndianAndUnsigned) {
  const FieldCase& c = GetParam();
  std::uint8_t bytes[1016];
  // The bytes outside the counters get a value that is not zero, so a read that starts too early
  // or runs past the block picks up 0xEE and shows in the comparisons below.
  std::memset(bytes, 0xEE, sizeof bytes);
  // Clears 448 to 475, from the 2-byte message count to the last byte of the download figure at
  // 472. The zero checks on the other counters rest on this.
  std::memset(bytes + 448, 0, 28);  // every counter zero but the one tested
  for (std::size_t i = 0; i < c.width; ++i) {
    // Lowest byte first. For 0x01020304 at 468, i = 0 stores 0x04 at 468 and i = 3 stores 0x01 at
    // 471; 65536 at 456 becomes the bytes 0, 0, 1, 0.
    bytes[c.offset + i] = static_cast<std::uint8_t>((c.value >> (8 * i)) & 0xFF);
  }
  const UserRecord user = decodeUserRecord(bytes, kRa2Layout);
  EXPECT_EQ(user.*c.field, c.value);
  // The neighbours must still read as zero. A field taken from a place that overlaps the tested
  // one would pick up some of its bytes and fail here, even if the tested field itself came out
  // right.
  for (auto other : {&UserRecord::calls, &UserRecord::filesUploaded,
                     &UserRecord::filesDownloaded, &UserRecord::uploadK,
                     &UserRecord::downloadK, &UserRecord::messagesPosted}) {
    // Members are compared as pointers, not by value, so the tested counter is skipped whatever it
    // holds.
    if (other != c.field) {
      EXPECT_EQ(user.*other, 0u);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ra2, LongField, ::testing::ValuesIn(kLongFields),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LongRecord, ReadsNameHandleAttributesFlagsAndLevelAtTheirPlaces) {
  // The three figures are calls, download K and upload K, in that order, as the last three
  // expectations show; they differ so that an exchange is seen. The level 0x1234 has unlike halves
  // for the same reason.
  LongTestUser u = longUser("Zorro", 1, 2, 3).withHandle("The Fox").withSecurity(0x1234);
  u.attributes = 0x81;
  // Bit 3 is the hidden mark. It is set here beside a different value in `attributes`, so `hidden`
  // cannot be right by having been taken from the first attribute byte's value 0x81, where bit 3
  // is clear.
  u.attributes2 = 0x08;
  u.flags = {0x01, 0x02, 0x04, 0x08};
  u.messages = 0x0506;
  const auto record = encodeLongUserRecord(u);
  const UserRecord user = decodeUserRecord(record.data(), kRa2Layout);
  EXPECT_EQ(user.nameLength, 5);
  // The decoded name is a fixed array, so only its first `nameLength` characters are compared;
  // nothing is claimed here about what follows them.
  EXPECT_EQ(std::string(user.name.begin(), user.name.begin() + 5), "Zorro");
  EXPECT_EQ(user.handleLength, 7);
  EXPECT_EQ(std::string(user.handle.begin(), user.handle.begin() + 7), "The Fox");
  EXPECT_EQ(user.attributes, 0x81);
  EXPECT_TRUE(user.hidden);
  // One different bit in each set, so an exchange of two sets or a shift by one byte gives another
  // array.
  EXPECT_EQ(user.flags, (std::array<std::uint8_t, 4>{0x01, 0x02, 0x04, 0x08}));
  EXPECT_EQ(user.securityLevel, 0x1234);
  EXPECT_EQ(user.messagesPosted, 0x0506u);
  EXPECT_EQ(user.calls, 1u);
  EXPECT_EQ(user.downloadK, 2u);
  EXPECT_EQ(user.uploadK, 3u);
}

struct HiddenByteCase {
  const char* name;
  // Held by address, since the layouts are shared objects and a case needs to pick one of them;
  // the loop dereferences it without a null check, so a new row must name a layout.
  const UserLayout* layout;
  std::size_t offset;
  std::uint8_t value;
  bool hidden;
};

// Bit 3 of byte 151 hides a user only in RemoteAccess 1.x's record; in
// QuickBBS's the byte belongs to another field.
TEST(HiddenBit, IsReadWhereTheFormatKeepsIt) {
  // 0xF7 is each bit but bit 3, so those rows fail if the reader tests the byte for being nonzero
  // instead of masking it. The rows that expect false at 151 set bit 3 as well, to show that the
  // layout decides.
  const HiddenByteCase cases[] = {
      {"QuickBbsIgnoresByte151", &kQuickBbsLayout, 151, 0x08, false},
      {"Ra1Byte151Bit3", &kRa1Layout, 151, 0x08, true},
      {"Ra1Byte151OtherBits", &kRa1Layout, 151, 0xF7, false},
      {"Ra2Byte435Bit3", &kRa2Layout, 435, 0x08, true},
      {"Ra2Byte435OtherBits", &kRa2Layout, 435, 0xF7, false},
      {"Ra2IgnoresByte151", &kRa2Layout, 151, 0xFF, false},
  };
  for (const HiddenByteCase& c : cases) {
    // Starts from a record of zeros in each round, so the one byte written is the only thing that
    // can make a user hidden. The buffer has the long record's size and serves the 158-byte
    // layouts too.
    std::uint8_t bytes[1016] = {};
    bytes[c.offset] = c.value;
    EXPECT_EQ(decodeUserRecord(bytes, *c.layout).hidden, c.hidden) << c.name;
  }
}

struct ShownNameCase {
  const char* name;
  std::string userName;
  std::string handle;
  // When given, this value is put in the record's length byte whatever the length of `userName`;
  // it lets a case hold a length that disagrees with the characters.
  std::optional<std::uint8_t> nameLength;
  std::optional<std::uint8_t> handleLength;
  bool aliases;
  std::string shown;
};

// The handle replaces the name only when aliases are on and its counted characters include one
// that is neither a blank nor a control byte. Once it qualifies it is returned whole: "\x01x\x1b"
// keeps its control bytes because of the single x. A length byte of 0 hides the characters behind
// it, and lengths of 200 or 255 are read as 35, the field's size.
TEST(ShownName, IsTheHandleUnderNamesAliasWhenItShowsSomething) {
  const std::string longName(35, 'N');
  const ShownNameCase cases[] = {
      {"NameWithoutAliases", "Ann Smith", "Annie", {}, {}, false, "Ann Smith"},
      {"HandleWithAliases", "Ann Smith", "Annie", {}, {}, true, "Annie"},
      {"EmptyHandle", "Ann Smith", "", {}, {}, true, "Ann Smith"},
      {"HandleOfLengthZeroOverCharacters", "Ann Smith", "Annie", {}, 0, true,
       "Ann Smith"},
      {"BlankHandle", "Ann Smith", "   ", {}, {}, true, "Ann Smith"},
      {"HandleOfControlBytes", "Ann Smith", "\x01\x1b \x7f\x00", {}, {}, true, "Ann Smith"},
      {"HandleWithOneCharacter", "Ann Smith", "\x01x\x1b", {}, {}, true, "\x01x\x1b"},
      {"NameLengthAbove35", longName, "", 200, {}, false, longName},
      {"HandleLengthAbove35", "Ann", longName, {}, 255, true, longName},
  };
  for (const ShownNameCase& c : cases) {
    LongTestUser u = longUser(c.userName, 1, 1, 1).withHandle(c.handle);
    // Assigned after longUser and withHandle have set the texts, so that the forced length goes
    // with the characters already there.
    u.nameLengthByte = c.nameLength;
    u.handleLengthByte = c.handleLength;
    const auto record = encodeLongUserRecord(u);
    RunSettings settings;
    settings.showAliases = c.aliases;
    const UserRecord user = decodeUserRecord(record.data(), kRa2Layout);
    EXPECT_EQ(shownName(user, settings), c.shown) << c.name;
  }
}

// The 158-byte formats have no handle: NAMES ALIAS shows the name.
TEST(ShownName, ShortRecordsHaveNoHandle) {
  TestUser u = user("Ann Smith", 1, 1, 1);
  const auto record = encodeUserRecord(u);
  RunSettings settings;
  settings.showAliases = true;
  EXPECT_EQ(shownName(decodeUserRecord(record.data(), kRa1Layout), settings),
            "Ann Smith");
}

// ---------------------------------------------------------------------------
// Eligibility.

struct EligibilityCase {
  const char* name;
  UserFileFormat format;
  // For the 158-byte formats this sets bit 3 of the second attribute byte, which marks a hidden
  // user in RemoteAccess 1.x but not in QuickBBS; the QuickBBS row therefore stays eligible.
  bool hiddenUser;
  bool noTops;
  bool showHidden;
  bool includeSysOp;
  // Record 1 is the SysOp's, and `includeSysOp` matters for it alone. The rows with number 2 leave
  // that rule out of play.
  std::uint16_t recordNumber;
  bool eligible;
};

// The rows show how the rules combine: `showHidden` lifts the hidden mark but not No Tops, and
// `includeSysOp` lets record 1 in without lifting the hidden mark. A user must pass each rule, so
// a hidden SysOp needs both settings.
TEST(HiddenAndNoTops, AreLeftOutLikeExclude) {
  const EligibilityCase cases[] = {
      {"Ra2Visible", UserFileFormat::Ra2, false, false, false, false, 2, true},
      {"Ra2Hidden", UserFileFormat::Ra2, true, false, false, false, 2, false},
      {"Ra2HiddenShown", UserFileFormat::Ra2, true, false, true, false, 2, true},
      {"Ra2NoTops", UserFileFormat::Ra2, false, true, false, false, 2, false},
      {"Ra2NoTopsHiddenShown", UserFileFormat::Ra2, false, true, true, false, 2, false},
      {"Ra2HiddenSysOpWithS", UserFileFormat::Ra2, true, false, false, true, 1, false},
      {"Ra2HiddenSysOpShownWithS", UserFileFormat::Ra2, true, false, true, true, 1, true},
      {"Ra1Hidden", UserFileFormat::Ra1, true, false, false, false, 2, false},
      {"Ra1HiddenShown", UserFileFormat::Ra1, true, false, true, false, 2, true},
      {"QuickBbsByte151", UserFileFormat::QuickBbs, true, false, false, false, 2, true},
  };
  for (const EligibilityCase& c : cases) {
    RunSettings settings;
    settings.format = c.format;
    settings.showHidden = c.showHidden;
    settings.includeSysOp = c.includeSysOp;
    const UserLayout& layout = layoutOf(c.format);
    UserRecord decoded;
    if (c.format == UserFileFormat::Ra2) {
      LongTestUser u = longUser("Ann", 5, 5, 5);
      if (c.hiddenUser) u.hidden();
      // The encoded record is a temporary that ends with this statement, while `decoded` is used
      // further down. This holds only as long as a UserRecord keeps its own copies and no pointer
      // into the bytes.
      decoded = decodeUserRecord(encodeLongUserRecord(u).data(), layout);
    } else {
      TestUser u = user("Ann", 5, 5, 5);
      if (c.hiddenUser) u.attributes2 = 0x08;
      decoded = decodeUserRecord(encodeUserRecord(u).data(), layout);
    }
    // Set by hand after decoding, because the mark is not part of the user record; in a real run
    // it comes from USERSPB.BBS. Setting it earlier would be lost when `decoded` is assigned.
    decoded.noTops = c.noTops;
    // The user has 5 in each of these three columns, so a zero figure, which also keeps a user out
    // of a ranking, cannot be the cause of a false result.
    for (RankCategory category : {RankCategory::Callers, RankCategory::Downloaders,
                                  RankCategory::Uploaders}) {
      EXPECT_EQ(isEligible(decoded, c.recordNumber, category, settings), c.eligible)
          << c.name;
    }
  }
}

// The passes read each record where it stands (UserRecordBytes, the
// layout named where they read it) and decide by leftOutByRules: both give
// what the whole decoding and leftOutBy give, field by field and rule by
// rule, for records of every kind in every layout, whatever the settings.
TEST(RecordBytes, ReadWhatTheWholeDecodingReadsAndLeaveOutTheSameUsers) {
  // Each user brings one rule into play: a zero figure, a level of 4 or 65535, the deleted mark,
  // flags, a name that fills its 35 places, and a name that an EXCLUDE line below hits.
  std::vector<TestUser> shortUsers = {
      user("Ann Archer", 5, 6, 7),
      user("Bob", 0, 65535, 1).withSecurity(4),
      user("Cy", 9, 0, 0).deleted(),
      user("Dee", 1, 2, 3).withFlags(0x81, 0x02, 0x04, 0x08),
      user(std::string(35, 'Q'), 3, 3, 3).withSecurity(65535),
      user("Guest", 4, 4, 4),
  };
  // The same bytes are read in both short layouts further down, so this one record is hidden in
  // one reading and visible in the other.
  shortUsers[5].attributes2 = 0x08;  // hidden in RemoteAccess 1.x
  // A length byte beyond the field's 35 places: the view and the whole decoding must settle on the
  // same name for it, or the shownName and EXCLUDE comparisons part.
  shortUsers[1].nameLengthByte = 200;
  std::vector<LongTestUser> longUsers = {
      longUser("Ann Archer", 70000, 6, 4294967295u).withHandle("Annie"),
      longUser("Bob", 0, 1, 2).hidden(),
      longUser("Guest", 3, 3, 3).deleted().withHandle("   "),
      longUser("Dee", 9, 9, 9).withSecurity(3),
      longUserOf(user("Eve", 1, 2, 3).withFlags(0xFF, 0, 0, 0x80)),
  };
  // Variant 0 keeps the defaults and each other one changes a rule or two. The failure messages
  // give the index, so a new variant belongs at the end.
  std::vector<RunSettings> variants(6);
  variants[1].includeSysOp = true;
  variants[2].minimumSecurity = 0;
  variants[2].flagMasks = {0x81, 0, 0, 0x08};
  variants[3].showHidden = true;
  variants[4].showAliases = true;
  // Lines go through the control file's own parser, so the names are stored in the form the
  // comparison expects. With aliases on, "guest" hits a user name and "annie" a handle, which
  // covers both ways of matching.
  applyControlLine("EXCLUDE guest\n", variants[4]);
  applyControlLine("EXCLUDE annie\n", variants[4]);
  applyControlLine("EXCLUDE bob\n", variants[5]);

  // Takes the same record three ways: `bytes` with its layout fixed as a template argument,
  // `whole` as the decoded copy, and `view` with its layout given at run time. `whole` is the
  // reference for the other two.
  const auto agree = [&](const auto& bytes, const UserRecord& whole,
                         const UserRecordBytes<>& view, const std::string& name) {
    EXPECT_EQ(bytes.attributes(), whole.attributes) << name;
    EXPECT_EQ(view.attributes(), whole.attributes) << name;
    EXPECT_EQ(bytes.hidden(), whole.hidden) << name;
    EXPECT_EQ(bytes.securityLevel(), whole.securityLevel) << name;
    for (std::size_t k = 0; k < 4; ++k) {
      // flags() packs the four sets into one integer with set k at bits 8k and up. For Dee's 0x81,
      // 0x02, 0x04, 0x08 that is 0x08040281, and k = 1 gives back 0x02.
      EXPECT_EQ((bytes.flags() >> (8 * k)) & 0xFF, whole.flags[k]) << name << " set " << k;
    }
    // All six rankings are compared, including the three by files and messages that the default
    // columns leave out, since a COLUMNS line can call for any of them.
    for (RankCategory category : {RankCategory::Callers, RankCategory::Downloaders,
                                  RankCategory::Uploaders, RankCategory::Posters,
                                  RankCategory::FilesDown, RankCategory::FilesUp}) {
      EXPECT_EQ(bytes.statistic(category), statisticOf(whole, category)) << name;
      EXPECT_EQ(view.statistic(category), statisticOf(whole, category)) << name;
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
      const RunSettings& settings = variants[v];
      EXPECT_EQ(shownName(bytes.name(), bytes.handle(), settings), shownName(whole, settings))
          << name;
      for (bool noTops : {false, true}) {
        // Works on a copy because `whole` is const and is used again in the next round; the view
        // takes the No Tops mark as an argument instead, having no place for it in the record.
        UserRecord decided = whole;
        decided.noTops = noTops;
        // Number 1 brings in the SysOp rule and 2 keeps it out. The same record is judged under
        // both numbers, so the number must come from the caller and not from the bytes.
        for (std::uint16_t number : {std::uint16_t{1}, std::uint16_t{2}}) {
          EXPECT_EQ(leftOutByRules(bytes, number, noTops, EligibilityRules(settings)),
                    leftOutBy(decided, number, settings))
              << name << " with settings " << v << ", record " << number;
        }
      }
    }
  };
  for (const TestUser& u : shortUsers) {
    const auto record = encodeUserRecord(u);
    // The template form and the run-time form get the same layout as the decoding in the middle.
    // If the three layouts in a call differed, the comparison would fail for that reason alone.
    agree(UserRecordBytes<&kQuickBbsLayout>(record.data()),
          decodeUserRecord(record.data(), kQuickBbsLayout),
          UserRecordBytes<>(record.data(), kQuickBbsLayout), "QuickBBS " + u.name);
    agree(UserRecordBytes<&kRa1Layout>(record.data()),
          decodeUserRecord(record.data(), kRa1Layout),
          UserRecordBytes<>(record.data(), kRa1Layout), "RA1 " + u.name);
  }
  for (const LongTestUser& u : longUsers) {
    const auto record = encodeLongUserRecord(u);
    agree(UserRecordBytes<&kRa2Layout>(record.data()),
          decodeUserRecord(record.data(), kRa2Layout),
          UserRecordBytes<>(record.data(), kRa2Layout), "RA2 " + u.name);
  }
}

TEST(AliasExclude, MatchesEitherNameUnderNamesAlias) {
  const auto record = encodeLongUserRecord(longUser("Ann Smith", 5, 5, 5).withHandle("Annie"));
  const UserRecord u = decodeUserRecord(record.data(), kRa2Layout);
  // `excluded` is written in various cases on purpose: it passes through comparableName before it
  // is stored, so "ann smith" and "ANNIE" must match names kept in mixed case.
  struct Case {
    const char* name;
    const char* excluded;
    bool aliases;
    bool excludedResult;
  } cases[] = {
      {"NameWithoutAliases", "ann smith", false, true},
      {"HandleWithoutAliases", "annie", false, false},
      {"NameWithAliases", "Ann Smith", true, true},
      {"HandleWithAliases", "ANNIE", true, true},
      {"Neither", "Bob", true, false},
  };
  for (const Case& c : cases) {
    RunSettings settings;
    settings.showAliases = c.aliases;
    char buffer[kMaxNameLength];
    settings.excludedNames.emplace_back(comparableName(c.excluded, buffer));
    EXPECT_EQ(isExcluded(u, settings), c.excludedResult) << c.name;
    // One mark for each entry of `excludedNames`, at the same index, so the vector must be sized
    // before the call. Here there is a single name, and its mark must agree with what isExcluded
    // said.
    std::vector<bool> found(1, false);
    markExcludedNames(u, settings, found);
    EXPECT_EQ(found[0], c.excludedResult) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Whole rankings.

// The bench with a board of 1016-byte records put in place.
struct FormatBench : RankingBench {
  // As FORMAT RA2 gives them.
  void useLong(const std::vector<LongTestUser>& users, const std::string& name = "USERS.BBS") {
    settings.format = UserFileFormat::Ra2;
    // Tells the run that the format was chosen by the settings. Without it the file's size and
    // name bytes would decide, as the FileFormat cases show. A test that wants another long format
    // changes `settings.format` after this call.
    settings.formatGiven = true;
    files.addFile(name, buildLongUserFile(users));
  }
  // An EXCLUDE line for `name`, as the control file gives it.
  void exclude(const std::string& name) { applyControlLine("EXCLUDE " + name + "\n", settings); }
  // The console from the sizing line to the memory line, both included.
  std::string sizing() const {
    // Searches for the end of the memory line: "sort." and the four line-end characters are 9 in
    // all, hence the end + 9 below. When the run stopped before that line, the whole console is
    // returned, so a failed comparison shows what was written.
    const std::size_t end = console.text.find("sort.\n\r\n\r");
    return end == std::string::npos ? console.text
                                    : console.text.substr(0, end + 9);
  }
};

// Inheriting the bench lets the test bodies use `settings`, `files`, `console` and `rank()`
// directly. GoogleTest makes a new fixture for each test, so one run is expected in each; tests
// that loop create a FormatBench of their own in each round.
class FormatRanking : public ::testing::Test, protected FormatBench {};

// The figure is the number of records in the file. The SysOp's record and users who are later left
// out count here too, so boards of three give this line even when one user is ranked.
const std::string kSizing3 = "Allocating Space for 3 users without SysOp.\n\r";
const std::string kMemory3 = "Allocated 1K bytes for buffers and sort.\n\r\n\r";

// Figures beyond 16 bits must survive into the index. Cut to 16 bits, 70000 would be 4464 and
// 65536 would be 0, which would drop Ben from the callers. The SysOp's 9s would lead the uploads
// but record 1 is left out, and Ben's handle stays unused without aliases.
TEST_F(FormatRanking, Ra2RanksThe32BitStatisticsInto40ByteRecords) {
  useLong({longUser("The SysOp", 9, 9, 9), longUser("Ann", 70000, 4294967295u, 1),
           longUser("Ben", 65536, 65535, 2).withHandle("Benji")});
  ASSERT_TRUE(rank()) << output.text;
  EXPECT_EQ(output.text, "");
  EXPECT_EQ(console.text, rankingConsole(3, "without", 1, 2, 2, 2));
  EXPECT_EQ(index("CALLS.BLW"), wideIndexBytes(70000, "Ann") + wideIndexBytes(65536, "Ben"));
  EXPECT_EQ(index("DNLDS.BLW"),
            wideIndexBytes(4294967295u, "Ann") + wideIndexBytes(65535, "Ben"));
  EXPECT_EQ(index("UPLDS.BLW"), wideIndexBytes(2, "Ben") + wideIndexBytes(1, "Ann"));
}

// Ann has no handle and keeps her name, while Ben appears as Benji: the choice is made for each
// user, and it reaches the index file, not just the bulletin.
TEST_F(FormatRanking, NamesAliasWritesTheHandles) {
  settings.showAliases = true;
  useLong({longUser("The SysOp", 9, 9, 9), longUser("Ann", 7, 1, 1),
           longUser("Ben", 5, 2, 2).withHandle("Benji")});
  ASSERT_TRUE(rank()) << output.text;
  EXPECT_EQ(index("CALLS.BLW"), wideIndexBytes(7, "Ann") + wideIndexBytes(5, "Benji"));
}

TEST_F(FormatRanking, HiddenUsersAreLeftOutUnlessHiddenShow) {
  for (bool show : {false, true}) {
    // A new bench for each setting, because a run leaves its console text and index files behind
    // and the second round would compare against the first one's.
    FormatBench bench;
    bench.settings.showHidden = show;
    bench.useLong({longUser("The SysOp", 9, 9, 9), longUser("Ann", 7, 1, 1).hidden(),
                   longUser("Ben", 5, 2, 2)});
    ASSERT_TRUE(bench.rank()) << bench.output.text;
    EXPECT_EQ(bench.index("CALLS.BLW"),
              (show ? wideIndexBytes(7, "Ann") : std::string()) + wideIndexBytes(5, "Ben"))
        << show;
  }
}

struct Length {
  std::uint32_t recordSize;
  std::uint64_t records;
};

struct LimitCase {
  const char* name;
  UserFileFormat format;
  // The number of records put in the file; at the refused rows it is one more than the largest
  // count the format takes.
  std::uint32_t records;
  const char* memoryLine;  // null: refused
};

// A board of 1016-byte records may hold 65,535 users; its "Allocated"
// figure counts 8 bytes an entry.
TEST(FormatLimits, Ra2Holds65535RecordsOf8ByteEntries) {
  const LimitCase cases[] = {
      {"OneRecord", UserFileFormat::Ra2, 1, "Allocated 1K bytes for buffers and sort.\n\r\n\r"},
      {"Ra2AboveTheShortLimit", UserFileFormat::Ra2, 10923,
       "Allocated 88K bytes for buffers and sort.\n\r\n\r"},
      {"Ra2Largest", UserFileFormat::Ra2, 65535,
       "Allocated 525K bytes for buffers and sort.\n\r\n\r"},
      {"Ra2BeyondTheLargest", UserFileFormat::Ra2, 65536, nullptr},
      {"Ra1Largest", UserFileFormat::Ra1, 10922,
       "Allocated 66K bytes for buffers and sort.\n\r\n\r"},
      {"Ra1BeyondTheLargest", UserFileFormat::Ra1, 10923, nullptr},
  };
  for (const LimitCase& c : cases) {
    FormatBench bench;
    bench.settings.format = c.format;
    bench.settings.formatGiven = true;
    const std::size_t size = layoutOf(c.format).recordSize;
    // Only the size matters here, so the records are zeros and nobody is ranked. The largest case
    // takes 65536 * 1016 bytes, about 66.6 million, in memory.
    bench.files.addFile("USERS.BBS", Bytes(size * c.records, 0));
    const bool ranked = bench.rank();
    const std::string sizing =
        "Allocating Space for " + std::to_string(c.records) + " users without SysOp.\n\r";
    if (c.memoryLine != nullptr) {
      EXPECT_TRUE(ranked) << c.name << bench.output.text;
      EXPECT_EQ(bench.sizing(), sizing + c.memoryLine) << c.name;
    } else {
      EXPECT_FALSE(ranked) << c.name;
      // The refusal comes after the sizing line and before the memory line, so the console must
      // hold the first and nothing more.
      EXPECT_EQ(bench.console.text, sizing) << c.name;
      EXPECT_EQ(bench.output.text, "Can't allocate enough memory.\n") << c.name;
    }
  }
}

// ---------------------------------------------------------------------------
// The format by the file, and FORMAT lines that do not fit it.

Bytes joined(Bytes bytes, const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

// 79 RemoteAccess 2 records are 80,264 bytes, as are 508 QuickBBS ones.
std::vector<LongTestUser> longBoard(std::size_t count) {
  std::vector<LongTestUser> users;
  for (std::size_t i = 0; i < count; ++i) {
    users.push_back(longUser("User " + std::to_string(i), 5, 5, 5));
  }
  return users;
}

std::vector<TestUser> shortBoard(std::size_t count) {
  std::vector<TestUser> users;
  for (std::size_t i = 0; i < count; ++i) {
    users.push_back(user("User " + std::to_string(i), 5, 5, 5));
  }
  return users;
}

struct FileFormatCase {
  const char* name;
  std::string control;  // the control file
  // The whole content of USERS.BBS. Its length, and where that leaves the matter open its name
  // length bytes, decide the format when no FORMAT line does.
  Bytes users;
  bool proBoard;        // a USERSPB.BBS that matches stands beside it
  // The value expected in `settings.format` after the run, also where the run is refused: a FORMAT
  // line that does not fit is reported, not replaced.
  UserFileFormat format;
  std::string notes;    // between the sizing line and the memory line
  std::string output;   // the failure's message; empty: the run goes on
};

// GoogleTest finds this by the argument's type and calls it to print a parameter. Without it a
// struct like this is printed as a dump of its bytes.
void PrintTo(const FileFormatCase& c, std::ostream* os) { *os << c.name; }

const std::string kReadAsRa2 =
    "USERS.BBS is read as RemoteAccess 2 records, as the line FORMAT RA2 would have "
    "it.\n\r";
const std::string kReadAsProBoard =
    "USERS.BBS is read as ProBoard records with USERSPB.BBS, as the line FORMAT "
    "PROBOARD would have it.\n\r";

// A function instead of an array, because several files are made by altering others. The sizes
// carry the cases: 3 * 158 = 474 and 2 * 1016 = 2032 each fit one record size, and 80264 fits
// both.
std::vector<FileFormatCase> fileFormatCases() {
  const Bytes shortFile = buildUserFile(shortBoard(3));
  const Bytes longFile = buildLongUserFile(longBoard(2));
  const Bytes bothLong = buildLongUserFile(longBoard(79));
  const Bytes bothShort = buildUserFile(shortBoard(508));
  // 79 RemoteAccess 2 records whose 158-byte places all hold small bytes.
  Bytes bothLongQuiet = bothLong;
  // Puts 35, the largest length a name can have, at each place where a 158-byte record would
  // begin. 158 and 1016 first share a multiple at 80264, the end of the file, so past the start no
  // long record's own name byte lies among them. Both readings are then plausible, and the row
  // expects QuickBBS.
  for (std::size_t at = 158; at < bothLongQuiet.size(); at += 158) {
    if (at % 1016 != 0) bothLongQuiet[at] = 35;
  }
  // A name length above 35 at one 1016-byte place.
  Bytes bothLongLoud = bothLong;
  // The first byte of the last long record, at 79248. One impossible name length is enough to rule
  // out the long reading of a file that fits both sizes.
  bothLongLoud[1016 * 78] = 36;
  // 2532 bytes: two long records and 500 more, or sixteen short ones and 4 more, so the size
  // settles nothing. The filler 0xA5 is above 35 and stands where later short records would begin,
  // which speaks for the long reading.
  const Bytes longCut = joined(longFile, Bytes(500, 0xA5));
  // 574 bytes, less than one long record, so the short reading is the one that finds any whole
  // record: three, with 100 bytes over.
  const Bytes shortCut = joined(shortFile, Bytes(100, 0));
  // A FORMAT line is refused only when the length is a whole number of the other size's records
  // and not of its own. 2032 bytes are two long records but not a whole number of short ones, so
  // FORMAT RA1 is refused; 2532 bytes fit neither, so FORMAT RA1 stands and leaves 2532 - 16 * 158
  // = 4 bytes unread.
  return {
      // Without FORMAT the file decides.
      {"ShortOnly", "", shortFile, false, UserFileFormat::QuickBbs, "", ""},
      {"LongOnly", "", longFile, false, UserFileFormat::Ra2, kReadAsRa2, ""},
      {"LongOnlyWithProBoardFile", "", longFile, true, UserFileFormat::ProBoard,
       kReadAsProBoard, ""},
      {"BothWithLongNameBytes", "", bothLong, false, UserFileFormat::Ra2, kReadAsRa2, ""},
      {"BothWithShortNameBytesOnly", "", bothLongQuiet, false, UserFileFormat::QuickBbs,
       "", ""},
      {"BothWithALongRecordsNameByteAbove35", "", bothLongLoud, false,
       UserFileFormat::QuickBbs, "", ""},
      {"BothOfShortRecords", "", bothShort, false, UserFileFormat::QuickBbs, "", ""},
      {"NeitherLongRecordsCut", "", longCut, false, UserFileFormat::Ra2,
       kReadAsRa2 + "USERS.BBS ends in a partial record of 500 bytes, which is not read.\n\r",
       ""},
      {"NeitherShortRecordsCut", "", shortCut, false, UserFileFormat::QuickBbs,
       "USERS.BBS ends in a partial record of 100 bytes, which is not read.\n\r", ""},
      {"UnknownFormatDoesNotCount", "FORMAT RA3\n", longFile, false, UserFileFormat::Ra2,
       kReadAsRa2, ""},
      // A FORMAT line that fits the file, or fits where both or neither do.
      {"QuickBbsOnShort", "FORMAT QUICKBBS\n", shortFile, false, UserFileFormat::QuickBbs,
       "", ""},
      {"Ra2OnLong", "FORMAT RA2\n", longFile, true, UserFileFormat::Ra2, "", ""},
      {"ProBoardOnLong", "FORMAT PROBOARD\n", longFile, true, UserFileFormat::ProBoard,
       "", ""},
      {"QuickBbsOnBoth", "FORMAT QUICKBBS\n", bothLong, false, UserFileFormat::QuickBbs,
       "", ""},
      {"Ra2OnBoth", "FORMAT RA2\n", bothShort, false, UserFileFormat::Ra2, "", ""},
      {"Ra1OnNeither", "FORMAT RA1\n", longCut, false, UserFileFormat::Ra1,
       "USERS.BBS ends in a partial record of 4 bytes, which is not read.\n\r", ""},
      // A FORMAT line that the other record size fits instead.
      {"QuickBbsOnLong", "FORMAT QUICKBBS\n", longFile, false, UserFileFormat::QuickBbs,
       "", "USERS.BBS holds 1016-byte records: FORMAT RA2 reads it.\n"},
      {"Ra1OnLong", "FORMAT RA1\n", longFile, false, UserFileFormat::Ra1, "",
       "USERS.BBS holds 1016-byte records: FORMAT RA2 reads it.\n"},
      {"Ra2OnShort", "FORMAT RA2\n", shortFile, false, UserFileFormat::Ra2, "",
       "USERS.BBS holds 158-byte records: FORMAT QUICKBBS reads it.\n"},
      {"ProBoardOnShort", "FORMAT PROBOARD\n", shortFile, false, UserFileFormat::ProBoard,
       "", "USERS.BBS holds 158-byte records: FORMAT QUICKBBS reads it.\n"},
  };
}

// Reads `text` as the control file of the bench's run.
void readControl(FormatBench& bench, const std::string& text) {
  // An empty text still puts a control file in place, so a case without a FORMAT line differs from
  // the others in content only. The ASSERT below leaves this helper but not its caller, which goes
  // on with the settings it has.
  bench.files.addFile("BRIMLOW.CTL", text);
  char line[80];
  ASSERT_TRUE(readControlFile(bench.settings, bench.files, bench.output, bench.console,
                              line));
}

class FileFormat : public ::testing::TestWithParam<FileFormatCase> {};

TEST_P(FileFormat, IsTheFormatLinesOrTheFilesOwn) {
  const FileFormatCase& c = GetParam();
  FormatBench bench;
  // Must come before rank(), since the run decides the format from what the control file left in
  // the settings.
  readControl(bench, c.control);
  bench.files.addFile("USERS.BBS", c.users);
  if (c.proBoard) {
    // The companion file needs as many records, with the same names, as the user file. Any other
    // count would end the run with a read error on USERSPB.BBS instead of showing how the format
    // is chosen.
    const std::size_t records = c.users.size() / 1016;
    bench.files.addFile("USERSPB.BBS", buildProBoardFile(longBoard(records)));
  }
  const bool ranked = bench.rank();
  EXPECT_EQ(bench.output.text, c.output);
  EXPECT_EQ(ranked, c.output.empty());
  // rank() writes the format it settled on back to the settings, where the bulletin writers find
  // it later, so this is checked after the run.
  EXPECT_EQ(bench.settings.format, c.format);
  if (!c.output.empty()) {
    // Before the sizing line: nothing on the console, no index file.
    EXPECT_EQ(bench.console.text, "");
    EXPECT_FALSE(bench.files.exists("CALLS.BLW"));
    return;
  }
  const std::size_t size = layoutOf(c.format).recordSize;
  // Whole records under the expected format, the remainder dropped: 2532 bytes give 2 for RA2 but
  // 16 for RA1. A wrong choice of format therefore already shows in this line.
  const std::string sizing = "Allocating Space for " + std::to_string(c.users.size() / size) +
                             " users without SysOp.\n\r";
  // An ASSERT, because the next line cuts the console at this length and substr throws when the
  // text is shorter.
  ASSERT_EQ(bench.console.text.substr(0, sizing.size()), sizing);
  const std::string rest = bench.console.text.substr(sizing.size());
  // When "Allocated " does not occur, find returns npos and the whole rest is compared, so a run
  // that stopped early fails with its full text.
  EXPECT_EQ(rest.substr(0, rest.find("Allocated ")), c.notes);
  EXPECT_EQ(bench.ranking.index.format, c.format);
  // Two users ranked in each column where the records are RemoteAccess 2's
  // of longBoard(2), read as such.
  if (c.users.size() == 2032 && hasLongRecords(c.format)) {
    // User 0 holds the SysOp's record, which leaves User 1 as the single entry, with 5 calls. The
    // wide form of the entry shows that the records were read as long ones.
    EXPECT_EQ(bench.index("CALLS.BLW"), wideIndexBytes(5, "User 1"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileFormat, ::testing::ValuesIn(fileFormatCases()),
    [](const auto& param) { return std::string(param.param.name); });

// The name length bytes are read before the sizing line: a read that fails
// there is the user file's read error.
TEST(FileFormatByTheNames, AFailedReadIsTheUserFilesReadError) {
  FormatBench bench;
  // 2532 bytes fit neither record size, which forces the look at the name length bytes. A length
  // that fits one size alone could be settled without that read, and the fault would strike later.
  bench.files.addFile("USERS.BBS", joined(buildLongUserFile(longBoard(2)), Bytes(500, 0xA5)));
  bench.files.faults("USERS.BBS").failReadCall = 1;
  EXPECT_FALSE(bench.rank());
  // Makes sure the armed fault was really met, so that the error message is not put down to a read
  // that never took place.
  EXPECT_GE(bench.files.faultsInjected(), 1);
  EXPECT_EQ(bench.output.text, "Read Error on USERS.BBS.\n");
  EXPECT_EQ(bench.console.text, "");
}

struct FormatWordCase {
  const char* name;
  std::string control;
  bool longFile;
  bool hidden;   // HIDDEN SHOW in force at the end
  bool aliases;  // NAMES ALIAS in force at the end
  // The notes between the sizing line and the memory line. It is empty for a case whose note was
  // already given while the control file was read.
  std::string notes;
};

void PrintTo(const FormatWordCase& c, std::ostream* os) { *os << c.name; }

// This table copies kReadAsRa2 while it is itself being initialised. Objects in one source file
// are initialised in the order they stand, so the text must stay above the table.
const FormatWordCase kFormatWords[] = {
    {"ShortFileDecides", "TITLE x\nHIDDEN SHOW\nNAMES ALIAS\n", false, false, false,
     "Line 2: HIDDEN SHOW does not apply to FORMAT QUICKBBS; the line is ignored.\n\r"
     "Line 3: NAMES ALIAS does not apply to FORMAT QUICKBBS; the line is ignored.\n\r"},
    {"LongFileDecides", "NAMES ALIAS\nHIDDEN SHOW\n", true, true, true, kReadAsRa2},
    {"EachLineItsNote", "NAMES ALIAS\nNAMES ALIAS\n", false, false, false,
     "Line 1: NAMES ALIAS does not apply to FORMAT QUICKBBS; the line is ignored.\n\r"
     "Line 2: NAMES ALIAS does not apply to FORMAT QUICKBBS; the line is ignored.\n\r"},
    {"UnknownFormatWaitsToo", "HIDDEN SHOW\nFORMAT RA9\n", false, false, false,
     "Line 1: HIDDEN SHOW does not apply to FORMAT QUICKBBS; the line is ignored.\n\r"},
    {"GivenFormatNotesInTheControlBlock", "FORMAT QUICKBBS\nHIDDEN SHOW\n", false, false,
     false, ""},
    {"Ra1KeepsHiddenShow", "FORMAT RA1\nHIDDEN SHOW\n", false, true, false, ""},
};

class FormatWords : public ::testing::TestWithParam<FormatWordCase> {};

// HIDDEN SHOW and NAMES ALIAS without a usable FORMAT line wait for the
// file's decision; their notes are then the user file's, after the format's.
TEST_P(FormatWords, WaitForTheFilesDecision) {
  const FormatWordCase& c = GetParam();
  FormatBench bench;
  readControl(bench, c.control);
  // The long board has a user with a handle and a hidden one, so both settings leave a trace in
  // the index. In the short formats there is no handle, so those cases are judged by the settings
  // and the notes.
  if (c.longFile) {
    bench.files.addFile("USERS.BBS",
                        buildLongUserFile({longUser("The SysOp", 9, 9, 9),
                                           longUser("Ann", 7, 1, 1).withHandle("Annie"),
                                           longUser("Hal", 5, 1, 1).hidden()}));
  } else {
    bench.files.addFile("USERS.BBS", buildUserFile({user("The SysOp", 9, 9, 9),
                                                    user("Ann", 7, 1, 1)}));
  }
  ASSERT_TRUE(bench.rank()) << bench.output.text;
  EXPECT_EQ(bench.settings.showHidden, c.hidden);
  EXPECT_EQ(bench.settings.showAliases, c.aliases);
  // Skips to just after the first line feed followed by a carriage return, the pair that closes
  // the sizing line; what stands from there to "Allocated " are the user file's notes.
  const std::string sizing = bench.console.text.substr(bench.console.text.find("\n\r") + 2);
  EXPECT_EQ(sizing.substr(0, sizing.find("Allocated ")), c.notes);
  if (c.longFile) {
    // Annie in place of Ann shows that aliases took effect, and Hal's presence that hidden users
    // are shown. Checking the settings alone would not prove that the decision came before the
    // passes.
    EXPECT_EQ(bench.index("CALLS.BLW"), wideIndexBytes(7, "Annie") + wideIndexBytes(5, "Hal"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, FormatWords, ::testing::ValuesIn(kFormatWords),
    [](const auto& param) { return std::string(param.param.name); });

struct TailCase {
  const char* name;
  UserFileFormat format;
  // The final length of USERS.BBS, written as whole records plus a rest where there is one: 2 *
  // 1016 + 711 leaves two records and a note of 711 bytes.
  std::size_t length;
  std::string note;
  bool ranked;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

// The rests run from a single byte, which also asks for "byte" in the singular, to one byte less
// than a record. The empty file and the exact multiple mark the two ends where no rest is
// reported.
const TailCase kTails[] = {
    {"ShortOneByte", UserFileFormat::QuickBbs, 3 * 158 + 1,
     "USERS.BBS ends in a partial record of 1 byte, which is not read.\n\r", true},
    {"ShortAlmostARecord", UserFileFormat::Ra1, 3 * 158 + 157,
     "USERS.BBS ends in a partial record of 157 bytes, which is not read.\n\r", true},
    {"LongPart", UserFileFormat::Ra2, 2 * 1016 + 711,
     "USERS.BBS ends in a partial record of 711 bytes, which is not read.\n\r", true},
    {"EmptyShort", UserFileFormat::QuickBbs, 0,
     "USERS.BBS holds no whole record of 158 bytes.\n\r", false},
    {"ShorterThanAShortRecord", UserFileFormat::QuickBbs, 157,
     "USERS.BBS holds no whole record of 158 bytes.\n\r", false},
    {"ShorterThanALongRecord", UserFileFormat::Ra2, 1015,
     "USERS.BBS holds no whole record of 1016 bytes.\n\r", false},
    {"Whole", UserFileFormat::QuickBbs, 3 * 158, "", true},
};

class UserFileTail : public ::testing::TestWithParam<TailCase> {};

// The records before a partial one are read as always; a file with no
// whole record keeps its memory message.
TEST_P(UserFileTail, IsNotedWithItsSize) {
  const TailCase& c = GetParam();
  FormatBench bench;
  bench.settings.format = c.format;
  bench.settings.formatGiven = true;
  // Three whole records to start from; the resize below does the rest. A length above theirs is
  // padded, as 475 is to 474 bytes plus one, and a shorter one cuts into a record, as 2743 does
  // into the third long one.
  Bytes users = hasLongRecords(c.format)
                    ? buildLongUserFile({longUser("The SysOp", 9, 9, 9), longUser("Ann", 7, 1, 1),
                                         longUser("Ben", 5, 1, 1)})
                    : buildUserFile({user("The SysOp", 9, 9, 9), user("Ann", 7, 1, 1),
                                     user("Ben", 5, 1, 1)});
  users.resize(c.length, 0x20);
  bench.files.addFile("USERS.BBS", users);
  // Division drops the rest: 475 / 158 is 3 and 157 / 158 is 0, so a file shorter than one record
  // is announced with 0 users before the run gives up.
  const std::size_t records = c.length / layoutOf(c.format).recordSize;
  const std::string sizing =
      "Allocating Space for " + std::to_string(records) + " users without SysOp.\n\r";
  EXPECT_EQ(bench.rank(), c.ranked);
  if (c.ranked) {
    EXPECT_EQ(bench.sizing(), sizing + c.note + "Allocated 1K bytes for buffers and sort.\n\r\n\r");
    EXPECT_EQ(bench.output.text, "");
  } else {
    // The note about the missing whole record still comes out before the failure, and the memory
    // line does not.
    EXPECT_EQ(bench.console.text, sizing + c.note);
    EXPECT_EQ(bench.output.text, "Can't allocate enough memory.\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, UserFileTail, ::testing::ValuesIn(kTails),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// ProBoard's USERSPB.BBS.

std::vector<LongTestUser> proBoardUsers() {
  // Ann has the most calls and downloads after the SysOp, so if her No Tops mark were ignored she
  // would stand first and the index comparisons could not miss it.
  return {longUser("The SysOp", 9, 9, 9), longUser("Ann", 7, 3, 1).withNoTops(),
          longUser("Ben", 5, 2, 2)};
}

TEST_F(FormatRanking, NoTopsUsersAreLeftOutEvenWithHiddenShow) {
  settings.showHidden = true;
  useLong(proBoardUsers());
  // Both files are built from the same list, which keeps the number and order of the records and
  // the names in step, as the run demands.
  files.addFile("USERSPB.BBS", buildProBoardFile(proBoardUsers()));
  ASSERT_TRUE(rank()) << output.text;
  // All three records are still counted in the sizing line: users are left out during the reading,
  // after the space has been worked out.
  EXPECT_EQ(sizing(), kSizing3 + kMemory3);
  EXPECT_EQ(index("CALLS.BLW"), wideIndexBytes(5, "Ben"));
  EXPECT_EQ(index("DNLDS.BLW"), wideIndexBytes(2, "Ben"));
}

TEST_F(FormatRanking, ProBoardFileIsLookedUpBesideTheUserFile) {
  nameUserFile("MSGBASE\\USERS.BBS");
  files.addDirectory("msgbase");
  useLong(proBoardUsers(), "msgbase/users.bbs");
  files.addFile("msgbase/userspb.bbs", buildProBoardFile(proBoardUsers()));
  // An empty file in the current directory acts as a decoy. If it were taken instead of the one
  // beside the user file, the run would end with a note of 0 records against 3.
  files.addFile("USERSPB.BBS", buildProBoardFile({}));  // not the board's
  ASSERT_TRUE(rank()) << output.text;
  EXPECT_EQ(sizing(), kSizing3 + kMemory3);
  EXPECT_EQ(index("CALLS.BLW"), wideIndexBytes(5, "Ben"));
}

struct ProBoardCase {
  const char* name;
  std::optional<Bytes> file;  // none: no USERSPB.BBS
  std::string note;           // the user-file note; empty: an open failure
  std::string reason;         // the open failure's reason
};

void PrintTo(const ProBoardCase& c, std::ostream* os) { *os << c.name; }

std::vector<ProBoardCase> proBoardCases() {
  // Names in the two files are compared in full. "Benjamin" differs from "Ben" past its end, and
  // "An" is just the start of "Ann", so a comparison over the shorter of two lengths would let
  // both through.
  std::vector<LongTestUser> renamed = proBoardUsers();
  renamed[2].proBoardName = "Benjamin";
  std::vector<LongTestUser> cut = proBoardUsers();
  cut[1].proBoardName = "An";
  Bytes oneShort = buildProBoardFile(proBoardUsers());
  // Takes one byte off three records of 711, leaving 2132, which is no whole number of them; that
  // is reported ahead of any count or name.
  oneShort.pop_back();
  return {
      {"PartialRecord", oneShort,
       "USERSPB.BBS: its length is not a whole number of 711-byte records.\n\r", ""},
      {"FewerRecords", buildProBoardFile({proBoardUsers()[0], proBoardUsers()[1]}),
       "USERSPB.BBS: it holds 2 records, the user file 3.\n\r", ""},
      {"MoreRecords",
       buildProBoardFile({proBoardUsers()[0], proBoardUsers()[1], proBoardUsers()[2],
                          proBoardUsers()[2]}),
       "USERSPB.BBS: it holds 4 records, the user file 3.\n\r", ""},
      {"Empty", Bytes{}, "USERSPB.BBS: it holds 0 records, the user file 3.\n\r", ""},
      {"AnotherName", buildProBoardFile(renamed),
       "USERSPB.BBS: its record 3 names another user than the user file's.\n\r", ""},
      {"AShorterName", buildProBoardFile(cut),
       "USERSPB.BBS: its record 2 names another user than the user file's.\n\r", ""},
  };
}

// A USERSPB.BBS that does not match the user file ends the run under either
// format, before any index file: no "No Tops" user is published.
class ProBoardFileMismatch
    : public ::testing::TestWithParam<std::tuple<UserFileFormat, ProBoardCase>> {};

TEST_P(ProBoardFileMismatch, IsAReadErrorAfterItsNote) {
  const auto& [format, c] = GetParam();
  FormatBench bench;
  bench.useLong(proBoardUsers());
  // Follows useLong, which sets RA2 itself; the other way round, the ProBoard cases would silently
  // run as RA2.
  bench.settings.format = format;
  bench.files.addFile("USERSPB.BBS", *c.file);
  EXPECT_FALSE(bench.rank());
  // The whole console is compared: the note directly follows the sizing line, and neither the
  // memory line nor any pass may appear.
  EXPECT_EQ(bench.console.text, kSizing3 + c.note);
  EXPECT_EQ(bench.output.text, "Read Error on USERSPB.BBS.\n");
  EXPECT_FALSE(bench.files.exists("CALLS.BLW"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProBoardFileMismatch,
    ::testing::Combine(::testing::Values(UserFileFormat::Ra2, UserFileFormat::ProBoard),
                       ::testing::ValuesIn(proBoardCases())),
    [](const auto& param) {
      // The six cases run once under each of two formats, twelve tests in all. The prefix keeps
      // their names apart, since GoogleTest refuses two alike.
      return std::string(std::get<0>(param.param) == UserFileFormat::Ra2 ? "Ra2_"
                                                                        : "ProBoard_") +
             std::get<1>(param.param).name;
    });

struct ProBoardFaultCase {
  const char* name;
  UserFileFormat format;
  // When true the file is not created and no fault is armed, so the fields for open, length and
  // read must be left at false and 0.
  bool missing;       // no USERSPB.BBS at all
  bool directory;     // a directory at its name
  bool refuseOpen;    // its open refused (another user's file, say)
  bool failLength;
  int failReadCall;
  std::string console;  // after the sizing line
  // Doubles as the switch for the outcome: an empty text means that the run must succeed, anything
  // else is the exact message of its failure.
  std::string output;   // empty: ranked without it
};

// USERSPB.BBS missing, refused, unreadable: PROBOARD needs it, RA2 only
// when it stands there.
TEST(ProBoardFileFaults, EndTheRunUnlessNoneStandsBesideAnRa2Board) {
  const ProBoardFaultCase cases[] = {
      {"Ra2Missing", UserFileFormat::Ra2, true, false, false, false, 0, "", ""},
      {"ProBoardMissing", UserFileFormat::ProBoard, true, false, false, false, 0,
       "\r\nUSERSPB.BBS: no such file.\r\n", "Open failure on USERSPB.BBS.\n"},
      {"Ra2Directory", UserFileFormat::Ra2, true, true, false, false, 0,
       "\r\nUSERSPB.BBS: a directory stands there.\r\n", "Open failure on USERSPB.BBS.\n"},
      {"Ra2OpenRefused", UserFileFormat::Ra2, false, false, true, false, 0,
       "\r\nUSERSPB.BBS: another user's file.\r\n", "Open failure on USERSPB.BBS.\n"},
      {"ProBoardOpenRefused", UserFileFormat::ProBoard, false, false, true, false, 0,
       "\r\nUSERSPB.BBS: another user's file.\r\n", "Open failure on USERSPB.BBS.\n"},
      {"Ra2LengthUnknown", UserFileFormat::Ra2, false, false, false, true, 0,
       "USERSPB.BBS: it could not be read.\n\r", "Read Error on USERSPB.BBS.\n"},
      {"ProBoardFirstReadFails", UserFileFormat::ProBoard, false, false, false, false, 1,
       "USERSPB.BBS: it could not be read.\n\r", "Read Error on USERSPB.BBS.\n"},
  };
  for (const ProBoardFaultCase& c : cases) {
    FormatBench bench;
    bench.useLong(proBoardUsers());
    bench.settings.format = c.format;
    if (c.directory) bench.files.addDirectory("userspb.bbs");
    // Faults are armed after the file exists and before the run. `refusal` is filled in for each
    // of these cases, but its text is expected only where `refuseOpen` is set.
    if (!c.missing) {
      bench.files.addFile("USERSPB.BBS", buildProBoardFile(proBoardUsers()));
      FileFaults& faults = bench.files.faults("USERSPB.BBS");
      faults.refuseOpen = c.refuseOpen;
      faults.refusal = {OpenFailure::Reason::Host, "another user's file"};
      faults.failLength = c.failLength;
      faults.failReadCall = c.failReadCall;
    }
    const bool ranked = bench.rank();
    EXPECT_EQ(ranked, c.output.empty()) << c.name;
    EXPECT_EQ(bench.output.text, c.output) << c.name;
    if (ranked) {
      EXPECT_EQ(bench.sizing(), kSizing3 + kMemory3) << c.name;
      // Without USERSPB.BBS nothing marks Ann as No Tops, so she is ranked, and first. This is the
      // one outcome here in which she may appear.
      EXPECT_EQ(bench.index("CALLS.BLW"), wideIndexBytes(7, "Ann") + wideIndexBytes(5, "Ben"))
          << c.name;
    } else {
      EXPECT_EQ(bench.console.text, kSizing3 + c.console) << c.name;
      EXPECT_FALSE(bench.files.exists("CALLS.BLW")) << c.name;
      if (!c.missing) {
        // Guards against a case that fails for another reason: the message alone would not tell
        // whether the armed fault was reached.
        EXPECT_GE(bench.files.faultsInjected(), 1) << c.name;
      }
    }
  }
}

TEST_F(FormatRanking, ProBoardFileIsNotLookedUpForShortRecords) {
  files.addFile("USERS.BBS", buildUserFile({user("The SysOp", 1, 1, 1), user("Ann", 7, 1, 1)}));
  // Five bytes are no whole record, so opening and checking this file would end the run. That the
  // ranking succeeds shows that it was left alone.
  files.addFile("USERSPB.BBS", Bytes(5, 0));
  ASSERT_TRUE(rank());
  EXPECT_EQ(storage.proBoardFileName[0], '\0');
  EXPECT_EQ(console.text.find("USERSPB"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The user file's name.

TEST_F(FormatRanking, UserFileInASubdirectoryIsFoundWhateverItsCase) {
  nameUserFile("BBS\\Users.Bbs");
  files.addDirectory("bbs");
  files.addFile("bbs/USERS.BBS", buildUserFile({user("The SysOp", 1, 1, 1), user("Ann", 7, 1, 1)}));
  ASSERT_TRUE(rank()) << output.text;
  // The narrow form of the entry, used for the 158-byte formats, where indexBytes replaces
  // wideIndexBytes.
  EXPECT_EQ(index("CALLS.BLW"), indexBytes(7, "Ann"));
}

TEST_F(FormatRanking, AMissingUserFileIsNamedAsGiven) {
  nameUserFile("RA\\MSGBASE\\USERS.BBS");
  EXPECT_FALSE(rank());
  // The message repeats the DOS name as configured, with its backslashes and capitals, and not the
  // path that was looked for on the host.
  EXPECT_EQ(output.text, "Open failure on RA\\MSGBASE\\USERS.BBS.\n");
}

TEST_F(FormatRanking, AnIndexFileThatReachesTheUserFileIsRefused) {
  nameUserFile("CALLS.BLW");
  const Bytes users = buildUserFile({user("The SysOp", 1, 1, 1), user("Ann", 7, 1, 1)});
  // The user file bears the very name under which the callers' index is written. Opening that
  // index for writing would empty the board's user file, so the run must fail first; the last
  // expectation compares its bytes.
  files.addFile("CALLS.BLW", users);
  EXPECT_FALSE(rank());
  EXPECT_EQ(output.text, "Open failure on CALLS.BLW.\n");
  EXPECT_EQ(files.text("CALLS.BLW"), textOf(users));
}

struct WrittenNameCase {
  const char* name;
  // The same file under two names: this one goes to the settings, while `hostPath` is where the
  // fake host keeps it. They differ in case and separators, so comparing the texts alone would not
  // find that they are one.
  const char* userFile;     // DOS name
  const char* hostPath;     // where it lies
  bool page;                // the page, else the plain bulletin
  const char* pagePath;
  const char* refused;      // the file named in "Open error on"
  bool proBoard;            // the refused file is USERSPB.BBS
};

// A bulletin or the page whose name reaches the user file or USERSPB.BBS
// is refused; both stay as they were.
TEST(WrittenNames, NeverReachTheUserFiles) {
  const WrittenNameCase cases[] = {
      {"PlainBulletinOnTheUserFile", "BULLET01.ASC", "bullet01.asc", false, "", "BULLET01.ASC",
       false},
      {"PageOnTheUserFile", "BOARD\\USERS.BBS", "board/users.bbs", true,
       "board\\USERS.BBS", "board\\USERS.BBS", false},
      {"PageOnTheProBoardFile", "BOARD\\USERS.BBS", "board/users.bbs", true,
       "BOARD\\userspb.bbs", "BOARD\\userspb.bbs", true},
  };
  for (const WrittenNameCase& c : cases) {
    FormatBench bench;
    bench.nameUserFile(c.userFile);
    bench.files.addDirectory("board");
    bench.useLong(proBoardUsers(), c.hostPath);
    const Bytes proBoard = buildProBoardFile(proBoardUsers());
    bench.files.addFile("board/userspb.bbs", proBoard);
    // The writers need the index files and the ranking of a successful run, so this comes first.
    // It also makes sure that the refusal below is that of the output's name.
    ASSERT_TRUE(bench.rank()) << c.name << bench.output.text;
    askForOutput(bench.settings, OutputKind::Page, c.pagePath);
    const BulletinResult result =
        c.page ? writeHtmlPage(bench.settings, bench.ranking.index, bench.host, bench.storage)
               : writePlainBulletin(bench.settings, bench.ranking.index, bench.host,
                                    bench.storage);
    EXPECT_EQ(result, BulletinResult::NotOpened) << c.name;
    EXPECT_EQ(bench.output.text, std::string("Open error on ") + c.refused + ".\n") << c.name;
    // Whole contents are compared, not sizes, so a file that was opened for writing, emptied or
    // partly overwritten is noticed even though the writer reported NotOpened.
    EXPECT_EQ(bench.files.contents(c.hostPath), buildLongUserFile(proBoardUsers())) << c.name;
    EXPECT_EQ(bench.files.contents("board/userspb.bbs"), proBoard) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The users left out as hidden, No Tops or by EXCLUDE.

struct LeftOutCase {
  const char* name;
  std::vector<LongTestUser> users;  // after the SysOp
  std::string control;
  // Only whether this is empty counts: the test turns on `includeSysOp` for any argument and does
  // not parse the text.
  std::vector<std::string> arguments;  // -S only
  std::string notes;
};

void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

// Sets the message count on a copy. It serves users whose other figures are zero, so that whether
// they have any figure depends on a posts column being in the run.
LongTestUser withPosts(LongTestUser u, std::uint16_t posts) {
  u.messages = posts;
  return u;
}

std::vector<LeftOutCase> leftOutCases() {
  // An ordinary user whom no rule touches. Standing alone she must produce no line at all, so a
  // count of zero is not printed.
  const LongTestUser ann = longUser("Ann", 7, 1, 1);
  return {
      {"Nobody", {ann}, "", {}, ""},
      {"EachReason",
       {ann, longUser("Hal", 5, 1, 1).hidden(), longUser("Nat", 5, 1, 1).withNoTops(),
        longUser("Ed", 5, 1, 1), longUser("Eva", 0, 0, 3)},
       "EXCLUDE ed\nEXCLUDE EVA\n", {},
       "1 user marked hidden is left out.\r\n"
       "1 user who asked for No Tops is left out.\r\n"
       "2 users named by EXCLUDE are left out.\r\n\r\n"},
      // Counted once, under the first reason that holds.
      {"HiddenBeforeNoTopsBeforeExclude",
       {longUser("Hal", 5, 1, 1).hidden().withNoTops(), longUser("Nat", 5, 1, 1).withNoTops(),
        longUser("Hil", 5, 1, 1).hidden()},
       "EXCLUDE Hal\nEXCLUDE Nat\nEXCLUDE Hil\n", {},
       "2 users marked hidden are left out.\r\n"
       "1 user who asked for No Tops is left out.\r\n\r\n"},
      {"HiddenShownCountsNoTops", {longUser("Hal", 5, 1, 1).hidden().withNoTops()},
       "HIDDEN SHOW\n", {}, "1 user who asked for No Tops is left out.\r\n\r\n"},
      // Not counted: those whom another rule leaves out, or who have no figure
      // in any column of the run.
      {"OtherRulesFirst",
       {longUser("Del", 5, 1, 1).hidden().deleted(),
        longUser("Low", 5, 1, 1).withNoTops().withSecurity(1),
        withPosts(longUser("Zero", 0, 0, 0), 9)},
       "EXCLUDE Zero\n", {}, ""},
      {"TheSysOpOnlyWithS", {ann}, "EXCLUDE The SysOp\n", {"-S"},
       "1 user named by EXCLUDE is left out.\r\n\r\n"},
      {"TheSysOpWithoutS", {ann}, "EXCLUDE The SysOp\n", {}, ""},
      {"AFigureInTheRunsColumns", {withPosts(longUser("Zero", 0, 0, 0), 9)},
       "COLUMNS POSTS CALLS UPLOADS\nEXCLUDE zero\n", {},
       "1 user named by EXCLUDE is left out.\r\n\r\n"},
  };
}

class LeftOutCounts : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(LeftOutCounts, FollowTheNotesOfTheRankings) {
  const LeftOutCase& c = GetParam();
  FormatBench bench;
  // The FORMAT line comes first so that HIDDEN SHOW in a case's own text applies at once and gives
  // no note of its own.
  readControl(bench, "FORMAT RA2\n" + c.control);
  bench.settings.includeSysOp = !c.arguments.empty();
  std::vector<LongTestUser> users = {longUser("The SysOp", 9, 9, 9)};
  users.insert(users.end(), c.users.begin(), c.users.end());
  bench.useLong(users);
  // Supplied for each case, even those without a No Tops user, since the marks can reach the run
  // by no other way; it includes the SysOp so that the record counts agree.
  bench.files.addFile("USERSPB.BBS", buildProBoardFile(users));
  ASSERT_TRUE(bench.rank()) << bench.output.text;
  const std::string lastPass = " Users Processed.\r\n\r\n";
  const std::string& console = bench.console.text;
  // Starts after the last pass's closing line and compares everything that follows. A note on an
  // EXCLUDE name without a user would land here too, so the cases exclude only names that are on
  // the board.
  EXPECT_EQ(console.substr(console.rfind(lastPass) + lastPass.size()), c.notes);
}

INSTANTIATE_TEST_SUITE_P(
    Users, LeftOutCounts, ::testing::ValuesIn(leftOutCases()),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// The columns' rankings.

TEST_F(FormatRanking, ThePassesAreTheColumnsRankingsLeftToRight) {
  // Replaces the default columns. The order matters: it is the order of the passes on the console
  // and of `columns` in the ranking, where index 1 is checked at the end.
  settings.columns = {RankCategory::Posters, RankCategory::FilesUp, RankCategory::Callers};
  LongTestUser ann = longUser("Ann", 7, 1, 1);
  ann.messages = 300;
  // `uploads` counts files, unlike the third argument of longUser, which is kilobytes. Ben has
  // none, so the pass for files up ends with 1 user while the other two end with 2.
  ann.uploads = 100000;
  LongTestUser ben = longUser("Ben", 5, 2, 2);
  ben.messages = 400;
  useLong({longUser("The SysOp", 9, 9, 9), ann, ben});
  ASSERT_TRUE(rank()) << output.text;
  // Each stage returns to the start of the line with a bare \r and overwrites the one before; only
  // the count moves on to a new line. `end` is the blank line that follows the last pass alone.
  const auto pass = [](const std::string& label, const std::string& count,
                       const std::string& end) {
    return label + "(Reading)\r" + label + "(Sorting)\r" + label + "(Writing Index)\r" +
           label + count + " Users Processed.\r\n" + end;
  };
  EXPECT_EQ(console.text, kSizing3 + kMemory3 +
                              pass("Processing Posters      ", "    2", "") +
                              pass("Processing Files up     ", "    1", "") +
                              pass("Processing Callers      ", "    2", "\r\n"));
  EXPECT_EQ(index("POSTS.BLW"), wideIndexBytes(400, "Ben") + wideIndexBytes(300, "Ann"));
  EXPECT_EQ(index("FUPLD.BLW"), wideIndexBytes(100000, "Ann"));
  EXPECT_EQ(index("CALLS.BLW"), wideIndexBytes(7, "Ann") + wideIndexBytes(5, "Ben"));
  EXPECT_FALSE(files.exists("DNLDS.BLW"));
  EXPECT_EQ(ranking.index.columns[1], RankCategory::FilesUp);
}

struct ShortStatisticCase {
  const char* name;
  RankCategory category;
  const char* indexFile;
};

// Each ranking's statistic of the 158-byte record: posts at 128, files up
// at 136, files down at 138.
TEST(ShortRecordRankings, ReadEachStatisticAtItsOffset) {
  const ShortStatisticCase cases[] = {
      {"Posters", RankCategory::Posters, "POSTS.BLW"},
      {"FilesUp", RankCategory::FilesUp, "FUPLD.BLW"},
      {"FilesDown", RankCategory::FilesDown, "FDNLD.BLW"},
  };
  for (const ShortStatisticCase& c : cases) {
    FormatBench bench;
    bench.settings.columns = {c.category, RankCategory::Callers, RankCategory::Uploaders};
    // The calls and kilobytes are 1 and the three figures set below all differ, so a column read
    // from a neighbouring offset gives a number that belongs to another case.
    TestUser ann = user("Ann", 1, 1, 1);
    ann.messages = 11;
    ann.uploads = 22;
    ann.downloads = 33;
    bench.files.addFile("USERS.BBS", buildUserFile({user("The SysOp", 1, 1, 1), ann}));
    ASSERT_TRUE(bench.rank()) << c.name;
    const std::uint16_t expected =
        c.category == RankCategory::Posters ? 11 : c.category == RankCategory::FilesUp ? 22 : 33;
    EXPECT_EQ(bench.index(c.indexFile), indexBytes(expected, "Ann")) << c.name;
  }
}

// ---------------------------------------------------------------------------
// EXCLUDE names no record bears.

TEST_F(FormatRanking, ExcludeNamesThatMatchNoRecordAreNotedAfterThePasses) {
  settings.showAliases = true;
  // The list mixes matches by name and by handle with two names nobody has. Names of the SysOp and
  // of a deleted user count as borne, although neither user could be ranked anyway.
  for (const char* excluded : {"Ann", "Benji", "Nobody", "The SysOp", "Hidden Hal", "Ghost"}) {
    exclude(excluded);
  }
  useLong({longUser("The SysOp", 9, 9, 9), longUser("Ann", 7, 1, 1),
           longUser("Ben", 5, 2, 2).withHandle("Benji"),
           longUser("Hidden Hal", 0, 0, 0).hidden().deleted()});
  ASSERT_TRUE(rank()) << output.text;
  const std::string passes = "Processing Uploaders        0 Users Processed.\r\n\r\n";
  // Cuts after the last pass, whose count is 0 because both remaining users are excluded. The
  // unmatched names are then listed in the order given, in capitals, and the left-out count is 2:
  // Ann and Ben, not the SysOp or the deleted Hal, whom other rules leave out first.
  const std::size_t end = console.text.find(passes);
  ASSERT_NE(end, std::string::npos) << console.text;
  EXPECT_EQ(console.text.substr(end + passes.size()),
            "EXCLUDE: no user is named NOBODY.\r\n"
            "EXCLUDE: no user is named GHOST.\r\n\r\n"
            "2 users named by EXCLUDE are left out.\r\n\r\n");
}

// Every EXCLUDE name matched: no such note, only the user it left out.
TEST_F(FormatRanking, EveryExcludeNameMatchedAddsOnlyTheLeftOutCount) {
  exclude("Ann");
  files.addFile("USERS.BBS", buildUserFile({user("The SysOp", 1, 1, 1), user("Ann", 7, 1, 1),
                                            user("Ben", 5, 1, 1)}));
  // Record 1 and Ann drop out, so each of the three passes counts one user, Ben.
  ASSERT_TRUE(rank());
  EXPECT_EQ(console.text, rankingConsole(3, "without", 1, 1, 1, 1) +
                              "1 user named by EXCLUDE is left out.\r\n\r\n");
}

}  // namespace
}  // namespace brimlow::testing

namespace brimlow::testing {
namespace {

// With USERSPB.BBS in use, the first column's entries and the EXCLUDE
// names come from the reading alongside it; the passes give what they
// give without it, the No Tops user aside.
TEST_F(FormatRanking, TheReadingBesideTheProBoardFileIsTheFirstColumns) {
  exclude("Ben");
  exclude("Nobody");
  std::vector<LongTestUser> users = proBoardUsers();
  // With Ann marked No Tops and Ben excluded, Cy is the one user left, so each index must hold a
  // single entry.
  users.push_back(longUser("Cy", 6, 1, 1));
  useLong(users);
  files.addFile("USERSPB.BBS", buildProBoardFile(users));
  ASSERT_TRUE(rank()) << output.text;
  // Shows that the first column was filled while the two files were compared. The uploads come
  // from an ordinary pass, so comparing both indexes covers the two ways of reading.
  EXPECT_TRUE(ranking.firstPassRead);
  EXPECT_EQ(index("CALLS.BLW"), wideIndexBytes(6, "Cy"));
  EXPECT_EQ(index("UPLDS.BLW"), wideIndexBytes(1, "Cy"));
  const std::string passes = "Processing Uploaders        1 Users Processed.\r\n\r\n";
  const std::size_t end = console.text.find(passes);
  ASSERT_NE(end, std::string::npos) << console.text;
  // The unmatched name comes first, then the counts by reason. Nobody may appear twice or be lost
  // through the combined reading: one user for No Tops and one for EXCLUDE.
  EXPECT_EQ(console.text.substr(end + passes.size()),
            "EXCLUDE: no user is named NOBODY.\r\n\r\n"
            "1 user who asked for No Tops is left out.\r\n"
            "1 user named by EXCLUDE is left out.\r\n\r\n");
}

}  // namespace
}  // namespace brimlow::testing

namespace brimlow::testing {
namespace {

TEST_F(FormatRanking, ADirectoryAtTheUserFilesNameIsItsOpenFailure) {
  nameUserFile("MSGBASE");
  // The directory is found although its case differs from the configured name, and the failure is
  // reported when opening, under the name as configured.
  files.addDirectory("msgbase");
  EXPECT_FALSE(rank());
  EXPECT_EQ(output.text, "Open failure on MSGBASE.\n");
}

}  // namespace
}  // namespace brimlow::testing

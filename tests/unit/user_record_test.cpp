// User records and the eligibility test: which bytes of a record are read,
// and how each of the six tests decides on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <string>

#include "config/control_file.h"
#include "config/run_settings.h"
#include "rank/user_record.h"

namespace brimlow {
namespace {

using Record = std::uint8_t[kUserRecordSize];

// Names listed in the order of kRankCategories, since the tests use one index for both. They
// appear only in failure messages, so a wrong order here would mislabel a failure without causing
// one.
constexpr std::array<const char*, 3> kCategoryNames = {"Callers", "Downloaders",
                                                       "Uploaders"};

// A record whose every byte is 0xEE, so that a field read from the wrong
// offset shows as a wrong value.
void fillWithNoise(Record& bytes) { std::memset(bytes, 0xEE, sizeof bytes); }

// Every numeric field gets bytes that differ from its neighbours and from the 0xEE noise, so a
// shifted offset or swapped byte order changes at least one expected value.
TEST(DecodeUserRecord, ReadsEachFieldAtItsOffsetLittleEndian) {
  Record bytes;
  fillWithNoise(bytes);
  // The name is stored as a length byte followed by its characters, so the text starts at offset
  // 1.
  bytes[0] = 5;
  std::memcpy(bytes + 1, "Zorro", 5);
  bytes[119] = 0x81;
  bytes[120] = 0x01;
  bytes[121] = 0x02;
  bytes[122] = 0x04;
  bytes[123] = 0x08;
  // The low byte comes first: 0x34 + 0x12 * 256 = 0x1234. Read the other way round it would be
  // 0x3412.
  bytes[132] = 0x34;  // security level 0x1234
  bytes[133] = 0x12;
  bytes[134] = 0x02;  // calls 0x0102
  bytes[135] = 0x01;
  // These four bytes sit between the calls and the kilobyte totals. A decoder that took uploadK
  // from offset 136 would return 0x2211 instead of 0x0304.
  bytes[136] = 0x11;  // the BBS's upload and download counts: not read
  bytes[137] = 0x22;
  bytes[138] = 0x33;
  bytes[139] = 0x44;
  bytes[140] = 0x04;  // kilobytes uploaded 0x0304
  bytes[141] = 0x03;
  bytes[142] = 0x06;  // kilobytes downloaded 0x0506
  bytes[143] = 0x05;

  const UserRecord user = decodeUserRecord(bytes);
  EXPECT_EQ(user.nameLength, 5);
  EXPECT_EQ(std::memcmp(user.name.data(), "Zorro", 5), 0);
  // The bytes past the stored length must come through as they are in the record. The decoder
  // copies the whole name field and neither blanks nor cuts it at nameLength.
  for (std::size_t i = 5; i < kMaxNameLength; ++i) {
    EXPECT_EQ(user.name[i], 0xEE) << "name byte " << i;
  }
  EXPECT_EQ(user.attributes, 0x81);
  EXPECT_EQ(user.flags, (std::array<std::uint8_t, 4>{0x01, 0x02, 0x04, 0x08}));
  EXPECT_EQ(user.securityLevel, 0x1234);
  EXPECT_EQ(user.calls, 0x0102);
  EXPECT_EQ(user.uploadK, 0x0304);
  EXPECT_EQ(user.downloadK, 0x0506);
}

// Decoding does not validate: a length larger than the name field is handed on unchanged, and the
// 16-bit numbers keep their full unsigned range. Limiting the length is left to the code that uses
// the name.
TEST(DecodeUserRecord, KeepsTheStoredNameLengthAndLargestNumbers) {
  Record bytes{};
  bytes[0] = 200;
  for (std::size_t i = 1; i <= 35; ++i) bytes[i] = 'N';
  // The name field ends at offset 35. If the copy started one byte late, this 11 would turn up as
  // the last name byte in place of an 'N'.
  bytes[36] = 11;  // the city that follows the name in the BBS's record
  std::memcpy(bytes + 37, "Springfield", 11);
  bytes[132] = 0xFF;
  bytes[133] = 0xFF;
  bytes[134] = 0xFF;
  bytes[135] = 0xFF;
  // Only the top bit of the word is set: 0x80 * 256 = 32768. Through a signed 16-bit type it would
  // come out as -32768.
  bytes[140] = 0x00;
  bytes[141] = 0x80;
  // 0x2C + 0x01 * 256 = 44 + 256 = 300, a value that needs both bytes.
  bytes[142] = 0x2C;
  bytes[143] = 0x01;

  const UserRecord user = decodeUserRecord(bytes);
  EXPECT_EQ(user.nameLength, 200);
  for (std::size_t i = 0; i < kMaxNameLength; ++i) {
    EXPECT_EQ(user.name[i], 'N') << "name byte " << i;
  }
  EXPECT_EQ(user.securityLevel, 65535);
  EXPECT_EQ(user.calls, 65535);
  EXPECT_EQ(user.uploadK, 32768);
  EXPECT_EQ(user.downloadK, 300);
}

// In the record the upload total comes before the download total, while the categories are listed
// with Downloaders before Uploaders. Three different values make a mix-up of the two visible.
TEST(StatisticOf, TakesCallsDownloadsAndUploadsFromTheirOffsets) {
  Record bytes;
  fillWithNoise(bytes);
  bytes[134] = 0x01;  // calls 0x0A01
  bytes[135] = 0x0A;
  bytes[140] = 0x03;  // uploaded 0x0C03
  bytes[141] = 0x0C;
  bytes[142] = 0x02;  // downloaded 0x0B02
  bytes[143] = 0x0B;
  const UserRecord user = decodeUserRecord(bytes);

  EXPECT_EQ(statisticOf(user, RankCategory::Callers), 0x0A01);
  EXPECT_EQ(statisticOf(user, RankCategory::Downloaders), 0x0B02);
  EXPECT_EQ(statisticOf(user, RankCategory::Uploaders), 0x0C03);
}

// An ordinary user, eligible in all three categories under the default
// settings (minimum level 5, no flags required, SysOp left out).
UserRecord ordinaryUser() {
  // attributes and flags are not assigned here, so they keep what UserRecord starts with. The
  // eligible rows depend on bit 0 of attributes being clear in that starting state.
  UserRecord user;
  user.nameLength = 3;
  user.name[0] = 'A';
  user.name[1] = 'n';
  user.name[2] = 'n';
  user.securityLevel = 10;
  // All three statistics are non-zero, because a zero takes the user out of the category it
  // belongs to. A row can then clear one and leave the other two rankings unaffected.
  user.calls = 7;
  user.downloadK = 8;
  user.uploadK = 9;
  return user;
}

// One row of the table: a change applied to an ordinary user and default settings, and the verdict
// expected for each category. The name also becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct EligibilityCase {
  const char* name;
  std::uint16_t recordNumber;
  // A plain function pointer, so the lambdas in the table cannot capture anything. They edit both
  // arguments in place before the check.
  void (*change)(UserRecord&, RunSettings&);
  std::array<bool, 3> eligible;  // Callers, Downloaders, Uploaders
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for the parameter.
// Otherwise it would dump the struct's raw bytes.
void PrintTo(const EligibilityCase& c, std::ostream* os) { *os << c.name; }

// Each row breaks at most one of the six tests, so every test is seen
// deciding on its own.
const EligibilityCase kEligibilityCases[] = {
    {"OrdinaryUser", 2, [](UserRecord&, RunSettings&) {}, {true, true, true}},
    {"SysOpRecordLeftOut", 1, [](UserRecord&, RunSettings&) {},
     {false, false, false}},
    {"SysOpRecordIncludedWithFlag", 1,
     [](UserRecord&, RunSettings& s) { s.includeSysOp = true; },
     {true, true, true}},
    {"IncludedSysOpStillTestedForDeletion", 1,
     [](UserRecord& u, RunSettings& s) {
       // With the switch on, record 1 gets past the SysOp test, so the refusal can only come from
       // the deletion bit set next.
       s.includeSysOp = true;
       u.attributes = 0x01;
     },
     {false, false, false}},
    {"IncludedSysOpStillTestedForStatistic", 1,
     [](UserRecord& u, RunSettings& s) {
       s.includeSysOp = true;
       u.uploadK = 0;
     },
     {true, true, false}},
    {"OtherRecordsUnaffectedByFlag", 3,
     [](UserRecord&, RunSettings& s) { s.includeSysOp = true; },
     {true, true, true}},
    {"HighestRecordNumber", 65535, [](UserRecord&, RunSettings&) {},
     {true, true, true}},
    {"DeletedUser", 2, [](UserRecord& u, RunSettings&) { u.attributes = 0x01; },
     {false, false, false}},
    {"DeletedAmongOtherAttributes", 2,
     [](UserRecord& u, RunSettings&) { u.attributes = 0xFF; },
     {false, false, false}},
    {"OtherAttributeBitsIgnored", 2,
     [](UserRecord& u, RunSettings&) { u.attributes = 0xFE; },
     {true, true, true}},
    {"SecurityEqualToMinimum", 2,
     [](UserRecord& u, RunSettings&) { u.securityLevel = 5; },
     {true, true, true}},
    {"SecurityOneBelowMinimum", 2,
     [](UserRecord& u, RunSettings&) { u.securityLevel = 4; },
     {false, false, false}},
    {"SecurityZeroBelowMinimumOne", 2,
     [](UserRecord& u, RunSettings& s) {
       // Together with the next row this fixes the lower edge: a level passes when it is equal to
       // or above the minimum, so 0 fails against 1 but passes against 0.
       u.securityLevel = 0;
       s.minimumSecurity = 1;
     },
     {false, false, false}},
    {"MinimumZeroAdmitsLevelZero", 2,
     [](UserRecord& u, RunSettings& s) {
       u.securityLevel = 0;
       s.minimumSecurity = 0;
     },
     {true, true, true}},
    {"Level40000PassesMinimum5", 2,
     [](UserRecord& u, RunSettings&) { u.securityLevel = 40000; },
     {true, true, true}},
    {"Level10FailsMinimum40000", 2,
     [](UserRecord& u, RunSettings& s) {
       // This shows that the comparison is unsigned. As a signed 16-bit number 40000 would be
       // -25536, and level 10 would wrongly pass.
       u.securityLevel = 10;
       s.minimumSecurity = 40000;
     },
     {false, false, false}},
    {"Level65535PassesMinimum40000", 2,
     [](UserRecord& u, RunSettings& s) {
       u.securityLevel = 65535;
       s.minimumSecurity = 40000;
     },
     {true, true, true}},
    {"NoCallsOnlyOutOfCallers", 2,
     [](UserRecord& u, RunSettings&) { u.calls = 0; }, {false, true, true}},
    {"NoDownloadsOnlyOutOfDownloaders", 2,
     [](UserRecord& u, RunSettings&) { u.downloadK = 0; },
     {true, false, true}},
    {"NeverUploadedOnlyOutOfUploaders", 2,
     [](UserRecord& u, RunSettings&) { u.uploadK = 0; }, {true, true, false}},
    {"AllStatisticsZero", 2,
     [](UserRecord& u, RunSettings&) { u.calls = u.downloadK = u.uploadK = 0; },
     {false, false, false}},
    {"StatisticsOne", 2,
     [](UserRecord& u, RunSettings&) { u.calls = u.downloadK = u.uploadK = 1; },
     {true, true, true}},
    {"StatisticsLargest", 2,
     [](UserRecord& u, RunSettings&) {
       // The largest value still counts as activity. Held in a signed 16-bit type it would be -1
       // and fail a test for more than zero.
       u.calls = u.downloadK = u.uploadK = 65535;
     },
     {true, true, true}},
    {"NameLengthZero", 2, [](UserRecord& u, RunSettings&) { u.nameLength = 0; },
     {true, true, true}},
};

class Eligibility : public ::testing::TestWithParam<EligibilityCase> {};

TEST_P(Eligibility, DecidesEachCategory) {
  const EligibilityCase& c = GetParam();
  UserRecord user = ordinaryUser();
  RunSettings settings;
  c.change(user, settings);
  // The index k runs through kRankCategories, the row's eligible array and kCategoryNames
  // together, so all three must keep the same order.
  for (std::size_t k = 0; k < kRankCategories.size(); ++k) {
    EXPECT_EQ(isEligible(user, c.recordNumber, kRankCategories[k], settings),
              c.eligible[k])
        << c.name << " in " << kCategoryNames[k];
  }
}

// The last argument names each instance after its row instead of its number, giving names such as
// Records/Eligibility.DecidesEachCategory/DeletedUser.
INSTANTIATE_TEST_SUITE_P(
    Records, Eligibility, ::testing::ValuesIn(kEligibilityCases),
    [](const auto& param) { return std::string(param.param.name); });

// A row passes when userFlags & mask equals mask, so every bit of the mask is required. With mask
// 0x81, flags 0x7F give 0x01 and fail, while 0xFF gives 0x81 and passes.
struct FlagCase {
  const char* name;
  std::uint8_t mask;
  std::uint8_t userFlags;
  bool eligible;
};

const FlagCase kFlagCases[] = {
    {"BothBitsOfTwoBitMask", 0x81, 0x81, true},
    {"OnlyHighBitOfTwo", 0x81, 0x80, false},
    {"OnlyLowBitOfTwo", 0x81, 0x01, false},
    {"NeitherBit", 0x81, 0x00, false},
    {"ExtraBitsDoNotMatter", 0x81, 0xFF, true},
    {"ExtraBitsButOneMissing", 0x81, 0x7F, false},
    {"MiddleBitsBoth", 0x18, 0x1A, true},
    {"MiddleBitsOneMissing", 0x18, 0x10, false},
    {"ZeroMaskTestsNothing", 0x00, 0x00, true},
    {"FullMaskFullByte", 0xFF, 0xFF, true},
    {"FullMaskOneMissing", 0xFF, 0xFE, false},
};

// Every mask is tested against its own flag byte only: the other three
// bytes have every flag set, so a mask compared with the wrong byte would
// let the failing rows through.
TEST(EligibilityFlags, EachMaskRequiresAllItsBitsInItsOwnByte) {
  for (std::size_t set = 0; set < 4; ++set) {
    for (const FlagCase& c : kFlagCases) {
      UserRecord user = ordinaryUser();
      user.flags = {0xFF, 0xFF, 0xFF, 0xFF};
      user.flags[set] = c.userFlags;
      // New settings for every row leave the other three masks at their defaults, which require
      // nothing. A mask from an earlier pass would otherwise still be in force.
      RunSettings settings;
      settings.flagMasks[set] = c.mask;
      for (RankCategory category : kRankCategories) {
        EXPECT_EQ(isEligible(user, 2, category, settings), c.eligible)
            << c.name << " on flag set " << set + 1 << " in "
            << kCategoryNames[indexOf(category)];
      }
    }
  }
}

TEST(EligibilityFlags, AllFourMasksAtOnce) {
  RunSettings settings;
  // The four masks share no bits, so a mask checked against another set's byte finds none of its
  // flags: 0x03 & 0x0C = 0.
  settings.flagMasks = {0x03, 0x0C, 0x30, 0xC0};
  UserRecord user = ordinaryUser();
  user.flags = {0x03, 0x0C, 0x30, 0xC0};
  EXPECT_TRUE(isEligible(user, 2, RankCategory::Callers, settings));

  for (std::size_t set = 0; set < 4; ++set) {
    // Starting from a fresh copy means one set at a time lacks a flag. For 0x0C, the shift gives
    // 0x18 and the AND leaves 0x08; for 0xC0, the cast drops the bit shifted out and 0x80 remains.
    UserRecord missing = user;
    // Keeps the higher of the set's two bits only.
    missing.flags[set] &= static_cast<std::uint8_t>(missing.flags[set] << 1);
    EXPECT_FALSE(isEligible(missing, 2, RankCategory::Callers, settings))
        << "one flag missing in set " << set + 1;
  }
}

TEST(EligibilityFlags, DefaultMasksAdmitAnyFlags) {
  const RunSettings settings;
  UserRecord user = ordinaryUser();
  // No flags, some flags and all flags: under the default masks the flag bytes must make no
  // difference. The int conversion in the message prints a number, not a character.
  for (std::uint8_t flags : std::array<std::uint8_t, 3>{0x00, 0x5A, 0xFF}) {
    user.flags = {flags, flags, flags, flags};
    EXPECT_TRUE(isEligible(user, 2, RankCategory::Uploaders, settings))
        << "flags " << int{flags};
  }
}

// ---- EXCLUDE -------------------------------------------------------------

struct ExcludeCase {
  const char* name;
  std::string storedName;     // the name field's bytes, blanks after them
  // Set apart from the size of storedName, so that a row can give a length that cuts the name
  // short, takes in the fill blanks, or runs beyond the field.
  std::uint8_t nameLength;    // as stored
  std::string excludeLines;   // control-file lines, LF ended
  std::uint16_t recordNumber;
  bool includeSysOp;
  bool ranked;                // in all three categories, or in none
};

void PrintTo(const ExcludeCase& c, std::ostream* os) { *os << c.name; }

// The rows settle what counts as the same name: letter case and blanks at either end are ignored,
// inner blanks count, control bytes act as blanks, and the whole name must match, so neither
// Guests nor Gues excludes Guest. The literal "Test\x01" "Account" is split because a hex escape
// would otherwise swallow the A and both c's as further digits.
const ExcludeCase kExcludeCases[] = {
    {"NoExcludeLines", "Guest", 5, "", 2, false, true},
    {"SameSpelling", "Guest", 5, "EXCLUDE Guest\n", 2, false, false},
    {"AnyLetterCase", "gUeSt", 5, "EXCLUDE GUEST\n", 2, false, false},
    {"BlanksAtEitherEndOfBoth", "  Co Sysop  ", 12, "EXCLUDE    co sysop   \n", 2,
     false, false},
    {"InnerBlanksCount", "Co  Sysop", 9, "EXCLUDE Co Sysop\n", 2, false, true},
    {"FillBlanksBeyondTheLength", "Guest", 35, "EXCLUDE Guest\n", 2, false, false},
    {"OnlyTheCharactersTheLengthGives", "Guestbook", 5, "EXCLUDE Guest\n", 2, false,
     false},
    {"LengthCutsTheNameShort", "Guest", 3, "EXCLUDE Guest\n", 2, false, true},
    {"LengthBeyondTheFieldReadsAllOfIt", std::string(35, 'x'), 200,
     "EXCLUDE " + std::string(35, 'X') + "\n", 2, false, false},
    {"ControlBytesAsBlanks", "Test\x01" "Account", 12, "EXCLUDE test account\n", 2,
     false, false},
    {"CodePage437CapitalMatchesItsSmallLetter", "J\x81rgen", 6, "EXCLUDE J\x9Argen\n",
     2, false, false},
    {"CodePage437SmallLetterMatchesItsCapital", "\x99zg\x9Ar", 5, "EXCLUDE \x94zg\x81r\n",
     2, false, false},
    {"CodePage437LettersMatchThemselves", "J\x81rgen", 6, "EXCLUDE j\x81RGEN\n", 2,
     false, false},
    // 0x83 is a small letter that code page 437 has no capital of: 0x8E is
    // the capital of 0x84.
    {"CodePage437LetterWithoutItsCapital", "\x83" "ron", 4, "EXCLUDE \x8E" "RON\n", 2,
     false, true},
    {"NamingSomeoneElse", "Guest", 5, "EXCLUDE Guests\nEXCLUDE Gues\n", 2, false, true},
    {"OneOfSeveralLines", "Guest", 5, "EXCLUDE Ann\nEXCLUDE guest\nEXCLUDE Bo\n", 2,
     false, false},
    {"SysOpWithSwitchRankedUnlessNamed", "Sysop", 5, "EXCLUDE Guest\n", 1, true, true},
    {"SysOpWithSwitchNamed", "Sysop", 5, "EXCLUDE SYSOP\n", 1, true, false},
    {"SysOpWithoutSwitchStaysOut", "Sysop", 5, "", 1, false, false},
    {"EveryRecordIsCompared", "Sysop", 5, "EXCLUDE sysop\n", 7, false, false},
};

class Exclusion : public ::testing::TestWithParam<ExcludeCase> {};

TEST_P(Exclusion, LeavesTheNamedUserOutOfEveryRanking) {
  const ExcludeCase& c = GetParam();
  UserRecord user = ordinaryUser();
  // Blanks replace the whole field first. In the row with length 35, Guest is then followed by 30
  // blanks, which the comparison has to drop.
  user.name.fill(' ');
  // The copy is bounded by the field, so a longer storedName in a new row would be cut and not
  // written past the array.
  std::memcpy(user.name.data(), c.storedName.data(),
              std::min(c.storedName.size(), user.name.size()));
  user.nameLength = c.nameLength;
  RunSettings settings;
  settings.includeSysOp = c.includeSysOp;
  std::string rest = c.excludeLines;
  // Takes one line at a time off the front of rest. The erase runs after the body, while end still
  // marks the line just used. An empty string ends the loop at once, and text without a closing LF
  // would never be applied.
  for (std::size_t end; (end = rest.find('\n')) != std::string::npos;
       rest.erase(0, end + 1)) {
    // The line is passed with its LF. All lines go into the same settings object, so the
    // exclusions add up and any one of them can match.
    applyControlLine(rest.substr(0, end + 1), settings);
  }
  for (std::size_t k = 0; k < kRankCategories.size(); ++k) {
    EXPECT_EQ(isEligible(user, c.recordNumber, kRankCategories[k], settings), c.ranked)
        << c.name << " in " << kCategoryNames[k];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Exclusion, ::testing::ValuesIn(kExcludeCases),
    [](const auto& param) { return std::string(param.param.name); });

// The eight letter pairs of code page 437, from its published table (Ç ü é
// ä å æ ö ñ and their capitals), match in either case and either way; no
// other byte of the upper half matches another.
TEST(ExclusionLetterPairs, MatchInEitherCaseAndNoOtherByteDoes) {
  // The small letter comes first and its capital second. The search below tries both orders, so
  // each pair needs listing once.
  const std::pair<unsigned char, unsigned char> kPairs[] = {
      {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  // Compares two one-byte names in their comparable form. Each call has its own output buffer, so
  // the second cannot overwrite the first result before the two are compared.
  const auto matches = [](unsigned char stored, unsigned char excluded) {
    char shownStored[1];
    char shownExcluded[1];
    const char a = static_cast<char>(stored);
    const char b = static_cast<char>(excluded);
    return comparableName({&a, 1}, shownStored) == comparableName({&b, 1}, shownExcluded);
  };
  // The counters are wider than a byte on purpose: an unsigned char is always <= 0xFF, so the loop
  // would never end.
  for (unsigned first = 0x80; first <= 0xFF; ++first) {
    for (unsigned second = 0x80; second <= 0xFF; ++second) {
      const auto a = static_cast<unsigned char>(first);
      const auto b = static_cast<unsigned char>(second);
      const bool paired = std::any_of(std::begin(kPairs), std::end(kPairs), [&](const auto& p) {
        return (p.first == a && p.second == b) || (p.first == b && p.second == a);
      });
      // Of the 128 * 128 = 16384 combinations, 144 must match: 128 bytes with themselves, and the
      // 8 pairs in both directions. The message prints the unsigned counters, since the byte
      // variables would show as characters.
      EXPECT_EQ(matches(a, b), a == b || paired) << std::hex << first << " " << second;
    }
  }
}

}  // namespace
}  // namespace brimlow

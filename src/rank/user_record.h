// Records of the BBS user file and the eligibility test.
//
// The user file is a plain sequence of records with no header; record 1 is
// the SysOp's. Which bytes the program reads, and where, is the layout of
// the run's format (rank/user_layout.h); every other byte belongs to the
// BBS. The 158-byte record of QuickBBS 2.x:
//
//   offset  width  field
//        0      1  name length, 0 to 35 (larger values are taken as 35)
//        1     35  name characters, code page 437, no terminator
//      119      1  attributes; bit 0 marks a deleted user
//      120      4  flag sets 1 to 4, one flag per bit
//      128      2  messages posted               (Posters)
//      132      2  security level
//      134      2  number of calls               (Callers)
//      136      2  files uploaded                (File uploaders)
//      138      2  files downloaded              (File downloaders)
//      140      2  kilobytes uploaded            (Uploaders)
//      142      2  kilobytes downloaded          (Downloaders)
#ifndef BRIMLOW_RANK_USER_RECORD_H
#define BRIMLOW_RANK_USER_RECORD_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/run_settings.h"
#include "rank/user_layout.h"

namespace brimlow {

inline constexpr std::size_t kUserRecordSize = kShortRecordSize;
inline constexpr std::size_t kMaxNameLength = 35;

// The statistics (UserStatistics, config/rankings.h) with the fields that
// decide who is ranked and how they are shown.
struct UserRecord : UserStatistics {
  std::uint8_t nameLength = 0;  // as stored, may exceed 35
  std::array<std::uint8_t, kMaxNameLength> name{};
  // The handle (alias) in the same form; length 0 where the format has none.
  std::uint8_t handleLength = 0;
  std::array<std::uint8_t, kMaxNameLength> handle{};
  std::uint8_t attributes = 0;
  bool hidden = false;   // hidden from the user list (RA1, RA2)
  bool noTops = false;   // ProBoard's "No Tops", set by the ranking
  std::array<std::uint8_t, 4> flags{};
  std::uint16_t securityLevel = 0;
};

// The three rankings a run without a COLUMNS line shows, left to right.
inline constexpr std::array<RankCategory, 3> kRankCategories = {
    RankCategory::Callers, RankCategory::Downloaders, RankCategory::Uploaders};

constexpr std::size_t indexOf(RankCategory category) {
  return static_cast<std::size_t>(category);
}

// Decodes the layout's fields from the layout's record size of bytes.
UserRecord decodeUserRecord(const std::uint8_t* bytes, const UserLayout& layout);

// Decodes the fields above from the 158 bytes of one record.
UserRecord decodeUserRecord(const std::uint8_t (&bytes)[kUserRecordSize]);

// The category's statistic: the field of its row in the rankings' table.
inline std::uint32_t statisticOf(const UserRecord& user, RankCategory category) {
  return user.*factsOf(category).field;
}

// The characters the rankings show for the user: the handle under NAMES
// ALIAS when it is not empty (its length byte above 0 and not all blanks),
// else the name; at most 35 characters, whatever the length byte says.
std::string_view shownName(const UserRecord& user, const RunSettings& settings);

// True when the user's handle may stand for the name: NAMES ALIAS is set
// and the handle holds a character other than a blank or a control byte.
bool showsHandle(const UserRecord& user, const RunSettings& settings);

// What leaves a user out of every ranking, whatever the statistics.
enum class LeftOut {
  No,        // the statistic of each ranking decides
  ByRules,   // the SysOp without -S, deleted, the security level or the flags
  Hidden,    // marked hidden, and HIDDEN SHOW is not set
  NoTops,    // asked for no top lists (ProBoard's "No Tops")
  Excluded,  // an EXCLUDE line names the user (isExcluded)
};

// The first of the reasons above that holds for the record, tested in that
// order: it is record 1 and the SysOp is not included; it is marked
// deleted; its security level is below the minimum; it lacks a flag that
// one of the four masks requires; then hidden, No Tops, EXCLUDE.
// `recordNumber` counts the records of the file from 1.
LeftOut leftOutBy(const UserRecord& user, std::uint16_t recordNumber,
                  const RunSettings& settings);

// True when the user takes part in the category's ranking: nothing leaves
// the user out (leftOutBy) and the category's statistic is above zero.
bool isEligible(const UserRecord& user, std::uint16_t recordNumber,
                RankCategory category, const RunSettings& settings);

// True when an EXCLUDE line names the user: the record's name as the
// bulletins show it (the characters its length byte gives, at most 35),
// compared with each excluded name in the form of comparableName; under
// NAMES ALIAS its handle as well. Record 1 is no exception.
bool isExcluded(const UserRecord& user, const RunSettings& settings);

// Sets found[i] when excluded name i names the user, by the comparison of
// isExcluded, whether or not the user is eligible otherwise. `found` has
// one element per excluded name.
void markExcludedNames(const UserRecord& user, const RunSettings& settings,
                       std::vector<bool>& found);

}  // namespace brimlow

#endif

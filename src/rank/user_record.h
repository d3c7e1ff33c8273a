// Records of the BBS user file USERS.BBS and the eligibility test.
//
// The user file is a plain sequence of 158-byte records with no header;
// record 1 is the SysOp's. The program reads only these fields (numbers are
// little-endian); every other byte belongs to the BBS:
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

#include "config/run_settings.h"

namespace brimlow {

inline constexpr std::size_t kUserRecordSize = 158;
inline constexpr std::size_t kMaxNameLength = 35;

namespace user_field {
inline constexpr std::size_t kNameLength = 0;
inline constexpr std::size_t kName = 1;
inline constexpr std::size_t kAttributes = 119;
inline constexpr std::size_t kFlags = 120;
inline constexpr std::size_t kMessagesPosted = 128;
inline constexpr std::size_t kSecurityLevel = 132;
inline constexpr std::size_t kCalls = 134;
inline constexpr std::size_t kFilesUploaded = 136;
inline constexpr std::size_t kFilesDownloaded = 138;
inline constexpr std::size_t kUploadK = 140;
inline constexpr std::size_t kDownloadK = 142;
}  // namespace user_field

struct UserRecord {
  std::uint8_t nameLength = 0;  // as stored, may exceed 35
  std::array<std::uint8_t, kMaxNameLength> name{};
  std::uint8_t attributes = 0;
  std::array<std::uint8_t, 4> flags{};
  std::uint16_t securityLevel = 0;
  std::uint16_t messagesPosted = 0;
  std::uint16_t calls = 0;
  std::uint16_t filesUploaded = 0;
  std::uint16_t filesDownloaded = 0;
  std::uint16_t uploadK = 0;
  std::uint16_t downloadK = 0;
};

// The three rankings, in the order in which they run.
inline constexpr std::array<RankCategory, 3> kRankCategories = {
    RankCategory::Callers, RankCategory::Downloaders, RankCategory::Uploaders};

constexpr std::size_t indexOf(RankCategory category) {
  return static_cast<std::size_t>(category);
}

// Decodes the fields above from the 158 bytes of one record.
UserRecord decodeUserRecord(const std::uint8_t (&bytes)[kUserRecordSize]);

// The category's statistic: calls, kilobytes downloaded or uploaded,
// messages posted, files downloaded or uploaded.
std::uint16_t statisticOf(const UserRecord& user, RankCategory category);

// True when the user takes part in the category's ranking. A record is out
// when, tested in this order: it is record 1 and the SysOp is not included;
// it is marked deleted; its security level is below the minimum; it lacks a
// flag that one of the four masks requires; its statistic is zero; an
// EXCLUDE line names it (isExcluded).
// `recordNumber` counts the records of the file from 1.
bool isEligible(const UserRecord& user, std::uint16_t recordNumber,
                RankCategory category, const RunSettings& settings);

// True when an EXCLUDE line names the user: the record's name as the
// bulletins show it (the characters its length byte gives, at most 35),
// compared with each excluded name in the form of comparableName. Record 1
// is no exception.
bool isExcluded(const UserRecord& user, const RunSettings& settings);

}  // namespace brimlow

#endif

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

// What the scan does for every record is made part of it where the
// compiler allows: a call per record would cost as much as the rules.
#if defined(__GNUC__)
#define BRIMLOW_EVERY_RECORD [[gnu::always_inline]] inline
#else
#define BRIMLOW_EVERY_RECORD inline
#endif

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

// A record's bytes in its format's layout, read where they stand: a field
// is decoded when it is asked for, through the layout table, and nothing
// is copied. The passes read every record so, in the block it was read in,
// with the layout named where they read it (`kLayout`), so that every
// offset and width is a constant there; UserRecordBytes<> takes it at run
// time. The bytes must stay where they are while the view is used.
template <const UserLayout* kLayout>
inline constexpr bool kLayoutNamed = true;
template <>
inline constexpr bool kLayoutNamed<nullptr> = false;

template <const UserLayout* kLayout = nullptr>
class UserRecordBytes {
 public:
  constexpr explicit UserRecordBytes(const std::uint8_t* bytes)
    requires(kLayoutNamed<kLayout>)
      : bytes_(bytes), layout_(kLayout) {}
  constexpr UserRecordBytes(const std::uint8_t* bytes, const UserLayout& layout)
    requires(!kLayoutNamed<kLayout>)
      : bytes_(bytes), layout_(&layout) {}

  std::uint8_t attributes() const {
    return static_cast<std::uint8_t>(readUserField(bytes_, layout().attributes));
  }
  bool hidden() const { return (readUserField(bytes_, layout().hidden) & kHiddenBit) != 0; }
  // Flag sets 1 to 4, set 1 in the lowest byte.
  std::uint32_t flags() const { return readUserField(bytes_, layout().flags); }
  std::uint16_t securityLevel() const {
    return static_cast<std::uint16_t>(readUserField(bytes_, layout().securityLevel));
  }
  // The category's statistic (statisticOf).
  std::uint32_t statistic(RankCategory category) const {
    return readUserField(bytes_, statisticField(layout(), category));
  }
  // The characters the name's and the handle's length bytes give, at most
  // 35 of them; the handle is empty where the format has none.
  std::string_view name() const { return countedText(layout().name); }
  std::string_view handle() const { return countedText(layout().handle); }

 private:
  constexpr const UserLayout& layout() const {
    if constexpr (kLayoutNamed<kLayout>) {
      return *kLayout;
    } else {
      return *layout_;
    }
  }
  std::string_view countedText(UserField field) const {
    if (!field.present()) return {};
    const std::uint8_t length = bytes_[field.offset];
    return {reinterpret_cast<const char*>(bytes_ + field.offset + 1),
            length < kMaxNameLength ? length : kMaxNameLength};
  }

  const std::uint8_t* bytes_;
  const UserLayout* layout_;
};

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
// The same of a record's name and handle as UserRecordBytes gives them.
inline std::string_view shownName(std::string_view name, std::string_view handle,
                                  const RunSettings& settings);

// True when the user's handle may stand for the name: NAMES ALIAS is set
// and the handle holds a character other than a blank or a control byte.
bool showsHandle(const UserRecord& user, const RunSettings& settings);
bool showsHandle(std::string_view handle, const RunSettings& settings);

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
bool isExcluded(std::string_view name, std::string_view handle,
                const RunSettings& settings);

// Sets found[i] when excluded name i names the user, by the comparison of
// isExcluded, whether or not the user is eligible otherwise. `found` has
// one element per excluded name.
void markExcludedNames(const UserRecord& user, const RunSettings& settings,
                       std::vector<bool>& found);
void markExcludedNames(std::string_view name, std::string_view handle,
                       const RunSettings& settings, std::vector<bool>& found);

inline std::string_view shownName(std::string_view name, std::string_view handle,
                                  const RunSettings& settings) {
  return settings.showAliases && showsHandle(handle, settings) ? handle : name;
}

// The settings' rules for the records of a whole file, in the form that is
// tested quickest: the four flag masks as one number, set 1 in the lowest
// byte as UserRecordBytes::flags() has the flag sets.
struct EligibilityRules {
  explicit EligibilityRules(const RunSettings& runSettings);

  const RunSettings& settings;
  bool includeSysOp;
  std::uint16_t minimumSecurity;
  std::uint32_t flagMask;
  bool showHidden;
  bool excludes;  // EXCLUDE lines name users
};

// leftOutBy of a record that `Record` reads (UserRecordBytes, or a decoded
// UserRecord's fields): the one place that says in which order the rules
// leave a user out. `noTops` is ProBoard's "No Tops" of the record.
template <typename Record>
BRIMLOW_EVERY_RECORD LeftOut leftOutByRules(const Record& user, std::uint32_t recordNumber, bool noTops,
                       const EligibilityRules& rules) {
  if (!rules.includeSysOp && recordNumber == 1) return LeftOut::ByRules;
  if (user.attributes() & kDeletedBit) return LeftOut::ByRules;
  if (user.securityLevel() < rules.minimumSecurity) return LeftOut::ByRules;
  if ((user.flags() & rules.flagMask) != rules.flagMask) return LeftOut::ByRules;
  if (!rules.showHidden && user.hidden()) return LeftOut::Hidden;
  if (noTops) return LeftOut::NoTops;
  if (rules.excludes && isExcluded(user.name(), user.handle(), rules.settings)) {
    return LeftOut::Excluded;
  }
  return LeftOut::No;
}

}  // namespace brimlow

#endif

// The layouts of the user files the program reads, as data: one table of
// field offsets and widths per format. The ranking, the eligibility test and
// the name copy read every field through it. Numbers are little-endian and
// unsigned; a field of width 0 is not in that format's record.
//
//   field                   158-byte record   1016-byte record
//   name (length, chars)         0, 36             0, 36
//   handle (length, chars)         -             266, 36
//   attributes (bit 0 deleted)   119, 1           434, 1
//   hidden (bit 3)           151, 1 (RA1 only)    435, 1
//   flag sets 1 to 4             120, 4           436, 4
//   messages posted              128, 2           448, 2
//   security level               132, 2           450, 2
//   calls                        134, 2           456, 4
//   files uploaded               136, 2           460, 4
//   files downloaded             138, 2           464, 4
//   kilobytes uploaded           140, 2           468, 4
//   kilobytes downloaded         142, 2           472, 4
//
// In QuickBBS's own 158-byte record byte 151 belongs to another field, so
// the hidden bit is read only for RemoteAccess 1.x.
#ifndef BRIMLOW_RANK_USER_LAYOUT_H
#define BRIMLOW_RANK_USER_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "config/run_settings.h"

namespace brimlow {

struct UserField {
  std::uint16_t offset = 0;
  std::uint16_t width = 0;  // 0: the format has no such field

  constexpr bool present() const { return width != 0; }
};

struct UserLayout {
  std::size_t recordSize;
  UserField name;      // a length byte, then up to 35 characters
  UserField handle;    // the same form
  UserField attributes;
  UserField hidden;    // the byte whose bit 3 hides the user
  UserField flags;
  UserField messagesPosted;
  UserField securityLevel;
  UserField calls;
  UserField filesUploaded;
  UserField filesDownloaded;
  UserField uploadK;
  UserField downloadK;
  // The most records a board of this format may hold, and the rank table's
  // and the index files' record sizes for it.
  std::uint32_t maxRecords;
  std::size_t rankEntrySize;
  std::size_t indexRecordSize;
  std::size_t indexStatisticWidth;  // bytes of the statistic in an index record
};

inline constexpr std::uint8_t kDeletedBit = 0x01;
inline constexpr std::uint8_t kHiddenBit = 0x08;

inline constexpr std::size_t kShortRecordSize = 158;
inline constexpr std::size_t kLongRecordSize = 1016;
inline constexpr std::size_t kLongestRecordSize = kLongRecordSize;

inline constexpr UserLayout kQuickBbsLayout = {
    kShortRecordSize, {0, 36}, {}, {119, 1}, {}, {120, 4}, {128, 2},
    {132, 2}, {134, 2}, {136, 2}, {138, 2}, {140, 2}, {142, 2},
    65535 / 6, 6, 38, 2};

inline constexpr UserLayout kRa1Layout = {
    kShortRecordSize, {0, 36}, {}, {119, 1}, {151, 1}, {120, 4}, {128, 2},
    {132, 2}, {134, 2}, {136, 2}, {138, 2}, {140, 2}, {142, 2},
    65535 / 6, 6, 38, 2};

inline constexpr UserLayout kRa2Layout = {
    kLongRecordSize, {0, 36}, {266, 36}, {434, 1}, {435, 1}, {436, 4},
    {448, 2}, {450, 2}, {456, 4}, {460, 4}, {464, 4}, {468, 4}, {472, 4},
    65535, 8, 40, 4};

constexpr const UserLayout& layoutOf(UserFileFormat format) {
  switch (format) {
    case UserFileFormat::QuickBbs:
      break;
    case UserFileFormat::Ra1:
      return kRa1Layout;
    case UserFileFormat::Ra2:
    case UserFileFormat::ProBoard:
      return kRa2Layout;
  }
  return kQuickBbsLayout;
}

// The field of the category's statistic.
constexpr UserField statisticField(const UserLayout& layout, RankCategory category) {
  switch (category) {
    case RankCategory::Callers:
      return layout.calls;
    case RankCategory::Downloaders:
      return layout.downloadK;
    case RankCategory::Uploaders:
      return layout.uploadK;
    case RankCategory::Posters:
      return layout.messagesPosted;
    case RankCategory::FilesDown:
      return layout.filesDownloaded;
    case RankCategory::FilesUp:
      return layout.filesUploaded;
  }
  return {};
}

// The unsigned little-endian number of the field's width (at most 4) at its
// offset, assembled byte by byte; 0 for a field the format lacks. Inline:
// the scan reads a few fields of every record, and with the layout known
// where it is called each read is a few loads.
constexpr std::uint32_t readUserField(const std::uint8_t* record, UserField field) {
  const std::uint8_t* p = record + field.offset;
  switch (field.width) {
    case 0:
      return 0;
    case 1:
      return p[0];
    case 2:
      return static_cast<std::uint32_t>(p[0] | p[1] << 8);
    case 4:
      return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) |
             static_cast<std::uint32_t>(p[3]) << 24;
    default:
      break;
  }
  std::uint32_t value = 0;
  for (std::size_t i = field.width; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

// Every number field lies within its record and has at most 4 bytes.
constexpr bool numbersFit(const UserLayout& layout) {
  const UserField numbers[] = {layout.attributes,     layout.hidden,
                               layout.flags,          layout.messagesPosted,
                               layout.securityLevel,  layout.calls,
                               layout.filesUploaded,  layout.filesDownloaded,
                               layout.uploadK,        layout.downloadK};
  for (const UserField& field : numbers) {
    if (field.width > 4 || field.offset + field.width > layout.recordSize) return false;
  }
  return layout.name.offset + layout.name.width <= layout.recordSize &&
         layout.handle.offset + layout.handle.width <= layout.recordSize;
}
static_assert(numbersFit(kQuickBbsLayout) && numbersFit(kRa1Layout) && numbersFit(kRa2Layout));

}  // namespace brimlow

#endif

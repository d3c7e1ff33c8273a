// The index files that carry each ranking from its pass to the bulletins.
//
// One file per bulletin column in the current directory, named after the
// column's ranking (CALLS.BLW, DNLDS.BLW, UPLDS.BLW without a COLUMNS
// line). Each is a plain sequence of records, first rank first, with no
// header; 38 bytes for the 158-byte user records, 40 for the 1016-byte
// ones, whose statistics have 32 bits:
//
//   offset  width  field
//        0   2 (4) statistic, little-endian
//    2 (4)     36  name: the user's name characters, blanks up to 35
//                  characters, then one NUL
//
// Name bytes are copied as they stand in the user file. The files are
// created (or emptied) by the passes, stay open through both bulletin
// writers and are closed and deleted at the end of a normal run; a run that
// ends early leaves them on disk.
//
// CALLS.BLW is the board's lock too: a run opens it (created or emptied,
// locked) before it opens the user file, whatever its columns, and holds
// it until its other index files are removed, so that one run at a time
// ranks a board and writes its bulletins. A run that finds it held ends
// with its open failure before it changes anything.
#ifndef BRIMLOW_RANK_INDEX_FILE_H
#define BRIMLOW_RANK_INDEX_FILE_H

#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/short_copy.h"
#include "rank/user_record.h"

namespace brimlow {

inline constexpr std::size_t kIndexRecordSize = 38;
inline constexpr std::size_t kIndexNameSize = 36;  // 35 characters and NUL

struct IndexRecord {
  std::uint32_t statistic = 0;
  std::array<char, kIndexNameSize> name{};
};

// The index file's name of a category (its row of the rankings' table).
constexpr const char* indexFileName(RankCategory category) {
  return factsOf(category).indexFileName;
}

// The largest index record of any format.
inline constexpr std::size_t kLongestIndexRecordSize = 40;

// The open index files of a run, by pass: first the three columns', left
// to right, then those of the rankings that only templates show, in the
// order of the rankings' table; with the ranking each shows and the layout
// their records have.
struct IndexFiles {
  std::array<std::unique_ptr<File>, kRankingCount> files;
  std::array<RankCategory, 3> columns = kRankCategories;
  std::vector<RankCategory> extra;  // never one of the columns
  UserFileFormat format = UserFileFormat::QuickBbs;
  // CALLS.BLW while no column's pass has taken it as its index file; it
  // then stays empty.
  std::unique_ptr<File> lock;

  File& at(std::size_t position) { return *files[position]; }
  std::size_t passes() const { return columns.size() + extra.size(); }
  RankCategory rankingAt(std::size_t pass) const {
    return pass < columns.size() ? columns[pass] : extra[pass - columns.size()];
  }
  // The file of the pass that ranks `ranking`; null when no pass does.
  File* fileOf(RankCategory ranking) {
    for (std::size_t pass = 0; pass < passes(); ++pass) {
      if (rankingAt(pass) == ranking) return files[pass].get();
    }
    return nullptr;
  }
};

// A record with the statistic and a name of 35 blanks and the NUL.
IndexRecord makeIndexRecord(std::uint32_t statistic);

// Copies the user's name characters into the name field from its first
// byte; at most 35 of them, whatever the name length byte says.
void copyIndexName(IndexRecord& record, const UserRecord& user);
// The same with the name the rankings show (shownName).
void copyIndexName(IndexRecord& record, const UserRecord& user,
                   const RunSettings& settings);

std::array<std::uint8_t, kIndexRecordSize> encodeIndexRecord(
    const IndexRecord& record);
IndexRecord decodeIndexRecord(const std::uint8_t (&bytes)[kIndexRecordSize]);

// The record in the format's layout (layoutOf(format).indexRecordSize
// bytes at `bytes`): the statistic in as many bytes as the layout gives
// it, the name field after it. Encoding a statistic too large for a
// 38-byte record keeps its low 16 bits; the 158-byte records hold no more.
void encodeIndexRecord(const IndexRecord& record, UserFileFormat format,
                       std::uint8_t* bytes);
IndexRecord decodeIndexRecord(const std::uint8_t* bytes, UserFileFormat format);

// Creates or empties the category's index file for reading and writing.
// Null after "Open failure on %s.\n" on `output` and its reason on
// `console`.
std::unique_ptr<File> createIndexFile(RankCategory category, FileSystem& files,
                                      Output& output, Console& console);

// The index file of the pass at `position` (rankingAt), for it to write:
// the board's lock for CALLS.BLW, else made by createIndexFile.
std::unique_ptr<File> takeIndexFile(IndexFiles& index, std::size_t position,
                                    FileSystem& files, Output& output, Console& console);

// Writes one record at the file's position. False after "Write Error on
// %s.\n" on `output` when the write fails or writes less than the record.
bool writeIndexRecord(File& file, RankCategory category,
                      const IndexRecord& record, Output& output,
                      UserFileFormat format = UserFileFormat::QuickBbs);

// Puts the statistic little-endian in `width` bytes (2 or 4) at `bytes`;
// returns where the name field follows.
inline std::uint8_t* putIndexStatistic(std::uint32_t statistic, std::size_t width,
                                       std::uint8_t* bytes) {
  bytes[0] = static_cast<std::uint8_t>(statistic & 0xFF);
  bytes[1] = static_cast<std::uint8_t>((statistic >> 8) & 0xFF);
  if (width == 4) {
    bytes[2] = static_cast<std::uint8_t>((statistic >> 16) & 0xFF);
    bytes[3] = static_cast<std::uint8_t>(statistic >> 24);
  }
  return bytes + width;
}
static_assert(kQuickBbsLayout.indexStatisticWidth == 2 && kRa1Layout.indexStatisticWidth == 2 &&
              kRa2Layout.indexStatisticWidth == 4);

// Writes the records of one index file in the format's layout, one after
// the other at the file's position: each is the record of a statistic and
// a name, its first 35 characters with blanks after them up to 35, then
// the NUL, as makeIndexRecord and copyIndexName make it. Each is made
// where the file's block holds it, where the file lets it (writeInPlace).
class IndexRecordWriter {
 public:
  IndexRecordWriter(File& file, RankCategory category, Output& output,
                    UserFileFormat format)
      : file_(file),
        category_(category),
        output_(output),
        size_(layoutOf(format).indexRecordSize),
        statisticWidth_(layoutOf(format).indexStatisticWidth) {}

  // False after "Write Error on %s.\n" on `output` when the write fails or
  // writes less than the record.
  bool write(std::uint32_t statistic, std::string_view name) {
    std::uint8_t* const room = file_.writeInPlace(size_);
    if (room == nullptr) return writeThrough(statistic, name);
    put(room, statistic, name);
    return true;
  }

 private:
  void put(std::uint8_t* bytes, std::uint32_t statistic, std::string_view name) const {
    std::uint8_t* field = putIndexStatistic(statistic, statisticWidth_, bytes);
    std::memset(field, ' ', kMaxNameLength);
    copyShort(field, name.data(), name.size() < kMaxNameLength ? name.size() : kMaxNameLength);
    field[kMaxNameLength] = '\0';
  }
  bool writeThrough(std::uint32_t statistic, std::string_view name);

  File& file_;
  const RankCategory category_;
  Output& output_;
  const std::size_t size_;
  const std::size_t statisticWidth_;
};

// What readNextIndexRecord found.
enum class IndexRead {
  Record,  // the next whole record
  End,     // the end of the file, or a damaged file's partial last record
  Failed,  // the read failed; "Read Error on %s.\n" is written
};

// Reads the record at the file's position into `record`.
IndexRead readNextIndexRecord(File& file, RankCategory category,
                              IndexRecord& record, Output& output,
                              UserFileFormat format = UserFileFormat::QuickBbs);

// Reads the next records at the file's position where they stand
// (File::readRecords), up to `most` of them: Record with `count` of them
// at `records`, in the file's block or in `spare`; End and Failed as
// readNextIndexRecord finds them. The records stay where they are until
// the next call on the file.
using IndexRecordSpare = std::uint8_t[kLongestIndexRecordSize];
IndexRead readIndexRecords(File& file, RankCategory category, UserFileFormat format,
                           std::size_t most, IndexRecordSpare& spare,
                           const std::uint8_t*& records, std::size_t& count,
                           Output& output);

// The statistic of the index record at `bytes`, little-endian in `width`
// bytes (2 or 4); its name field follows it.
inline std::uint32_t indexStatisticOf(const std::uint8_t* bytes, std::size_t width) {
  std::uint32_t statistic = static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8);
  if (width == 4) {
    statistic |= static_cast<std::uint32_t>(bytes[2]) << 16 |
                 static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  return statistic;
}

// Writes out what the file holds back; false after "Write Error on %s.\n".
bool finishIndexFile(File& file, RankCategory category, Output& output);

// Removes the board's lock where no pass took it as its index file, as a
// run that ends early leaves its index files: it holds nothing worth
// keeping. The lock goes with it.
void letGoOfTheBoard(IndexFiles& index);

// Deletes the files in the order of the passes, each while it is still open
// and locked, and closes it, CALLS.BLW last (the board's lock, which is
// let go with it). Failures are not reported.
void closeAndDeleteIndexFiles(IndexFiles& index);

}  // namespace brimlow

#endif

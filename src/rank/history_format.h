// The history file's format: the board's snapshots, as the program writes
// them, the same bytes on every host.
//
// Every number is unsigned little-endian unless said otherwise, written and
// read byte by byte. A "varint" is an unsigned number in groups of 7 bits,
// the lowest group first, each byte's bit 7 set when another byte follows
// (at most 5 bytes for 32 bits, 10 for 64).
//
//   header, 28 bytes
//      0  16  "BRIMLOW HISTORY" and the byte 1A hex (DOS's end of text)
//     16   2  format version: 1
//     18   2  the board's record size: 158 or 1016
//     20   4  number of snapshots N, 1 or more
//     24   4  CRC-32 of bytes 0 to 23
//   directory, N entries of 16 bytes, oldest snapshot first, then the
//   CRC-32 of the N x 16 bytes
//      0   8  the snapshot's date: seconds since 1970-01-01 00:00 UTC,
//             signed (two's complement)
//      8   4  its number of records, at most 65535
//     12   4  the length of its part in bytes, the part's CRC-32 included
//   N parts, in the directory's order, one after the other to the end of
//   the file, each:
//          varint  number of records
//          varint  number of removals
//          varint  number of changes
//                  the removals, by increasing position
//                  the changes, by increasing position
//               4  CRC-32 of the part's bytes before it
//
// Each part holds its snapshot as changes to the snapshot before it; the
// first part's are changes to an empty one. Records are numbered by their
// position in the user file from 0. First the removals take runs of
// records out of the snapshot before, as a packed user file has them, and
// the records after each run move up; a number of records below what is
// left then drops the records beyond it; every position from what is left
// up to this snapshot's number is new, has a change that gives its key,
// and its statistics count from 0. A removal:
//
//          varint  records kept since the run before (for the first
//                  removal: its position), in the snapshot before's
//                  positions
//          varint  records in the run taken out, 1 or more
//
// A change, at a position of this snapshot:
//
//          varint  positions left unchanged since the change before (for
//                  the first change: its position)
//               1  what changes: bit i (0 to 5) statistic i, bit 6 the
//                  key; bit 7 is 0, and at least one bit is set
//                  the key, when bit 6 is set:
//               1    the name's length, 0 to 35
//                    the name's bytes: the name as EXCLUDE compares it
//                    (control bytes as blanks, no blank at either end,
//                    the ASCII letters in capitals; code page 437)
//               2    1016-byte boards only: the first-call date, as days
//                    since 1980-01-01; FFFF hex when it cannot be read
//          varints for each statistic whose bit is set, from bit 0 up:
//                  the new value minus the old, zigzag-coded (0, -1, 1,
//                  -2, 2 ... as 0, 1, 2, 3, 4 ...)
//
// The statistics, 32-bit each: 0 calls, 1 kilobytes downloaded,
// 2 kilobytes uploaded, 3 messages posted, 4 files downloaded, 5 files
// uploaded. CRC-32 is the one of zip and PNG (polynomial 04C11DB7 hex,
// bits reflected, starting from and finished by FFFFFFFF hex).
#ifndef BRIMLOW_RANK_HISTORY_FORMAT_H
#define BRIMLOW_RANK_HISTORY_FORMAT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brimlow {

inline constexpr std::uint8_t kHistoryMagic[16] = {
    'B', 'R', 'I', 'M', 'L', 'O', 'W', ' ', 'H', 'I', 'S', 'T', 'O', 'R', 'Y', 0x1A};
inline constexpr std::uint16_t kHistoryVersion = 1;
inline constexpr std::size_t kHistoryHeaderSize = 28;
inline constexpr std::size_t kDirectoryEntrySize = 16;
inline constexpr std::size_t kCheckValueSize = 4;
inline constexpr std::uint32_t kMaxSnapshotRecords = 65535;

inline constexpr std::size_t kStatisticCount = 6;
inline constexpr std::uint8_t kKeyChanges = 0x40;
inline constexpr std::uint8_t kStatisticChanges = 0x3F;

// The key's parts: the name's length byte and up to 35 bytes, and the
// first-call day of the 1016-byte records.
inline constexpr std::size_t kMaxKeyNameLength = 35;
inline constexpr std::size_t kKeyDaySize = 2;
inline constexpr std::size_t kMaxKeySize = 1 + kMaxKeyNameLength + kKeyDaySize;
inline constexpr std::uint16_t kUnreadableDay = 0xFFFF;

// The six statistics of a record, in the format's order (that of
// RankCategory).
using Statistics = std::array<std::uint32_t, kStatisticCount>;

// A key as the format writes it: the name's length byte, the name, and for
// the 1016-byte records the first-call day.
struct HistoryKey {
  std::array<std::uint8_t, kMaxKeySize> bytes{};
  std::uint8_t size = 1;  // an empty name alone

  std::uint8_t nameLength() const { return bytes[0]; }
};

inline bool operator==(const HistoryKey& a, const HistoryKey& b) {
  for (std::size_t i = 0; i < a.size; ++i) {
    if (i >= b.size || a.bytes[i] != b.bytes[i]) return false;
  }
  return a.size == b.size;
}

// The key's size for a board's record size: the name's, plus the day's
// bytes for 1016-byte records.
std::size_t keyDayBytes(std::size_t recordSize);

// The first-call day of a key of a 1016-byte board; kUnreadableDay for
// the others.
std::uint16_t keyDay(const std::uint8_t* key, std::size_t size, std::size_t recordSize);

// CRC-32 over `size` bytes, continuing from `crc` (0 to start); the
// result is the check value of all the bytes so far.
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// Little-endian numbers, byte by byte.
inline void putLittleEndian(std::uint8_t* out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}
inline std::uint64_t getLittleEndian(const std::uint8_t* in, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | in[i];
  return value;
}

void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t value);
inline std::uint64_t zigzag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
inline std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// The three counts that open a part.
std::vector<std::uint8_t> encodePartLead(std::uint32_t records, std::uint32_t removals,
                                         std::uint32_t changes);

// One snapshot's entry of the directory.
struct SnapshotEntry {
  std::int64_t date = 0;
  std::uint32_t records = 0;
  std::uint32_t partLength = 0;  // its CRC-32 included
};

// The header and the directory, with their check values, as they stand
// at the file's start.
std::vector<std::uint8_t> encodeHistoryHead(std::uint16_t recordSize,
                                            const std::vector<SnapshotEntry>& snapshots);

// The changes of one part, gathered by increasing position.
class PartEncoder {
 public:
  // A change at `position` (larger than the last one's): the key when
  // `key` is given, and the statistics that differ between `before` and
  // `after`. Nothing when nothing changes and no key is given.
  void change(std::uint32_t position, const std::uint8_t* key, std::size_t keySize,
              const Statistics& before, const Statistics& after);

  const std::vector<std::uint8_t>& changes() const { return changes_; }
  std::uint32_t changeCount() const { return changeCount_; }

  // Forgets the change bytes gathered so far, once the caller has written
  // them, but not where the last change was: a long part is written in
  // pieces so.
  void releaseChanges() { changes_.clear(); }

 private:
  std::vector<std::uint8_t> changes_;
  std::uint32_t changeCount_ = 0;
  std::int64_t lastPosition_ = -1;
};

// A snapshot as the part that holds it as changes to the snapshot before,
// taken record by record in file order. A record that bears the key of the
// record the snapshot before has at its place keeps that place; one that
// bears the key of a record a little further on (at most kLookAhead) has
// the records between removed, as a packed user file has them, when the
// record after that one bears the next record's key as well (or either is
// the last); any other takes the place's record as a changed key, or is new
// beyond the snapshot before's records. What the snapshot before has
// beyond the last record taken is dropped. A record is placed once the
// next one is known, the last one by finish().
class SnapshotDiff {
 public:
  static constexpr std::uint32_t kLookAhead = 256;

  explicit SnapshotDiff(std::uint32_t previousRecords = 0) : previous_(previousRecords) {}

  // The next record, its key and statistics, and a number of the caller's
  // that comes back with the key (the program's number for it): `bears(i,
  // tag, key)` tells whether record i of the snapshot before bears that
  // key, `statisticsAt(i)` gives its statistics.
  template <typename Bears, typename StatisticsAt>
  void take(const HistoryKey& key, std::uint32_t tag, const Statistics& now, Bears bears,
            StatisticsAt statisticsAt) {
    if (pending_) place(&key, tag, bears, statisticsAt);
    pendingKey_ = key;
    pendingTag_ = tag;
    pendingStatistics_ = now;
    pending_ = true;
  }

  // Places the last record taken.
  template <typename Bears, typename StatisticsAt>
  void finish(Bears bears, StatisticsAt statisticsAt) {
    if (pending_) place(nullptr, 0, bears, statisticsAt);
    pending_ = false;
  }

  // The records placed.
  std::uint32_t records() const { return taken_; }

  // The part in three pieces, for writing it without a copy: the lead
  // (the counts and the removals), the changes, the check value.
  std::vector<std::uint8_t> lead() const;
  const std::vector<std::uint8_t>& changes() const { return changes_.changes(); }
  std::uint32_t checkValue() const;
  std::uint32_t partLength() const;

  // The whole part.
  std::vector<std::uint8_t> part() const;

 private:
  // Places the record taken last, `next` (null for none) being the one
  // after it.
  template <typename Bears, typename StatisticsAt>
  void place(const HistoryKey* next, std::uint32_t nextTag, Bears bears,
             StatisticsAt statisticsAt) {
    const std::uint32_t position = taken_++;
    for (std::uint32_t i = next_; i < previous_ && i - next_ <= kLookAhead; ++i) {
      if (!bears(i, pendingTag_, pendingKey_)) continue;
      if (i > next_) {
        const bool confirmed =
            next == nullptr || i + 1 >= previous_ || bears(i + 1, nextTag, *next);
        if (!confirmed) continue;
        remove(i - next_);
      }
      changes_.change(position, nullptr, 0, statisticsAt(i), pendingStatistics_);
      next_ = i + 1;
      return;
    }
    const std::uint8_t* key = pendingKey_.bytes.data();
    if (next_ < previous_) {
      changes_.change(position, key, pendingKey_.size, statisticsAt(next_), pendingStatistics_);
      ++next_;
    } else {
      changes_.change(position, key, pendingKey_.size, Statistics{}, pendingStatistics_);
    }
  }

  // Takes out the `count` records from the snapshot before's next one.
  void remove(std::uint32_t count);

  std::uint32_t previous_;
  std::uint32_t next_ = 0;   // the snapshot before's next record
  std::uint32_t taken_ = 0;
  bool pending_ = false;
  HistoryKey pendingKey_;
  std::uint32_t pendingTag_ = 0;
  Statistics pendingStatistics_{};
  std::vector<std::uint8_t> removals_;
  std::uint32_t removalCount_ = 0;
  std::uint32_t keptFrom_ = 0;  // the record after the last run removed
  PartEncoder changes_;
};

// Why a file cannot be read as a history.
enum class HistoryProblem {
  None,
  NotAHistory,      // its first bytes are not the header's name
  UnknownVersion,   // a format version this release does not know
  OtherRecordSize,  // a history of the other record size
  Cut,              // shorter than its directory says; an empty file too
  Damaged,          // a check value or the structure does not hold
  ReadFailed,       // the host failed a read
};

struct HistoryFailure {
  HistoryProblem problem = HistoryProblem::None;
  std::uint32_t found = 0;  // the version or the record size found
};

// The reason as the note `NAME: REASON.` shows it, without the full stop,
// for a board of `recordSize`-byte records.
std::string describeHistoryFailure(const HistoryFailure& failure,
                                   std::size_t recordSize);

}  // namespace brimlow

#endif

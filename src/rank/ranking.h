// The three ranking passes: from USERS.BBS to the three index files.
//
// The user file is opened read-only and measured; one table of 6-byte
// RankEntry (at most 10922 of them, one block of at most 65535 bytes) is
// reserved for all passes. Each pass reads the file's whole records in
// order, keeps the statistic and offset of every eligible user, sorts them
// largest first (equal statistics keep file order), and writes the index
// file, fetching each name by a positioned read of the user's record. Names
// are never held in memory.
#ifndef BRIMLOW_RANK_RANKING_H
#define BRIMLOW_RANK_RANKING_H

#include <array>
#include <cstdint>
#include <memory>

#include "config/run_settings.h"
#include "platform/host.h"
#include "rank/index_file.h"
#include "rank/user_record.h"

namespace brimlow {

inline constexpr std::uint32_t kMaxRankEntries = 65535 / 6;  // 10922

// One sort entry: the statistic from the scan and the record's byte offset
// in the user file. The offset is kept as two 16-bit halves so that the
// entry is 6 bytes without any packing.
struct RankEntry {
  std::uint16_t statistic = 0;
  std::uint16_t offsetLow = 0;
  std::uint16_t offsetHigh = 0;

  std::uint32_t offset() const {
    return static_cast<std::uint32_t>(offsetLow) |
           (static_cast<std::uint32_t>(offsetHigh) << 16);
  }
  void setOffset(std::uint32_t offset) {
    offsetLow = static_cast<std::uint16_t>(offset & 0xFFFF);
    offsetHigh = static_cast<std::uint16_t>(offset >> 16);
  }
};
static_assert(sizeof(RankEntry) == 6);

// -1 when `a` has the larger statistic (it goes first), 1 when the smaller,
// 0 when they are equal.
int compareRankEntries(const RankEntry& a, const RankEntry& b);

// What the ranking leaves for the rest of the run.
struct Ranking {
  std::unique_ptr<File> userFile;  // open, read-only
  std::unique_ptr<std::byte[]> tableStorage;
  RankEntry* table = nullptr;
  std::uint32_t tableSize = 0;  // whole records of the user file
  std::array<std::uint16_t, 3> entryCount = {0, 0, 0};
  IndexFiles index;             // open and written
};

// Opens the user file named in `storage.userFileName`. False after "Open
// failure on %s.\n".
bool openUserFile(Ranking& ranking, Host& host, const WorkingStorage& storage);

// Measures the user file, reports the record count, reserves the table and
// reports its size. False after "Can't allocate enough memory.\n" (no whole
// record, more than 10922, or no memory) or a read error.
bool sizeRankTable(Ranking& ranking, const RunSettings& settings, Host& host,
                   WorkingStorage& storage);

// One pass: reading, sorting, writing the index, with the console line.
bool runRankingPass(RankCategory category, Ranking& ranking,
                    const RunSettings& settings, Host& host,
                    WorkingStorage& storage);

// Opens the user file, sizes the table and runs the three passes. True with
// the user file and the three index files open; false after the message of
// the failure on standard output.
bool runRanking(Ranking& ranking, const RunSettings& settings, Host& host,
                WorkingStorage& storage);

}  // namespace brimlow

#endif

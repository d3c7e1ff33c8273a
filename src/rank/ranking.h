// The ranking passes: from the user file to the index files, one pass for
// each of the bulletin's three columns and then one for each ranking that
// only the templates show (IndexFiles::extra, set before the run).
//
// The user file is opened read-only and measured. Without a usable FORMAT
// line its length, and where that fits both record sizes or neither its
// name length bytes, decide the format; a FORMAT line whose record size
// does not fit the file while the other does is refused. One rank table is
// reserved for all passes: 6-byte RankEntry for the 158-byte records (at
// most 10922 of them, one block of at most 65535 bytes), 8-byte
// WideRankEntry for the 1016-byte records (at most 65535). For the
// 1016-byte records ProBoard's USERSPB.BBS beside the user file is read
// once, before the first pass, for the users who want no top lists, with
// the user file alongside it: that reading keeps the first column's
// entries, so the board is read once per column all the same. A
// USERSPB.BBS that stands there must be read whole and match the user
// file, and FORMAT PROBOARD requires one: otherwise the run ends, so that
// no user who asked for no top lists is ever published. Each
// pass, one per bulletin column from left to right and then the
// templates' rankings in the order of the rankings' table, reads the file's whole
// records in order, keeps the statistic and offset of every eligible user,
// sorts them largest first (equal statistics keep file order), and writes
// the column's index file, fetching each name by a positioned read of the
// user's record. Names are never held in memory.
#ifndef BRIMLOW_RANK_RANKING_H
#define BRIMLOW_RANK_RANKING_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The sort entry of the 1016-byte records: a 32-bit statistic and offset.
struct WideRankEntry {
  std::uint32_t statistic = 0;
  std::uint32_t offsetValue = 0;

  std::uint32_t offset() const { return offsetValue; }
  void setOffset(std::uint32_t offset) { offsetValue = offset; }
};
static_assert(sizeof(WideRankEntry) == 8);
static_assert(sizeof(RankEntry) == kQuickBbsLayout.rankEntrySize &&
              sizeof(RankEntry) == kRa1Layout.rankEntrySize &&
              sizeof(WideRankEntry) == kRa2Layout.rankEntrySize);

// -1 when `a` has the larger statistic (it goes first), 1 when the smaller,
// 0 when they are equal.
int compareRankEntries(const RankEntry& a, const RankEntry& b);
int compareRankEntries(const WideRankEntry& a, const WideRankEntry& b);

// Sorts a pass's entries largest statistic first, entries of equal
// statistics in file order (the order they have), as std::stable_sort by
// compareRankEntries sorts them. The 16-bit statistics are sorted by
// their two bytes, the low one first, each a counting pass into a second
// table as large and back, which costs a tenth of comparing them; where
// that table cannot be had, and for the 32-bit statistics, by the
// comparisons of std::stable_sort.
void sortRankEntries(RankEntry* table, std::size_t entries);
void sortRankEntries(WideRankEntry* table, std::size_t entries);

// The size of a ProBoard USERSPB.BBS record, and where its "No Tops" flag
// (bit 1 of the 32-bit flag word) stands.
inline constexpr std::size_t kProBoardRecordSize = 711;
inline constexpr std::size_t kProBoardFlags = 172;
inline constexpr std::uint32_t kProBoardNoTops = 0x02;

// What the ranking leaves for the rest of the run.
struct Ranking {
  std::unique_ptr<File> userFile;  // open, read-only
  std::unique_ptr<std::byte[]> tableStorage;
  RankEntry* table = nullptr;          // the 158-byte records'
  WideRankEntry* wideTable = nullptr;  // the 1016-byte records'
  std::uint32_t tableSize = 0;  // whole records of the user file
  std::array<std::uint16_t, kRankingCount> entryCount{};  // by pass
  IndexFiles index;             // open and written
  // Per record: ProBoard's "No Tops" is set. Empty when no USERSPB.BBS is
  // used.
  std::vector<bool> noTops;
  // Per EXCLUDE name: a record of the file bears it.
  std::vector<bool> excludedFound;
  // The first column's entries were kept while USERSPB.BBS was read.
  bool firstPassRead = false;
  // USERSPB.BBS beside a user file of 1016-byte records, open until it is
  // read; why its open gave none otherwise (NoFile: none stands there).
  std::unique_ptr<File> proBoardFile;
  OpenFailure proBoardFailure;
  // The users whom every other rule lets in, with a figure above 0 in a
  // column, counted under the first of hidden, No Tops, EXCLUDE that
  // leaves them out (kLeftOutReasons), in the first column's reading.
  std::array<std::uint32_t, 3> leftOutCounts = {0, 0, 0};
};

// The reasons the left-out counts are kept for, in the order of the counts
// and of their notes.
inline constexpr LeftOut kLeftOutReasons[] = {LeftOut::Hidden, LeftOut::NoTops,
                                              LeftOut::Excluded};

// Opens the user file named in `storage.userFileName`. False after "Open
// failure on %s.\n".
bool openUserFile(Ranking& ranking, const RunSettings& settings, Host& host,
                  WorkingStorage& storage);

// The name (the user file's or the ProBoard file's) of the file that
// `dosName` reaches, or null: a file the run writes must never take their
// place.
const char* userFileReachedBy(FileSystem& files, std::string_view dosName,
                              const WorkingStorage& storage);

// The name USERSPB.BBS in the directory of the user file named `userFile`
// (DOS form: after its last backslash, slash or drive colon).
std::string proBoardFileNameBeside(std::string_view userFile);

// Measures the user file and settles its format in `settings` (with
// HIDDEN SHOW and NAMES ALIAS when the file decides it), names its ProBoard
// file in `storage.proBoardFileName` (1016-byte records only; empty
// otherwise), reports the record count and the user-file notes, reserves
// the table, reads USERSPB.BBS and reports the table's size. False after
// the message of a FORMAT that does not fit the file, "Can't allocate
// enough memory.\n" (no whole record, more than the format's limit, or no
// memory), a failure of USERSPB.BBS or a read error.
bool sizeRankTable(Ranking& ranking, RunSettings& settings, Host& host,
                   WorkingStorage& storage);

// One pass, the ranking of the pass at `position` (index.rankingAt):
// reading, sorting, writing the index, with the console line; the last
// pass's line is followed by an empty one.
bool runRankingPass(std::size_t position, Ranking& ranking,
                    const RunSettings& settings, Host& host,
                    WorkingStorage& storage);

// Takes the board's lock, opens the user file, sizes the table and runs
// the passes (the three columns', then those of ranking.index.extra),
// then notes each EXCLUDE name that no record bears and the users left
// out as hidden, No Tops or by EXCLUDE. True with the user file and every
// pass's index file open; false after the message of the failure on
// standard output, the lock let go unless a pass made it its index file.
// `settings` gets the user file's format when the file decides it.
bool runRanking(Ranking& ranking, RunSettings& settings, Host& host,
                WorkingStorage& storage);

}  // namespace brimlow

#endif

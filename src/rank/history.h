// The board's history: the snapshots of the user file that earlier runs
// took, and the growth of every user's statistics within a period.
//
// One run uses a History in three steps:
//
//   1. read(): before the sizing line, the whole file is read and checked
//      (rank/history_format.h has its format) and its snapshots are
//      replayed in file order, keeping one state of the records and, for a
//      period, what the growth needs; a file that cannot be read as a
//      history gives its failure(). A run that finds no history skips
//      read() and starts one.
//   2. beginToday() and takeTodaysRecord() for every record of the user
//      file in file order (the first ranking pass's reading): the record
//      becomes part of the run's own snapshot, and its growth is settled;
//      applyGrowth() then gives it, in that pass and in the later ones.
//   3. write(): as the run's last output, the history written whole with
//      the run's snapshot added after all the others.
//
// Growth counts from the baseline, the last snapshot in file order dated
// at or before the period's start (without one, the first snapshot not
// dated after the run; the history then reaches back to that date only),
// through every later snapshot to the run's own reading. A snapshot dated
// after the run's time is kept and written back, but left out of the
// growth. Between two snapshots a statistic grows by the difference, or,
// where it went down (a reset, a 16-bit counter that wrapped), by its new
// value: a drop counts from zero, never below. A user is found in each
// snapshot by the key (rank/history_key.h); records of one key are matched
// in file order, the first with the first. A user the baseline lacks
// counts from zero when the record that first holds them lies at or beyond
// the baseline's number of records, or, on a 1016-byte board, when they
// first called on or after the period's first day; any other (renamed, a
// record used again) counts from the first snapshot that holds them, which
// gives none to a user whom only the run's own reading holds. A user
// missing from some snapshots grows between those that hold them. Growth
// beyond 4294967295 stays at 4294967295.
//
// Writing keeps the last snapshot dated at least 400 days before the run
// and all that follow it; the older ones are folded into it, which then
// becomes the first part.
//
// Memory: one state of the records (a key number and six statistics per
// record) and the keys, each stored once; with a period also the growth
// and the value last seen of each user since the baseline and a number per
// record. The snapshots are read as a stream of 64 KiB, never held whole.
#ifndef BRIMLOW_RANK_HISTORY_H
#define BRIMLOW_RANK_HISTORY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "rank/history_format.h"
#include "rank/period.h"
#include "rank/user_record.h"

namespace brimlow {

// Snapshots dated this long before the run are no longer needed, but for
// the last of them, which is the baseline of the longest period.
inline constexpr std::int64_t kHistoryKeptSeconds = 400 * 86400;

// What the run is and wants of the history.
struct HistoryPlan {
  std::size_t recordSize = kShortRecordSize;  // the board's: 158 or 1016
  std::int64_t now = 0;      // the run's own time, its snapshot's date
  bool ranksPeriod = false;  // growth is wanted, from `start`
  PeriodStart start;
};

class History {
 public:
  explicit History(const HistoryPlan& plan);
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Reads and checks the whole history from `file` (by positioned reads;
  // the file is not changed). False, with failure() saying why, when it is
  // not a history this run can use: then nothing of it may be used or
  // written. Called once at most, before beginToday().
  bool read(File& file);
  const HistoryFailure& failure() const { return failure_; }

  // What the notes tell, once read() succeeded or was skipped.
  std::size_t snapshotCount() const { return directory_.size(); }
  // With a period: a baseline exists, so growth can be told (false on the
  // first run, and when every snapshot is dated after the run).
  bool hasBaseline() const { return baseline_ != kNone; }
  // With a period: the baseline lies after the period's start; its date is
  // then the one the history reaches back to.
  bool reachesBackOnly() const { return reachesBackOnly_; }
  std::int64_t baselineDate() const { return baselineDate_; }
  // The dates of the snapshots dated after the run, in file order.
  const std::vector<std::int64_t>& futureDates() const { return futureDates_; }

  // Starts the run's own snapshot of `records` records.
  void beginToday(std::uint32_t records);

  // Takes the next record of the user file (its recordSize bytes) into the
  // run's snapshot and settles its growth. Called once per record, in file
  // order, `records` times.
  void takeTodaysRecord(const std::uint8_t* record);

  // With a period, puts the growth of the user whose record is number
  // `index` (from 0) in place of the six statistics of `user`, today's
  // record decoded; its record must have been taken. Without a period,
  // leaves `user` as it is.
  void applyGrowth(std::uint32_t index, UserRecord& user) const;

  // The growth of record `index`, given its statistics of today.
  Statistics growthOf(std::uint32_t index, const Statistics& today) const;

  enum class WriteOutcome {
    Written,      // `out` holds the whole history; closing it is the caller's
    ReadFailed,   // `old` could not be read again as it was read (failure())
    WriteFailed,  // a write to `out` failed
  };

  // Writes the history with the run's snapshot added into `out`, from its
  // start: the kept snapshots of `old` (the file read(), still open; null
  // when read() was skipped) and the run's own, of the records taken.
  // Called once, after the last record has been taken; `old` is read
  // again, and what it holds must still be what read() found.
  WriteOutcome write(File* old, File& out);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kFromZero = 0xFFFFFFFE;

  class KeyTable;
  class PartReader;

  bool fail(HistoryProblem problem, std::uint32_t found = 0);
  bool readHead(File& file, std::uint64_t& length);
  void choosePeriodSnapshots();
  bool replayPart(PartReader& in, std::size_t index, bool tracking);
  bool removeRuns(PartReader& in, std::uint32_t runs, bool tracking);
  void resetState();

  // The growth's bookkeeping over the replay.
  void startTracking();
  void remapAll(bool atBaseline);
  void finishStep();
  void ensureKeyArrays();
  void markForRenumbering(std::uint32_t key);
  std::uint32_t makeIdentity(std::uint32_t position, bool atBaseline);
  std::uint32_t nextOccurrence(std::uint32_t key, std::uint32_t position,
                               bool atBaseline, bool& made);
  bool countsFromZero(std::uint32_t position, std::uint32_t day) const;

  bool writeFullPart(File* out, std::uint32_t& length, std::uint32_t& check);

  // What SnapshotDiff asks of the state: whether a record bears the key of
  // a number (kNone for a key the state has never held), its statistics.
  auto bearsKey() const {
    return [this](std::uint32_t i, std::uint32_t key, const HistoryKey&) {
      return key != kNone && keyOf_[i] == key;
    };
  }
  auto statisticsAt() const {
    return [this](std::uint32_t i) -> const Statistics& { return statistics_[i]; };
  }
  bool copyPart(File& old, File& out, std::size_t index);

  HistoryPlan plan_;
  HistoryFailure failure_;
  std::vector<SnapshotEntry> directory_;
  std::vector<std::uint64_t> partOffset_;
  std::uint32_t maxRecords_ = 0;

  std::unique_ptr<KeyTable> keys_;
  // The state of the records after the last part replayed.
  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> keyOf_;
  std::vector<Statistics> statistics_;

  // The period's snapshots.
  std::uint32_t baseline_ = kNone;
  std::uint32_t baselineRecords_ = 0;
  std::int64_t baselineDate_ = 0;
  bool reachesBackOnly_ = false;
  std::vector<std::int64_t> futureDates_;
  std::vector<bool> inGrowth_;  // per snapshot: dated at or before the run

  // Users since the baseline. A user is an identity: a key and its
  // occurrence (the first record of the key, the second, ...), with the
  // growth so far and the statistics it was last seen with. The
  // identities of one key form a chain from the first occurrence on.
  struct KeyTrack {
    std::uint32_t first = kNone;   // the first occurrence's identity
    std::uint32_t cursor = kNone;  // the occurrence a scan has reached
    std::uint16_t count = 0;       // records that bear the key
    std::uint8_t renumber = 0;     // its occurrences are numbered again
  };
  struct Identity {
    Statistics growth{};
    Statistics lastSeen{};
    std::uint32_t next = kNone;  // the key's next occurrence
  };
  template <typename T>
  class BlockArray;

  bool tracking_ = false;
  bool remapPending_ = false;
  std::unique_ptr<BlockArray<KeyTrack>> keyTrack_;
  std::unique_ptr<BlockArray<Identity>> identities_;
  std::vector<std::uint32_t> renumbered_;  // keys marked in this step
  std::vector<std::uint32_t> identityAt_;  // per record of the state
  std::vector<std::uint32_t> changed_;     // records changed in this step

  // The run's own snapshot.
  std::uint32_t todayRecords_ = 0;
  std::uint32_t todayTaken_ = 0;
  std::vector<std::uint32_t> todayIdentity_;
  SnapshotDiff today_;
};

// The user-file notes of a run about its history named `name`, in the
// order the console shows them, each without its line end; dates are the
// clock's local dates (YYYY-MM-DD):
//
//   the first run:     NAME: no history yet; this run starts it[ and ranks
//                      nobody].   (the bracket with a period)
//   a younger history: NAME: the history reaches back to DATE only.
//   snapshots dated after the run, one note for all of them:
//                      NAME: a snapshot is dated DATE, after this run; it
//                      is kept[ and left out of the growth].
//                      NAME: N snapshots are dated after this run, the
//                      first DATE; they are kept[ and left out of the
//                      growth].
//
// `found` is false when the run found no history (read() was skipped).
std::vector<std::string> historyNotes(const History& history, std::string_view name,
                                      bool found, bool ranksPeriod, Clock& clock);

}  // namespace brimlow

#endif

// Makes a history file from whole snapshots of a user file, oldest first,
// in the program's own format (rank/history_format.h): each snapshot as
// its changes to the one before, as the program's nightly runs write them
// when none of the snapshots is old enough to be folded. For the tests,
// the benchmark and brimlow_make_history.
#ifndef BRIMLOW_TOOLS_HISTORY_BUILDER_H
#define BRIMLOW_TOOLS_HISTORY_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rank/history_format.h"

namespace brimlow {

// One record of a snapshot: its key and statistics.
struct SnapshotRecord {
  HistoryKey key;
  Statistics statistics{};
};

class HistoryBuilder {
 public:
  // For a board of `recordSize`-byte records (158 or 1016).
  explicit HistoryBuilder(std::size_t recordSize);

  // Adds the snapshot dated `date` (seconds since the epoch) of `count`
  // records of the user file, one after the other.
  void addRecords(std::int64_t date, const std::uint8_t* records, std::size_t count);

  // Adds the snapshot dated `date` of records given by key and statistics.
  void add(std::int64_t date, const std::vector<SnapshotRecord>& records);

  std::size_t snapshotCount() const { return entries_.size(); }

  // The whole file: header, directory and parts. At least one snapshot
  // must have been added.
  std::vector<std::uint8_t> bytes() const;

 private:
  std::size_t recordSize_;
  std::vector<SnapshotRecord> previous_;
  std::vector<SnapshotEntry> entries_;
  std::vector<std::uint8_t> parts_;
};

// A key of a board of `recordSize`-byte records for a name already in the
// form of comparableName and a first-call day (days since 1980-01-01, or
// kUnreadableDay; left out for 158-byte records).
HistoryKey makeHistoryKey(std::string_view name, std::size_t recordSize,
                          std::uint16_t day = kUnreadableDay);

}  // namespace brimlow

#endif

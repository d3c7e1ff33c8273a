/*
 * Encodes each snapshot as its difference from the previous one and gathers the results in memory
 * until the whole file is asked for. Raw records are first reduced to keys and statistics, then
 * take the same path as ready-made ones. Each addition appends one part and one directory entry,
 * so both stay in the same order.
 */
#include "history_builder.h"

#include <algorithm>
#include <string_view>

#include "rank/history_key.h"

namespace brimlow {

HistoryBuilder::HistoryBuilder(std::size_t recordSize) : recordSize_(recordSize) {}

void HistoryBuilder::addRecords(std::int64_t date, const std::uint8_t* records,
                                std::size_t count) {
  std::vector<SnapshotRecord> snapshot(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The caller's buffer must hold count * recordSize_ bytes.
    const std::uint8_t* record = records + i * recordSize_;
    snapshot[i] = {historyKeyOf(record, recordSize_), statisticsOf(record, recordSize_)};
  }
  add(date, snapshot);
}

void HistoryBuilder::add(std::int64_t date, const std::vector<SnapshotRecord>& records) {
  // For the first snapshot previous_ is empty, so the diff starts from 0 earlier records.
  SnapshotDiff part(static_cast<std::uint32_t>(previous_.size()));
  const auto bears = [&](std::uint32_t i, std::uint32_t, const HistoryKey& key) {
    return previous_[i].key == key;
  };
  const auto statisticsAt = [&](std::uint32_t i) -> const Statistics& {
    return previous_[i].statistics;
  };
  for (const SnapshotRecord& now : records) {
    part.take(now.key, 0, now.statistics, bears, statisticsAt);
  }
  part.finish(bears, statisticsAt);
  const std::vector<std::uint8_t> bytes = part.part();
  parts_.insert(parts_.end(), bytes.begin(), bytes.end());
  entries_.push_back({date, part.records(), static_cast<std::uint32_t>(bytes.size())});
  // Replaced only now, since both lambdas read previous_ until finish returns.
  previous_ = records;
}

std::vector<std::uint8_t> HistoryBuilder::bytes() const {
  std::vector<std::uint8_t> file =
      encodeHistoryHead(static_cast<std::uint16_t>(recordSize_), entries_);
  file.insert(file.end(), parts_.begin(), parts_.end());
  return file;
}

HistoryKey makeHistoryKey(std::string_view name, std::size_t recordSize,
                          std::uint16_t day) {
  HistoryKey key;
  const std::size_t length = std::min(name.size(), kMaxKeyNameLength);
  // The length byte comes first: "Ann" gives 3, 'A', 'n', 'n', so size is 4 before any day.
  key.bytes[0] = static_cast<std::uint8_t>(length);
  std::copy_n(name.begin(), length, key.bytes.begin() + 1);
  std::size_t size = 1 + length;
  if (keyDayBytes(recordSize) != 0) {
    putLittleEndian(key.bytes.data() + size, day, kKeyDaySize);
    size += kKeyDaySize;
  }
  key.size = static_cast<std::uint8_t>(size);
  return key;
}

}  // namespace brimlow

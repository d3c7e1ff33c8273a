/*
 * Turns a board's snapshots into the bytes of the history format, all in memory, and gives the
 * wording for a history that cannot be read. SnapshotDiff's placing of records feeds two buffers,
 * the removals and, through PartEncoder, the changes; lead(), checkValue() and part() then join
 * them behind the three counts. These must wait for finish(), since the last record taken is not
 * counted or encoded before it. The head and the parts share the same little-endian, varint and
 * CRC-32 helpers.
 */
#include "rank/history_format.h"

#include <string>

#include "rank/user_layout.h"

namespace brimlow {

namespace {

// The tables of CRC-32 taken eight bytes at a time ("slicing by eight"):
// table 0 is the byte-wise table, table k the CRC of a byte followed by k
// zero bytes.
struct CrcTables {
  std::uint32_t t[8][256];
};

constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    tables.t[0][i] = c;
  }
  // Table 0 must be complete before this loop, since each step looks up an entry of it that may
  // lie beyond i.
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < 8; ++k) {
      const std::uint32_t prior = tables.t[k - 1][i];
      tables.t[k][i] = (prior >> 8) ^ tables.t[0][prior & 0xFF];
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = makeCrcTables();

}  // namespace

std::size_t keyDayBytes(std::size_t recordSize) {
  return recordSize == kLongRecordSize ? kKeyDaySize : 0;
}

// The day is the key's last two bytes, so the name's length need not be read: a three-letter name
// gives a key of 6 bytes with the day at offset 4. The shortest key with a day is 3 bytes, an
// empty name's.
std::uint16_t keyDay(const std::uint8_t* key, std::size_t size, std::size_t recordSize) {
  if (keyDayBytes(recordSize) == 0 || size < 1 + kKeyDaySize) return kUnreadableDay;
  return static_cast<std::uint16_t>(getLittleEndian(key + size - kKeyDaySize, kKeyDaySize));
}

// The inversions on entry and return cancel between chained calls, so data may be passed in pieces
// of any size; a size of 0 returns crc unchanged.
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const auto& t = kCrcTables.t;
  std::uint32_t c = ~crc;
  while (size >= 8) {
    // The running value enters the first four bytes only. Each byte then uses the table numbered
    // by how many bytes follow it in the block, from 7 down to 0.
    const std::uint32_t low = c ^ static_cast<std::uint32_t>(getLittleEndian(data, 4));
    const auto high = static_cast<std::uint32_t>(getLittleEndian(data + 4, 4));
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
        t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
        t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    data += 8;
    size -= 8;
  }
  while (size-- > 0) c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFF];
  return ~c;
}

// 300 becomes AC 02 hex: its low seven bits with bit 7 set, then 300 >> 7 = 2. Zero still takes
// one byte.
void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

std::vector<std::uint8_t> encodeHistoryHead(std::uint16_t recordSize,
                                            const std::vector<SnapshotEntry>& snapshots) {
  std::vector<std::uint8_t> head(kHistoryHeaderSize +
                                 snapshots.size() * kDirectoryEntrySize + kCheckValueSize);
  std::uint8_t* out = head.data();
  for (std::size_t i = 0; i < sizeof kHistoryMagic; ++i) out[i] = kHistoryMagic[i];
  putLittleEndian(out + 16, kHistoryVersion, 2);
  putLittleEndian(out + 18, recordSize, 2);
  putLittleEndian(out + 20, snapshots.size(), 4);
  // Covers the fields put above, so it must come after them.
  putLittleEndian(out + 24, crc32(0, out, 24), 4);
  std::uint8_t* entry = out + kHistoryHeaderSize;
  for (const SnapshotEntry& snapshot : snapshots) {
    putLittleEndian(entry, static_cast<std::uint64_t>(snapshot.date), 8);
    putLittleEndian(entry + 8, snapshot.records, 4);
    putLittleEndian(entry + 12, snapshot.partLength, 4);
    entry += kDirectoryEntrySize;
  }
  const std::size_t directorySize = snapshots.size() * kDirectoryEntrySize;
  // The loop has left entry just past the last directory entry, at the four bytes reserved for
  // this value.
  putLittleEndian(entry, crc32(0, out + kHistoryHeaderSize, directorySize), 4);
  return head;
}

void PartEncoder::change(std::uint32_t position, const std::uint8_t* key,
                         std::size_t keySize, const Statistics& before,
                         const Statistics& after) {
  std::uint8_t what = key != nullptr ? kKeyChanges : 0;
  for (std::size_t i = 0; i < kStatisticCount; ++i) {
    if (before[i] != after[i]) what |= static_cast<std::uint8_t>(1u << i);
  }
  // Returning before lastPosition_ moves lets the next change's gap count this record as
  // unchanged.
  if (what == 0) return;
  // lastPosition_ starts at -1, so changes at positions 4 and 7 write gaps 4 and 2. A position not
  // above the last would wrap to a huge gap.
  appendVarint(changes_, static_cast<std::uint64_t>(position - lastPosition_ - 1));
  changes_.push_back(what);
  if (key != nullptr) changes_.insert(changes_.end(), key, key + keySize);
  for (std::size_t i = 0; i < kStatisticCount; ++i) {
    if (before[i] == after[i]) continue;
    // Widened to 64 bits first, as the difference of two 32-bit values can need 33: 8 falling to 5
    // gives -3, written as 5.
    appendVarint(changes_, zigzag(static_cast<std::int64_t>(after[i]) -
                                  static_cast<std::int64_t>(before[i])));
  }
  lastPosition_ = position;
  ++changeCount_;
}

std::vector<std::uint8_t> encodePartLead(std::uint32_t records, std::uint32_t removals,
                                         std::uint32_t changes) {
  std::vector<std::uint8_t> bytes;
  appendVarint(bytes, records);
  appendVarint(bytes, removals);
  appendVarint(bytes, changes);
  return bytes;
}

// place() calls this while next_ is still the first record to go, and moves next_ itself
// afterwards. With next_ at 10 and two records removed, 10 and 2 are written and keptFrom_ becomes
// 12; a later run at 15 writes 3 as its distance.
void SnapshotDiff::remove(std::uint32_t count) {
  appendVarint(removals_, next_ - keptFrom_);
  appendVarint(removals_, count);
  ++removalCount_;
  keptFrom_ = next_ + count;
}

std::vector<std::uint8_t> SnapshotDiff::lead() const {
  std::vector<std::uint8_t> bytes = encodePartLead(taken_, removalCount_, changes_.changeCount());
  bytes.insert(bytes.end(), removals_.begin(), removals_.end());
  return bytes;
}

// Continues from the lead into the changes, so the value equals that of the two pieces written one
// after the other.
std::uint32_t SnapshotDiff::checkValue() const {
  const std::vector<std::uint8_t> first = lead();
  return crc32(crc32(0, first.data(), first.size()), changes().data(), changes().size());
}

std::uint32_t SnapshotDiff::partLength() const {
  return static_cast<std::uint32_t>(lead().size() + changes().size() + kCheckValueSize);
}

std::vector<std::uint8_t> SnapshotDiff::part() const {
  std::vector<std::uint8_t> bytes = lead();
  bytes.insert(bytes.end(), changes().begin(), changes().end());
  std::uint8_t check[kCheckValueSize];
  putLittleEndian(check, checkValue(), kCheckValueSize);
  bytes.insert(bytes.end(), check, check + kCheckValueSize);
  return bytes;
}

std::string describeHistoryFailure(const HistoryFailure& failure,
                                   std::size_t recordSize) {
  switch (failure.problem) {
    // No problem leaves the switch for the last return; found matters only for the version and
    // record size cases.
    case HistoryProblem::None:
      break;
    case HistoryProblem::NotAHistory:
      return "not a Brimlow history";
    case HistoryProblem::UnknownVersion:
      return "a history of format version " + std::to_string(failure.found) +
             ", which this release does not know";
    case HistoryProblem::OtherRecordSize:
      return "a history of " + std::to_string(failure.found) + "-byte records, not of " +
             std::to_string(recordSize) + "-byte ones";
    case HistoryProblem::Cut:
      return "cut short";
    case HistoryProblem::Damaged:
      return "damaged";
    case HistoryProblem::ReadFailed:
      return "the host could not read it";
  }
  return "read as a history";
}

}  // namespace brimlow

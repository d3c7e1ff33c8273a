/*
 * Keeps a history of daily user statistics in one file and works out from it how much each user's
 * numbers grew over a period. read() checks the head and directory, then replays the parts in file
 * order, each a difference to the state before it, and from a baseline snapshot on follows each
 * user through "identities" that add up the growth. beginToday() and then takeTodaysRecord(),
 * called in the order of the records, compare the run's own file with the state that the last part
 * left, and growthOf() and applyGrowth() give the result. write() comes after the last record: it
 * closes today's difference, folds snapshots older than the kept span into one, copies the others
 * and appends today's.
 */
#include "rank/history.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/block_file.h"
#include "rank/history_key.h"

namespace brimlow {

namespace {

constexpr std::size_t kChunkSize = kFileBlockSize;
// Held in 64 bits, so that doubling it for a coded change and comparing a signed 64-bit sum with
// it do not wrap.
constexpr std::uint64_t kLargest32 = std::numeric_limits<std::uint32_t>::max();

// The growth from `before` to `after`: a statistic that went down counts
// from zero.
void addGrowth(Statistics& growth, Statistics& lastSeen, const Statistics& now) {
  for (std::size_t i = 0; i < kStatisticCount; ++i) {
    // With 100 seen last, 130 now is a step of 30 and 20 now is a step of 20.
    const std::uint32_t step = now[i] >= lastSeen[i] ? now[i] - lastSeen[i] : now[i];
    // The sum stops at the largest value and does not wrap: a growth of 4294967290 with a step of
    // 10 has room for 5 only and becomes 4294967295.
    growth[i] = step > kLargest32 - growth[i] ? static_cast<std::uint32_t>(kLargest32)
                                              : growth[i] + step;
  }
  // Moving the last seen values along makes a second call with the same numbers add nothing, which
  // finishStep() relies on.
  lastSeen = now;
}

// An empty vector counts as written, without a call to the file.
bool writeAll(File& out, const std::vector<std::uint8_t>& bytes) {
  return bytes.empty() || out.write(bytes.data(), bytes.size());
}

bool writeCheck(File& out, std::uint32_t check) {
  std::uint8_t bytes[kCheckValueSize];
  putLittleEndian(bytes, check, kCheckValueSize);
  return out.write(bytes, sizeof bytes);
}

}  // namespace

// ---------------------------------------------------------------------------
// The keys, each stored once in blocks of 64 KiB and found by a hash table
// of open addressing; a key's number is its place in the order of arrival.

class History::KeyTable {
 public:
  explicit KeyTable(std::size_t dayBytes) : dayBytes_(dayBytes) {}

  // Makes room ahead for `keys` keys, so that interning that many does not rehash on the way.
  void reserve(std::size_t keys) {
    where_.reserve(keys);
    hashes_.reserve(keys);
    // The slots stay a power of two, which the masks in slotOf() and rehash() need, and are at
    // most 70 percent full: for 1000 keys the doubling passes 1024 (7168 is less than 10000) and
    // stops at 2048.
    std::size_t slots = 64;
    while (slots * 7 < keys * 10) slots *= 2;
    if (slots > slots_.size()) rehash(slots);
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(where_.size()); }

  // A key is one byte with the name's length, the name and then the day's bytes: with 2 day bytes
  // and a name of 5 it takes 8.
  std::size_t sizeOf(const std::uint8_t* key) const { return 1 + key[0] + dayBytes_; }

  // The pointer stays good while more keys are interned, since a block is never moved or freed
  // before the table itself. A place of 0x00020010 is byte 16 of block 2.
  const std::uint8_t* bytes(std::uint32_t number) const {
    const std::uint32_t where = where_[number];
    return blocks_[where >> 16].get() + (where & 0xFFFF);
  }

  std::uint32_t find(const std::uint8_t* key) const {
    // Without this, slotOf() would make its mask from zero slots and read from an empty table.
    if (slots_.empty()) return kNone;
    const std::uint32_t held = slots_[slotOf(key, hashOf(key))];
    return held == 0 ? kNone : held - 1;
  }

  // The key's number; a key not yet held is stored and numbered next.
  std::uint32_t intern(const std::uint8_t* key) {
    // The table grows before the search, since a rehash after it would leave `slot` dangling, and
    // so that an empty slot is left to end every search. With 64 slots, the call that finds 44
    // keys held doubles them (450 is more than 448).
    if ((where_.size() + 1) * 10 > slots_.size() * 7) {
      rehash(slots_.empty() ? 64 : slots_.size() * 2);
    }
    const std::uint32_t hash = hashOf(key);
    std::uint32_t& slot = slots_[slotOf(key, hash)];
    if (slot != 0) return slot - 1;
    const std::size_t size = sizeOf(key);
    // A key lies in one block whole; what is left of the block before is given up. Since a key
    // takes at least one byte, the offset stored below is at most 65535 and fits its 16 bits.
    if (blocks_.empty() || kBlockSize - used_ < size) {
      blocks_.push_back(std::make_unique<std::uint8_t[]>(kBlockSize));
      used_ = 0;
    }
    std::memcpy(blocks_.back().get() + used_, key, size);
    where_.push_back(static_cast<std::uint32_t>(((blocks_.size() - 1) << 16) | used_));
    used_ += size;
    hashes_.push_back(hash);
    // The key was just added to where_, so the size is its number plus one, the form in which a
    // slot tells key 0 from an empty slot.
    slot = static_cast<std::uint32_t>(where_.size());
    return slot - 1;
  }

 private:
  // Tied to the shift by 16 and the mask 0xFFFF in bytes() and intern(): a larger block would need
  // a wider offset.
  static constexpr std::size_t kBlockSize = 65536;

  // FNV-1a over the key's bytes, its bits then mixed as MurmurHash3's
  // finish mixes them, so that the table's low bits are spread.
  std::uint32_t hashOf(const std::uint8_t* key) const {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0, size = sizeOf(key); i < size; ++i) {
      h = (h ^ key[i]) * 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
  }

  // The slot that holds the key, or the empty one where it would go.
  std::size_t slotOf(const std::uint8_t* key, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::size_t size = sizeOf(key);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint32_t held = slots_[i];
      if (held == 0) return i;
      // The stored hash spares most comparisons of bytes. Keys with names of different lengths
      // already differ in their first byte.
      if (hashes_[held - 1] == hash && std::memcmp(bytes(held - 1), key, size) == 0) {
        return i;
      }
    }
  }

  void rehash(std::size_t slots) {
    // The old slots are freed before the new ones are made, so that both are not held at once;
    // where_ and hashes_ have all that is needed to fill the table again.
    std::vector<std::uint32_t>().swap(slots_);
    slots_.assign(slots, 0);
    const std::size_t mask = slots - 1;
    // The keys held are all different, so each goes to the first empty slot from its hash on, with
    // no key compared.
    for (std::uint32_t number = 0; number < where_.size(); ++number) {
      std::size_t i = hashes_[number] & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = number + 1;
    }
  }

  std::size_t dayBytes_;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  // Bytes taken in the last block; the blocks before it are closed.
  std::size_t used_ = 0;
  std::vector<std::uint32_t> where_;   // block number << 16 | offset
  std::vector<std::uint32_t> hashes_;  // per key
  std::vector<std::uint32_t> slots_;   // key number + 1; 0 for an empty slot
};

// ---------------------------------------------------------------------------
// The parts, read by positioned reads of 64 KiB; each part's check value
// is computed over its bytes as they are taken.

class History::PartReader {
 public:
  PartReader(File& file, std::uint64_t fileLength)
      : file_(file), fileLength_(fileLength), buffer_(new std::uint8_t[kChunkSize]) {}

  // The first thing that went wrong, for the caller to pass on once a method has returned false.
  HistoryProblem problem() const { return problem_; }

  // A part whose bytes do not form a snapshot; always false.
  bool damaged() { return fail(HistoryProblem::Damaged); }

  void seek(std::uint64_t offset) {
    // Forgets the buffer, so that the next byte is read from `offset`. One seek to the first part
    // is enough to read them all, as they lie one behind the other and finish() stops at the start
    // of the next.
    next_ = offset;
    position_ = end_ = checkFrom_ = 0;
  }

  void begin(std::uint32_t partLength) {
    // The length must be at least that of the check value, or this would wrap; readHead() refuses
    // shorter parts.
    left_ = partLength - kCheckValueSize;
    check_ = 0;
    checkFrom_ = position_;
  }

  bool byte(std::uint8_t& value) {
    // A part that asks for more than its own bytes is damaged. This keeps a wrong count or length
    // from running on into the check value or the next part.
    if (left_ == 0) return fail(HistoryProblem::Damaged);
    if (position_ == end_ && !fill()) return false;
    value = buffer_[position_++];
    --left_;
    return true;
  }

  // An unsigned number of at most `largest`.
  bool varint(std::uint64_t& value, std::uint64_t largest) {
    // Seven bits a byte, the lowest first, the top bit set while more follow: 0xAC 0x02 is 44 + 2
    // * 128 = 300.
    value = 0;
    for (unsigned shift = 0;; shift += 7) {
      std::uint8_t b = 0;
      if (!byte(b)) return false;
      // The tenth byte has room for bit 63 alone; anything above 1 would not fit in 64 bits.
      if (shift == 63 && b > 1) return fail(HistoryProblem::Damaged);
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
      if (shift == 63) return fail(HistoryProblem::Damaged);
    }
    return value <= largest || fail(HistoryProblem::Damaged);
  }

  bool bytes(std::uint8_t* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      if (!byte(out[i])) return false;
    }
    return true;
  }

  // The part's end: all of its bytes taken, and its check value matches.
  bool finish() {
    if (left_ != 0) return fail(HistoryProblem::Damaged);
    // Computed before the stored value is read: where that value lies across the end of the
    // buffer, fill() adds its first bytes to check_, which must not count. begin() sets check_
    // back for the next part.
    const std::uint32_t computed =
        crc32(check_, buffer_.get() + checkFrom_, position_ - checkFrom_);
    checkFrom_ = position_;
    std::uint8_t stored[kCheckValueSize];
    for (std::uint8_t& b : stored) {
      if (position_ == end_ && !fill()) return false;
      b = buffer_[position_++];
    }
    checkFrom_ = position_;
    return getLittleEndian(stored, kCheckValueSize) == computed ||
           fail(HistoryProblem::Damaged);
  }

 private:
  bool fail(HistoryProblem problem) {
    // The first problem is kept, since later ones may only follow from it. The result is always
    // false, so that a caller can return it directly.
    if (problem_ == HistoryProblem::None) problem_ = problem;
    return false;
  }

  bool fill() {
    // Bytes taken but not yet in the check value would be lost when the buffer is filled anew, so
    // they are added first. Callers come here only when the buffer is used up.
    check_ = crc32(check_, buffer_.get() + checkFrom_, position_ - checkFrom_);
    if (next_ >= fileLength_) return fail(HistoryProblem::Cut);
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, fileLength_ - next_));
    std::size_t got = 0;
    if (!file_.readAt(next_, buffer_.get(), wanted, got)) {
      return fail(HistoryProblem::ReadFailed);
    }
    if (got == 0) return fail(HistoryProblem::Cut);  // shorter than it was
    // A read that gives fewer bytes than wanted is no failure: the next fill goes on from where it
    // ended.
    next_ += got;
    position_ = checkFrom_ = 0;
    end_ = got;
    return true;
  }

  File& file_;
  std::uint64_t fileLength_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t next_ = 0;     // the file's offset after the buffer's bytes
  std::size_t position_ = 0;   // the next byte in the buffer
  std::size_t end_ = 0;        // the buffer's bytes
  std::size_t checkFrom_ = 0;  // the first byte not yet in the check value
  std::uint64_t left_ = 0;     // the part's bytes left before its check value
  std::uint32_t check_ = 0;
  HistoryProblem problem_ = HistoryProblem::None;
};

// ---------------------------------------------------------------------------
// An array that grows by blocks of 4096 elements: growing never moves or
// copies what it holds, so it never needs twice its size for a moment.

template <typename T>
class History::BlockArray {
 public:
  std::size_t size() const { return size_; }
  // A reference to an element stays good while the array grows, which nextOccurrence() needs.
  // Element 4097 is element 1 of block 1.
  T& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }

  void push_back(const T& value) {
    // Every block made so far is full: with one block this is so at 4096 elements, and with none
    // at 0.
    if (size_ == blocks_.size() << kShift) blocks_.push_back(std::make_unique<T[]>(kMask + 1));
    (*this)[size_++] = value;
  }

  // Only ever adds elements; a smaller `size` leaves the array as it is.
  void grow(std::size_t size, const T& value) {
    while (size_ < size) push_back(value);
  }

 private:
  static constexpr std::size_t kShift = 12;
  static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------

History::History(const HistoryPlan& plan)
    : plan_(plan), keys_(std::make_unique<KeyTable>(keyDayBytes(plan.recordSize))) {}

History::~History() = default;

bool History::fail(HistoryProblem problem, std::uint32_t found) {
  // `found` is what the file holds in place of what was expected, a version or a record size, for
  // the problems that have one.
  failure_ = {problem, found};
  return false;
}

bool History::readHead(File& file, std::uint64_t& length) {
  // The checks run from the outside in, each value being used only after the check that covers it,
  // the version excepted. The parts themselves are not read here, only their lengths and places.
  if (!file.length(length)) return fail(HistoryProblem::ReadFailed);
  std::uint8_t head[kHistoryHeaderSize];
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof head));
  std::size_t got = 0;
  if (!file.readAt(0, head, wanted, got)) return fail(HistoryProblem::ReadFailed);
  if (got < wanted) return fail(HistoryProblem::Cut);
  // A short file is compared as far as it goes, so that a short foreign file is told from a
  // history that was cut; an empty file counts as cut.
  for (std::size_t i = 0; i < got && i < sizeof kHistoryMagic; ++i) {
    if (head[i] != kHistoryMagic[i]) return fail(HistoryProblem::NotAHistory);
  }
  // The version decides where everything after it lies, so it is judged
  // before the header's check value.
  if (got >= 18) {
    const auto version = static_cast<std::uint32_t>(getLittleEndian(head + 16, 2));
    if (version != kHistoryVersion) return fail(HistoryProblem::UnknownVersion, version);
  }
  if (got < sizeof head) return fail(HistoryProblem::Cut);
  if (getLittleEndian(head + 24, 4) != crc32(0, head, 24)) {
    return fail(HistoryProblem::Damaged);
  }
  const auto recordSize = static_cast<std::uint32_t>(getLittleEndian(head + 18, 2));
  const auto snapshots = static_cast<std::uint32_t>(getLittleEndian(head + 20, 4));
  if ((recordSize != kShortRecordSize && recordSize != kLongRecordSize) || snapshots == 0) {
    return fail(HistoryProblem::Damaged);
  }
  // Told apart from damage, with the size found, because the file is sound but belongs to records
  // of the other size.
  if (recordSize != plan_.recordSize) {
    return fail(HistoryProblem::OtherRecordSize, recordSize);
  }

  // Multiplied in 64 bits, as the count may be any 32-bit value.
  const std::uint64_t directorySize =
      static_cast<std::uint64_t>(snapshots) * kDirectoryEntrySize;
  std::uint64_t offset = kHistoryHeaderSize + directorySize + kCheckValueSize;
  // Checked before the directory's memory is asked for, so that a large count in the head cannot
  // claim more than the file's own length.
  if (length < offset) return fail(HistoryProblem::Cut);
  std::vector<std::uint8_t> directory(static_cast<std::size_t>(directorySize) +
                                      kCheckValueSize);
  if (!file.readAt(kHistoryHeaderSize, directory.data(), directory.size(), got)) {
    return fail(HistoryProblem::ReadFailed);
  }
  if (got < directory.size()) return fail(HistoryProblem::Cut);
  const std::size_t entries = static_cast<std::size_t>(directorySize);
  if (getLittleEndian(directory.data() + entries, 4) !=
      crc32(0, directory.data(), entries)) {
    return fail(HistoryProblem::Damaged);
  }
  directory_.resize(snapshots);
  partOffset_.resize(snapshots);
  for (std::size_t i = 0; i < snapshots; ++i) {
    const std::uint8_t* entry = directory.data() + i * kDirectoryEntrySize;
    SnapshotEntry& snapshot = directory_[i];
    snapshot.date = static_cast<std::int64_t>(getLittleEndian(entry, 8));
    snapshot.records = static_cast<std::uint32_t>(getLittleEndian(entry + 8, 4));
    snapshot.partLength = static_cast<std::uint32_t>(getLittleEndian(entry + 12, 4));
    // The three counts take a byte each at least.
    if (snapshot.records > kMaxSnapshotRecords ||
        snapshot.partLength < 3 + kCheckValueSize) {
      return fail(HistoryProblem::Damaged);
    }
    // The largest snapshot sets how much read() reserves for the state.
    maxRecords_ = std::max(maxRecords_, snapshot.records);
    // The directory holds lengths only; a part's place is the sum of those before it. Parts of 100
    // and 40 bytes from offset 60 on lie at 60 and 160, and the file must end at 200.
    partOffset_[i] = offset;
    offset += snapshot.partLength;
  }
  // The file must end exactly with its last part: less is a cut file, more is damage.
  if (length < offset) return fail(HistoryProblem::Cut);
  if (length > offset) return fail(HistoryProblem::Damaged);
  return true;
}

void History::choosePeriodSnapshots() {
  // Snapshots dated after the run are marked as left out of the growth but still replayed, since
  // the parts after them build on their state.
  inGrowth_.assign(directory_.size(), false);
  for (std::size_t i = 0; i < directory_.size(); ++i) {
    inGrowth_[i] = directory_[i].date <= plan_.now;
    if (!inGrowth_[i]) futureDates_.push_back(directory_[i].date);
  }
  if (!plan_.ranksPeriod) return;
  // The baseline is the last snapshot dated at or before the period's start. With a start of 10, a
  // run at 20 and snapshots at 5, 9, 15 and 25, it is the one at 9, and the one at 25 is left out.
  for (std::size_t i = directory_.size(); i-- > 0;) {
    if (inGrowth_[i] && directory_[i].date <= plan_.start.instant) {
      baseline_ = static_cast<std::uint32_t>(i);
      break;
    }
  }
  // No snapshot is old enough, so the earliest usable one in the file serves and the period is
  // shorter than asked for; historyNotes() tells the user. Where every snapshot lies after the run
  // there is no baseline and nothing is tracked.
  if (baseline_ == kNone) {
    const auto first = std::find(inGrowth_.begin(), inGrowth_.end(), true);
    if (first == inGrowth_.end()) return;
    baseline_ = static_cast<std::uint32_t>(first - inGrowth_.begin());
    reachesBackOnly_ = true;
  }
  baselineRecords_ = directory_[baseline_].records;
  baselineDate_ = directory_[baseline_].date;
}

bool History::read(File& file) {
  std::uint64_t length = 0;
  if (!readHead(file, length)) return false;
  choosePeriodSnapshots();
  keyOf_.reserve(maxRecords_);
  statistics_.reserve(maxRecords_);
  // Keys that leave the file stay in the table, so there may be more of them than the largest
  // snapshot has records: for 1000 records, room for 1000 + 62 + 64 = 1126.
  keys_->reserve(maxRecords_ + maxRecords_ / 16 + 64);

  PartReader in(file, length);
  in.seek(partOffset_[0]);
  for (std::size_t i = 0; i < directory_.size(); ++i) {
    const bool afterBaseline = baseline_ != kNone && i > baseline_;
    // Changes are followed record by record only while identityAt_ fits the state before the part.
    // After a snapshot that was left out it does not, and remapAll() finds all places anew.
    const bool step = afterBaseline && inGrowth_[i] && !remapPending_;
    if (!replayPart(in, i, step)) return fail(in.problem());
    if (baseline_ == kNone || i < baseline_) continue;
    if (i == baseline_) {
      startTracking();
      // Every record of the baseline gets an identity whose growth has yet to begin.
      remapAll(true);
    } else if (!inGrowth_[i]) {
      remapPending_ = true;  // left out: the next snapshot in the growth compares all
    } else if (remapPending_) {
      // Compares with the values last seen before the snapshots left out, so that what was gained
      // across them is counted once, here.
      remapAll(false);
      remapPending_ = false;
    } else {
      finishStep();
    }
  }
  return true;
}

void History::resetState() {
  // Empties the state so that the parts can be replayed from the first. The keys stay in their
  // table, and a key met again gets the number it had.
  count_ = 0;
  keyOf_.clear();
  statistics_.clear();
}

// Takes the runs that the part's removals name out of the state, the
// records after each moving up.
bool History::removeRuns(PartReader& in, std::uint32_t runs, bool tracking) {
  // With 10 records and the runs (gap 2, length 3) and (gap 1, length 1), records 2 to 4 and 6 go,
  // and 0, 1, 5, 7, 8 and 9 move up to 0 to 5. `kept` never passes the record being read, so the
  // copies can be made in place.
  std::uint32_t kept = 0;  // where the records that stay go
  std::uint32_t from = 0;  // the first record not yet looked at
  for (std::uint32_t r = 0; r < runs; ++r) {
    std::uint64_t gap = 0;
    std::uint64_t length = 0;
    // The limits keep each run within the records that the runs before it left, so the runs come
    // in ascending order and cannot overlap.
    if (!in.varint(gap, count_ - from) || !in.varint(length, count_ - from - gap)) return false;
    if (length == 0) return in.damaged();
    const auto start = static_cast<std::uint32_t>(from + gap);
    const auto end = static_cast<std::uint32_t>(start + length);
    for (std::uint32_t p = from; p < start; ++p, ++kept) {
      keyOf_[kept] = keyOf_[p];
      statistics_[kept] = statistics_[p];
      if (tracking) identityAt_[kept] = identityAt_[p];
    }
    if (tracking) {
      // A key's later records are other occurrences now.
      for (std::uint32_t p = start; p < end; ++p) {
        KeyTrack& track = (*keyTrack_)[keyOf_[p]];
        // A key whose last record goes keeps its chain, so that a user who comes back in a later
        // snapshot goes on with the same identity.
        if (--track.count > 0) markForRenumbering(keyOf_[p]);
      }
    }
    from = end;
  }
  for (std::uint32_t p = from; p < count_; ++p, ++kept) {
    keyOf_[kept] = keyOf_[p];
    statistics_[kept] = statistics_[p];
    if (tracking) identityAt_[kept] = identityAt_[p];
  }
  count_ = kept;
  keyOf_.resize(kept);
  statistics_.resize(kept);
  if (tracking) identityAt_.resize(kept);
  return true;
}

bool History::replayPart(PartReader& in, std::size_t index, bool tracking) {
  const SnapshotEntry& entry = directory_[index];
  // A part is three counts, the removed runs and then the changed records. `tracking` must be
  // false where identityAt_ does not fit the state, as in write().
  in.begin(entry.partLength);
  std::uint64_t records = 0;
  std::uint64_t removals = 0;
  std::uint64_t changes = 0;
  if (!in.varint(records, kMaxSnapshotRecords) || !in.varint(removals, count_) ||
      !in.varint(changes, records)) {
    return false;
  }
  // The directory and the part both give the number of records; reserves and limits were taken
  // from the directory's, so they must agree.
  if (records != entry.records) return in.damaged();
  if (removals != 0 && !removeRuns(in, static_cast<std::uint32_t>(removals), tracking)) {
    return false;
  }
  const std::uint32_t before = count_;
  const auto after = static_cast<std::uint32_t>(records);
  if (tracking) {
    // Records beyond the new end are dropped. They are the last occurrences of their keys, so the
    // ones that stay keep their numbers and nothing is marked.
    for (std::uint32_t p = after; p < before; ++p) --(*keyTrack_)[keyOf_[p]].count;
    identityAt_.resize(after, kNone);
  }
  // New records start without a key and with zeros, so their values are coded as changes from
  // zero.
  keyOf_.resize(after, kNone);
  statistics_.resize(after, Statistics{});
  count_ = after;

  const std::size_t dayBytes = keyDayBytes(plan_.recordSize);
  std::uint8_t key[kMaxKeySize];
  // Starts before the first record, so that a gap of 0 is the next record: gaps of 0, 0 and 4 give
  // the positions 0, 1 and 6. Positions only rise, so no record is changed twice.
  std::int64_t position = -1;
  std::uint32_t added = 0;
  bool damaged = false;
  for (std::uint64_t c = 0; c < changes && !damaged; ++c) {
    std::uint64_t gap = 0;
    std::uint8_t what = 0;
    if (!in.varint(gap, kMaxSnapshotRecords) || !in.byte(what)) return false;
    position += static_cast<std::int64_t>(gap) + 1;
    const auto p = static_cast<std::uint32_t>(position);
    const bool isNew = position >= before;
    // A change must name a known thing that changes and a record within the snapshot. A new record
    // must bring its key and follow directly on the one before, so that none is left without a
    // key.
    damaged = position >= after || what == 0 || (what & 0x80) != 0 ||
              (isNew && ((what & kKeyChanges) == 0 || p != before + added));
    if (damaged) break;
    std::uint32_t newKey = kNone;
    if (what & kKeyChanges) {
      if (!in.byte(key[0])) return false;
      // Checked before the name is read, as `key` has room for the longest name only.
      if (key[0] > kMaxKeyNameLength) {
        damaged = true;
        break;
      }
      if (!in.bytes(key + 1, key[0] + dayBytes)) return false;
      newKey = keys_->intern(key);
    }
    Statistics& values = statistics_[p];
    for (std::size_t i = 0; i < kStatisticCount; ++i) {
      if ((what & (1u << i)) == 0) continue;
      // A change of a 32-bit value, zigzag-coded, takes 33 bits at most.
      std::uint64_t coded = 0;
      if (!in.varint(coded, (kLargest32 << 1) | 1)) return false;
      // The change is added as a signed number: a value of 100 with the code 5, which is -3,
      // becomes 97. A result outside 32 bits cannot come from a real snapshot.
      const std::int64_t value = static_cast<std::int64_t>(values[i]) + unzigzag(coded);
      if (value < 0 || static_cast<std::uint64_t>(value) > kLargest32) {
        // The break leaves the inner loop only; the outer one then ends at its condition, and the
        // part is reported as damaged.
        damaged = true;
        break;
      }
      values[i] = static_cast<std::uint32_t>(value);
    }
    if (isNew) ++added;
    const std::uint32_t oldKey = keyOf_[p];
    if (newKey != kNone) keyOf_[p] = newKey;
    if (!tracking) continue;

    // The key may have been interned just now and have no track yet; this has to come before any
    // reference into keyTrack_ by its number.
    ensureKeyArrays();
    if (isNew) {
      // A key's first record gets its identity at once; a later one is
      // numbered with the key's others at the step's end.
      KeyTrack& track = (*keyTrack_)[newKey];
      if (track.count++ == 0 && !track.renumber) {
        // The record's statistics already hold this part's values, which makeIdentity() takes as
        // the user's first.
        if (track.first == kNone) track.first = makeIdentity(p, false);
        identityAt_[p] = track.first;
      } else {
        markForRenumbering(newKey);
        identityAt_[p] = kNone;
      }
    } else if (newKey != kNone && newKey != oldKey) {
      // Records of the keys on either side may now be other occurrences;
      // where a key has other records, they are numbered again at the end.
      KeyTrack& left = (*keyTrack_)[oldKey];
      // When A at 0 and B at 1 change places, B has two records for a moment and is marked, and
      // record 0 waits without an identity. Then A joins record 1 and takes its own first identity
      // back, and finishStep() gives record 0 that of B.
      KeyTrack& joined = (*keyTrack_)[newKey];
      --left.count;
      ++joined.count;
      if (left.count > 0) markForRenumbering(oldKey);
      if (joined.count > 1) markForRenumbering(newKey);
      if (joined.renumber) {
        identityAt_[p] = kNone;
      } else {
        if (joined.first == kNone) joined.first = makeIdentity(p, false);
        identityAt_[p] = joined.first;
      }
    }
    // The growth is added only in finishStep(), when it is settled which identity each record
    // belongs to.
    changed_.push_back(p);
  }
  // Fewer new records than the snapshot grew by would leave some with no key, which every later
  // lookup by key number needs.
  if (damaged || (after > before && before + added != after)) return in.damaged();
  return in.finish();
}

// ---------------------------------------------------------------------------
// The growth's bookkeeping.

void History::ensureKeyArrays() { keyTrack_->grow(keys_->size(), KeyTrack{}); }

void History::markForRenumbering(std::uint32_t key) {
  // The flag keeps a key from being listed twice, however many of its records change in the step.
  KeyTrack& track = (*keyTrack_)[key];
  if (track.renumber) return;
  track.renumber = 1;
  renumbered_.push_back(key);
}

void History::startTracking() {
  tracking_ = true;
  keyTrack_ = std::make_unique<BlockArray<KeyTrack>>();
  identities_ = std::make_unique<BlockArray<Identity>>();
  // The keys of the snapshots up to the baseline were interned without tracks; all of them get one
  // here.
  ensureKeyArrays();
  identityAt_.reserve(maxRecords_);
}

bool History::countsFromZero(std::uint32_t position, std::uint32_t day) const {
  // Decides for a user not known before whether all of their numbers are growth: yes where the
  // record lies behind all those of the baseline, or the key's day is not before the period's
  // start. With 500 records in the baseline, position 500 does and position 499 depends on the
  // day. An unreadable day decides nothing.
  return position >= baselineRecords_ ||
         (day != kUnreadableDay && day + kFirstKeyDay >= plan_.start.localDay);
}

std::uint32_t History::makeIdentity(std::uint32_t position, bool atBaseline) {
  const Statistics& now = statistics_[position];
  Identity identity;
  // Later snapshots are measured from these values. A user found after the baseline with 40 calls
  // has a growth of 40 when counting from zero; otherwise the 40 are only the start, and 45 in the
  // next snapshot makes 5.
  identity.lastSeen = now;
  if (!atBaseline) {
    const std::uint8_t* key = keys_->bytes(keyOf_[position]);
    if (countsFromZero(position, keyDay(key, keys_->sizeOf(key), plan_.recordSize))) {
      identity.growth = now;
    }
  }
  identities_->push_back(identity);
  return static_cast<std::uint32_t>(identities_->size() - 1);
}

// The identity of the key's next occurrence in a scan by position: the
// first, or the one after the occurrence the scan reached last. One is
// made, starting at `position`, where the key had no such occurrence yet.
std::uint32_t History::nextOccurrence(std::uint32_t key, std::uint32_t position,
                                      bool atBaseline, bool& made) {
  KeyTrack& track = (*keyTrack_)[key];
  // The pointer may lead into identities_, to which makeIdentity() adds an element before the
  // result is stored; it stays good because the blocks do not move. The key's count must be 0 when
  // a scan begins, or its first record would be taken for a later one.
  std::uint32_t* slot =
      track.count++ == 0 ? &track.first : &(*identities_)[track.cursor].next;
  made = *slot == kNone;
  if (made) *slot = makeIdentity(position, atBaseline);
  track.cursor = *slot;
  return *slot;
}

void History::remapAll(bool atBaseline) {
  ensureKeyArrays();
  // The scan counts anew, so that afterwards each count is again the number of records that bear
  // the key, as replayPart() needs for the next step.
  for (std::uint32_t k = 0; k < keyTrack_->size(); ++k) (*keyTrack_)[k].count = 0;
  identityAt_.resize(count_);
  for (std::uint32_t p = 0; p < count_; ++p) {
    bool made = false;
    const std::uint32_t identity = nextOccurrence(keyOf_[p], p, atBaseline, made);
    identityAt_[p] = identity;
    Identity& user = (*identities_)[identity];
    // An identity made just now already holds these values.
    if (!made) addGrowth(user.growth, user.lastSeen, statistics_[p]);
  }
  changed_.clear();
}

void History::finishStep() {
  if (!renumbered_.empty()) {
    // Only the marked keys are counted anew; the scan below leaves the counts and identities of
    // all others alone.
    for (const std::uint32_t k : renumbered_) (*keyTrack_)[k].count = 0;
    for (std::uint32_t p = 0; p < count_; ++p) {
      const std::uint32_t key = keyOf_[p];
      if (!(*keyTrack_)[key].renumber) continue;
      bool made = false;
      const std::uint32_t identity = nextOccurrence(key, p, false, made);
      if (identityAt_[p] != identity) {
        identityAt_[p] = identity;
        // The record now stands for another occurrence, whose last seen values may differ even
        // where the record itself did not change.
        changed_.push_back(p);
      }
    }
    // Cleared only after the scan, which picks its records by this flag.
    for (const std::uint32_t k : renumbered_) (*keyTrack_)[k].renumber = 0;
    renumbered_.clear();
  }
  // A record may be listed twice, and a user made in this step already
  // holds its values: adding again adds nothing.
  for (const std::uint32_t p : changed_) {
    Identity& user = (*identities_)[identityAt_[p]];
    addGrowth(user.growth, user.lastSeen, statistics_[p]);
  }
  changed_.clear();
}

// ---------------------------------------------------------------------------
// The run's own snapshot.

void History::beginToday(std::uint32_t records) {
  todayRecords_ = records;
  todayTaken_ = 0;
  // Today's records are compared with the state after the file's last part, even where that
  // snapshot is dated after the run, because today's part is appended behind it.
  today_ = SnapshotDiff(count_);
  if (!tracking_) return;
  // What placed the users in the snapshots goes; the keys' counts and
  // cursors now follow today's records.
  std::vector<std::uint32_t>().swap(identityAt_);
  std::vector<std::uint32_t>().swap(changed_);
  for (std::uint32_t k = 0; k < keyTrack_->size(); ++k) {
    (*keyTrack_)[k].count = 0;
    (*keyTrack_)[k].cursor = kNone;
  }
  // Until its record is taken, and for a user with neither a past nor a reason to count from zero,
  // the growth is nothing.
  todayIdentity_.assign(records, kNone);
}

void History::takeTodaysRecord(const std::uint8_t* record) {
  // Records beyond the number announced to beginToday() are ignored.
  if (todayTaken_ >= todayRecords_) return;
  const std::uint32_t p = todayTaken_++;
  const HistoryKey key = historyKeyOf(record, plan_.recordSize);
  const Statistics now = statisticsOf(record, plan_.recordSize);
  // Only looked up, not interned: a key new today has no number, and so no track and no identity.
  const std::uint32_t known = keys_->find(key.bytes.data());
  today_.take(key, known, now, bearsKey(), statisticsAt());
  if (!tracking_) return;

  // The key's occurrences in today's file, by their chain; once a chain
  // ends, the key's later records have no identity either.
  std::uint32_t identity = kNone;
  if (known != kNone && known < keyTrack_->size()) {
    // A key first met in left-out snapshots at the end of the file has a number but no track, as
    // these parts are replayed without tracking.
    KeyTrack& track = (*keyTrack_)[known];
    if (track.count++ == 0) {
      identity = track.first;
    } else if (track.cursor != kNone) {
      identity = (*identities_)[track.cursor].next;
    }
    // With a chain of two identities and three records of the key today, the first two take them
    // in order and the third sets the cursor to none, which ends the chain for any further ones.
    track.cursor = identity;
  }
  if (identity != kNone) {
    Identity& user = (*identities_)[identity];
    // The last step of the growth, from the last snapshot counted to today.
    addGrowth(user.growth, user.lastSeen, now);
    todayIdentity_[p] = identity;
  } else if (countsFromZero(p, keyDay(key.bytes.data(), key.size, plan_.recordSize))) {
    // Marked only, as growthOf() is handed today's values again and returns them whole.
    todayIdentity_[p] = kFromZero;
  }
}

Statistics History::growthOf(std::uint32_t index, const Statistics& today) const {
  // With no period to rank, the totals themselves are the result. With a period but no baseline,
  // everyone's growth is zero.
  if (!plan_.ranksPeriod) return today;
  if (!tracking_ || index >= todayIdentity_.size()) return {};
  const std::uint32_t identity = todayIdentity_[index];
  if (identity == kFromZero) return today;
  if (identity == kNone) return {};
  return (*identities_)[identity].growth;
}

void History::applyGrowth(std::uint32_t index, UserRecord& user) const {
  if (!plan_.ranksPeriod) return;
  // The order of the fields here and in the assignments below must stay the same, or one statistic
  // would be given another's growth.
  const Statistics growth =
      growthOf(index, {user.calls, user.downloadK, user.uploadK, user.messagesPosted,
                       user.filesDownloaded, user.filesUploaded});
  user.calls = growth[0];
  user.downloadK = growth[1];
  user.uploadK = growth[2];
  user.messagesPosted = growth[3];
  user.filesDownloaded = growth[4];
  user.filesUploaded = growth[5];
}

// ---------------------------------------------------------------------------
// Writing.

bool History::writeFullPart(File* out, std::uint32_t& length, std::uint32_t& check) {
  // Codes the replayed state as a snapshot that needs none before it: no removals, and every
  // record a change. With `out` null nothing is written and only the length and check value are
  // found, which write() needs for the directory ahead of the parts.
  const std::vector<std::uint8_t> lead = encodePartLead(count_, 0, count_);
  std::uint64_t total = lead.size() + kCheckValueSize;
  check = crc32(0, lead.data(), lead.size());
  if (out != nullptr && !writeAll(*out, lead)) return false;
  PartEncoder changes;
  // Each record is coded against zeros, the values that replayPart() gives a new record.
  const Statistics none{};
  for (std::uint32_t p = 0; p < count_; ++p) {
    const std::uint8_t* key = keys_->bytes(keyOf_[p]);
    changes.change(p, key, keys_->sizeOf(key), none, statistics_[p]);
    // The bytes are handed on whenever about 64 KiB have gathered, so that a large snapshot is not
    // held whole in its coded form; the last record sends the rest.
    if (changes.changes().size() >= kChunkSize - 64 || p + 1 == count_) {
      const std::vector<std::uint8_t>& bytes = changes.changes();
      check = crc32(check, bytes.data(), bytes.size());
      total += bytes.size();
      if (out != nullptr && !writeAll(*out, bytes)) return false;
      changes.releaseChanges();
    }
  }
  length = static_cast<std::uint32_t>(total);
  return out == nullptr || writeCheck(*out, check);
}

bool History::copyPart(File& old, File& out, std::size_t index) {
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kChunkSize]);
  std::uint64_t offset = partOffset_[index];
  // The bytes are copied as they are, since the state that the part builds on is the same in the
  // new file. The check value is computed on the way, so damage since read() is found.
  std::uint64_t left = directory_[index].partLength - kCheckValueSize;
  std::uint32_t check = 0;
  while (left > 0) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkSize));
    std::size_t got = 0;
    if (!old.readAt(offset, buffer.get(), size, got)) {
      return fail(HistoryProblem::ReadFailed);
    }
    if (got != size) return fail(HistoryProblem::Cut);
    check = crc32(check, buffer.get(), size);
    if (!out.write(buffer.get(), size)) {
      // No problem of the history: write() tells a failure to write from a failure to read by this
      // being empty.
      failure_ = {};
      return false;
    }
    offset += size;
    left -= size;
  }
  std::uint8_t stored[kCheckValueSize];
  std::size_t got = 0;
  if (!old.readAt(offset, stored, sizeof stored, got)) {
    return fail(HistoryProblem::ReadFailed);
  }
  if (got != sizeof stored) return fail(HistoryProblem::Cut);
  // The part's bytes are in `out` by now, so a mismatch here leaves a file that the caller must
  // not keep.
  if (getLittleEndian(stored, sizeof stored) != check) {
    return fail(HistoryProblem::Damaged);
  }
  if (!out.write(stored, sizeof stored)) {
    failure_ = {};
    return false;
  }
  return true;
}

History::WriteOutcome History::write(File* old, File& out) {
  // Comes first, because it compares with the state of the last snapshot, which the replay below
  // throws away, and because the directory needs the finished part's length.
  today_.finish(bearsKey(), statisticsAt());
  const std::size_t held = directory_.size();
  // Without a snapshot read there is nothing to copy, and `old` may be null.
  if (held != 0 && old == nullptr) {
    fail(HistoryProblem::ReadFailed);
    return WriteOutcome::ReadFailed;
  }
  // The first snapshot kept: the last one dated at least the kept span
  // before the run (and not after it).
  std::size_t first = 0;
  // The last match wins. Where T is the run's time less the kept span, dates of T-20, T-5 and T+3
  // keep the one at T-5 and all behind it, so the history still reaches back the whole span.
  for (std::size_t i = 0; i < held; ++i) {
    const std::int64_t date = directory_[i].date;
    if (date <= plan_.now && date <= plan_.now - kHistoryKeptSeconds) first = i;
  }
  std::vector<SnapshotEntry> entries(directory_.begin() + static_cast<std::ptrdiff_t>(first),
                                     directory_.end());
  entries.push_back({plan_.now, today_.records(), today_.partLength()});

  std::uint32_t firstCheck = 0;
  if (first > 0) {
    // The snapshots before the first kept one are folded into it: its
    // state is replayed from the file again and written whole.
    resetState();
    std::uint64_t length = 0;
    if (!old->length(length)) {
      fail(HistoryProblem::ReadFailed);
      return WriteOutcome::ReadFailed;
    }
    PartReader in(*old, length);
    in.seek(partOffset_[0]);
    // Up to and including the first kept one, as its part is only a difference to the snapshots
    // that go.
    for (std::size_t i = 0; i <= first; ++i) {
      if (!replayPart(in, i, false)) {
        fail(in.problem());
        return WriteOutcome::ReadFailed;
      }
    }
    // A first pass for the length alone: the part is now a full one, longer or shorter than its
    // old entry says, and the directory goes out before it.
    writeFullPart(nullptr, entries.front().partLength, firstCheck);
  }

  if (!writeAll(out, encodeHistoryHead(static_cast<std::uint16_t>(plan_.recordSize),
                                       entries))) {
    return WriteOutcome::WriteFailed;
  }
  for (std::size_t i = first; i < held; ++i) {
    if (i == first && first > 0) {
      std::uint32_t length = 0;
      // The second pass over the same state, which gives the same bytes as the one that was
      // measured.
      if (!writeFullPart(&out, length, firstCheck)) return WriteOutcome::WriteFailed;
    } else if (!copyPart(*old, out, i)) {
      // copyPart() fails for either reason; an empty problem means that `out` was at fault.
      return failure_.problem == HistoryProblem::None ? WriteOutcome::WriteFailed
                                                      : WriteOutcome::ReadFailed;
    }
  }
  if (!writeAll(out, today_.lead()) || !writeAll(out, today_.changes()) ||
      !writeCheck(out, today_.checkValue())) {
    return WriteOutcome::WriteFailed;
  }
  return WriteOutcome::Written;
}

std::vector<std::string> historyNotes(const History& history, std::string_view name,
                                      bool found, bool ranksPeriod, Clock& clock) {
  std::vector<std::string> notes;
  const std::string lead = std::string(name) + ": ";
  if (!found) {
    // With no history there is no baseline and no future snapshot to tell of, so this note stands
    // alone.
    notes.push_back(lead + "no history yet; this run starts it" +
                    (ranksPeriod ? " and ranks nobody." : "."));
    return notes;
  }
  if (ranksPeriod && history.reachesBackOnly()) {
    notes.push_back(lead + "the history reaches back to " +
                    localDateText(clock, history.baselineDate()) + " only.");
  }
  const std::vector<std::int64_t>& future = history.futureDates();
  if (!future.empty()) {
    // The first in the file's order, which need not be the earliest date.
    const std::string date = localDateText(clock, future.front());
    // The growth is mentioned only where one is worked out; otherwise the sentence ends after
    // "kept".
    const std::string left = ranksPeriod ? " and left out of the growth." : ".";
    notes.push_back(future.size() == 1
                        ? lead + "a snapshot is dated " + date + ", after this run; it is kept" + left
                        : lead + std::to_string(future.size()) +
                              " snapshots are dated after this run, the first " + date +
                              "; they are kept" + left);
  }
  return notes;
}

}  // namespace brimlow
